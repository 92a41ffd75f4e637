#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct aiScene;

// Writes several files that belong together, each to a temporary file in
// its own folder first (see replaceFile): write is given the temporary
// paths in the order of targets, and only once it has succeeded and every
// file is on the disk do they take their names, the first target last, so
// the file that names the others appears only when they are in place. False
// with *reason on any failure; no temporary file is left.
using FilesWriter = std::function<bool(const std::vector<std::string>& temporaries, std::string* reason)>;
bool replaceFiles(const std::vector<std::string>& targets, const FilesWriter& write, std::string* reason);

// Writes scene with the exporter of formatId to targets[0] and any file the
// exporter makes beside it (an OBJ's .mtl), each of which must be among
// targets; they are written to the temporaries given, in the same order.
// A file the exporter opens that is not a target, an exporter error, a
// failed write or close, or an exception gives false with *reason. Once
// *cancel is set every write fails, so the exporter ends soon.
bool exportScene(const aiScene& scene, const char* formatId, const std::vector<std::string>& targets,
                 const std::vector<std::string>& temporaries, std::string* reason,
                 const std::atomic<bool>* cancel = nullptr);
