// The level of detail of a large grid made behind the window: its mesh
// built on the preparation's worker, then uploaded between events.
#include <string>

#include "terrain/render/lod_renderer.h"
#include "terrain/work/preparation.h"

bool LodRenderer::backgroundStep(const TerrainGrid& grid, Preparation::Step& step) {
  auto built = std::make_shared<std::unique_ptr<LodMesh>>();
  built_ = built;
  uploading_ = false;
  step = Preparation::Step{"Building the level of detail", [&grid, built](Preparation& p) {
                             LodBuildOptions options;
                             options.threads = backgroundThreads();
                             options.cancel = p.cancelFlag();
                             options.progress = [&p](const char* part, double done) {
                               p.report(std::string("Building the level of detail: ") + part, done);
                             };
                             *built = buildLodMesh(grid, options);
                           }};
  return true;
}

void LodRenderer::takePrepared(const TerrainGrid& grid) {
  const std::shared_ptr<std::unique_ptr<LodMesh>> built = std::move(built_);
  if (!built || !*built || (*built)->revision != grid.revision()) return;
  setMesh(std::move(*built));
  uploading_ = true;
}
