#pragma once

#include <gdal.h>

#include <optional>

#include "terrain/files/gdal_open.h"
#include "terrain/grid/georeference.h"

// What a whole read (gdal_raster.cpp) and the reads of tiles
// (gdal_tile_source.cpp) take alike from a raster's first band.

// The first band of an open raster, or null when it has none.
GDALRasterBandH firstBand(const GdalDataset& dataset);

// GDAL reads a band a block at a time, and where the samples of all bands
// are interleaved a block holds every band's: a header claiming thousands
// of bands makes that block many times the band itself (a 523-byte file
// claiming 65,535 bands of 64 x 10,528 points had GDAL take 5 GB of
// address space). True when the block is within four times the band, or
// within 256 MiB.
bool blockFits(const GdalDataset& dataset, GDALRasterBandH band, int width, int height);

// Metres in one unit of the band's heights: 1 for metres, 0.3048 for feet,
// and 0 when the file does not say and is not georeferenced.
double metresPerUnit(const GdalDataset& dataset, GDALRasterBandH band);

// Where the dataset's raster lies, when it has a geotransform and a spatial
// reference. GDAL gives the transform of a PixelIsPoint GeoTIFF already
// shifted by half a pixel, so pixel centres are at i + 0.5 in every file.
std::optional<Georeference> georeferenceOf(const GdalDataset& dataset, int height);

// Fills the NaN points of width x height heights in place by GDAL's
// interpolation from the valid points up to reach points away; progress
// (with data) is called now and then and stops the fill when it says so.
bool fillWindow(float* window, int width, int height, double reach, GDALProgressFunc progress, void* data);
