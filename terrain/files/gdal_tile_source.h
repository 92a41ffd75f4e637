#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "terrain/files/gdal_open.h"
#include "terrain/tiles/height_source.h"

// What a raster is, as GDAL opens it, without reading its samples: enough
// to choose between reading it whole and reading it in tiles.
struct RasterDescription {
  bool readable = false;
  int width = 0;
  int height = 0;
  std::string sampleType;  // GDAL's name of the first band's type: "Int16", "Float32", ...
  bool eightBit = false;
  int overviews = 0;  // of the first band
  int blockWidth = 0;
  int blockHeight = 0;
};
RasterDescription describeRaster(const char* name);

// The status line's advice for a large raster without overviews: its
// coarse tiles are read from the whole grid, slowly, and how to add them.
std::string noOverviewsMessage(const char* name);

// The first band of anything GDAL opens (files, virtual rasters, names over
// HTTP, through openGdalRaster) as a pyramid of tiles read on demand.
//
// A tile of level L samples every 2^L-th grid point: level 0 by one read of
// its window, a level with an overview of factor 2^L from that overview,
// any other by nearest sampling, at the levels' ratio, of the finest band
// below it (the overview of the nearest finer level that has one, or the
// full band) (see gdal_level_window.h). Voids (the band's mask and non-finite
// samples) are filled as a whole read fills them, within the level's own
// samples: from the heights up to 100 samples around, read in a margin
// about the tile, so that a point's fill depends on its place alone and
// neighbouring tiles agree at their shared edges; farther ones take the
// lowest level. Scale and offset are applied, and heights become levels as
// a whole read maps them (an 8-bit band keeps its bytes).
//
// Each thread reading tiles has a GDAL dataset of its own, opened on its
// first read (GDAL's datasets are not to be shared between threads).
class GdalHeightSource : public HeightSource {
 public:
  // Where the lowest and highest heights came from: an 8-bit band's bytes,
  // the band's statistics in the file, a pass over the whole band (a
  // local raster of up to kWholeRangePoints), or the samples of a coarse
  // level: the finest with an overview of its own (or read from a finer
  // one) and up to kRangePoints samples, else the coarsest. From a coarse
  // level, the levels of finer tiles may lie a little outside 0 to 255.
  enum class RangeFrom { bytes, statistics, wholeBand, coarseLevel };
  static constexpr double kWholeRangePoints = 4096.0 * 4096.0;
  static constexpr double kRangePoints = 1025.0 * 1025.0;

  // Opens the raster and finds its heights' range; null, with a one-line
  // message, when GDAL cannot read it or it has no valid height.
  static std::shared_ptr<GdalHeightSource> open(const char* name, std::string& error);
  GdalHeightSource(const GdalHeightSource&) = delete;
  GdalHeightSource& operator=(const GdalHeightSource&) = delete;

  const TilePyramid& pyramid() const override { return pyramid_; }
  double metresAt(double level) const override;
  bool hasMetres() const override { return metresPerLevel_ > 0.0; }
  const Georeference* georeference() const override { return georeference_ ? &*georeference_ : nullptr; }
  bool hasOverviews() const override { return hasOverviews_; }
  bool read(const TileKey& key, TileHeights& out, std::string& error, const std::atomic<bool>* cancel) override;

  // The heights of level 0 and level 255, in the band's unit.
  float lowestHeight() const { return lowest_; }
  float highestHeight() const { return highest_; }
  RangeFrom rangeFrom() const { return rangeFrom_; }

 private:
  explicit GdalHeightSource(const char* name);
  bool learn(const GdalDataset& dataset, std::string& error);
  bool findRange(void* band);
  bool readCoarseLevel(void* band, std::vector<float>& heights) const;
  // The first band of this thread's dataset, opened if need be; null when
  // the raster cannot be opened again as it was.
  void* bandOfThread();
  bool readTile(void* band, const TileKey& key, std::vector<float>& heights, const std::atomic<bool>* cancel) const;
  void toLevels(const std::vector<float>& heights, TileHeights& out) const;
  std::string failure(int gdalError, const std::vector<std::string>& messages);

  std::string name_;
  TilePyramid pyramid_;
  bool eightBit_ = false;
  bool scaled_ = false;
  double scale_ = 1.0;
  double offset_ = 0.0;
  // The band each level reads: a GDAL overview (-1 for the full band) and
  // the level it holds (0 for the full band).
  struct LevelSource {
    int overview = -1;
    int level = 0;
  };
  std::vector<LevelSource> levelSources_;
  bool hasOverviews_ = false;
  float lowest_ = 0.0f;
  float highest_ = 0.0f;
  RangeFrom rangeFrom_ = RangeFrom::bytes;
  double metresAtZero_ = 0.0;
  double metresPerLevel_ = 0.0;
  std::optional<Georeference> georeference_;

  std::mutex handlesMutex_;
  std::unordered_map<std::thread::id, GdalDataset> handles_;
  std::atomic<int> failuresShown_{0};
};
