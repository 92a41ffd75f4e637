#include "shell/snapshot.h"

#include <FL/gl.h>

#include <string>

#include "imageio/image.h"
#include "imageio/image_format.h"
#include "shell/dialogs.h"
#include "shell/gl_view.h"
#include "shell/graphics_program.h"
#include "shell/snapshot_texts.h"

void snapshotCallback(Fl_Widget*, void* data) {
  // The menu that was just open may have covered part of the view.
  theProgram->view->redraw();
  theProgram->snapshot(static_cast<int>(reinterpret_cast<long>(data)));
}

bool GraphicsProgram::snapshot(int format) {
  SnapshotTexts texts;
  if (!snapshotTexts(format, texts)) return false;
  // Without a native window there is no GL drawable to draw or read.
  if (!view || !view->shown()) return false;
  // A window shrunk below its controls leaves the view no pixels; GL would
  // keep its last viewport and read back pixels the view does not have.
  if (view->w() <= 0 || view->h() <= 0) {
    showAlert("Could not save a snapshot: the view has no pixels.");
    return false;
  }

  // Draw a fresh frame and read it from the back buffer before any swap:
  // the front buffer is undefined where another window covers the view.
  view->make_current();
  view->drawForSnapshot();

  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  std::unique_ptr<Image> image = Image::create(viewport[2], viewport[3], 3);
  if (!image) {
    showAlert(("Could not save a snapshot: there is not enough memory for a picture of " +
               std::to_string(viewport[2]) + " x " + std::to_string(viewport[3]) + " pixels.")
                  .c_str());
    return false;
  }

  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_RGB, GL_UNSIGNED_BYTE,
               image->pixels);
  glPopClientAttrib();
  glPopAttrib();
  // The toolkit shows the frame at its next flush.
  view->redraw();

  // GL gives the bottom row first; these two passes put the top row first.
  reversePixels(*image);
  mirrorRows(*image);

  const char* chosen = chooseFile(texts.title.c_str(), texts.pattern.c_str(), texts.fileName.c_str());
  if (!chosen) return false;
  // The dialog's buffer is not ours to keep.
  const std::string path(chosen);
  std::string reason;
  if (writeImage(path.c_str(), *image, format, &reason)) return true;
  showAlert(snapshotFailureText(path, reason).c_str());
  return false;
}
