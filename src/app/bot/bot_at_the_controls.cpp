#include "app/bot_at_the_controls.h"

#include "app/desktop_draw.h"

namespace pq::app {

void BotAtTheControls::Drive(Engine& engine, ScriptedInput& input) {
  engine.screen() = Screen{int(screen_.x), int(screen_.y)};
  const HudLayout layout{screen_};
  // Headless adverts play to their end by themselves; until then they take every press and key.
  for (const PointerEvent& e : bot_.Pointers(engine, screen_))
    if (!engine.ads().shown()) router_.Handle(engine.scene(), layout, FindJoystick(engine.scene()), false, e);
  input.SetRaw(engine.ads().shown() ? RawInput{} : bot_.Next(engine));
}

}  // namespace pq::app
