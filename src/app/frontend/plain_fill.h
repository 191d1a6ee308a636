#pragma once
// Shapes of one flat or blended colour drawn over wide areas of the HUD without ImGui's texture
// lookup. ImGui draws every shape through its font atlas (a solid one samples the atlas's white
// texel), and under a software rasterizer that filtered lookup is most of what a pixel costs: a
// full-screen vignette paid for it on three quarters of the window. Between Begin and End on a draw
// list, the shapes go through a program that takes the vertex colour as it is, the same colour the
// white texel gives.
//
// Its GL program is made on first use in the context ImGui draws with, and must be destroyed while
// that context is current.

#include <optional>

#include "platform/view/render/gl/gl_objects.h"

struct ImDrawList;

namespace pq::app {

class PlainFill {
 public:
  // Marks where the plain shapes begin and end on `list`; this object must live until ImGui has
  // drawn the list.
  void Begin(ImDrawList& list);
  static void End(ImDrawList& list);

 private:
  // Runs inside ImGui's drawing with its program in use: takes over its vertex layout and projection.
  void Use();
  struct Made {
    gl::Program program;
    GLint projection = -1;
  };
  std::optional<Made> made_;
  GLuint madeFor_ = 0;  // the ImGui program whose attribute locations ours was made with
};

}  // namespace pq::app
