#include "platform/services/durable_write.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace pq {

void AfterDurableWrite() {
#ifdef __EMSCRIPTEN__
  // Queued, not waited for: the writer thread must not hold its lock while the page works.
  MAIN_THREAD_ASYNC_EM_ASM({
    if (Module.pqPersist) Module.pqPersist();
  });
#endif
}

}  // namespace pq
