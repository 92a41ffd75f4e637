#pragma once

#include <gdal.h>

#include <atomic>
#include <vector>

// Reads the samples of one pyramid level from a band: sample m along a
// side lies at the band's pixel min(m * step, size - 1). Level 0 reads the
// full band with step 1; a level with an overview of its own factor reads
// that overview with step 1, each overview pixel (the mean over the
// factor's square of points from the level's sample point on) standing
// for the sample at its first point, so that a level's samples lie within
// half a sample of where the full grid's are. A level without one reads a
// finer band at the levels' ratio: the full band at the level's stride
// (nearest sampling, exactly at the sample points), or a finer overview
// (whose pixel again starts at the sample point).
struct LevelBand {
  GDALRasterBandH band = nullptr;
  int step = 1;
  int width = 0;  // the band's pixels
  int height = 0;
};

// GDAL's progress callback that stops the work once the flag (data, a
// const std::atomic<bool>*, may be null) is set.
int CPL_STDCALL untilCancelled(double done, const char* message, void* data);

// Samples [m0, m1) x [n0, n1) of the level, rows of m1 - m0, as heights in
// the band's own unit; points the band's mask leaves out and non-finite
// ones are NaN (an 8-bit band has no voids). False when a read failed or
// cancel was set.
bool readLevelWindow(const LevelBand& level, bool eightBit, int m0, int m1, int n0, int n1,
                     std::vector<float>& out, const std::atomic<bool>* cancel);
