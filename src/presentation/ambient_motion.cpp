/*
 * Registers four small scene components with their reflected members and runs the two whose work
 * is not inline in the header. The scroller works out its texture offset afresh on each frame,
 * while the choice of sea is made once, at start. The components share no state.
 */
#include "presentation/ambient_motion.h"

#include "platform/view/renderer.h"

namespace pq {

void Rotate::Reflect(TypeBuilder<Rotate>& t) { t.Field("dir", &Rotate::dir).Field("Speed", &Rotate::Speed); }

void TextureMove::Reflect(TypeBuilder<TextureMove>& t) {
  t.Field("Speed", &TextureMove::Speed).Field("DIr", &TextureMove::DIr);
}

void Sea::Reflect(TypeBuilder<Sea>& t) { t.Field("MobileSea", &Sea::MobileSea).Field("PcSea", &Sea::PcSea); }

void TabController::Reflect(TypeBuilder<TabController>& t) {
  t.Field("tabCount", &TabController::tabCount).Method("SetTabFront", &TabController::SetTabFront);
}

const TypeRegistration<Rotate> kRotateType;
const TypeRegistration<TextureMove> kTextureMoveType;
const TypeRegistration<Sea> kSeaType;
const TypeRegistration<TabController> kTabControllerType;

void TextureMove::OnFrame() {
  // Looked up each frame, so a renderer added later starts scrolling even after the warning.
  Renderer* renderer = GetComponent<Renderer>();
  if (!renderer) {
    if (!toldNoRenderer_) engine().log().Warn("TextureMove on \"" + object().name() + "\" has no renderer to scroll");
    toldNoRenderer_ = true;
    return;
  }
  Material& own = renderer->material();
  const float t = float(time().timeSinceSceneLoad);
  // With DIr (1, 0), Speed 5 and t = 2 the offset is (-10, 0).
  own.SetTextureOffset(Material::kMainTexture, Vec2(DIr.x * -t * Speed, DIr.y * -t * Speed));
}

void Sea::OnStart() {
  // Each side on its own: a missing one does not keep the other as it was.
  RunStep("phone sea", [&] { MobileSea->SetActive(true); });
  RunStep("desktop sea", [&] { PcSea->SetActive(false); });
}

}  // namespace pq
