#include "shell/snapshot.h"

#include <FL/gl.h>

#include <string>

#include "imageio/image.h"
#include "imageio/image_format.h"
#include "shell/dialogs.h"
#include "shell/gl_view.h"
#include "shell/graphics_program.h"
#include "shell/offscreen_picture.h"
#include "shell/snapshot_texts.h"

namespace {

std::string memoryText(int width, int height) {
  return "there is not enough memory for a picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels";
}

// The view's own frame, read from the back buffer before any swap: the
// front buffer is undefined where another window covers the view.
std::unique_ptr<Image> viewPicture(GlView& view, std::string& reason) {
  view.drawForSnapshot();
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  std::unique_ptr<Image> image = Image::create(viewport[2], viewport[3], 3);
  if (!image) {
    reason = memoryText(viewport[2], viewport[3]);
    return nullptr;
  }
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_RGB, GL_UNSIGNED_BYTE, image->pixels);
  glPopClientAttrib();
  glPopAttrib();
  // GL gives the bottom row first; these two passes put the top row first.
  reversePixels(*image);
  mirrorRows(*image);
  return image;
}

}  // namespace

void snapshotCallback(Fl_Widget*, void* data) {
  // The menu that was just open may have covered part of the view.
  theProgram->view->redraw();
  theProgram->requestSnapshot(static_cast<int>(reinterpret_cast<long>(data)));
}

void GraphicsProgram::requestSnapshot(int format) { snapshot(format); }

void snapshotSizeCallback(Fl_Widget*, void*) { theProgram->askSnapshotSize(); }

std::unique_ptr<Image> GraphicsProgram::snapshotPicture(std::string& reason) {
  // Without a native window there is no GL context to draw in.
  if (!view || !view->shown()) {
    reason = "there is no view to draw";
    return nullptr;
  }
  PixelSize size;
  if (!snapshotPixels(snapshotSize, view->w(), view->h(), size)) {
    reason = snapshotSizeText(snapshotSize) + " the view of " + std::to_string(view->w()) + " x " +
             std::to_string(view->h()) + " pixels is larger than " + std::to_string(kLargestSnapshotSide) + " x " +
             std::to_string(kLargestSnapshotSide);
    return nullptr;
  }
  // A window shrunk below its controls leaves the view no pixels (and a
  // multiple of it none either); GL would keep its last viewport and read
  // back pixels the view does not have.
  if (size.width <= 0 || size.height <= 0) {
    reason = "the view has no pixels";
    return nullptr;
  }
  view->make_current();
  if (size.width == view->w() && size.height == view->h()) {
    std::unique_ptr<Image> image = viewPicture(*view, reason);
    // The toolkit shows the frame at its next flush.
    view->redraw();
    return image;
  }
  std::unique_ptr<Image> image = drawOffscreenPicture(
      size.width, size.height, largestSnapshotTile, [this](const SnapshotTile& tile) { view->drawSnapshotTile(tile); },
      &reason);
  view->redraw();
  return image;
}

bool GraphicsProgram::snapshot(int format) {
  SnapshotTexts texts;
  if (!snapshotTexts(format, texts)) return false;
  if (!view || !view->shown()) return false;
  std::string reason;
  std::unique_ptr<Image> image = snapshotPicture(reason);
  if (!image) {
    showAlert(("Could not save a snapshot: " + reason + ".").c_str());
    return false;
  }
  const char* chosen = chooseFile(texts.title.c_str(), texts.pattern.c_str(), texts.fileName.c_str());
  if (!chosen) return false;
  // The dialog's buffer is not ours to keep.
  const std::string path(chosen);
  if (writeImage(path.c_str(), *image, format, &reason)) return true;
  showAlert(snapshotFailureText(path, reason).c_str());
  return false;
}

bool GraphicsProgram::saveSnapshot(const char* path, int format, std::string& reason) {
  std::unique_ptr<Image> image = snapshotPicture(reason);
  if (!image) {
    reason = "Could not save a snapshot: " + reason + ".";
    return false;
  }
  if (writeImage(path, *image, format, &reason)) return true;
  reason = snapshotFailureText(path ? path : "", reason);
  return false;
}

void GraphicsProgram::askSnapshotSize() {
  const std::string shown = snapshotSizeText(snapshotSize);
  const char* typed = inputText(snapshotSizeQuestion().c_str(), shown.c_str());
  if (!typed) return;
  const std::string text(typed);
  SnapshotSize size;
  if (parseSnapshotSize(text, size))
    snapshotSize = size;
  else
    showAlert(snapshotSizeRefusal(text).c_str());
}
