#pragma once

#include <string>

// The cameras every case is drawn from.
enum BenchCamera { kStartCamera, kStartWireframe, kOverviewCamera, kLowCamera, kCameraCount };

const char* cameraName(int camera);

// What one path measured on one terrain.
struct CaseResult {
  bool cached = false;        // frames came from the cache
  double uploadMs = 0.0;      // texture upload with its smaller levels
  double buildMs = 0.0;       // geometry build and upload (cached path)
  double firstFrameMs = 0.0;  // the first frame at the start camera
  double medianMs[kCameraCount] = {};
  double peakRssMb = 0.0;
  double bytesPerPoint = 0.0;  // buffer objects per grid point
};

// What the frames are drawn with: "textured" (the texture), or lit
// without it under "flat" (the defaults), "smooth", "sun", "height" (the
// terrain ramp) or "all" (smooth, sun and height together).
bool knownChoices(const std::string& choices);

// Loads the height and texture files into the viewer's program, shows its
// 640 x 480 view and measures the path ("reference" or "cached") under the
// choices. False, with a reason in error, when the files cannot be read or
// the view cannot be shown.
bool measureCase(const std::string& path, const std::string& choices, const std::string& heightFile,
                 const std::string& textureFile, CaseResult& result, std::string& error);

// One line that parseResult reads back.
std::string formatResult(const CaseResult& result);
bool parseResult(const std::string& line, CaseResult& result);
