/*
 * Keeps tiles in a map filled on the caller's thread, by load or by want. The mutex guards the map
 * but is not held while the source reads, so find does not wait for a read.
 */
#include "terrain/tiles/resident_tiles.h"

#include <string>

SynchronousTiles::SynchronousTiles(std::shared_ptr<HeightSource> source, bool readWanted)
    : source_(std::move(source)), readWanted_(readWanted) {}

std::shared_ptr<const TileHeights> SynchronousTiles::find(const TileKey& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = tiles_.find(key);
  return found == tiles_.end() ? nullptr : found->second;
}

void SynchronousTiles::want(const std::vector<TileKey>& keys) {
  wanted_ = keys;
  if (!readWanted_) return;
  for (const TileKey& key : keys)
    if (!find(key)) load(key);
}

bool SynchronousTiles::load(const TileKey& key) {
  auto tile = std::make_shared<TileHeights>();
  std::string error;
  if (!source_->read(key, *tile, error, nullptr)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  tiles_[key] = std::move(tile);
  return true;
}

bool SynchronousTiles::loadLevel(int level) {
  const TilePyramid& p = pyramid();
  bool ok = true;
  // load stands before ok, so one failed tile does not keep the others from being read.
  for (int y = 0; y < p.tilesJ(level); ++y)
    for (int x = 0; x < p.tilesI(level); ++x) ok = load({level, x, y}) && ok;
  return ok;
}

// Whoever got the tile from find still holds it.
void SynchronousTiles::drop(const TileKey& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  tiles_.erase(key);
}
