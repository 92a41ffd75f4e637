// Buffer objects, multitexture and combiners are GL 1.3 to 1.5; Mesa's
// libGL exports them directly.
#define GL_GLEXT_PROTOTYPES 1
#include "terrain/render/lod_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include "terrain/lod/lod_features.h"
#include "terrain/lod/lod_select.h"
#include "terrain/work/clock.h"

namespace {

const char* pretendVersion = nullptr;
const char* pretendExtensions = nullptr;
bool pretending = false;

const void* bufferOffset(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// Object-linear texture coordinates: s = (x - origin) / size along one axis.
void texGenPlane(GLenum coordinate, int axis, double origin, double size) {
  double plane[4] = {0.0, 0.0, 0.0, 0.0};
  plane[axis] = 1.0 / size;
  plane[3] = -origin / size;
  glTexGendv(coordinate, GL_OBJECT_PLANE, plane);
}

// Sets the active unit to combine its first source with the environment
// colour by op, alpha taken from that colour.
void combineWithConstant(GLenum op, GLenum source, const GLfloat colour[4]) {
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, op);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, source);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_CONSTANT);
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
}

void enableTexGen() {
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
}

}  // namespace

LodRenderer::LodRenderer(TerrainRenderer* exact) : exact_(exact ? exact : &reference_) {}

LodRenderer::~LodRenderer() {
  // Only the current context's objects can be deleted.
  dropGl(source_.context != nullptr && source_.context == glXGetCurrentContext());
}

void LodRenderer::pretendContext(const char* version, const char* extensions) {
  pretending = version != nullptr || extensions != nullptr;
  pretendVersion = version;
  pretendExtensions = extensions;
}

std::string LodRenderer::missingFeature() {
  GlFacts facts;
  facts.version = pretending ? pretendVersion : reinterpret_cast<const char*>(glGetString(GL_VERSION));
  facts.extensions = pretending ? pretendExtensions : reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &facts.textureUnits);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &facts.maxTextureSize);
  return missingLodFeature(facts, kLodTileCells);
}

bool LodRenderer::available() { return missingFeature().empty(); }

std::size_t LodRenderer::gpuBytes() const {
  std::size_t n = nearBytes_;
  for (const Segment& s : segments_) n += s.vertices.bytes() + s.indices.bytes();
  if (mesh_)
    for (std::size_t t = 0; t < normalTextures_.size() && t < mesh_->tiles.size(); ++t)
      n += static_cast<std::size_t>(mesh_->tiles[t].cellsI) * mesh_->tiles[t].cellsJ * 6;
  return n;
}

void LodRenderer::dropGl(bool sameContext) {
  for (Segment& s : segments_) {
    if (sameContext) {
      s.vertices.release();
      s.indices.release();
    } else {
      s.vertices.abandon();
      s.indices.abandon();
    }
  }
  for (auto& entry : near_) {
    if (sameContext) {
      entry.second->vertices.release();
      entry.second->indices.release();
    } else {
      entry.second->vertices.abandon();
      entry.second->indices.abandon();
    }
  }
  if (sameContext && !normalTextures_.empty())
    glDeleteTextures(static_cast<GLsizei>(normalTextures_.size()), normalTextures_.data());
  segments_.clear();
  normalTextures_.clear();
  near_.clear();
  nearBytes_ = 0;
  allocated_ = false;
  failed_ = false;
  uploadedChunks_ = 0;
  normalTile_ = 0;
  normalRows_ = 0;
  normalMade_ = false;
}

void LodRenderer::syncSource(const TerrainGrid& grid) {
  const GlSource now = currentGlSource(grid.revision());
  // A buffer name that no longer exists means the context was replaced.
  const bool lost = allocated_ && !failed_ && !normalTextures_.empty() && !glIsTexture(normalTextures_[0]);
  if (now == source_ && !lost) return;
  dropGl(source_.context == now.context && !lost);
  // Data of this revision whose upload let the memory copy go is rebuilt.
  if (mesh_ && (mesh_->revision != grid.revision() || released_)) mesh_.reset();
  released_ = false;
  source_ = now;
}

bool LodRenderer::hasMeshFor(const TerrainGrid& grid) {
  syncSource(grid);
  return mesh_ && mesh_->revision == grid.revision();
}

void LodRenderer::setMesh(std::unique_ptr<LodMesh> mesh) {
  const GlSource now = currentGlSource(mesh ? mesh->revision : 0);
  dropGl(source_.context != nullptr && source_.context == now.context);
  mesh_ = std::move(mesh);
  released_ = false;
  source_ = now;
}

bool LodRenderer::allocate() {
  if (allocated_) return !failed_;
  allocated_ = true;
  const LodMesh& m = *mesh_;
  // Segments of whole chunks, each within the buffer limit.
  chunkSegment_.assign(m.chunks.size(), -1);
  firstOnDemand_ = m.chunks.size();
  prefixChunks_ = 0;
  for (std::size_t k = 0; k < m.chunks.size(); ++k) {
    const LodChunk& c = m.chunks[k];
    if (c.onDemand) {
      firstOnDemand_ = std::min(firstOnDemand_, k);
      continue;
    }
    if (c.level <= 2) prefixChunks_ = k + 1;
    const std::size_t vertexBytes = c.vertexCount * sizeof(LodVertex);
    const std::size_t indexBytes = (c.surfaceIndices + c.skirtIndices) * sizeof(std::uint16_t);
    if (segments_.empty() || (segments_.back().vertexCount * sizeof(LodVertex) + vertexBytes > kLodBufferBytes) ||
        (segments_.back().indexCount * sizeof(std::uint16_t) + indexBytes > kLodBufferBytes)) {
      segments_.emplace_back();
      segments_.back().firstChunk = k;
      segments_.back().firstVertex = c.firstVertex;
      segments_.back().firstIndex = c.firstIndex;
    }
    Segment& s = segments_.back();
    s.lastChunk = k + 1;
    s.vertexCount = c.firstVertex + c.vertexCount - s.firstVertex;
    s.indexCount = c.firstIndex + c.surfaceIndices + c.skirtIndices - s.firstIndex;
    chunkSegment_[k] = static_cast<int>(segments_.size() - 1);
  }
  // The segments' buffers and the normal map's tiles are made as their
  // contents go up.
  normalTextures_.assign(m.tiles.size(), 0);
  glGenTextures(static_cast<GLsizei>(normalTextures_.size()), normalTextures_.data());
  return !failed_;
}

bool LodRenderer::uploadStep(std::size_t maxBytes) {
  if (mesh_ && glXGetCurrentContext() != source_.context) {
    // Another context: what went to the old one is gone with it.
    dropGl(false);
    if (released_) mesh_.reset();
    released_ = false;
    source_.context = glXGetCurrentContext();
  }
  if (!mesh_ || !available() || !allocate()) return true;
  LodMesh& m = *mesh_;
  std::size_t budget = std::max<std::size_t>(maxBytes, 1);
  const std::size_t staticEnd = std::min(firstOnDemand_, m.chunks.size());
  auto uploadChunks = [&](std::size_t end) {
    while (budget > 0 && uploadedChunks_ < end) {
      // A run of chunks of one segment within the budget, at least one.
      const std::size_t first = uploadedChunks_;
      if (chunkSegment_[first] < 0) {
        ++uploadedChunks_;
        continue;
      }
      Segment& s = segments_[chunkSegment_[first]];
      // The software GL clears a new buffer's store, about a second a
      // gigabyte: each segment's comes with the step that first fills it.
      if (s.vertices.name() == 0 &&
          (!s.vertices.allocate(GL_ARRAY_BUFFER, std::max<std::size_t>(1, s.vertexCount * sizeof(LodVertex)), nullptr) ||
           !s.indices.allocate(GL_ELEMENT_ARRAY_BUFFER, std::max<std::size_t>(1, s.indexCount * sizeof(std::uint16_t)),
                               nullptr))) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        failed_ = true;
        return;
      }
      std::size_t last = first, bytes = 0;
      while (last < end && last < s.lastChunk && (last == first || bytes < budget)) {
        const LodChunk& c = m.chunks[last];
        bytes += c.vertexCount * sizeof(LodVertex) + (c.surfaceIndices + c.skirtIndices) * sizeof(std::uint16_t);
        ++last;
      }
      const LodChunk &a = m.chunks[first], &b = m.chunks[last - 1];
      const std::size_t v0 = a.firstVertex, v1 = b.firstVertex + b.vertexCount;
      const std::size_t i0 = a.firstIndex, i1 = b.firstIndex + b.surfaceIndices + b.skirtIndices;
      glBindBuffer(GL_ARRAY_BUFFER, s.vertices.name());
      glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>((v0 - s.firstVertex) * sizeof(LodVertex)),
                      static_cast<GLsizeiptr>((v1 - v0) * sizeof(LodVertex)), &m.vertices[v0]);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indices.name());
      glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>((i0 - s.firstIndex) * sizeof(std::uint16_t)),
                      static_cast<GLsizeiptr>((i1 - i0) * sizeof(std::uint16_t)), &m.indices[i0]);
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
      uploadedChunks_ = last;
      budget = bytes >= budget ? 0 : budget - bytes;
    }
  };
  // The coarsest levels first, then the normal map, then the rest.
  uploadChunks(std::min(prefixChunks_, staticEnd));
  if (failed_) return true;
  if (budget > 0 && normalTile_ < m.tiles.size()) {
    glPushAttrib(GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    while (budget > 0 && normalTile_ < m.tiles.size()) {
      LodNormalTile& tile = m.tiles[normalTile_];
      if (normalRows_ == 0 && !normalMade_) {
        // Making a tile's store takes a while: a step of its own.
        glBindTexture(GL_TEXTURE_2D, normalTextures_[normalTile_]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        clearGLErrors();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F, tile.cellsI, tile.cellsJ, 0, GL_RGB, GL_HALF_FLOAT, nullptr);
        if (glGetError() != GL_NO_ERROR) {
          failed_ = true;
          break;
        }
        normalMade_ = true;
        if (maxBytes != static_cast<std::size_t>(-1)) break;
      }
      const std::size_t rowBytes = static_cast<std::size_t>(tile.cellsI) * 6;
      const std::size_t rows =
          std::min<std::size_t>(tile.cellsJ - normalRows_, std::max<std::size_t>(1, budget / rowBytes));
      glBindTexture(GL_TEXTURE_2D, normalTextures_[normalTile_]);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(normalRows_), tile.cellsI, static_cast<GLsizei>(rows),
                      GL_RGB, GL_HALF_FLOAT, &tile.rgb[normalRows_ * tile.cellsI * 3]);
      normalRows_ += rows;
      budget = rows * rowBytes >= budget ? 0 : budget - rows * rowBytes;
      if (normalRows_ == static_cast<std::size_t>(tile.cellsJ)) {
        // The context holds it now.
        std::vector<std::uint16_t>().swap(tile.rgb);
        released_ = true;
        ++normalTile_;
        normalRows_ = 0;
        normalMade_ = false;
      }
    }
    glPopClientAttrib();
    glPopAttrib();
    if (failed_) return true;
  }
  if (normalTile_ == m.tiles.size()) uploadChunks(staticEnd);
  if (failed_) return true;
  const bool done = normalTile_ == m.tiles.size() && uploadedChunks_ >= staticEnd;
  if (done) {
    std::vector<LodVertex>().swap(m.vertices);
    std::vector<std::uint16_t>().swap(m.indices);
  }
  return done;
}

bool LodRenderer::ready() {
  if (!mesh_ || !allocated_ || failed_) return false;
  return normalTile_ == mesh_->tiles.size() && uploadedChunks_ >= std::min(prefixChunks_, firstOnDemand_);
}

void LodRenderer::render(const TerrainGrid& grid) {
  if (!grid.hasCells() || !available()) {
    exact_->render(grid);
    return;
  }
  syncSource(grid);
  if (!mesh_) mesh_ = buildLodMesh(grid);
  if (!mesh_ || !allocate()) {
    exact_->render(grid);
    return;
  }
  if (!ready()) uploadStep(static_cast<std::size_t>(-1));
  if (failed_) {
    exact_->render(grid);
    return;
  }
  draw(grid);
}

LodRenderer::Near* LodRenderer::nearChunk(const TerrainGrid& grid, int chunk) {
  auto found = near_.find(chunk);
  if (found != near_.end()) return found->second.get();
  LodChunkGeometry g;
  try {
    g = lodChunkGeometry(*mesh_, grid, chunk);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  auto n = std::make_unique<Near>();
  const bool ok =
      !g.vertices.empty() &&
      n->vertices.allocate(GL_ARRAY_BUFFER, g.vertices.size() * sizeof(LodVertex), g.vertices.data()) &&
      n->indices.allocate(GL_ELEMENT_ARRAY_BUFFER, g.indices.size() * sizeof(std::uint16_t), g.indices.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  if (!ok) return nullptr;
  n->surfaceIndices = g.surfaceIndices;
  n->skirtIndices = static_cast<std::uint32_t>(g.indices.size()) - g.surfaceIndices;
  std::copy(g.skirtSides, g.skirtSides + 4, n->skirtSides);
  n->bytes = n->vertices.bytes() + n->indices.bytes();
  nearBytes_ += n->bytes;
  ++lastMade_;
  return near_.emplace(chunk, std::move(n)).first->second.get();
}

void LodRenderer::trimNear() {
  if (nearBytes_ <= kLodNearBytes) return;
  std::vector<std::pair<std::uint64_t, int>> byAge;
  for (const auto& entry : near_)
    if (entry.second->lastFrame != frame_) byAge.emplace_back(entry.second->lastFrame, entry.first);
  std::sort(byAge.begin(), byAge.end());
  for (const auto& old : byAge) {
    if (nearBytes_ <= kLodNearBytes) break;
    auto found = near_.find(old.second);
    nearBytes_ -= found->second->bytes;
    near_.erase(found);
  }
}

void LodRenderer::draw(const TerrainGrid& grid) {
  const LodMesh& m = *mesh_;
  const double s = m.spacing;
  LodView view;
  glGetDoublev(GL_PROJECTION_MATRIX, view.projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, view.modelview);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  view.viewHeight = viewport[3];
  view.tolerance = tolerance_;
  const auto start = std::chrono::steady_clock::now();
  chosen_.clear();
  const std::size_t drawable = uploadedChunks_ >= firstOnDemand_ ? m.chunks.size() : uploadedChunks_;
  selectLodChunks(m, view, drawable, chosen_);
  lastSelectMs_ = millisecondsSince(start);
  ++frame_;
  lastMade_ = 0;
  lastTriangles_ = 0;
  lastChunks_ = chosen_.size();

  const bool textured = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
  GLint polygonMode[2];
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  const bool wireframe = polygonMode[0] == GL_LINE;

  // The light as GL's fixed-function lighting would see it: its direction
  // in eye coordinates taken back into the grid's frame along the
  // model-view's rotation and mirrors (R = Q S: Q^T = S^-1 R^T), where the
  // normal map's true-shape normals meet it, and the diffuse colour of the
  // material under it.
  GLfloat lightEye[4], lightColour[4], material[4];
  glGetLightfv(GL_LIGHT0, GL_POSITION, lightEye);
  glGetLightfv(GL_LIGHT0, GL_DIFFUSE, lightColour);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, material);
  double light[3] = {0.0, 0.0, 0.0};
  const double length = std::sqrt(static_cast<double>(lightEye[0]) * lightEye[0] +
                                  static_cast<double>(lightEye[1]) * lightEye[1] +
                                  static_cast<double>(lightEye[2]) * lightEye[2]);
  for (int k = 0; k < 3; ++k) {
    double column2 = 0.0;
    for (int r = 0; r < 3; ++r) {
      light[k] += view.modelview[k * 4 + r] * lightEye[r] / (length > 0.0 ? length : 1.0);
      column2 += view.modelview[k * 4 + r] * view.modelview[k * 4 + r];
    }
    if (column2 > 0.0 && column2 != 1.0) light[k] /= std::sqrt(column2);
  }
  const GLfloat encodedLight[4] = {static_cast<GLfloat>(0.5 * light[0] + 0.5), static_cast<GLfloat>(0.5 * light[1] + 0.5),
                                   static_cast<GLfloat>(0.5 * light[2] + 0.5), 1.0f};
  const GLfloat diffuse[4] = {material[0] * lightColour[0], material[1] * lightColour[1], material[2] * lightColour[2],
                              material[3]};

  // The eye in the grid's frame. Skirts hide gaps seen from above the
  // ground; from under it they would only wall the view.
  const Vec3 eye = lodEye(view);
  const double eyeZ = eye.z;
  const int eyeI = static_cast<int>(std::lround(eye.x / s)), eyeJ = static_cast<int>(std::lround(eye.y / s));
  const bool underground = eyeI >= 0 && eyeJ >= 0 && eyeI < m.width && eyeJ < m.height &&
                           eyeZ < grid.vertex(eyeI, eyeJ).z;

  // Faces turned away are hidden behind the upper side from above: culling
  // them spares the rasterizer their setup (a sixth to a quarter of the
  // frame at the start camera). Wireframe shows every edge, as the exact
  // picture does.
  const bool cullSurface = !wireframe && lodEyeSeesTopSideOnly(m, grid, chosen_, view);

  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT);
  glCullFace(GL_BACK);
  glFrontFace(lodFrameMirrors(view) ? GL_CW : GL_CCW);
  if (cullSurface) glEnable(GL_CULL_FACE);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glDisable(GL_LIGHTING);
  glActiveTexture(GL_TEXTURE0);
  enableTexGen();
  if (!textured) {
    // Unit 0: the cell's normal dotted with the light; unit 1: times the
    // diffuse colour.
    combineWithConstant(GL_DOT3_RGB, GL_TEXTURE, encodedLight);
    glActiveTexture(GL_TEXTURE1);
    combineWithConstant(GL_MODULATE, GL_PREVIOUS, diffuse);
    glActiveTexture(GL_TEXTURE0);
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glMatrixMode(GL_MODELVIEW);
  int boundTile = -1;
  for (int k : chosen_) {
    const LodChunk& c = m.chunks[k];
    unsigned int vertexBuffer = 0, indexBuffer = 0;
    std::size_t vertexOffset = 0, indexOffset = 0;
    std::uint32_t surface = c.surfaceIndices, skirt = c.skirtIndices;
    const std::uint32_t* sides = c.skirtSides;
    if (c.onDemand) {
      Near* n = nearChunk(grid, k);
      if (!n) continue;
      n->lastFrame = frame_;
      vertexBuffer = n->vertices.name();
      indexBuffer = n->indices.name();
      surface = n->surfaceIndices;
      skirt = n->skirtIndices;
      sides = n->skirtSides;
    } else {
      const Segment& seg = segments_[chunkSegment_[k]];
      vertexBuffer = seg.vertices.name();
      indexBuffer = seg.indices.name();
      vertexOffset = (c.firstVertex - seg.firstVertex) * sizeof(LodVertex);
      indexOffset = (c.firstIndex - seg.firstIndex) * sizeof(std::uint16_t);
    }
    const bool skirts = !wireframe && !underground && skirt > 0;
    if (surface == 0) continue;
    lastTriangles_ += surface / 3;
    const LodNormalTile& tile = m.tiles[c.tile];
    if (textured) {
      texGenPlane(GL_S, 0, -c.x0, m.width - 1);
      texGenPlane(GL_T, 1, -c.y0, m.height - 1);
    } else {
      if (boundTile != c.tile) {
        glBindTexture(GL_TEXTURE_2D, normalTextures_[c.tile]);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, normalTextures_[c.tile]);
        glActiveTexture(GL_TEXTURE0);
        boundTile = c.tile;
      }
      texGenPlane(GL_S, 0, tile.i0 - c.x0, tile.cellsI);
      texGenPlane(GL_T, 1, tile.j0 - c.y0, tile.cellsJ);
    }
    // The chunk's frame composed with the view in double precision: in
    // GL's single precision the view's large translation cancels against
    // the chunk's origin differently for each chunk, and the edges two
    // chunks share no longer meet exactly.
    const double origin[3] = {c.x0 * s, c.y0 * s, c.zBase}, scale[3] = {s, s, c.zStep};
    double chunkView[16];
    for (int r = 0; r < 4; ++r) {
      chunkView[12 + r] = view.modelview[12 + r];
      for (int k = 0; k < 3; ++k) {
        chunkView[k * 4 + r] = view.modelview[k * 4 + r] * scale[k];
        chunkView[12 + r] += view.modelview[k * 4 + r] * origin[k];
      }
    }
    glLoadMatrixd(chunkView);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glVertexPointer(3, GL_SHORT, sizeof(LodVertex), bufferOffset(vertexOffset));
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(surface), GL_UNSIGNED_SHORT, bufferOffset(indexOffset));
    if (skirts) {
      // Each side is a vertical wall facing outward, seen from the front
      // with the eye beyond its plane. From below all of the chunk the gap
      // shows from its own side instead, onto the wall's back.
      const bool below = eyeZ < c.groundLow;
      const bool beyond[4] = {eye.x < c.box.min[0], eye.x > c.box.max[0], eye.y < c.box.min[1], eye.y > c.box.max[1]};
      if (!cullSurface) glEnable(GL_CULL_FACE);
      if (below) glCullFace(GL_FRONT);
      std::size_t offset = indexOffset + surface * sizeof(std::uint16_t);
      for (int side = 0; side < 4; ++side) {
        if (beyond[side] != below && sides[side] > 0)
          glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(sides[side]), GL_UNSIGNED_SHORT, bufferOffset(offset));
        offset += sides[side] * sizeof(std::uint16_t);
      }
      if (below) glCullFace(GL_BACK);
      if (!cullSurface) glDisable(GL_CULL_FACE);
    }
  }
  glLoadMatrixd(view.modelview);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glPopClientAttrib();
  glPopAttrib();
  trimNear();
}
