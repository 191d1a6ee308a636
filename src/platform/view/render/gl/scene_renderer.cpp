#include "platform/view/render/gl/scene_renderer.h"

#include <chrono>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/view/render/gl/draw_list.h"
#include "platform/view/render/gl/gpu_resources.h"
#include "platform/view/render/gl/shaders.h"

namespace pq::gl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kShadowMapSize = 2048;  // texels a side: 3 cm per texel over a 64 m square

GLint Uniform(const Program& p, const char* name) { return glGetUniformLocation(p.id(), name); }
void Set(const Program& p, const char* name, const Mat4& m) {
  glUniformMatrix4fv(Uniform(p, name), 1, GL_FALSE, glm::value_ptr(m));
}
void Set(const Program& p, const char* name, Vec3 v) { glUniform3f(Uniform(p, name), v.x, v.y, v.z); }
void Set(const Program& p, const char* name, float v) { glUniform1f(Uniform(p, name), v); }
void Set(const Program& p, const char* name, int v) { glUniform1i(Uniform(p, name), v); }

struct LineVertex {
  Vec3 position;
  Vec4 color;
};

}  // namespace

struct SceneRenderer::State {
  Program surface = MakeProgram("surface", shaders::kSurfaceVertex, shaders::kSurfaceFragment);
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
  DrawList list;
  std::vector<SurfaceInstance> upload;
  std::vector<LineVertex> lineUpload;

  State() {
    glBindTexture(GL_TEXTURE_2D, shadowMap.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowMapSize, kShadowMapSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    // Linear filtering with compare mode gives each lookup a free 2×2 blend on top of the
    // shader's four taps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowTarget.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap.id(), 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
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

  // The sun's view of the shadow region, moved in whole texels so shadow edges do not crawl as the
  // camera glides.
  Mat4 LightViewProjection(const Lighting& light, Vec3 focus) const {
    const float r = light.shadowRadius;
    const Mat4 view = glm::lookAt(focus + light.towardsSun * 80.0f, focus, Vec3(0, 1, 0));
    Mat4 projection = glm::ortho(-r, r, -r, r, 1.0f, 200.0f);
    const Vec4 origin = projection * view * Vec4(0, 0, 0, 1);
    const float texelsPerUnit = float(kShadowMapSize) * 0.5f;
    const Vec2 snapped = glm::round(Vec2(origin) * texelsPerUnit) / texelsPerUnit;
    projection = glm::translate(Mat4(1), Vec3(snapped - Vec2(origin), 0)) * projection;
    return projection * view;
  }

  // Draws each batch in `batches` that `want` accepts, instances from `first` on in upload order.
  template <class Want>
  int DrawBatches(const std::vector<const Batch*>& batches, const std::vector<size_t>& first, const Program* textured,
                  RenderStats& stats, Want&& want) {
    int calls = 0;
    for (size_t i = 0; i < batches.size(); ++i) {
      const Batch& b = *batches[i];
      if (!want(b.key)) continue;
      if (textured) BindTexture(*textured, b.key.texture);
      const GpuMesh& mesh = resources.BindMesh(b.key.mesh, instances.id(), first[i]);
      const MeshPart& part = mesh.parts[size_t(b.key.part) < mesh.parts.size() ? size_t(b.key.part) : 0];
      glDrawElementsInstanced(GL_TRIANGLES, GLsizei(part.indexCount), GL_UNSIGNED_INT,
                              reinterpret_cast<const void*>(size_t(part.firstIndex) * sizeof(uint32_t)),
                              GLsizei(b.instances.size()));
      stats.triangles += int64_t(part.indexCount / 3) * int64_t(b.instances.size());
      ++calls;
    }
    return calls;
  }

  void BindTexture(const Program& program, const std::string& name) {
    const GpuTexture* t = name.empty() ? nullptr : resources.FindTexture(name);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t ? t->texture.id() : resources.whiteTexture());
    Set(program, "uMetresPerTile", t ? t->metresPerTile : 0.0f);
  }
};

SceneRenderer::SceneRenderer() : state_(std::make_unique<State>()) {}
SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::Draw(Scene& scene, int width, int height, std::span<const LineSegment> lines) {
  State& s = *state_;
  stats_ = {};
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(lighting_.horizon.x, lighting_.horizon.y, lighting_.horizon.z, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  Camera* camera = Camera::Main(scene);
  if (!camera) return;

  const Vec3 focus = CameraFocus(*camera);
  s.list.Clear();
  s.list.Gather(scene, *camera, {focus, lighting_.shadowRadius});
  const std::vector<const Batch*> batches = s.list.OpaqueBatches();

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

  const Mat4 lightViewProjection = s.LightViewProjection(lighting_, focus);
  const Mat4 viewProjection = camera->ProjectionMatrix() * camera->ViewMatrix();

  // Shadow map.
  if (timePasses_) glFinish();
  const auto shadowStart = Clock::now();
  glBindFramebuffer(GL_FRAMEBUFFER, s.shadowTarget.id());
  glViewport(0, 0, kShadowMapSize, kShadowMapSize);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);  // thin walls and planes must cast from either side
  glDisable(GL_BLEND);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2.0f, 4.0f);
  glUseProgram(s.shadow.id());
  Set(s.shadow, "uLightViewProjection", lightViewProjection);
  stats_.shadowDrawCalls = s.DrawBatches(batches, first, nullptr, stats_, [](const BatchKey& k) { return k.castsShadow; });
  stats_.drawCalls += stats_.shadowDrawCalls;
  stats_.shadowRedrawn = true;
  glDisable(GL_POLYGON_OFFSET_FILL);
  if (timePasses_) {
    glFinish();
    stats_.shadowMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - shadowStart).count();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);

  // Sky, behind everything.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glUseProgram(s.sky.id());
  Set(s.sky, "uInverseViewProjection", glm::inverse(viewProjection));
  Set(s.sky, "uHorizon", lighting_.horizon);
  Set(s.sky, "uZenith", lighting_.zenith);
  glBindVertexArray(s.emptyVao.id());
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.drawCalls;

  // Opaque surfaces.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // the view matrix mirrors z: see mesh_builder.h
  glUseProgram(s.surface.id());
  Set(s.surface, "uViewProjection", viewProjection);
  Set(s.surface, "uLightViewProjection", lightViewProjection);
  Set(s.surface, "uSunDirection", lighting_.towardsSun);
  Set(s.surface, "uSunColor", lighting_.sunColor);
  Set(s.surface, "uSkyAmbient", lighting_.skyAmbient);
  Set(s.surface, "uGroundAmbient", lighting_.groundAmbient);
  Set(s.surface, "uEye", camera->node().position());
  Set(s.surface, "uFogColor", lighting_.horizon);
  Set(s.surface, "uFogStart", lighting_.fogStart);
  Set(s.surface, "uFogDensity", lighting_.fogDensity);
  Set(s.surface, "uShadowTexel", 1.0f / float(kShadowMapSize));
  Set(s.surface, "uTexture", 0);
  Set(s.surface, "uShadowMap", 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, s.shadowMap.id());
  stats_.drawCalls += s.DrawBatches(batches, first, &s.surface, stats_, [](const BatchKey& k) { return k.inView; });

  // Transparent surfaces, far to near, runs of one key in a single call.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  const auto& transparent = s.list.transparent();
  for (size_t i = 0; i < transparent.size();) {
    size_t end = i + 1;
    while (end < transparent.size() && transparent[end].key == transparent[i].key) ++end;
    s.BindTexture(s.surface, transparent[i].key.texture);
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
    Set(s.particle, "uCameraRight", camera->node().right());
    Set(s.particle, "uCameraUp", camera->node().up());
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

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);
  stats_.instances = s.list.instancesInView();
  stats_.particles = int(particles.size());
}

}  // namespace pq::gl
