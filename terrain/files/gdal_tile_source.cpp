#include "terrain/files/gdal_tile_source.h"

#include <cpl_error.h>
#include <gdal.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "terrain/files/gdal_band.h"
#include "terrain/files/gdal_level_window.h"

namespace {

// How far, in samples of the tile's level, voids are filled from heights:
// as far as a whole read fills them.
constexpr int kFillReach = 100;
// Failed reads whose GDAL messages go to the standard error stream.
constexpr int kFailuresShown = 4;

GDALRasterBandH asBand(void* band) { return static_cast<GDALRasterBandH>(band); }

// GDAL keeps a block it decoded with errors in its cache and gives it again
// without them: after a failed read the band's blocks and its overviews'
// are dropped, so that trying the tile again reads the file again.
void forgetBlocks(GDALRasterBandH band) {
  GDALFlushRasterCache(band);
  for (int k = 0; k < GDALGetOverviewCount(band); ++k)
    if (GDALRasterBandH overview = GDALGetOverview(band, k)) GDALFlushRasterCache(overview);
}

// The overview of the band that is the level's (a factor of 2^level along
// both sides, within a pixel), or -1.
int overviewFor(GDALRasterBandH band, const TilePyramid& pyramid, int level) {
  const int factor = TilePyramid::stride(level);
  // Sides rounded either way, as tools that make overviews do.
  const auto fits = [factor](int side, int full) { return side == full / factor || side == (full + factor - 1) / factor; };
  for (int k = 0; k < GDALGetOverviewCount(band); ++k) {
    GDALRasterBandH overview = GDALGetOverview(band, k);
    if (overview && fits(GDALGetRasterBandXSize(overview), pyramid.width()) &&
        fits(GDALGetRasterBandYSize(overview), pyramid.height()))
      return k;
  }
  return -1;
}

LevelBand levelBand(GDALRasterBandH band, int overview, int from, int level) {
  GDALRasterBandH read = overview >= 0 ? GDALGetOverview(band, overview) : band;
  if (!read) return LevelBand{};
  return LevelBand{read, TilePyramid::stride(level - from), GDALGetRasterBandXSize(read), GDALGetRasterBandYSize(read)};
}

// What kind of failure GDAL's error number says, for the status line: the
// words name the kind and never the tile, so that each is said once.
std::string failureWords(int gdalError) {
  switch (gdalError) {
    case CPLE_HttpResponse:
      return "the server answered with an error";
    case CPLE_OutOfMemory:
      return "out of memory";
    case CPLE_FileIO:
      return "reading the file failed";
    case CPLE_OpenFailed:
      return "the raster could not be opened again";
    default:
      return "GDAL could not read them";
  }
}

}  // namespace

RasterDescription describeRaster(const char* name) {
  RasterDescription description;
  GdalMessages quiet;
  const GdalDataset dataset = openGdalRaster(name);
  GDALRasterBandH band = firstBand(dataset);
  if (!band) return description;
  description.readable = true;
  description.width = GDALGetRasterBandXSize(band);
  description.height = GDALGetRasterBandYSize(band);
  const GDALDataType type = GDALGetRasterDataType(band);
  const char* typeName = GDALGetDataTypeName(type);
  description.sampleType = typeName ? typeName : "";
  description.eightBit = type == GDT_Byte;
  description.overviews = GDALGetOverviewCount(band);
  GDALGetBlockSize(band, &description.blockWidth, &description.blockHeight);
  return description;
}

std::string noOverviewsMessage(const char* name) {
  const std::string cog = "\"terrain-gen --cog IN OUT.tif\"";
  // A name over HTTP may carry a key in its query: it is not repeated.
  if (!name || isHttpName(name))
    return "The model has no overviews, so its coarse tiles are slow to read: ask for a cloud-optimised GeoTIFF (as " +
           cog + " writes)";
  return std::string(name) + " has no overviews, so its coarse tiles are slow to read: add them with \"gdaladdo -r average " +
         name + "\" or write a tiled copy with " + cog;
}

GdalHeightSource::GdalHeightSource(const char* name) : name_(name) {}

std::shared_ptr<GdalHeightSource> GdalHeightSource::open(const char* name, std::string& error) {
  if (!name) return nullptr;
  GdalMessages messages;
  std::shared_ptr<GdalHeightSource> source;
  try {
    GdalDataset dataset = openGdalRaster(name);
    source.reset(new GdalHeightSource(name));
    if (!source->learn(dataset, error)) {
      // A damaged file fails its range pass: GDAL's reason, not "no valid height".
      if (!messages.errors().empty()) error = "GDAL could not read it: " + messages.errors().front();
      return nullptr;
    }
    // Over HTTP, blocks that could not be fetched read as empty (see read).
    if (isHttpName(name) && !messages.errors().empty()) {
      error = "GDAL could not read it: " + messages.errors().front();
      return nullptr;
    }
    source->handles_.emplace(std::this_thread::get_id(), std::move(dataset));
  } catch (const std::exception&) {
    error = "Out of memory opening " + std::string(isHttpName(name) ? "the model" : name);
    return nullptr;
  }
  return source;
}

bool GdalHeightSource::learn(const GdalDataset& dataset, std::string& error) {
  GDALRasterBandH band = firstBand(dataset);
  const int width = band ? GDALGetRasterBandXSize(band) : 0, height = band ? GDALGetRasterBandYSize(band) : 0;
  if (!band || width < 1 || height < 1 || !blockFits(dataset, band, width, height)) {
    error = "GDAL cannot read it as an elevation model";
    return false;
  }
  pyramid_ = TilePyramid(width, height);
  eightBit_ = GDALGetRasterDataType(band) == GDT_Byte;
  int hasScale = 0, hasOffset = 0;
  scale_ = GDALGetRasterScale(band, &hasScale);
  offset_ = GDALGetRasterOffset(band, &hasOffset);
  scaled_ = !eightBit_ && ((hasScale && scale_ != 1.0) || (hasOffset && offset_ != 0.0));
  hasOverviews_ = GDALGetOverviewCount(band) > 0;
  // Each level from the finest band at or below its factor: its own
  // overview, a finer one sampled at the levels' ratio, or the full band.
  levelSources_.assign(static_cast<std::size_t>(pyramid_.levels()), LevelSource{});
  for (int level = 1; level < pyramid_.levels(); ++level) {
    const int overview = overviewFor(band, pyramid_, level);
    levelSources_[level] = overview >= 0 ? LevelSource{overview, level} : levelSources_[level - 1];
  }
  if (!findRange(band)) {
    error = "It holds no valid height";
    return false;
  }
  if (!eightBit_) {
    const double unit = metresPerUnit(dataset, band);
    if (unit > 0.0) {
      metresAtZero_ = lowest_ * unit;
      metresPerLevel_ = (static_cast<double>(highest_) - lowest_) / 255.0 * unit;
    }
    georeference_ = georeferenceOf(dataset, height);
  }
  return true;
}

bool GdalHeightSource::findRange(void* handle) {
  GDALRasterBandH band = asBand(handle);
  if (eightBit_) {
    lowest_ = 0.0f;
    highest_ = 255.0f;
    rangeFrom_ = RangeFrom::bytes;
    return true;
  }
  double low = 0.0, high = 0.0;
  if (GDALGetRasterStatistics(band, TRUE, FALSE, &low, &high, nullptr, nullptr) == CE_None) {
    rangeFrom_ = RangeFrom::statistics;
  } else if (!isHttpName(name_.c_str()) &&
             static_cast<double>(pyramid_.width()) * pyramid_.height() <= kWholeRangePoints) {
    double range[2] = {0.0, 0.0};
    if (GDALRasterBand::FromHandle(band)->ComputeRasterMinMax(FALSE, range) != CE_None) return false;
    low = range[0];
    high = range[1];
    rangeFrom_ = RangeFrom::wholeBand;
  } else {
    std::vector<float> heights;
    if (!readCoarseLevel(band, heights)) return false;
    const auto last = std::remove_if(heights.begin(), heights.end(), [](float z) { return std::isnan(z); });
    if (last == heights.begin()) return false;
    const auto [lowest, highest] = std::minmax_element(heights.begin(), last);
    low = *lowest;
    high = *highest;
    rangeFrom_ = RangeFrom::coarseLevel;
  }
  if (!std::isfinite(low) || !std::isfinite(high) || high < low) return false;
  // The heights the whole read's mapping would see: single precision, the
  // scale and offset applied.
  float a = static_cast<float>(low), b = static_cast<float>(high);
  if (scaled_) {
    a = static_cast<float>(a * scale_ + offset_);
    b = static_cast<float>(b * scale_ + offset_);
  }
  lowest_ = std::min(a, b);
  highest_ = std::max(a, b);
  return true;
}

bool GdalHeightSource::readCoarseLevel(void* band, std::vector<float>& heights) const {
  int level = pyramid_.coarsest();
  for (int finer = level - 1; finer >= 1; --finer) {
    const double points = static_cast<double>(pyramid_.pointsI(finer)) * pyramid_.pointsJ(finer);
    if (points > kRangePoints || levelSources_[finer].overview < 0) break;
    level = finer;
  }
  const LevelSource& from = levelSources_[level];
  const LevelBand read = levelBand(asBand(band), from.overview, from.level, level);
  return read.band &&
         readLevelWindow(read, false, 0, pyramid_.pointsI(level), 0, pyramid_.pointsJ(level), heights, nullptr);
}

double GdalHeightSource::metresAt(double level) const {
  return hasMetres() ? metresAtZero_ + level * metresPerLevel_ : std::numeric_limits<double>::quiet_NaN();
}

void* GdalHeightSource::bandOfThread() {
  const std::thread::id self = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> lock(handlesMutex_);
    const auto found = handles_.find(self);
    if (found != handles_.end()) return firstBand(found->second);
  }
  GdalDataset dataset = openGdalRaster(name_.c_str());
  GDALRasterBandH band = firstBand(dataset);
  // A file changed since it was opened is not read as the one it was.
  if (!band || GDALGetRasterBandXSize(band) != pyramid_.width() || GDALGetRasterBandYSize(band) != pyramid_.height())
    return nullptr;
  std::lock_guard<std::mutex> lock(handlesMutex_);
  handles_[self] = std::move(dataset);
  return band;
}

bool GdalHeightSource::readTile(void* handle, const TileKey& key, std::vector<float>& heights,
                                const std::atomic<bool>* cancel) const {
  GDALRasterBandH band = asBand(handle);
  const LevelSource& from = levelSources_[key.level];
  const LevelBand level = levelBand(band, from.overview, from.level, key.level);
  if (!level.band) return false;
  const int m0 = key.x * kTileCells, m1 = m0 + pyramid_.samplesI(key);
  const int n0 = key.y * kTileCells, n1 = n0 + pyramid_.samplesJ(key);
  if (!readLevelWindow(level, eightBit_, m0, m1, n0, n1, heights, cancel)) return false;
  if (eightBit_ || std::none_of(heights.begin(), heights.end(), [](float z) { return std::isnan(z); })) return true;
  // Voids: the tile with the reach around it, filled, and the tile's own
  // samples taken from it.
  const int w0 = std::max(0, m0 - kFillReach), w1 = std::min(pyramid_.pointsI(key.level), m1 + kFillReach);
  const int v0 = std::max(0, n0 - kFillReach), v1 = std::min(pyramid_.pointsJ(key.level), n1 + kFillReach);
  std::vector<float> window;
  if (!readLevelWindow(level, eightBit_, w0, w1, v0, v1, window, cancel)) return false;
  if (!fillWindow(window.data(), w1 - w0, v1 - v0, kFillReach, untilCancelled, const_cast<std::atomic<bool>*>(cancel)))
    return false;
  const int samplesI = m1 - m0;
  for (int l = 0; l < n1 - n0; ++l)
    std::copy_n(window.begin() + static_cast<std::size_t>(l + n0 - v0) * (w1 - w0) + (m0 - w0), samplesI,
                heights.begin() + static_cast<std::size_t>(l) * samplesI);
  return true;
}

void GdalHeightSource::toLevels(const std::vector<float>& heights, TileHeights& out) const {
  const double span = static_cast<double>(highest_) - lowest_;
  for (std::size_t k = 0; k < heights.size(); ++k) {
    float z = heights[k];
    if (eightBit_) {
      out.levels[k] = z;
      continue;
    }
    if (scaled_) z = static_cast<float>(z * scale_ + offset_);
    // As heightsToLevels: divided before it is multiplied, voids level 0.
    const double share = span > 0.0 && std::isfinite(z) ? (static_cast<double>(z) - lowest_) / span : 0.0;
    out.levels[k] = static_cast<float>(share * 255.0);
  }
}

std::string GdalHeightSource::failure(int gdalError, const std::vector<std::string>& messages) {
  if (failuresShown_.fetch_add(1) < kFailuresShown) {
    for (const std::string& message : messages) std::fprintf(stderr, "GDAL: %s\n", message.c_str());
  }
  return "Some tiles could not be read (" + failureWords(gdalError) + "): coarser ones are drawn in their place";
}

bool GdalHeightSource::read(const TileKey& key, TileHeights& out, std::string& error,
                            const std::atomic<bool>* cancel) {
  if (!pyramid_.contains(key)) {
    error = "No such tile";
    return false;
  }
  GdalMessages messages;
  CPLErrorReset();
  void* band = bandOfThread();
  std::vector<float> heights;
  const int before = messages.failures();
  bool read = band && readTile(band, key, heights, cancel);
  // A failure said while the samples were read leaves some of them wrong
  // (see GdalMessages::failures). Over HTTP, GDAL gives blocks it could not
  // fetch as empty and says so only in its errors: any error fails the tile.
  if (messages.failures() != before || (isHttpName(name_.c_str()) && !messages.errors().empty())) read = false;
  if (cancel && cancel->load()) {
    error = "cancelled";
    return false;
  }
  if (!read) {
    error = failure(band ? CPLGetLastErrorNo() : CPLE_OpenFailed, messages.errors());
    if (band) forgetBlocks(asBand(band));
    return false;
  }
  out.key = key;
  out.samplesI = pyramid_.samplesI(key);
  out.samplesJ = pyramid_.samplesJ(key);
  out.approximate = false;
  out.levels.resize(heights.size());
  toLevels(heights, out);
  const auto [low, high] = std::minmax_element(out.levels.begin(), out.levels.end());
  out.lowest = *low;
  out.highest = *high;
  return true;
}
