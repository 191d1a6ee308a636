// Scene and template text from outside: whatever it holds, it loads or is refused with a
// LoadError, and what loads runs a few frames without a crash or a sanitizer report.
//
// The first byte picks the form: even, the text is a scene; odd, a template that is then placed
// in the scene (copying it exercises the other half of the registry).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine.h"
#include "platform/scene/loader.h"
#include "platform/scene/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool asTemplate = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  pq::Engine engine;
  try {
    if (asTemplate) {
      const pq::Template& t = engine.resources().Add("Fuzz/Input", pq::LoadObjectText(engine, text, "Fuzz/Input.json", true));
      engine.scene().Instantiate(t, pq::Vec3(0), pq::kIdentityRotation);
    } else {
      engine.scene().Attach(pq::LoadObjectText(engine, text, "input.json", false));
    }
  } catch (const pq::LoadError&) {
    return 0;  // refused whole: the expected answer to most inputs
  }
  for (int frame = 0; frame < 5; ++frame) engine.Frame(1.0f / 60.0f);
  return 0;
}
