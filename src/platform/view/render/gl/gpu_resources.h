#pragma once
// What the scene renderer keeps on the GPU between frames: the code-made meshes (with a slot for
// the per-frame instance data) and the painted textures, each made on first use.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/view/render/gl/draw_list.h"
#include "platform/view/render/gl/gl_objects.h"
#include "platform/view/render/gl/mesh_builder.h"

namespace pq::gl {

struct GpuMesh {
  VertexArray vao;
  Buffer vertices;
  Buffer indices;
  std::vector<MeshPart> parts;
};

struct GpuTexture {
  Texture texture;
  float metresPerTile = 0;
};

class GpuResources {
 public:
  // Binds the instance attributes of `mesh`'s VAO to `instances` from `firstInstance` on; the VAO
  // stays bound.
  const GpuMesh& BindMesh(MeshId id, GLuint instances, size_t firstInstance);
  // Null for a name with no painted picture (it is drawn in plain colour).
  const GpuTexture* FindTexture(const std::string& name);

 private:
  GpuMesh& Mesh(MeshId id);
  std::map<int, std::unique_ptr<GpuMesh>> meshes_;
  std::map<std::string, std::unique_ptr<GpuTexture>, std::less<>> textures_;
};

}  // namespace pq::gl
