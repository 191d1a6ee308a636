#include "platform/view/render/gl/scene_renderer.h"

#include <chrono>
#include <algorithm>
#include <array>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/engine.h"
#include "platform/view/render/gl/draw_list.h"
#include "platform/view/render/gl/gpu_resources.h"
#include "platform/view/render/gl/shaders.h"
#include "platform/view/render/gl/shadow_view.h"
#include "platform/view/render/gl/surface_uniforms.h"

namespace pq::gl {

namespace {

using Clock = std::chrono::steady_clock;

// Texels a side at full render scale, fitted to the view: 4 to 6 cm each, about a pixel and a half
// of the ground. A reduced scale's bigger pixels take a map as much coarser, a quarter of the
// texels at half scale, down to kSmallestShadowMap.
constexpr int kShadowMapSize = 1024;
constexpr int kSmallestShadowMap = 256;
constexpr float kShadowBiasMetres = 0.3f;        // depth a lit surface may lie behind the map's
constexpr float kShadowNormalOffsetTexels = 1.3f;  // lookups pushed out along the normal: no acne
// Triangles of the opaque pass sent between flushes (see DrawBatches).
constexpr int64_t kTrianglesPerFlush = 4000;
// The fog is exp(-(d·density)²); the shader takes exp2, so its density carries sqrt(log2 e).
constexpr float kSqrtLog2E = 1.2011224087864498f;

GLint Uniform(const Program& p, const char* name) { return glGetUniformLocation(p.id(), name); }
void Set(const Program& p, const char* name, const Mat4& m) {
  glUniformMatrix4fv(Uniform(p, name), 1, GL_FALSE, glm::value_ptr(m));
}
void Set(const Program& p, const char* name, Vec3 v) { glUniform3f(Uniform(p, name), v.x, v.y, v.z); }

// Counts the pixels that pass the depth test, one query at a time, when `on`. ES has no such
// count: there it counts nothing.
class CountShaded {
 public:
  explicit CountShaded(bool on) : on_(on) {}
  ~CountShaded() { End(); }
  CountShaded(const CountShaded&) = delete;
  CountShaded& operator=(const CountShaded&) = delete;
  void Begin(const Query& q) {
    End();
#ifdef GL_SAMPLES_PASSED
    if (!on_) return;
    glBeginQuery(GL_SAMPLES_PASSED, q.id());
    open_ = true;
#else
    (void)q, (void)on_;
#endif
  }
  void End() {
#ifdef GL_SAMPLES_PASSED
    if (open_) glEndQuery(GL_SAMPLES_PASSED);
#endif
    open_ = false;
  }
  // Waits for the count: only for benchmarks.
  static uint64_t Result(const Query& q, bool on) {
    GLuint n = 0;
#ifdef GL_SAMPLES_PASSED
    if (on) glGetQueryObjectuiv(q.id(), GL_QUERY_RESULT, &n);
#else
    (void)q, (void)on;
#endif
    return n;
  }

 private:
  bool on_;
  bool open_ = false;
};

struct LineVertex {
  Vec3 position;
  Vec4 color;
};

}  // namespace

struct SceneRenderer::State {
  // What a surface program leaves out, as SurfaceFragment takes it.
  struct SurfaceKind {
    bool textured = false;
    bool shadowed = true;
    bool fogPerPixel = true;
    size_t index() const { return size_t(textured) * 4 + size_t(shadowed) * 2 + size_t(fogPerPixel); }
  };
  static std::array<Program, 8> MakeSurfaces() {
    std::array<Program, 8> out;
    for (size_t i = 0; i < out.size(); ++i) {
      const SurfaceKind k{(i & 4) != 0, (i & 2) != 0, (i & 1) != 0};
      const std::string name = std::string("surface (") + (k.textured ? "textured" : "plain") +
                               (k.shadowed ? ", shadowed" : "") + (k.fogPerPixel ? ", fog per pixel" : "") + ")";
      out[i] = MakeProgram(name.c_str(), shaders::kSurfaceVertex,
                           shaders::SurfaceFragment(k.textured, k.shadowed, k.fogPerPixel).c_str());
    }
    return out;
  }
  static std::vector<SurfaceUniforms> UniformsOf(const std::array<Program, 8>& programs) {
    std::vector<SurfaceUniforms> out;
    for (const Program& p : programs) out.emplace_back(p.id());
    return out;
  }
  std::array<Program, 8> surfaces = MakeSurfaces();
  std::vector<SurfaceUniforms> surfaceUniforms = UniformsOf(surfaces);
  Program shadow = MakeProgram("shadow", shaders::kShadowVertex, shaders::kShadowFragment);
  Program particle = MakeProgram("particle", shaders::kParticleVertex, shaders::kParticleFragment);
  Program sky = MakeProgram("sky", shaders::kSkyVertex, shaders::kSkyFragment);
  Program line = MakeProgram("line", shaders::kLineVertex, shaders::kLineFragment);
  GpuResources resources;
  Buffer instances = MakeBuffer();
  Buffer particles = MakeBuffer();
  Buffer lines = MakeBuffer();
  VertexArray particleVao = MakeVertexArray();
  VertexArray lineVao = MakeVertexArray();
  VertexArray emptyVao = MakeVertexArray();  // core profile draws need some VAO bound
  Texture shadowMap = MakeTexture();
  Framebuffer shadowTarget = MakeFramebuffer();
  ShadowSchedule shadowSchedule;
  ShadowView shadowDrawn;  // the view the map's pixels were drawn from
  // The map's still layer: the casters that stood still, drawn only when they or the map's box
  // change. A map drawn again starts as a copy of it, and only what moved is drawn over that.
  Texture stillMap = MakeTexture();
  Framebuffer stillTarget = MakeFramebuffer();
  StillCasters stillCasters;
  bool stillDrawn = false;
  uint64_t stillContents = 0;
  Mat4 stillPlacement{0};  // the lightViewProjection the still layer was drawn with
  // The scene at a reduced size, stretched over the real target afterwards.
  Framebuffer scaledTarget = MakeFramebuffer();
  Texture scaledColor = MakeTexture();
  Texture scaledDepth = MakeTexture();
  glm::ivec2 scaledSize{0};
  // Pixels shaded by the opaque pass and by the passes after it, counted only for benchmarks.
  Query opaqueShaded = MakeQuery();
  Query laterShaded = MakeQuery();
  DrawList list;
  std::vector<SurfaceInstance> upload;
  std::vector<LineVertex> lineUpload;

  State() {
    glBindTexture(GL_TEXTURE_2D, stillMap.id());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, shadowMap.id());
    PrepareShadowMap(kShadowMapSize);
    // Linear filtering with compare mode blends each lookup over the 2×2 nearest texels. Clamped to
    // the edge, not to a border (ES has none, and under llvmpipe a border costs a test per texel):
    // the surface shader itself reads beside the map as lit.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    for (const auto& [fb, map] : {std::pair(shadowTarget.id(), shadowMap.id()), std::pair(stillTarget.id(), stillMap.id())}) {
      glBindFramebuffer(GL_FRAMEBUFFER, fb);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map, 0);
      const GLenum noColour = GL_NONE;
      glDrawBuffers(1, &noColour);  // glDrawBuffer is not in ES
      glReadBuffer(GL_NONE);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    glBindVertexArray(particleVao.id());
    glBindBuffer(GL_ARRAY_BUFFER, particles.id());
    for (GLuint location = 0; location < 2; ++location) {
      glEnableVertexAttribArray(location);
      glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                            reinterpret_cast<const void*>(location * sizeof(Vec4)));
      glVertexAttribDivisor(location, 1);
    }
    glBindVertexArray(lineVao.id());
    glBindBuffer(GL_ARRAY_BUFFER, lines.id());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex), reinterpret_cast<const void*>(sizeof(Vec3)));
    glBindVertexArray(0);
  }

  // The shadow map at `size` texels a side, made anew (and so to be drawn again) when the size
  // changes; leaves it bound to the active unit.
  void PrepareShadowMap(int size) {
    glBindTexture(GL_TEXTURE_2D, shadowMap.id());
    if (size == shadowMapSize) return;
    shadowMapSize = size;
    // Float depth: each lookup compares the stored value as it is. A 16-bit map took half the bytes
    // but had every tap of every lookup converted first, and under llvmpipe that cost more.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    // The still layer is copied over the map texel for texel: the same size and format.
    glBindTexture(GL_TEXTURE_2D, stillMap.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, shadowMap.id());
    shadowSchedule.Forget();
    stillDrawn = false;
  }
  int shadowMapSize = 0;

  // A render target of `size` for the scene at a reduced scale, made or remade when the size changes.
  void PrepareScaledTarget(glm::ivec2 size) {
    if (size == scaledSize) return;
    scaledSize = size;
    glBindTexture(GL_TEXTURE_2D, scaledColor.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, scaledDepth.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size.x, size.y, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, scaledTarget.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scaledColor.id(), 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, scaledDepth.id(), 0);
  }

  // What one layer of the shadow map would show this frame, summed up with the map's box: if it
  // matches what the layer was drawn with, the layer can stay. Each caster is summed up on its own
  // and the sums added, so the order the camera's distance puts them in, or whether they are in
  // view, changes nothing.
  static uint64_t ShadowContents(const ShadowView& view, const std::vector<const Batch*>& batches, bool moved) {
    uint64_t sum = MixBytes(kMixStart, &view.lightViewProjection, sizeof(Mat4));
    for (const Batch* b : batches) {
      if (!b->key.castsShadow || b->key.moved != moved) continue;
      const int mesh[2] = {int(b->key.mesh), b->key.part};
      const uint64_t start = MixBytes(kMixStart, mesh, sizeof mesh);
      for (const SurfaceInstance& i : b->instances) sum += MixBytes(start, &i.model, sizeof(Mat4));
    }
    return sum;
  }

  // Draws each batch in `batches` that `want` accepts, instances from `first` on in upload order;
  // `shaded`: with the surface program its texture calls for, in runs (see DrawShadedRuns), else
  // with whatever program is in use, one call a batch.
  template <class Want>
  int DrawBatches(const std::vector<const Batch*>& batches, const std::vector<size_t>& first, bool shaded,
                  RenderStats& stats, Want&& want, float shadowReach = 0) {
    int calls = 0;
    int64_t flushedAt = stats.triangles;
    for (size_t i = 0; i < batches.size(); ++i) {
      const Batch& b = *batches[i];
      if (!want(b.key)) continue;
      if (shaded) {
        calls += DrawShadedRuns(b, first[i], shadowReach, stats);
        // A software driver's drawing threads start on work only once it is flushed: sent in
        // pieces, the first pieces' pixels are filled while this thread shades the rest's vertices.
        if (stats.triangles - flushedAt >= kTrianglesPerFlush) {
          glFlush();
          flushedAt = stats.triangles;
        }
      } else {
        DrawInstances(b, first[i], 0, b.instances.size(), stats);
        ++calls;
      }
    }
    return calls;
  }

  // Runs of `b`'s instances that take one surface program: those wholly farther than `shadowReach`
  // take a program without the shadow lookup (past the reach the map holds no shadow for them), and
  // only wide ones take the fog per pixel. Returns the calls made.
  int DrawShadedRuns(const Batch& b, size_t firstInUpload, float shadowReach, RenderStats& stats) {
    const auto kindOf = [&](size_t n) { return std::pair(b.NearestMetres(n) <= shadowReach, b.Wide(n)); };
    int calls = 0;
    for (size_t from = 0, count = b.instances.size(); from < count;) {
      const auto kind = kindOf(from);
      size_t to = from + 1;
      while (to < count && kindOf(to) == kind) ++to;
      UseSurface(b.key.texture, kind.first, kind.second);
      DrawInstances(b, firstInUpload, from, to, stats);
      ++calls;
      from = to;
    }
    return calls;
  }

  // Instances [from, to) of `b` in one call, with the program in use.
  void DrawInstances(const Batch& b, size_t firstInUpload, size_t from, size_t to, RenderStats& stats) {
    const GpuMesh& mesh = resources.BindMesh(b.key.mesh, instances.id(), firstInUpload + from);
    const MeshPart& part = mesh.parts[size_t(b.key.part) < mesh.parts.size() ? size_t(b.key.part) : 0];
    glDrawElementsInstanced(GL_TRIANGLES, GLsizei(part.indexCount), GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(size_t(part.firstIndex) * sizeof(uint32_t)), GLsizei(to - from));
    stats.triangles += int64_t(part.indexCount / 3) * int64_t(to - from);
  }

  // Draws the casters of one layer of the shadow map, still or moved, into the bound target with
  // the shadow program in use; returns the draw calls.
  int DrawCasters(const std::vector<const Batch*>& batches, const std::vector<size_t>& first, bool moved,
                  RenderStats& stats) {
    // A closed mesh's faces turned from the sun lie behind its sunlit ones: only those facing it
    // are drawn, half the pixels. (The sun's view does not mirror, so they turn counter-clockwise.)
    // A plane has one face and casts from either side.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    int calls = DrawBatches(batches, first, false, stats, [moved](const BatchKey& k) {
      return k.castsShadow && k.moved == moved && k.mesh != MeshId::Plane;
    });
    glDisable(GL_CULL_FACE);
    calls += DrawBatches(batches, first, false, stats, [moved](const BatchKey& k) {
      return k.castsShadow && k.moved == moved && k.mesh == MeshId::Plane;
    });
    return calls;
  }

  // The plain program for no texture (or a name with no picture), else the textured one with the
  // texture bound, each with or without the shadow lookup and the fog per pixel; switches programs
  // only when that changes.
  void UseSurface(const std::string& name, bool shadowed = true, bool fogPerPixel = true) {
    // Unit 0 first: a texture painted on first use is uploaded through whichever unit is active,
    // and unit 1 holds the shadow map.
    glActiveTexture(GL_TEXTURE0);
    const GpuTexture* t = name.empty() ? nullptr : resources.FindTexture(name);
    SurfaceUniforms& program = surfaceUniforms[SurfaceKind{t != nullptr, shadowed, fogPerPixel}.index()];
    if (program.program() != surfaceInUse) {
      glUseProgram(program.program());
      surfaceInUse = program.program();
    }
    if (!t) return;
    glBindTexture(GL_TEXTURE_2D, t->texture.id());
    program.SetMetresPerTile(t->metresPerTile);
  }
  GLuint surfaceInUse = 0;  // the surface program last put in use, 0 after another's use
};

SceneRenderer::SceneRenderer() : state_(std::make_unique<State>()) {}
SceneRenderer::~SceneRenderer() = default;

// Passes, in order: the shadow map (when due), the opaque surfaces near to far, the sky in the
// pixels they left empty, the see-through surfaces far to near, particles, debug lines. At a
// reduced render scale all of it goes to a smaller target, stretched over the real one at the end.
void SceneRenderer::Draw(Scene& scene, int width, int height, std::span<const LineSegment> lines) {
  State& s = *state_;
  stats_ = {};
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  const GLuint target = GLuint(bound);
  const glm::ivec2 full(std::max(width, 1), std::max(height, 1));
  const glm::ivec2 size = glm::max(glm::ivec2(glm::round(Vec2(full) * renderScale_)), glm::ivec2(1));
  const bool scaled = size != full;
  const GLuint sceneTarget = scaled ? (s.PrepareScaledTarget(size), s.scaledTarget.id()) : target;
  glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget);
  stats_.width = size.x;
  stats_.height = size.y;

  glViewport(0, 0, size.x, size.y);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(lighting_.horizon.x, lighting_.horizon.y, lighting_.horizon.z, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  Camera* camera = Camera::Main(scene);
  if (camera) DrawScene(scene, *camera, size, sceneTarget, lines);

  if (scaled) {
    // Nearest, not linear: under a software rasterizer a filtered stretch of the whole window cost
    // as much as the pixels the smaller scene saved.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneTarget);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, full.x, full.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, full.x, full.y);
}

void SceneRenderer::DrawScene(Scene& scene, Camera& camera, glm::ivec2 size, unsigned target,
                              std::span<const LineSegment> lines) {
  State& s = *state_;
  const int mapSize = std::clamp(int(std::lround(float(kShadowMapSize) * renderScale_)), kSmallestShadowMap, kShadowMapSize);
  glActiveTexture(GL_TEXTURE1);
  s.PrepareShadowMap(mapSize);
  const ShadowView fitted = FitShadowView(camera, lighting_.towardsSun, lighting_.shadowReach, mapSize);
  const bool placementChanged = !s.stillDrawn || fitted.lightViewProjection != s.stillPlacement;
  s.list.Clear();
  s.list.Gather(scene, camera, fitted, s.stillCasters.Limit(placementChanged));
  s.stillCasters.Seen(s.list.newestPose());
  const std::vector<const Batch*>& batches = s.list.OpaqueBatches();

  // Every instance of the frame in one upload: opaque batches first, then the sorted transparent
  // ones.
  s.upload.clear();
  std::vector<size_t> first;
  for (const Batch* b : batches) {
    first.push_back(s.upload.size());
    s.upload.insert(s.upload.end(), b->instances.begin(), b->instances.end());
  }
  const size_t firstTransparent = s.upload.size();
  for (const TransparentItem& t : s.list.transparent()) s.upload.push_back(t.instance);
  glBindBuffer(GL_ARRAY_BUFFER, s.instances.id());
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.upload.size() * sizeof(SurfaceInstance)), s.upload.data(), GL_STREAM_DRAW);

  const Mat4 viewProjection = camera.ProjectionMatrix() * camera.ViewMatrix();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);

  // Shadow map, when what it shows changed and it was not drawn in the frame just before; otherwise
  // the map and the view it was drawn from stay as they are. Drawn, it is the still layer (drawn
  // anew only when its casters or its box changed) copied over, then the casters that moved.
  const uint64_t still = State::ShadowContents(fitted, batches, false);
  const uint64_t moved = State::ShadowContents(fitted, batches, true);
  if (s.shadowSchedule.ShouldDraw(MixBytes(still, &moved, sizeof moved), scene.engine().time().frameCount)) {
    if (timePasses_) glFinish();
    const auto shadowStart = Clock::now();
    glViewport(0, 0, mapSize, mapSize);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(s.shadow.id());
    Set(s.shadow, "uLightViewProjection", fitted.lightViewProjection);
    if (!s.stillDrawn || still != s.stillContents) {
      glBindFramebuffer(GL_FRAMEBUFFER, s.stillTarget.id());
      glClear(GL_DEPTH_BUFFER_BIT);
      stats_.shadowDrawCalls += s.DrawCasters(batches, first, false, stats_);
      s.stillDrawn = true;
      s.stillContents = still;
      s.stillPlacement = fitted.lightViewProjection;
      stats_.shadowStillRedrawn = true;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.stillTarget.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.shadowTarget.id());
    glBlitFramebuffer(0, 0, mapSize, mapSize, 0, 0, mapSize, mapSize, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, s.shadowTarget.id());
    stats_.shadowDrawCalls += s.DrawCasters(batches, first, true, stats_);
    stats_.drawCalls += stats_.shadowDrawCalls;
    glDisable(GL_POLYGON_OFFSET_FILL);
    s.shadowDrawn = fitted;
    stats_.shadowRedrawn = true;
    if (timePasses_) {
      glFinish();
      stats_.shadowMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - shadowStart).count();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, size.x, size.y);
  }
  stats_.shadowMetresPerTexel = s.shadowDrawn.metresPerTexel;

  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // the view matrix mirrors z: see mesh_builder.h
  const auto inView = [](const BatchKey& k) { return k.inView; };

  // Opaque surfaces, near to far (the draw list's order), so hidden pixels fail the depth test
  // before they are shaded. (A depth-only pass first measured slower under llvmpipe: the scene has
  // little overdraw, and the pass costs a second trip through every triangle and pixel.)
  // The shadow pass, or the frame before, left another program in use.
  s.surfaceInUse = 0;
  const SurfaceFrame frame{.viewProjection = viewProjection,
                           .lightViewProjection = s.shadowDrawn.lightViewProjection,
                           .sunDirection = lighting_.towardsSun,
                           .sunColor = lighting_.sunColor,
                           .skyAmbient = lighting_.skyAmbient,
                           .groundAmbient = lighting_.groundAmbient,
                           .eye = camera.node().position(),
                           .fogColor = lighting_.horizon,
                           .fogShape = Vec3(lighting_.fogStart, lighting_.fogDensity * kSqrtLog2E, 0),
                           .shadowBias = kShadowBiasMetres / s.shadowDrawn.depthRange,
                           .shadowNormalOffset = kShadowNormalOffsetTexels * s.shadowDrawn.metresPerTexel};
  for (SurfaceUniforms& u : s.surfaceUniforms) u.Set(frame, s.surfaceInUse);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, s.shadowMap.id());
  CountShaded counting(timePasses_);
  counting.Begin(s.opaqueShaded);
  stats_.drawCalls += s.DrawBatches(batches, first, true, stats_, inView, lighting_.shadowReach);
  counting.Begin(s.laterShaded);

  // Sky, at the far plane: only the pixels no surface took are shaded. Looking only downwards, the
  // picture is cleared to the horizon's colour the sky would show there, and it is left out.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  if (SeesAboveTheHorizon(camera)) {
    glUseProgram(s.sky.id());
    Set(s.sky, "uInverseViewProjection", glm::inverse(viewProjection));
    Set(s.sky, "uHorizon", lighting_.horizon);
    Set(s.sky, "uZenith", lighting_.zenith);
    glBindVertexArray(s.emptyVao.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
  }

  // Transparent surfaces, far to near, runs of one key in a single call.
  glEnable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  s.surfaceInUse = 0;
  const auto& transparent = s.list.transparent();
  for (size_t i = 0; i < transparent.size();) {
    size_t end = i + 1;
    while (end < transparent.size() && transparent[end].key == transparent[i].key) ++end;
    s.UseSurface(transparent[i].key.texture);
    const GpuMesh& mesh = s.resources.BindMesh(transparent[i].key.mesh, s.instances.id(), firstTransparent + i);
    const MeshPart& part = mesh.parts[size_t(transparent[i].key.part) < mesh.parts.size() ? size_t(transparent[i].key.part) : 0];
    glDrawElementsInstanced(GL_TRIANGLES, GLsizei(part.indexCount), GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(size_t(part.firstIndex) * sizeof(uint32_t)), GLsizei(end - i));
    stats_.triangles += int64_t(part.indexCount / 3) * int64_t(end - i);
    ++stats_.drawCalls;
    i = end;
  }

  // Particles.
  const auto& particles = s.list.particles();
  if (!particles.empty()) {
    glDisable(GL_CULL_FACE);
    glBindBuffer(GL_ARRAY_BUFFER, s.particles.id());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(particles.size() * sizeof(ParticleInstance)), particles.data(), GL_STREAM_DRAW);
    glUseProgram(s.particle.id());
    Set(s.particle, "uViewProjection", viewProjection);
    Set(s.particle, "uCameraRight", camera.node().right());
    Set(s.particle, "uCameraUp", camera.node().up());
    glBindVertexArray(s.particleVao.id());
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(particles.size()));
    stats_.triangles += 2 * int64_t(particles.size());
    ++stats_.drawCalls;
  }

  // Debug lines, over the surfaces they run along.
  if (!lines.empty()) {
    s.lineUpload.clear();
    for (const LineSegment& l : lines) {
      const Vec4 c(l.color.r, l.color.g, l.color.b, l.color.a);
      s.lineUpload.push_back({l.from, c});
      s.lineUpload.push_back({l.to, c});
    }
    glBindBuffer(GL_ARRAY_BUFFER, s.lines.id());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.lineUpload.size() * sizeof(LineVertex)), s.lineUpload.data(), GL_STREAM_DRAW);
    glUseProgram(s.line.id());
    Set(s.line, "uViewProjection", viewProjection);
    glBindVertexArray(s.lineVao.id());
    glDisable(GL_DEPTH_TEST);
    glDrawArrays(GL_LINES, 0, GLsizei(s.lineUpload.size()));
    ++stats_.drawCalls;
  }

  counting.End();
  const double pixels = double(size.x) * double(size.y);
  stats_.opaqueShadedPerPixel = double(CountShaded::Result(s.opaqueShaded, timePasses_)) / pixels;
  stats_.laterShadedPerPixel = double(CountShaded::Result(s.laterShaded, timePasses_)) / pixels;

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);
  stats_.instances = s.list.instancesInView();
  stats_.particles = int(particles.size());
}

}  // namespace pq::gl
