/*
 * Writes an image as a PNG file, and gets the same bytes in memory by writing a scratch file and
 * reading it back.
 */
#include "terrain/export/png_bytes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "imageio/png.h"

namespace {

// A hidden temporary file, removed when it goes.
struct ScratchFile {
  std::string path;
  ~ScratchFile() {
    if (!path.empty()) unlink(path.c_str());
  }
};

bool fail(std::string* reason, const char* text) {
  if (reason) *reason = text;
  return false;
}

}  // namespace

bool writePngFile(const Image& image, const std::string& path, std::string* reason) {
  return writePNG(path.c_str(), image, reason);
}

bool encodePng(const Image& image, const std::string& besidePath, std::vector<unsigned char>& bytes,
               std::string* reason) {
  const std::size_t slash = besidePath.rfind('/');
  std::string name = (slash == std::string::npos ? std::string() : besidePath.substr(0, slash + 1)) + ".texture.XXXXXX";
  // mkstemp fills in the six X's in place, so name then holds the real path; for "out/a.glb" it
  // starts with "out/.texture.".
  const int descriptor = mkstemp(&name[0]);
  if (descriptor < 0) return fail(reason, std::strerror(errno));
  close(descriptor);
  // From here on every return removes the file.
  ScratchFile scratch{name};
  if (!writePngFile(image, scratch.path, reason)) return false;
  // Opened at its end, so tellg gives the size; a failed open gives -1, which the test below
  // refuses along with an empty file.
  std::ifstream in(scratch.path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  if (size <= 0) return fail(reason, "the texture could not be read back");
  bytes.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return fail(reason, "the texture could not be read back");
  return true;
}
