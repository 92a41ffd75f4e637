/*
 * Judges a name by its file status first, then ordinary files and folders by where they really
 * lie.
 */
#include "terrain/files/refused_files.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

bool underKernelFolder(const std::filesystem::path& path) {
  const std::string text = path.string();
  for (const char* folder : {"/proc", "/sys"}) {
    // The added slash keeps a path such as /process from matching /proc.
    const std::string prefix(folder);
    if (text == prefix || text.rfind(prefix + "/", 0) == 0) return true;
  }
  return false;
}

}  // namespace

bool isSpecialFile(const char* name) {
  std::error_code failed;
  const std::filesystem::file_status status = std::filesystem::status(name, failed);
  if (failed) return false;
  switch (status.type()) {
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::directory:
      break;
    case std::filesystem::file_type::not_found:
      return false;
    default:
      return true;
  }
  // Links are resolved before the comparison; if that fails, the name counts as ordinary.
  const std::filesystem::path real = std::filesystem::weakly_canonical(name, failed);
  return !failed && underKernelFolder(real);
}
