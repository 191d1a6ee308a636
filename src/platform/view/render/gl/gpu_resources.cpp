/*
 * Builds meshes and textures on first request and keeps them in maps for later frames. A mesh is
 * uploaded once with its vertex layout recorded in a vertex array; before a draw, BindMesh points
 * the per-instance attributes of that array at the caller's buffer. Textures are painted by name,
 * and a name without a picture is stored as null.
 */
#include "platform/view/render/gl/gpu_resources.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/view/render/gl/texture_library.h"

namespace pq::gl {

namespace {

MeshData Build(MeshId id) {
  switch (id) {
    case MeshId::Box: return BuildBox();
    case MeshId::Sphere: return BuildSphere();
    case MeshId::Cylinder: return BuildCylinder();
    case MeshId::Plane: return BuildPlane();
    case MeshId::Vehicle: return BuildVehicle();
    // Ids from FirstCapsule up step the stretch by a half: FirstCapsule + 3 gives 1 + 3 * 0.5 =
    // 2.5.
    default: return BuildCapsule(1 + float(int(id) - int(MeshId::FirstCapsule)) * 0.5f);
  }
}

std::unique_ptr<GpuMesh> Upload(const MeshData& data) {
  auto mesh = std::make_unique<GpuMesh>();
  mesh->vao = MakeVertexArray();
  mesh->vertices = MakeBuffer();
  mesh->indices = MakeBuffer();
  mesh->parts = data.parts;
  glBindVertexArray(mesh->vao.id());
  glBindBuffer(GL_ARRAY_BUFFER, mesh->vertices.id());
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.vertices.size() * sizeof(MeshVertex)), data.vertices.data(), GL_STATIC_DRAW);
  // Each pointer call captures the buffer bound to GL_ARRAY_BUFFER at that moment, so the vertex
  // buffer has to be bound first.
  const auto attribute = [](GLuint location, GLint count, size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, count, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<const void*>(offset));
  };
  attribute(0, 3, offsetof(MeshVertex, position));
  attribute(1, 3, offsetof(MeshVertex, normal));
  attribute(2, 2, offsetof(MeshVertex, uv));
  // The index buffer binding is part of the vertex array's state, so it is made while that array
  // is bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->indices.id());
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(uint32_t)), data.indices.data(), GL_STATIC_DRAW);
  // The instance attributes advance once per instance, not per vertex. They have no buffer yet:
  // BindMesh must set their pointers before the mesh is drawn.
  for (GLuint location = 3; location <= 8; ++location) {
    glEnableVertexAttribArray(location);
    glVertexAttribDivisor(location, 1);
  }
  // Unbound so that a later index buffer binding cannot change this mesh's array.
  glBindVertexArray(0);
  return mesh;
}

// Expects tightly packed rows of four bytes per pixel, and leaves the texture bound. Mipmaps are
// generated last, from the level just uploaded; the mipmapped filter needs the full chain to
// sample at all.
void UploadPixels(GLuint texture, int width, int height, const uint8_t* rgba, bool mipmaps) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Bilinear within the nearest mip level: blending two levels as well doubles the taps of every
  // textured pixel, and on these soft, tiled pictures the seam between levels does not show.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
  if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
}

}  // namespace

GpuMesh& GpuResources::Mesh(MeshId id) {
  auto& slot = meshes_[int(id)];
  if (!slot) slot = Upload(Build(id));
  return *slot;
}

// The start offset goes into the attribute pointers, as neither GL 3.3 nor ES 3.0 has a base
// instance for draws. With 96-byte instances, firstInstance 10 gives a base of 960, and the
// colour, 64 bytes in, starts at 1024. The pointers stay in the mesh's array, so each batch must
// call this again before drawing.
const GpuMesh& GpuResources::BindMesh(MeshId id, GLuint instances, size_t firstInstance) {
  GpuMesh& mesh = Mesh(id);
  glBindVertexArray(mesh.vao.id());
  glBindBuffer(GL_ARRAY_BUFFER, instances);
  const size_t base = firstInstance * sizeof(SurfaceInstance);
  const auto attribute = [base](GLuint location, size_t offset) {
    glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, sizeof(SurfaceInstance),
                          reinterpret_cast<const void*>(base + offset));
  };
  // A matrix attribute takes one location per column: 3 to 6, 16 bytes apart.
  for (GLuint column = 0; column < 4; ++column)
    attribute(3 + column, offsetof(SurfaceInstance, model) + column * sizeof(Vec4));
  attribute(7, offsetof(SurfaceInstance, color));
  attribute(8, offsetof(SurfaceInstance, uvTransform));
  return mesh;
}

const GpuTexture* GpuResources::FindTexture(const std::string& name) {
  auto it = textures_.find(name);
  if (it == textures_.end()) {
    std::unique_ptr<GpuTexture> made;
    if (auto image = PaintTexture(name)) {
      made = std::make_unique<GpuTexture>();
      made->texture = MakeTexture();
      made->metresPerTile = image->metresPerTile;
      UploadPixels(made->texture.id(), image->width, image->height, image->rgba.data(), true);
    }
    // Unknown names are remembered too, so they are looked up once, not every frame.
    it = textures_.emplace(name, std::move(made)).first;
  }
  // The map holds the texture through a unique_ptr, so the pointer stays valid as more names are
  // added.
  return it->second.get();
}

}  // namespace pq::gl
