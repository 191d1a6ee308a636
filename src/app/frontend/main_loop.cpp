#include "app/frontend/main_loop.h"

#include <memory>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace pq::app {

#ifdef __EMSCRIPTEN__

namespace {

struct Turning {
  std::function<Turn()> turn;
  std::function<int()> finish;
  bool turned = false;
};

void OneTurn(void* arg) {
  auto* turning = static_cast<Turning*>(arg);
  const Turn turn = turning->turn();
  if (!turning->turned) {
    turning->turned = true;
    // The page measures its load up to here: the first frame is drawn.
    EM_ASM({
      if (Module.pqFirstTurn) Module.pqFirstTurn();
    });
  }
  if (turn == Turn::Again) return;
  emscripten_cancel_main_loop();
  const int status = turning->finish();
  delete turning;
  emscripten_force_exit(status);
}

}  // namespace

std::optional<int> RunTurns(std::function<Turn()> turn, std::function<int()> finish) {
  // 0 frames per second: the browser's animation frames. No simulated endless loop, so this returns
  // and the caller's objects are unwound normally (they must not be needed by the turns).
  emscripten_set_main_loop_arg(OneTurn, new Turning{std::move(turn), std::move(finish)}, 0, 0);
  // main returns soon, and the page must not take that for the end of the run.
  EM_ASM({ Module.pqTurning = true; });
  return std::nullopt;
}

bool TurnsBlock() { return false; }

#else

std::optional<int> RunTurns(std::function<Turn()> turn, std::function<int()> finish) {
  while (turn() == Turn::Again) {
  }
  return finish();
}

bool TurnsBlock() { return true; }

#endif

}  // namespace pq::app
