#pragma once

#include <cstddef>
#include <cstdint>

// True when a GL_VERSION string names GL 1.5 or later, which has buffer
// objects and glMultiDrawElements. False for null or an unreadable string.
bool versionHasBufferObjects(const char* version);

// True when the current context has buffer objects.
bool haveBufferObjects();

// Drops GL errors left by earlier calls, so the next check sees only its own.
void clearGLErrors();

// What GL objects were made from: the context they live in and the grid's
// revision.
struct GlSource {
  const void* context = nullptr;
  std::uint64_t revision = 0;
  bool operator==(const GlSource& o) const { return context == o.context && revision == o.revision; }
};

// The current context with the given revision.
GlSource currentGlSource(std::uint64_t revision);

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
