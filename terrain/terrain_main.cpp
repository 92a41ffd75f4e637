#include "terrain/app/terrain_program.h"
#include "terrain/work/huge_pages.h"

// The one program object; its base constructor makes it theProgram.
static TerrainProgram terrainProgram;

int main(int argc, char** argv) {
  restartWithHugePages(argv);
  return terrainProgram.start(argc, argv);
}
