/*
 * Creates GL objects inside move-only owners, deletes them again, and builds shader programs.
 * Program building compiles each stage in the current context's dialect, links the two and turns a
 * failure into an exception carrying the driver's log. Since the owners hold every name from the
 * moment it is made, an exception on the way frees what was already created.
 */
#include "platform/view/render/gl/gl_objects.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace pq::gl {

// The kind is a template argument, so each instantiation keeps just its own delete call. Zero
// means nothing is owned, as after a move; setting it at the end makes a second Reset, or the
// destructor after it, do nothing.
template <ObjectKind K>
void Name<K>::Reset() {
  if (!id_) return;
  if constexpr (K == ObjectKind::Buffer) glDeleteBuffers(1, &id_);
  if constexpr (K == ObjectKind::VertexArray) glDeleteVertexArrays(1, &id_);
  if constexpr (K == ObjectKind::Texture) glDeleteTextures(1, &id_);
  if constexpr (K == ObjectKind::Framebuffer) glDeleteFramebuffers(1, &id_);
  if constexpr (K == ObjectKind::Program) glDeleteProgram(id_);
  if constexpr (K == ObjectKind::Shader) glDeleteShader(id_);
  if constexpr (K == ObjectKind::Query) glDeleteQueries(1, &id_);
  id_ = 0;
}

// The header only declares Reset, yet the inline destructor calls it, so its body must be
// instantiated here for each kind. A new kind needs a delete line above and an instantiation here,
// or it leaks or fails to link.
template class Name<ObjectKind::Buffer>;
template class Name<ObjectKind::VertexArray>;
template class Name<ObjectKind::Texture>;
template class Name<ObjectKind::Framebuffer>;
template class Name<ObjectKind::Program>;
template class Name<ObjectKind::Shader>;
template class Name<ObjectKind::Query>;

Buffer MakeBuffer() {
  GLuint id = 0;
  glGenBuffers(1, &id);
  return Buffer(id);
}

VertexArray MakeVertexArray() {
  GLuint id = 0;
  glGenVertexArrays(1, &id);
  return VertexArray(id);
}

Texture MakeTexture() {
  GLuint id = 0;
  glGenTextures(1, &id);
  return Texture(id);
}

Framebuffer MakeFramebuffer() {
  GLuint id = 0;
  glGenFramebuffers(1, &id);
  return Framebuffer(id);
}

Query MakeQuery() {
  GLuint id = 0;
  glGenQueries(1, &id);
  return Query(id);
}

namespace {

Shader Compile(const char* what, GLenum stage, const char* source) {
  Shader shader(glCreateShader(stage));
  // Must outlive the glShaderSource call, which reads through the pointer and copies the text. The
  // null length array there makes GL read up to the terminator.
  const std::string text = ShaderForDialect(source, kContextDialect);
  const char* const start = text.c_str();
  glShaderSource(shader.id(), 1, &start, nullptr);
  glCompileShader(shader.id());
  GLint ok = 0;
  glGetShaderiv(shader.id(), GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader.id(), GL_INFO_LOG_LENGTH, &length);
    // The reported length is 0 when there is no log; one zeroed char still gives the message a
    // terminated, empty string.
    std::vector<char> log(size_t(std::max(length, 1)));
    glGetShaderInfoLog(shader.id(), GLsizei(log.size()), nullptr, log.data());
    throw std::runtime_error(std::string(what) + (stage == GL_VERTEX_SHADER ? " vertex" : " fragment") +
                             " shader: " + log.data());
  }
  return shader;
}

}  // namespace

// Both shaders are deleted on return, but GL only marks an attached shader for deletion and keeps
// it until the program itself goes. A failed link throws, and the unwinding frees all three
// objects.
Program MakeProgram(const char* what, const char* vertexSource, const char* fragmentSource) {
  const Shader vs = Compile(what, GL_VERTEX_SHADER, vertexSource);
  const Shader fs = Compile(what, GL_FRAGMENT_SHADER, fragmentSource);
  Program program(glCreateProgram());
  glAttachShader(program.id(), vs.id());
  glAttachShader(program.id(), fs.id());
  glLinkProgram(program.id());
  GLint ok = 0;
  glGetProgramiv(program.id(), GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(program.id(), GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(size_t(std::max(length, 1)));
    glGetProgramInfoLog(program.id(), GLsizei(log.size()), nullptr, log.data());
    throw std::runtime_error(std::string(what) + " program: " + log.data());
  }
  return program;
}

// Reads one flag with a single glGetError call. A code not listed is given in decimal, so 0x0507
// becomes "GL error 1287".
std::string TakeError() {
  const GLenum e = glGetError();
  switch (e) {
    case GL_NO_ERROR: return {};
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "GL error " + std::to_string(e);
  }
}

}  // namespace pq::gl
