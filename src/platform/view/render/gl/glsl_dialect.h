#pragma once
// The renderer's shaders are written once, in GLSL 3.30 core; an OpenGL ES 3.0 context (WebGL2)
// gets them in GLSL ES 3.00, which differs in the first lines only: its version line and default
// precisions (ES fragment shaders have none for floats, and no stage has one for shadow samplers).
// Code that must differ further tests GL_ES, which every ES compiler defines.

#include <string>
#include <string_view>

namespace pq::gl {

enum class GlslDialect { Core330, Es300 };

// `source` starts with a "#version 330 core" line; the result is the same program for `dialect`.
// A source without that line is returned as it is (the compiler's message then names the fault).
std::string ShaderForDialect(std::string_view source, GlslDialect dialect);

}  // namespace pq::gl
