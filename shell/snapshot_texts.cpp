#include "shell/snapshot_texts.h"

#include "imageio/image_format.h"

bool snapshotTexts(int format, SnapshotTexts& texts) {
  const char* name = formatName(format);
  const char* extension = formatExtension(format);
  if (!name || !extension) return false;
  texts.title = std::string("Save ") + name + " Snapshot";
  texts.pattern = std::string("*.") + extension;
  texts.fileName = std::string("snap.") + extension;
  return true;
}
