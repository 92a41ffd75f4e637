#include "terrain/files/gdal_open.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_minixml.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <cpl_vsi_error.h>
#include <gdal.h>
#include <gdal_priv.h>
#include <tiffio.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "terrain/files/refused_files.h"

namespace {

// GDAL's block cache, shared by every read: whole bands are read straight
// into the caller's memory, so a small cache is enough.
constexpr long long kCacheBytes = 64LL << 20;
// Errors of one failed read that are kept, and the length of each.
constexpr std::size_t kShownErrors = 4;
constexpr std::size_t kShownLength = 300;

// Network settings taken where the user's configuration (environment,
// GDAL_CONFIG_FILE or ~/.gdal/gdalrc) sets none: a server that does
// not answer, stalls or trickles ends a request in bounded time, and a
// passing failure is tried twice more.
struct ConfigDefault {
  const char* key;
  const char* value;
};
constexpr ConfigDefault kNetworkDefaults[] = {
    {"GDAL_HTTP_CONNECTTIMEOUT", "10"},  // seconds to connect
    {"GDAL_HTTP_TIMEOUT", "60"},         // seconds for a whole request
    {"GDAL_HTTP_LOW_SPEED_TIME", "10"},  // seconds below the limit that end a request
    {"GDAL_HTTP_LOW_SPEED_LIMIT", "1000"},  // bytes a second
    {"GDAL_HTTP_MAX_RETRY", "2"},
    {"GDAL_HTTP_RETRY_DELAY", "1"},  // seconds, growing at each retry
};

// GDAL routes the TIFF library's messages into its own; the image readers'
// TIFF reads keep the library's handlers, so GDAL has its own only while it
// works (see GdalMessages).
struct TiffHandlers {
  TIFFErrorHandler error;
  TIFFErrorHandler warning;
};
TiffHandlers libraryTiffHandlers{};
TiffHandlers gdalTiffHandlers{};
std::mutex tiffHandlersMutex;
int tiffHandlersUsers = 0;

TiffHandlers setTiffHandlers(const TiffHandlers& handlers) {
  return TiffHandlers{TIFFSetErrorHandler(handlers.error), TIFFSetWarningHandler(handlers.warning)};
}

bool startsWithNoCase(const char* text, const char* prefix) { return EQUALN(text, prefix, std::strlen(prefix)); }

bool isPlainUrl(const char* name) { return startsWithNoCase(name, "http://") || startsWithNoCase(name, "https://"); }

struct XmlTree {
  void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};
using Xml = std::unique_ptr<CPLXMLNode, XmlTree>;

bool startsAsVirtualRaster(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
  return std::strncmp(text, "<VRTDataset", 11) == 0;
}

// The first bytes of a file, local or over HTTP (one small range request,
// which GDAL keeps for the open that follows); empty when it cannot be read.
std::string headOf(const std::string& name) {
  char head[64] = {};
  std::size_t read = 0;
  if (isHttpName(name.c_str())) {
    std::unique_ptr<VSILFILE, int (*)(VSILFILE*)> file(VSIFOpenL(name.c_str(), "rb"), VSIFCloseL);
    if (file) read = VSIFReadL(head, 1, sizeof head - 1, file.get());
  } else {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name.c_str(), "rb"), std::fclose);
    if (file) read = std::fread(head, 1, sizeof head - 1, file.get());
  }
  return std::string(head, read);
}

// A virtual raster's description, from the text of the name itself (GDAL
// opens such a name as the raster) or from a file holding one; null for
// anything else. The file's first bytes tell, not its name.
Xml virtualRaster(const std::string& name) {
  if (startsAsVirtualRaster(name.c_str())) return Xml(CPLParseXMLString(name.c_str()));
  return startsAsVirtualRaster(headOf(name).c_str()) ? Xml(CPLParseXMLFile(name.c_str())) : nullptr;
}

// How deep virtual rasters may name one another.
constexpr int kVirtualDepth = 8;

bool sourcesAllowed(const CPLXMLNode* node, const std::string& folder, int depth);

// False when the named local file is special (see isSpecialFile) or is a
// virtual raster that names one, as deep as kVirtualDepth.
bool fileAllowed(const std::string& name, int depth) {
  if (!isHttpName(name.c_str()) && isSpecialFile(name.c_str())) return false;
  if (depth <= 0) return true;
  const Xml tree = virtualRaster(name);
  return !tree ||
         sourcesAllowed(tree.get(), startsAsVirtualRaster(name.c_str()) ? std::string() : CPLGetPath(name.c_str()),
                        depth - 1);
}

// Every file the description's sources name (SourceFilename, relative to
// the virtual raster's folder where it says so) may be opened. GDAL would
// open them as the raster opens or is read: a FIFO among them blocked the
// viewer for good, a device fed it noise.
bool sourcesAllowed(const CPLXMLNode* node, const std::string& folder, int depth) {
  for (; node; node = node->psNext) {
    if (node->eType != CXT_Element) continue;
    if (EQUAL(node->pszValue, "SourceFilename")) {
      const char* source = CPLGetXMLValue(node, nullptr, "");
      const bool relative = atoi(CPLGetXMLValue(node, "relativeToVRT", "0")) != 0;
      const std::string path = relative && !folder.empty() ? CPLProjectRelativeFilename(folder.c_str(), source) : source;
      if (!fileAllowed(path, depth)) return false;
    }
    if (!sourcesAllowed(node->psChild, folder, depth)) return false;
  }
  return true;
}

// While alive, GDAL lists no folder when it opens a name over HTTP (so it
// asks the server for no listing and no side file), unless the user's
// configuration says how it should.
class NoListingOnOpen {
 public:
  explicit NoListingOnOpen(bool remote)
      : set_(remote && !CPLGetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", nullptr)) {
    if (set_) CPLSetThreadLocalConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
  }
  ~NoListingOnOpen() {
    if (set_) CPLSetThreadLocalConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", nullptr);
  }
  NoListingOnOpen(const NoListingOnOpen&) = delete;
  NoListingOnOpen& operator=(const NoListingOnOpen&) = delete;

 private:
  bool set_;
};

// The name as a message shows it: a URL's query may hold a key, so it is
// left out.
std::string shownName(const std::string& gdalName) {
  const std::size_t query = gdalName.find('?');
  return query == std::string::npos ? gdalName : gdalName.substr(0, query) + "?...";
}

// True when the server says the file is there. Otherwise GDAL's error says
// what the server answered ("HTTP response code: 500", "CURL error: ...
// Couldn't connect to server"), which its open would not.
bool reachable(const std::string& gdalName) {
  VSIErrorReset();
  VSIStatBufL status;
  if (VSIStatExL(gdalName.c_str(), &status, VSI_STAT_EXISTS_FLAG | VSI_STAT_SET_ERROR_FLAG) == 0) return true;
  const std::string name = shownName(gdalName);
  if (VSIGetLastErrorNo() != VSIE_None)
    CPLError(CE_Failure, CPLE_OpenFailed, "%s: %s", name.c_str(), VSIGetLastErrorMsg());
  else
    CPLError(CE_Failure, CPLE_OpenFailed, "%s: the server gave no answer", name.c_str());
  return false;
}

}  // namespace

// libjpeg's warnings that it met damaged data (whether through GDAL's JPEG
// driver or a TIFF's JPEG tiles): the read succeeds, with the samples it
// could not decode made up.
bool warnsOfDamage(const char* message) {
  return std::strstr(message, "Corrupt JPEG data") || std::strstr(message, "Premature end of JPEG file");
}

// GDAL's error handler: passes the message to the thread's GdalMessages.
struct GdalMessageSink {
  static void CPL_STDCALL take(CPLErr level, CPLErrorNum, const char* message) {
    auto* messages = static_cast<GdalMessages*>(CPLGetErrorHandlerUserData());
    if (!messages || !message) return;
    if (level >= CE_Failure || (level == CE_Warning && warnsOfDamage(message))) {
      ++messages->failures_;
      messages->keep(message);
    }
  }
};

bool isHttpName(const char* name) {
  return name && (isPlainUrl(name) || startsWithNoCase(name, "/vsicurl/") || startsWithNoCase(name, "/vsicurl?"));
}

std::string gdalNameOf(const char* name) {
  if (!name) return std::string();
  return isPlainUrl(name) ? std::string("/vsicurl/") + name : std::string(name);
}

void setUpGdal() {
  static const bool ready = [] {
    libraryTiffHandlers.error = TIFFSetErrorHandler(nullptr);
    libraryTiffHandlers.warning = TIFFSetWarningHandler(nullptr);
    setTiffHandlers(libraryTiffHandlers);
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    GDALAllRegister();
    GDALSetCacheMax64(kCacheBytes);
    for (const ConfigDefault& setting : kNetworkDefaults) {
      if (!CPLGetConfigOption(setting.key, nullptr)) CPLSetConfigOption(setting.key, setting.value);
    }
    // The memory driver stays for making datasets over our own buffers, but
    // names in files ("MEM:::DATAPOINTER=...", say as a source of a virtual
    // raster) must not open one.
    if (GDALDriverH memory = GDALGetDriverByName("MEM")) static_cast<GDALDriver*>(memory)->pfnOpen = nullptr;
    gdalTiffHandlers = setTiffHandlers(libraryTiffHandlers);
    return true;
  }();
  (void)ready;
}

void GdalDatasetCloser::operator()(void* dataset) const { GDALClose(dataset); }

GdalDataset openGdalRaster(const char* name) {
  if (!name) return nullptr;
  setUpGdal();
  const std::string gdalName = gdalNameOf(name);
  const bool remote = isHttpName(name);
  const NoListingOnOpen noListing(remote);
  if (remote && !reachable(gdalName)) return nullptr;
  if (!fileAllowed(gdalName, kVirtualDepth)) return nullptr;
  GdalDataset dataset(GDALOpenEx(gdalName.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                 nullptr, nullptr, nullptr));
  if (!dataset) return nullptr;
  std::unique_ptr<char*, void (*)(char**)> files(GDALGetFileList(dataset.get()), CSLDestroy);
  for (char** file = files.get(); file && *file; ++file)
    if (!isHttpName(*file) && isSpecialFile(*file)) return nullptr;
  return dataset;
}

GdalMessages::GdalMessages() {
  setUpGdal();
  {
    // The TIFF handlers are the process's: GDAL's while any thread has one
    // of these alive.
    std::lock_guard<std::mutex> lock(tiffHandlersMutex);
    if (tiffHandlersUsers++ == 0) setTiffHandlers(gdalTiffHandlers);
  }
  CPLPushErrorHandlerEx(&GdalMessageSink::take, this);
}

GdalMessages::~GdalMessages() {
  CPLPopErrorHandler();
  std::lock_guard<std::mutex> lock(tiffHandlersMutex);
  // Handlers GDAL set on first use of a driver are its own too.
  if (--tiffHandlersUsers == 0) gdalTiffHandlers = setTiffHandlers(libraryTiffHandlers);
}

void GdalMessages::show() const {
  for (const std::string& error : errors_) std::cerr << "GDAL: " << error << std::endl;
}

void GdalMessages::keep(const char* message) noexcept {
  if (errors_.size() >= kShownErrors) return;
  // Called from GDAL's C code, which no exception may cross; a message
  // without the memory to keep it is dropped.
  try {
    // A file's own text may be in the message: printable characters only.
    std::string line;
    for (const char* c = message; *c && line.size() < kShownLength; ++c) line += (*c >= ' ' && *c <= '~') ? *c : '?';
    if (errors_.empty() || errors_.back() != line) errors_.push_back(line);
  } catch (...) {
  }
}
