#include "app/frontend/hud_painter.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace pq::app {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

ImU32 ToImColor(Color c, float alphaScale = 1) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, std::clamp(c.a * alphaScale, 0.0f, 1.0f)));
}

struct Box {
  ImVec2 min, max;  // ImGui units, y down
  ImVec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
};

void Heart(ImDrawList& dl, const Box& b, ImU32 color) {
  const float w = b.width(), h = b.height();
  const float r = w * 0.27f;
  const ImVec2 c = b.center();
  dl.AddCircleFilled({c.x - w * 0.22f, b.min.y + h * 0.34f}, r, color, 20);
  dl.AddCircleFilled({c.x + w * 0.22f, b.min.y + h * 0.34f}, r, color, 20);
  dl.AddTriangleFilled({b.min.x + w * 0.0f, b.min.y + h * 0.42f}, {b.max.x, b.min.y + h * 0.42f}, {c.x, b.max.y}, color);
}

// A round fire button: a ring, a filled centre and a sight's cross.
void FireSprite(ImDrawList& dl, const Box& b, ImU32 color) {
  const ImVec2 c = b.center();
  const float r = std::min(b.width(), b.height()) * 0.5f;
  dl.AddCircleFilled(c, r, (color & 0x00FFFFFF) | (uint32_t((color >> 24) * 0.35f) << 24), 40);
  dl.AddCircle(c, r * 0.95f, color, 40, r * 0.08f);
  dl.AddCircleFilled(c, r * 0.3f, color, 24);
  const float t = r * 0.06f;
  dl.AddLine({c.x - r * 0.75f, c.y}, {c.x - r * 0.42f, c.y}, color, t);
  dl.AddLine({c.x + r * 0.42f, c.y}, {c.x + r * 0.75f, c.y}, color, t);
  dl.AddLine({c.x, c.y - r * 0.75f}, {c.x, c.y - r * 0.42f}, color, t);
  dl.AddLine({c.x, c.y + r * 0.42f}, {c.x, c.y + r * 0.75f}, color, t);
}

// The colour at the edges fading to nothing a quarter of the way in. Three quarters of the window:
// without the texture lookup.
void Vignette(ImDrawList& dl, const Box& b, ImU32 color, PlainFill& plain) {
  const ImU32 clear = color & 0x00FFFFFF;
  const float d = std::min(b.width(), b.height()) * 0.25f;
  plain.Begin(dl);
  dl.AddRectFilledMultiColor(b.min, {b.max.x, b.min.y + d}, color, color, clear, clear);
  dl.AddRectFilledMultiColor({b.min.x, b.max.y - d}, b.max, clear, clear, color, color);
  dl.AddRectFilledMultiColor(b.min, {b.min.x + d, b.max.y}, color, clear, clear, color);
  dl.AddRectFilledMultiColor({b.max.x - d, b.min.y}, b.max, clear, color, color, clear);
  PlainFill::End(dl);
}

void Banknote(ImDrawList& dl, const Box& b, ImU32 color) {
  const float inset = std::min(b.width(), b.height()) * 0.15f;
  dl.AddRectFilled(b.min, b.max, color, inset * 0.5f);
  const ImU32 ink = ImGui::ColorConvertFloat4ToU32(ImVec4(0.1f, 0.3f, 0.12f, 0.8f));
  dl.AddRect({b.min.x + inset, b.min.y + inset}, {b.max.x - inset, b.max.y - inset}, ink, 0, 0, std::max(1.0f, inset * 0.4f));
  dl.AddCircle(b.center(), b.height() * 0.22f, ink, 16, std::max(1.0f, inset * 0.4f));
}

// A five-pointed star, point up: a triangle from the centre to each point, between its two inner
// corners (ImGui fills convex shapes only, and the star is not one).
void Star(ImDrawList& dl, const Box& b, ImU32 color) {
  const ImVec2 c = b.center();
  const float outer = std::min(b.width(), b.height()) * 0.5f;
  const float inner = outer * 0.42f;
  const auto at = [&](float r, int k) {  // k in tenths of a turn, from twelve o'clock clockwise
    const float a = kPi * 0.2f * float(k);
    return ImVec2(c.x + r * std::sin(a), c.y - r * std::cos(a));
  };
  for (int i = 0; i < 5; ++i) {
    dl.AddTriangleFilled(at(inner, 2 * i - 1), at(outer, 2 * i), at(inner, 2 * i + 1), color);
    dl.AddTriangleFilled(c, at(inner, 2 * i + 1), at(inner, 2 * i - 1), color);
  }
}

// An arrowhead filling the box, turned `degrees` counter-clockwise from pointing up the screen,
// with a dark rim so it reads on bright and dark ground alike.
void Arrow(ImDrawList& dl, const Box& b, ImU32 color, float degrees) {
  const ImVec2 c = b.center();
  const float r = std::min(b.width(), b.height()) * 0.5f;
  const float a = degrees * kPi / 180;
  const float ca = std::cos(a), sa = std::sin(a);
  // From the arrow's own axes (y up) to ImGui's (y down).
  const auto at = [&](float x, float y) { return ImVec2(c.x + (x * ca - y * sa) * r, c.y - (x * sa + y * ca) * r); };
  const ImVec2 tip = at(0, 1), left = at(-0.8f, -0.7f), notch = at(0, -0.25f), right = at(0.8f, -0.7f);
  const ImU32 rim = IM_COL32(10, 20, 30, (color >> 24) & 0xFF);
  const ImVec2 outline[] = {tip, right, notch, left};
  dl.AddPolyline(outline, 4, rim, ImDrawFlags_Closed, std::max(2.0f, r * 0.16f));
  dl.AddTriangleFilled(tip, notch, left, color);
  dl.AddTriangleFilled(tip, right, notch, color);
}

void Sprite(ImDrawList& dl, const std::string& name, const Box& b, ImU32 color, PlainFill& plain) {
  if (name == "heart") return Heart(dl, b, color);
  if (name == "fire") return FireSprite(dl, b, color);
  if (name == "vignette") return Vignette(dl, b, color, plain);
  if (name == "banknote") return Banknote(dl, b, color);
  if (name == "star") return Star(dl, b, color);
  dl.AddRectFilled(b.min, b.max, color);  // no sprite (or one we do not paint): the tinted rectangle
}

// A clockwise sweep from twelve o'clock over `amount` of the turn, clipped to the box.
void RadialSweep(ImDrawList& dl, const Box& b, float amount, ImU32 color) {
  const ImVec2 c = b.center();
  const float r = std::hypot(b.width(), b.height());  // past the corners: the clip does the rest
  const int steps = std::max(2, int(amount * 48));
  dl.PushClipRect(b.min, b.max, true);
  dl.PathLineTo(c);
  for (int i = 0; i <= steps; ++i) {
    const float a = -kPi / 2 + 2 * kPi * amount * float(i) / float(steps);  // y down: growing angles turn clockwise
    dl.PathLineTo({c.x + std::cos(a) * r, c.y + std::sin(a) * r});
  }
  dl.PathFillConvex(color);
  dl.PopClipRect();
}

}  // namespace

struct HudPainter::Frame {
  ImDrawList* list;
  const HudLayout* layout;
  float ppp;  // ImGui units per window pixel

  ImVec2 ToImGui(Vec2 p) const { return {p.x * ppp, (layout->window().y - p.y) * ppp}; }
  Box BoxOf(const UiElement& e) const {
    const HudRect r = layout->Place(e);
    const ImVec2 c = ToImGui(r.center);
    const ImVec2 half(r.size.x * 0.5f * ppp, r.size.y * 0.5f * ppp);
    return {{c.x - half.x, c.y - half.y}, {c.x + half.x, c.y + half.y}};
  }
  float Scale(const UiElement& e) const {
    return layout->AnchorOf(e) == Anchor::Stretch ? layout->window().y / HudLayout::kReference.y : layout->scale();
  }
};

namespace {

// Words onto lines no wider than `width` (a word wider than that gets a line of its own); text that
// fits stays one line.
std::vector<std::string_view> WrapWords(ImFont& font, float size, std::string_view text, float width) {
  const auto measure = [&](std::string_view t) { return font.CalcTextSizeA(size, FLT_MAX, 0, t.data(), t.data() + t.size()).x; };
  std::vector<std::string_view> lines;
  if (measure(text) <= width) return {text};
  size_t start = 0;
  size_t end = 0;  // the end of the last word that fits on the line from `start`
  while (start < text.size()) {
    size_t next = text.find(' ', end == start ? start : end + 1);
    if (next == std::string_view::npos) next = text.size();
    if (end == start || measure(text.substr(start, next - start)) <= width) {
      end = next;
      if (end < text.size()) continue;
    }
    lines.push_back(text.substr(start, end - start));
    start = end < text.size() ? end + 1 : end;
    end = start;
  }
  return lines;
}

}  // namespace

void HudPainter::PaintText(const Frame& f, const UiText& text) const {
  if (text.text.empty()) return;
  const Box b = f.BoxOf(text);
  // fontSize is the cap height; ImGui sizes fonts by ascent plus descent.
  const float cap = text.fontSize * f.Scale(text) * f.ppp;
  const float size = cap / imgui_.capHeightRatio();
  ImFont* font = imgui_.FontFor(size);
  // A line too long for its box goes on over more lines, each aligned on its own, the block
  // centred on the box.
  const std::vector<std::string_view> lines = WrapWords(*font, size, text.text, b.width());
  const float pitch = size * 1.1f;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const float width = font->CalcTextSizeA(size, FLT_MAX, 0, line.data(), line.data() + line.size()).x;
    float x = b.min.x;
    if (text.alignment == TextAlignment::Center) x = b.center().x - width * 0.5f;
    if (text.alignment == TextAlignment::Right) x = b.max.x - width;
    // Vertically centred on the caps: the baseline sits half a cap height below the middle.
    const float baseline = b.center().y + cap * 0.5f + (float(i) - float(lines.size() - 1) * 0.5f) * pitch;
    const float top = baseline - font->Ascent * (size / font->FontSize);
    f.list->AddText(font, size, {x, top}, ToImColor(text.color), line.data(), line.data() + line.size());
  }
}

void HudPainter::PaintImage(const Frame& f, const UiImage& image) const {
  const Box full = f.BoxOf(image);
  const ImU32 color = ToImColor(image.color);
  const float amount = image.fillMethod == FillMethod::None ? 1.0f : image.fillAmount();
  if (amount <= 0) return;
  if (image.sprite == "arrow") {
    // The one sprite that turns: with its node's angle about the screen's axis.
    Arrow(*f.list, full, color, image.node().eulerAngles().z);
    return;
  }
  if (image.fillMethod == FillMethod::Radial && amount < 1) {
    RadialSweep(*f.list, full, amount, color);
    return;
  }
  Box shown = full;
  if (image.fillMethod == FillMethod::Horizontal) shown.max.x = full.min.x + full.width() * amount;
  if (image.fillMethod == FillMethod::Vertical) shown.min.y = full.max.y - full.height() * amount;
  f.list->PushClipRect(shown.min, shown.max, true);
  Sprite(*f.list, image.sprite, full, color, plainFill_);
  f.list->PopClipRect();
}

void HudPainter::PaintButton(const Frame& f, const UiButton& button) const {
  // A button with a picture of its own looks like that picture; a bare one gets a plate.
  if (button.GetComponent<UiImage>()) {
    if (button.pressed()) {
      const Box b = f.BoxOf(button);
      f.list->AddRectFilled(b.min, b.max, IM_COL32(255, 255, 255, 40), b.height() * 0.5f);
    }
    return;
  }
  const Box b = f.BoxOf(button);
  const ImU32 fill = !button.interactable ? IM_COL32(60, 60, 60, 160)
                     : button.pressed()   ? IM_COL32(90, 140, 220, 230)
                                          : IM_COL32(30, 60, 120, 210);
  f.list->AddRectFilled(b.min, b.max, fill, b.height() * 0.2f);
  f.list->AddRect(b.min, b.max, IM_COL32(255, 255, 255, 120), b.height() * 0.2f, 0, 2);
}

void HudPainter::PaintJoystick(const Frame& f, const Joystick& stick) const {
  // Untouched, the stick waits faintly where its object sits; touched, it is where the thumb went.
  const Vec2 origin = stick.touched() ? stick.origin() : Vec2(stick.node().position());
  const Vec2 knob = origin + stick.Direction() * stick.radius;
  const float r = stick.radius * f.layout->scale() * f.ppp;
  const int alpha = stick.touched() ? 140 : 60;
  const ImVec2 base = f.ToImGui(f.layout->ToWindow(origin, Anchor::Left));
  f.list->AddCircleFilled(base, r, IM_COL32(20, 20, 30, alpha), 48);
  f.list->AddCircle(base, r, IM_COL32(255, 255, 255, alpha + 40), 48, 3);
  f.list->AddCircleFilled(f.ToImGui(f.layout->ToWindow(knob, Anchor::Left)), r * 0.42f, IM_COL32(240, 240, 240, alpha + 60), 32);
}

void HudPainter::PaintSaveNotice(const Frame& f, std::string_view notice) const {
  // Below the row of health and cash, in the reference's pixels, and sized like a small label.
  constexpr float kFromTop = 96;
  constexpr float kCapHeight = 14;
  const float cap = kCapHeight * f.layout->scale() * f.ppp;
  const float size = cap / imgui_.capHeightRatio();
  ImFont* font = imgui_.FontFor(size);
  const char* begin = notice.data();
  const char* end = begin + notice.size();
  const ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, 0, begin, end);
  const ImVec2 centre = f.ToImGui({f.layout->window().x * 0.5f, f.layout->window().y - kFromTop * f.layout->scale()});
  const ImVec2 at(centre.x - text.x * 0.5f, centre.y - text.y * 0.5f);
  const float pad = cap * 0.6f;
  f.list->AddRectFilled({at.x - pad, at.y - pad * 0.5f}, {at.x + text.x + pad, at.y + text.y + pad * 0.5f},
                        IM_COL32(20, 10, 10, 200), pad * 0.5f);
  f.list->AddText(font, size, at, IM_COL32(255, 190, 60, 255), begin, end);
}

void HudPainter::Paint(Scene& scene, const HudLayout& layout, const Joystick* joystick, float pointsPerPixel,
                       std::string_view saveNotice) const {
  const Frame f{ImGui::GetBackgroundDrawList(), &layout, pointsPerPixel};
  ForEachDrawnWidget(scene, layout, [&](UiElement& e) {
    if (e.type().IsA(TypeOf<UiImage>())) PaintImage(f, static_cast<const UiImage&>(e));
    else if (e.type().IsA(TypeOf<UiText>())) PaintText(f, static_cast<const UiText&>(e));
    else if (e.type().IsA(TypeOf<UiButton>())) PaintButton(f, static_cast<const UiButton&>(e));
  });
  if (joystick && joystick->IsLive()) PaintJoystick(f, *joystick);
  if (!saveNotice.empty()) PaintSaveNotice(f, saveNotice);
}

}  // namespace pq::app
