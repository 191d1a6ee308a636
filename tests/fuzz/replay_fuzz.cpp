// Replay files from outside: every input decodes or is refused with a ReplayError, and what
// decodes survives a round trip (its encoding decodes to the same encoding again).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/run/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  pq::app::Replay replay;
  try {
    replay = pq::app::DecodeReplay(bytes, "input.replay");
  } catch (const pq::app::ReplayError&) {
    return 0;
  }
  const std::string encoded = pq::app::EncodeReplay(replay);
  if (pq::app::EncodeReplay(pq::app::DecodeReplay(encoded, "again.replay")) != encoded) std::abort();
  return 0;
}
