#pragma once
// Owners of GL object names: each deletes its name when it goes and moves like a unique_ptr. They
// must be destroyed while the context that made them is still current.

#include <string>
#include <utility>

#include "platform/view/render/gl/gl_api.h"

namespace pq::gl {

enum class ObjectKind { Buffer, VertexArray, Texture, Framebuffer, Program, Shader, Query };

template <ObjectKind K>
class Name {
 public:
  Name() = default;
  explicit Name(GLuint id) : id_(id) {}
  ~Name() { Reset(); }
  Name(Name&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  Name& operator=(Name&& other) noexcept {
    if (this != &other) {
      Reset();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  Name(const Name&) = delete;
  Name& operator=(const Name&) = delete;

  GLuint id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void Reset();

 private:
  GLuint id_ = 0;
};

using Buffer = Name<ObjectKind::Buffer>;
using VertexArray = Name<ObjectKind::VertexArray>;
using Texture = Name<ObjectKind::Texture>;
using Framebuffer = Name<ObjectKind::Framebuffer>;
using Program = Name<ObjectKind::Program>;
using Shader = Name<ObjectKind::Shader>;
using Query = Name<ObjectKind::Query>;

Buffer MakeBuffer();
VertexArray MakeVertexArray();
Texture MakeTexture();
Framebuffer MakeFramebuffer();
Query MakeQuery();

// Compiles and links a vertex and a fragment shader; throws std::runtime_error with the driver's
// log, prefixed by `what`, when either fails.
Program MakeProgram(const char* what, const char* vertexSource, const char* fragmentSource);

// GL's error flag as text ("GL_INVALID_OPERATION"), or empty when none was raised; clears it.
std::string TakeError();

}  // namespace pq::gl
