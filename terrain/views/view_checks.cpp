#include "terrain/views/view_checks.h"

#include <cmath>

#include "terrain/grid/vertical_scale.h"
#include "terrain/view/navigation.h"

namespace {

// The length of the UTF-8 sequence at text[i] and its code point, or 0 for
// a malformed, overlong or surrogate one.
std::size_t sequenceAt(const std::string& text, std::size_t i, unsigned& code) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  code = lead;
  if (lead < 0x80) return 1;
  // The sequence's length, the lead's bits of the code and the least code
  // that needs that length.
  struct Form {
    unsigned char mask, bits;
    std::size_t length;
    unsigned smallest;
  };
  constexpr Form kForms[] = {{0xe0, 0xc0, 2, 0x80}, {0xf0, 0xe0, 3, 0x800}, {0xf8, 0xf0, 4, 0x10000}};
  for (const Form& form : kForms) {
    if ((lead & form.mask) != form.bits) continue;
    if (i + form.length > text.size()) return 0;
    code = lead & static_cast<unsigned char>(~form.mask);
    for (std::size_t k = 1; k < form.length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return 0;
      code = (code << 6) | (next & 0x3f);
    }
    const bool valid = code >= form.smallest && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
    return valid ? form.length : 0;
  }
  return 0;
}

bool isControl(unsigned code) { return code < 0x20 || (code >= 0x7f && code <= 0x9f); }

bool within(const Vec3& v, double bound) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::fabs(v.x) <= bound &&
         std::fabs(v.y) <= bound && std::fabs(v.z) <= bound;
}

double length(const Vec3& v) { return std::sqrt(dot(v, v)); }

// dir and up as a unit, perpendicular pair: as they are when they already
// are one to rounding, else dir scaled and up made perpendicular to it.
// False when either is zero or they are (nearly) parallel.
bool orthonormal(Vec3& dir, Vec3& up) {
  constexpr double kTolerance = 1e-9, kLeastSine = 1e-6;
  const double dirLength = length(dir), upLength = length(up);
  if (!(dirLength > 0.0) || !(upLength > 0.0) || !std::isfinite(dirLength) || !std::isfinite(upLength)) return false;
  const double sine = length(cross(dir, up)) / dirLength / upLength;
  if (!(sine >= kLeastSine)) return false;
  if (std::fabs(dirLength - 1.0) <= kTolerance && std::fabs(upLength - 1.0) <= kTolerance &&
      std::fabs(dot(dir, up)) <= kTolerance)
    return true;
  dir = (1.0 / dirLength) * dir;
  up -= dot(up, dir) * dir;
  up = (1.0 / length(up)) * up;
  return true;
}

bool isStepSpacings(double spacings) {
  int exponent = 0;
  return spacings >= kSmallestStepSpacings && spacings <= kLargestStepSpacings &&
         std::frexp(spacings, &exponent) == 0.5;
}

bool isScaleFactor(double factor) {
  for (const VerticalScaleChoice& choice : kVerticalScales)
    if (choice.factor == factor) return true;
  return false;
}

// Why the view cannot be restored, or ""; dir and up made orthonormal.
std::string viewProblem(SavedView& v) {
  const std::string name = viewNameProblem(v.name);
  if (!name.empty()) return name;
  if (!within(v.eye, kViewCoordinateBound)) return "the eye is not a finite point within 1e9 of the origin";
  if (!orthonormal(v.dir, v.up)) return "dir and up are zero or parallel";
  if (!(v.zNear > 0.0 && v.zNear < v.zFar && v.zFar <= kViewFarBound))
    return "the clipping distances are not 0 < near < far <= 1e12";
  if (!isStepSpacings(v.stepSpacings)) return "the step is not a power of two from 1/16 to 1024 grid spacings";
  if (!isScaleFactor(v.verticalScale)) return "the vertical scale is not one of 0.5, 1, 2 and 4";
  return "";
}

}  // namespace

std::string viewNameProblem(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name.size() > kViewNameBytes) return "the name is longer than " + std::to_string(kViewNameBytes) + " bytes";
  if (name.front() == ' ' || name.back() == ' ') return "the name starts or ends with a space";
  for (std::size_t i = 0; i < name.size();) {
    unsigned code = 0;
    const std::size_t length = sequenceAt(name, i, code);
    if (length == 0) return "the name is not UTF-8 text";
    if (isControl(code)) return "the name holds a control character";
    i += length;
  }
  return "";
}

std::string trimmedViewName(const std::string& typed) {
  const std::size_t first = typed.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return typed.substr(first, typed.find_last_not_of(' ') - first + 1);
}

std::optional<SavedView> checkedView(const SavedView& view, std::string* problem) {
  SavedView v = view;
  const std::string why = viewProblem(v);
  if (why.empty()) return v;
  if (problem) *problem = why;
  return std::nullopt;
}
