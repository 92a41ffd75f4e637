#pragma once

#include <functional>
#include <string>

// Writes the whole file to the path it is given; false on failure, with
// *reason filled when reason is given.
using FileWriter = std::function<bool(const char* path, std::string* reason)>;

// Writes target through writeTo so that a failed write never destroys the
// file it would replace.
//
// A regular file, or a new one, is written to a fresh temporary file in the
// same folder, created with the permissions a new file gets there (or the
// permission bits of the file it replaces), and renamed over the target only
// when the write, the flush to the disk and the close have all succeeded;
// otherwise the temporary file is removed and the target is left as it was.
// A symbolic link is followed: the file it names is replaced, or made when
// it does not exist yet, and the link kept. A character device (a terminal, /dev/null, /dev/full) cannot be
// replaced and is written directly. A folder, FIFO, socket or block device
// is refused without being opened, and so is an existing file that may not
// be written.
//
// False on any failure, with *reason filled when reason is given.
bool replaceFile(const char* target, const FileWriter& writeTo, std::string* reason);
