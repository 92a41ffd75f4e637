#include "terrain/app/terrain_program.h"

// The one program object; its base constructor makes it theProgram.
static TerrainProgram terrainProgram;

int main(int argc, char** argv) { return terrainProgram.start(argc, argv); }
