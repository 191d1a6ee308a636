/*
 * Swaps ImGui's program for a colour-only one partway through a draw list. Begin and End merely
 * queue callbacks; Use runs later, when the backend replays the list, and takes what it needs from
 * the program bound at that moment.
 */
#include "app/frontend/plain_fill.h"

#include <imgui.h>

#include <string>

namespace pq::app {

namespace {

// ImGui's vertex layout at the locations its own program was linked with.
std::string VertexSource(GLint position, GLint color) {
  return "#version 330 core\n"
         "layout(location = " + std::to_string(position) + ") in vec2 Position;\n"
         "layout(location = " + std::to_string(color) + ") in vec4 Color;\n"
         "uniform mat4 ProjMtx;\n"
         "out vec4 vColor;\n"
         "void main() {\n"
         "  vColor = Color;\n"
         "  gl_Position = ProjMtx * vec4(Position, 0.0, 1.0);\n"
         "}\n";
}

const char* const kFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

}  // namespace

void PlainFill::Begin(ImDrawList& list) {
  list.AddCallback([](const ImDrawList*, const ImDrawCmd* cmd) { static_cast<PlainFill*>(cmd->UserCallbackData)->Use(); },
                   this);
}

// ImGui's backend takes this marker as a request to set up its own program and state again;
// without it, text queued afterwards would be drawn with the plain program.
void PlainFill::End(ImDrawList& list) { list.AddCallback(ImDrawCallback_ResetRenderState, nullptr); }

void PlainFill::Use() {
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  const GLuint imgui = GLuint(current);
  // Attribute locations belong to one linked program, so a new ImGui program means building ours
  // again.
  if (!made_ || madeFor_ != imgui) {
    const std::string vertex = VertexSource(glGetAttribLocation(imgui, "Position"), glGetAttribLocation(imgui, "Color"));
    Made m{gl::MakeProgram("HUD plain fill", vertex.c_str(), kFragment)};
    m.projection = glGetUniformLocation(m.program.id(), "ProjMtx");
    made_ = std::move(m);
    madeFor_ = imgui;
  }
  // ImGui's projection for this frame, as it set it on its own program.
  float projection[16] = {};
  glGetUniformfv(imgui, glGetUniformLocation(imgui, "ProjMtx"), projection);
  // glUniformMatrix4fv writes to the program in use, so ours must be bound before the projection
  // is copied into it.
  glUseProgram(made_->program.id());
  glUniformMatrix4fv(made_->projection, 1, GL_FALSE, projection);
}

}  // namespace pq::app
