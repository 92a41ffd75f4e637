#pragma once

#include <string>

// Writes a raster GDAL reads (a local file or a name over HTTP, opened as
// gdal_open.h says) as a cloud-optimised GeoTIFF: tiles of 256 x 256,
// DEFLATE with the predictor fitting the samples (horizontal differences
// for integers, floating point for floats), overviews made by averaging,
// georeference and no-data kept. The file appears under its name only when
// complete: it is written beside it under a temporary name, then renamed.
// The share done goes to progress (0 to 1) as the work goes. False, with
// the reason in error (GDAL's own errors included), when the input cannot
// be read or the output cannot be written; nothing is left behind then.
bool writeCog(const char* input, const char* output, void (*progress)(double done), std::string& error);
