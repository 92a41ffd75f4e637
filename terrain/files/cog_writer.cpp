#include "terrain/files/cog_writer.h"

#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "terrain/files/gdal_open.h"

namespace {

struct TranslateOptionsFree {
  void operator()(GDALTranslateOptions* options) const { GDALTranslateOptionsFree(options); }
};

int CPL_STDCALL followProgress(double done, const char*, void* data) {
  reinterpret_cast<void (*)(double)>(data)(done);
  return TRUE;
}

bool isFloat(GDALDataType type) {
  return type == GDT_Float32 || type == GDT_Float64 || type == GDT_CFloat32 || type == GDT_CFloat64;
}

// gdal_translate's arguments for the COG driver, the predictor chosen by
// the first band's samples.
std::vector<std::string> cogArguments(GDALDatasetH dataset) {
  GDALRasterBandH band = GDALGetRasterCount(dataset) > 0 ? GDALGetRasterBand(dataset, 1) : nullptr;
  const bool floats = band && isFloat(GDALGetRasterDataType(band));
  return {"-of", "COG", "-co", "BLOCKSIZE=256", "-co", "COMPRESS=DEFLATE", "-co",
          floats ? "PREDICTOR=FLOATING_POINT" : "PREDICTOR=STANDARD", "-co", "OVERVIEWS=IGNORE_EXISTING", "-co",
          "OVERVIEW_RESAMPLING=AVERAGE", "-co", "BIGTIFF=IF_SAFER", "-co", "NUM_THREADS=ALL_CPUS"};
}

// A fresh name beside the output, reserved by making it empty; "" when the
// folder takes no new file.
std::string temporaryBeside(const std::string& output, std::string& error) {
  std::string name = output + ".partial-XXXXXX";
  const int file = mkstemp(name.data());
  if (file < 0) {
    error = std::strerror(errno);
    return std::string();
  }
  // mkstemp's file is the owner's only; the output gets what a new file
  // gets.
  const mode_t mask = umask(0);
  umask(mask);
  const bool opened = fchmod(file, 0666 & ~mask) == 0;
  if (!opened) error = std::strerror(errno);
  close(file);
  if (!opened) std::remove(name.c_str());
  return opened ? name : std::string();
}

std::string joined(const std::vector<std::string>& errors) {
  std::string text;
  for (const std::string& line : errors) text += (text.empty() ? "" : "; ") + line;
  return text;
}

// Translates the open dataset into the named file; GDAL's errors go to
// the messages alive.
bool translate(GDALDatasetH dataset, const std::string& name, void (*progress)(double)) {
  const std::vector<std::string> arguments = cogArguments(dataset);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::unique_ptr<GDALTranslateOptions, TranslateOptionsFree> options(GDALTranslateOptionsNew(argv.data(), nullptr));
  if (!options) return false;
  if (progress) GDALTranslateOptionsSetProgress(options.get(), followProgress, reinterpret_cast<void*>(progress));
  int usageError = FALSE;
  const GdalDataset written(GDALTranslate(name.c_str(), dataset, options.get(), &usageError));
  return written && !usageError;
}

}  // namespace

bool writeCog(const char* input, const char* output, void (*progress)(double done), std::string& error) {
  GdalMessages messages;
  const GdalDataset dataset = openGdalRaster(input);
  if (!dataset || GDALGetRasterCount(dataset.get()) < 1) {
    error = std::string("could not read ") + input + (messages.errors().empty() ? "" : ": ") + joined(messages.errors());
    return false;
  }
  std::string reason;
  const std::string temporary = temporaryBeside(output, reason);
  if (temporary.empty()) {
    error = std::string("could not write ") + output + ": " + reason;
    return false;
  }
  // Over HTTP, a block GDAL could not fetch comes as empty with an error
  // only: any error fails the copy.
  const bool written = translate(dataset.get(), temporary, progress) && messages.errors().empty();
  if (!written || std::rename(temporary.c_str(), output) != 0) {
    reason = written ? std::strerror(errno) : joined(messages.errors());
    std::remove(temporary.c_str());
    error = std::string("could not write ") + output + ": " + (reason.empty() ? "GDAL failed" : reason);
    return false;
  }
  return true;
}
