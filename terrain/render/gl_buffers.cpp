// Buffer objects are GL 1.5; Mesa's libGL exports them directly.
#define GL_GLEXT_PROTOTYPES 1
#include "terrain/render/gl_buffers.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <cstdint>
#include <cstdio>

bool versionHasBufferObjects(const char* version) {
  int major = 0, minor = 0;
  // The scan stops after the two leading numbers, so "1.4 Mesa" gives 1 and 4 and is refused,
  // while "2.0" passes on its major number alone. The null test covers glGetString, which returns
  // null when no context is current.
  if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
  return major > 1 || (major == 1 && minor >= 5);
}

GlSource currentGlSource(std::uint64_t revision) { return GlSource{glXGetCurrentContext(), revision}; }

bool haveBufferObjects() { return versionHasBufferObjects(reinterpret_cast<const char*>(glGetString(GL_VERSION))); }

void clearGLErrors() {
  // GL keeps at most one flag per kind of error.
  for (int k = 0; k < 16 && glGetError() != GL_NO_ERROR; ++k) {
  }
}

GlBuffer::~GlBuffer() { release(); }

bool GlBuffer::allocate(unsigned int target, std::size_t bytes, const void* data) {
  release();
  // GLsizeiptr is signed, so a larger count would turn negative in the cast below.
  if (bytes > static_cast<std::size_t>(PTRDIFF_MAX)) return false;
  clearGLErrors();
  glGenBuffers(1, &name_);
  glBindBuffer(target, name_);
  glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
  if (glGetError() != GL_NO_ERROR) {
    glBindBuffer(target, 0);
    release();
    return false;
  }
  // Set only after GL took the data, so a failed allocate leaves bytes() at 0.
  bytes_ = bytes;
  return true;
}

void GlBuffer::release() {
  if (name_ != 0) glDeleteBuffers(1, &name_);
  // Zeroing the name makes a second release, such as the destructor's, skip the GL call.
  abandon();
}

void GlBuffer::abandon() {
  name_ = 0;
  bytes_ = 0;
}
