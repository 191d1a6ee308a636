/*
 * Checks the text rewriting that lets shaders written for desktop GLSL 3.30 core also run as ES
 * 3.00. One small program is followed through both dialects, then the renderer's own sources go
 * through the ES path, and last a source with a different version line must come back as it went
 * in.
 */
#include "platform/view/render/gl/glsl_dialect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/view/render/gl/shaders.h"

namespace pq::gl {
namespace {

TEST(GlslDialect, EsGetsItsVersionAndPrecisionsAndKeepsTheRestOfTheProgram) {
  const std::string core = "#version 330 core\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0); }\n";
  EXPECT_EQ(ShaderForDialect(core, GlslDialect::Core330), core);
  const std::string es = ShaderForDialect(core, GlslDialect::Es300);
  // Searching backwards from position 0 can match only at the very start, which is where GLSL
  // wants its version line.
  EXPECT_EQ(es.rfind("#version 300 es\n", 0), 0u) << es;
  EXPECT_EQ(es.find("#version 330"), std::string::npos) << es;
  EXPECT_NE(es.find("precision highp float;"), std::string::npos) << es;
  EXPECT_NE(es.find("precision highp sampler2DShadow;"), std::string::npos) << es;
  // 18 is the length of "#version 330 core" with its newline, so all that the ES text adds must
  // stand before the body.
  EXPECT_EQ(es.substr(es.size() - (core.size() - 18)), core.substr(18)) << "the body is unchanged";
}

TEST(GlslDialect, EveryProgramOfTheRendererTranslates) {
  // Each must start with the line the translation replaces, or ES would get desktop GLSL.
  std::vector<std::string> sources = {std::string(shaders::kSurfaceVertex),   std::string(shaders::kShadowVertex),
                                      std::string(shaders::kShadowFragment),  std::string(shaders::kParticleVertex),
                                      std::string(shaders::kParticleFragment), std::string(shaders::kSkyVertex),
                                      std::string(shaders::kSkyFragment),     std::string(shaders::kLineVertex),
                                      std::string(shaders::kLineFragment)};
  // The three bits of kind switch the three arguments separately, so 0 to 7 covers every
  // combination; 5 sets the first and the third.
  for (int kind = 0; kind < 8; ++kind) sources.push_back(shaders::SurfaceFragment(kind & 4, kind & 2, kind & 1));
  for (const std::string& source : sources) {
    EXPECT_EQ(ShaderForDialect(source, GlslDialect::Es300).rfind("#version 300 es\n", 0), 0u) << source;
  }
}

TEST(GlslDialect, ASourceWithoutTheCoreVersionLineIsLeftForTheCompilerToReport) {
  const std::string odd = "#version 450\nvoid main() {}\n";
  EXPECT_EQ(ShaderForDialect(odd, GlslDialect::Es300), odd);
}

}  // namespace
}  // namespace pq::gl
