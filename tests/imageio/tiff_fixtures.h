#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Writes an uncompressed, chroma-subsampled YCbCr TIFF through libtiff: one
// strip of blocks of h x v luma samples followed by their Cb and Cr, blocks
// cut at the right and bottom edges padded as the format asks. luma has
// width x height samples; chroma one Cb, Cr pair per block, in block order.
// False when the library refuses.
bool writeYCbCrTiff(const std::string& name, int width, int height, int h, int v,
                    const std::vector<unsigned char>& luma, const std::vector<unsigned char>& chroma);

// Writes an uncompressed 8-bit RGBA TIFF through libtiff whose fourth sample
// is marked with the given extra-sample kind (EXTRASAMPLE_UNASSALPHA, ...).
// rgba holds width x height pixels of four samples.
bool writeRgbaTiff(const std::string& name, int width, int height, const std::vector<unsigned char>& rgba,
                   int extraSampleKind);

// Blocks of h x v pixels covering a width x height picture.
int blockCount(int width, int height, int h, int v);

}  // namespace testsupport
