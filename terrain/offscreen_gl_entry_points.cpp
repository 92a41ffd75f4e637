// Entry points the shared rendering code calls that Mesa's off-screen
// library does not export by name: defined here, they reach its context
// instead of the window system's, which has none current.
#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/osmesa.h>

extern "C" {

// The caches tell contexts apart by this; here it names the one context.
GLXContext glXGetCurrentContext() { return reinterpret_cast<GLXContext>(OSMesaGetCurrentContext()); }

void glClipControl(GLenum origin, GLenum depth) {
  using ClipControl = void (*)(GLenum, GLenum);
  static const auto entry = reinterpret_cast<ClipControl>(OSMesaGetProcAddress("glClipControl"));
  if (entry) entry(origin, depth);
}

}  // extern "C"
