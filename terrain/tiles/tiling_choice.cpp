/*
 * Decides from a grid's point count, its source and the usable memory whether it opens tiled, and
 * reads the threshold override from the environment.
 */
#include "terrain/tiles/tiling_choice.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

bool opensTiled(const TilingFacts& facts) {
  if (facts.points <= 0) return false;
  // An override replaces either built-in threshold; the comparison is strict, so with an override
  // of 100 a 100-point grid goes on to the memory test.
  if (facts.points > facts.tileAbovePoints.value_or(facts.remote ? kRemoteWholePoints : kTileAbovePoints)) return true;
  return facts.usableBytes > 0 && static_cast<double>(facts.points) * kWholeReadBytesPerPoint > facts.usableBytes;
}

bool isRemoteName(const std::string& name) {
  auto startsWith = [&name](const char* prefix) {
    std::size_t k = 0;
    for (; prefix[k]; ++k)
      if (k >= name.size() || std::tolower(static_cast<unsigned char>(name[k])) != prefix[k]) return false;
    return true;
  };
  for (const char* prefix : {"/vsicurl", "/vsis3", "/vsigs", "/vsiaz", "/vsiadls", "/vsioss", "/vsiswift",
                             "/vsiwebhdfs", "http://", "https://", "ftp://"})
    if (startsWith(prefix)) return true;
  return false;
}

std::optional<long long> parseTileAbovePoints(const char* text) {
  if (!text || !*text) return std::nullopt;
  // Digits only: strtoll by itself would also take a sign or leading spaces.
  for (const char* c = text; *c; ++c)
    if (!std::isdigit(static_cast<unsigned char>(*c))) return std::nullopt;
  // strtoll leaves errno alone on success, so an old ERANGE would reject a good value.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (errno == ERANGE || *end) return std::nullopt;
  return value;
}

std::optional<long long> tileAbovePointsFromEnvironment() {
  return parseTileAbovePoints(std::getenv(kTileAboveVariable));
}
