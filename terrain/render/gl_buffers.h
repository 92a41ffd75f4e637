#pragma once

#include <cstddef>

// True when a GL_VERSION string names GL 1.5 or later, which has buffer
// objects and glMultiDrawElements. False for null or an unreadable string.
bool versionHasBufferObjects(const char* version);

// True when the current context has buffer objects.
bool haveBufferObjects();

// Drops GL errors left by earlier calls, so the next check sees only its own.
void clearGLErrors();

// One GL buffer object of the current context. Deleted with the object,
// unless it was abandoned because its context is gone.
class GlBuffer {
 public:
  GlBuffer() = default;
  ~GlBuffer();
  GlBuffer(const GlBuffer&) = delete;
  GlBuffer& operator=(const GlBuffer&) = delete;

  // Makes a buffer of bytes bytes for target (GL_ARRAY_BUFFER or
  // GL_ELEMENT_ARRAY_BUFFER), filled from data or left undefined when data
  // is null, and leaves it bound. False, with nothing held, when GL reports
  // an error such as running out of memory.
  bool allocate(unsigned int target, std::size_t bytes, const void* data);
  // Deletes the buffer.
  void release();
  // Forgets the buffer without a GL call: its context has been destroyed.
  void abandon();

  unsigned int name() const { return name_; }
  std::size_t bytes() const { return bytes_; }

 private:
  unsigned int name_ = 0;
  std::size_t bytes_ = 0;
};
