/*
 * Keeps a program's uniforms in step with the frame by comparing new values with those last sent.
 * This holds only while nothing else writes these uniforms, and while `inUse` truly names the
 * current program.
 */
#include "platform/view/render/gl/surface_uniforms.h"

#include <glm/gtc/type_ptr.hpp>

namespace pq::gl {

namespace {

void Send(GLint at, const Mat4& m) { glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(m)); }
void Send(GLint at, Vec3 v) { glUniform3f(at, v.x, v.y, v.z); }
void Send(GLint at, float v) { glUniform1f(at, v); }

}  // namespace

SurfaceUniforms::SurfaceUniforms(GLuint program) : program_(program) {
  const auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
  // Filled by position: every member is a GLint, so a swapped pair would still compile and send
  // values to the wrong uniform.
  at_ = {at("uViewProjection"), at("uLightViewProjection"), at("uSunDirection"), at("uSunColor"),
         at("uSkyAmbient"),     at("uGroundAmbient"),       at("uEye"),          at("uFogColor"),
         at("uFogShape"),       at("uShadowBias"),          at("uShadowNormalOffset"), at("uMetresPerTile")};
  glUseProgram(program);
  glUniform1i(at("uTexture"), 0);
  glUniform1i(at("uShadowMap"), 1);
  glUseProgram(0);
}

void SurfaceUniforms::Set(const SurfaceFrame& frame, GLuint& inUse) {
  // Returns without switching programs, so a caller about to draw must still check `inUse`.
  if (held_ == frame) return;
  if (inUse != program_) {
    glUseProgram(program_);
    inUse = program_;
  }
  const SurfaceFrame* was = held_ ? &*held_ : nullptr;
  const auto update = [was, &frame](GLint at, auto field) {
    // On the first frame `was` is null and everything is sent. Names a variant lacks have location
    // -1, which GL ignores.
    if (!was || was->*field != frame.*field) Send(at, frame.*field);
  };
  update(at_.viewProjection, &SurfaceFrame::viewProjection);
  update(at_.lightViewProjection, &SurfaceFrame::lightViewProjection);
  update(at_.sunDirection, &SurfaceFrame::sunDirection);
  update(at_.sunColor, &SurfaceFrame::sunColor);
  update(at_.skyAmbient, &SurfaceFrame::skyAmbient);
  update(at_.groundAmbient, &SurfaceFrame::groundAmbient);
  update(at_.eye, &SurfaceFrame::eye);
  update(at_.fogColor, &SurfaceFrame::fogColor);
  update(at_.fogShape, &SurfaceFrame::fogShape);
  update(at_.shadowBias, &SurfaceFrame::shadowBias);
  update(at_.shadowNormalOffset, &SurfaceFrame::shadowNormalOffset);
  held_ = frame;
}

void SurfaceUniforms::SetMetresPerTile(float metres) {
  // An empty optional equals no number, so the first call sends even 0.
  if (metresPerTile_ == metres) return;
  Send(at_.metresPerTile, metres);
  metresPerTile_ = metres;
}

}  // namespace pq::gl
