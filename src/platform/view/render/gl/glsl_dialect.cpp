/*
 * Replaces the desktop version line at the head of a shader with the ES version line and default
 * precisions, leaving the body untouched.
 */
#include "platform/view/render/gl/glsl_dialect.h"

namespace pq::gl {

namespace {

constexpr std::string_view kCoreVersion = "#version 330 core\n";
constexpr std::string_view kEsPrologue =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n"
    "precision highp sampler2DShadow;\n";

}  // namespace

std::string ShaderForDialect(std::string_view source, GlslDialect dialect) {
  // The match is exact, newline included: even a blank line before the version line makes the
  // source pass through unchanged.
  if (dialect == GlslDialect::Core330 || !source.starts_with(kCoreVersion)) return std::string(source);
  std::string out(kEsPrologue);
  out += source.substr(kCoreVersion.size());
  return out;
}

}  // namespace pq::gl
