/*
 * Checks claimed dimensions against the pixel limit and looks up file sizes, giving plain values
 * instead of error details.
 */
#include "imageio/read_limits.h"

#include <filesystem>
#include <system_error>

#include "imageio/image.h"

bool acceptableDimensions(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1) return false;
  // Capping each side first keeps the product below within kMaxImagePixels squared.
  if (width > kMaxImagePixels || height > kMaxImagePixels) return false;
  return width * height <= kMaxImagePixels;
}

std::uint64_t fileSizeOf(const char* name) {
  std::error_code error;
  const std::filesystem::path path(name);
  if (!std::filesystem::is_regular_file(path, error)) return 0;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}
