#pragma once

#include <memory>
#include <string>
#include <vector>

// Opening rasters through GDAL: the one path for whole reads
// (gdal_raster.cpp) and for reads of tiles.
//
// GDAL is set up on first use: its drivers registered (which loads the
// user's GDAL configuration file), no side files (".aux.xml") written next
// to the files read, no "MEM:::" dataset names opened (they would read raw
// memory at an address given in a file), and bounded network timeouts and
// retries wherever the user's own configuration sets none (see
// kNetworkDefaults in gdal_open.cpp).

// True for a name read over HTTP: "/vsicurl/..." (or "/vsicurl?...") and a
// plain "http://" or "https://" URL. Such a name is never looked at as a
// local path.
bool isHttpName(const char* name);
// The name GDAL is given: "/vsicurl/" and the URL for a plain URL, the name
// itself otherwise.
std::string gdalNameOf(const char* name);

// Sets GDAL up (see above); once per process, any thread.
void setUpGdal();

struct GdalDatasetCloser {
  void operator()(void* dataset) const;
};
// A GDALDatasetH, closed with the object.
using GdalDataset = std::unique_ptr<void, GdalDatasetCloser>;

// Opens the named raster read-only, or null. A local file that is special
// (see isSpecialFile) is refused, and so is a virtual raster naming one
// among its sources, however deep (looked at before GDAL opens any of
// them), or a dataset whose own list of files holds one (before any read).
// A name over HTTP lists no folder on the server and fetches no side file
// unless the user's configuration says otherwise
// (GDAL_DISABLE_READDIR_ON_OPEN). Call from any thread, with a
// GdalMessages alive on it to keep GDAL's errors.
GdalDataset openGdalRaster(const char* name);

// While alive, GDAL is set up and its messages on this thread come here
// instead of the standard error stream; its errors are kept (the first
// few, printable characters only) to be shown or passed on. GDAL also has
// the TIFF library's message handlers (process-wide) while one is alive on
// any thread; several threads may keep one alive at once.
class GdalMessages {
 public:
  GdalMessages();
  ~GdalMessages();
  GdalMessages(const GdalMessages&) = delete;
  GdalMessages& operator=(const GdalMessages&) = delete;

  // Writes the kept errors to the standard error stream, one line each
  // starting "GDAL: ".
  void show() const;
  // The errors kept. A read over HTTP with any of them has failed, whatever
  // GDAL's call returned: GDAL gives a block whose place in the file it
  // could not fetch as empty, and says so only here.
  const std::vector<std::string>& errors() const { return errors_; }
  // How many failures GDAL has reported so far, all of them kept or not:
  // its errors, and libjpeg's warnings of damaged data (the read then
  // succeeds with made-up samples). A read whose samples came with one has
  // wrong samples, whatever GDAL's call returned.
  int failures() const { return failures_; }

 private:
  // Keeps one error (GDAL's handler calls it).
  void keep(const char* message) noexcept;
  friend struct GdalMessageSink;

  std::vector<std::string> errors_;
  int failures_ = 0;
};
