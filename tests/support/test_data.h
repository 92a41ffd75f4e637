#pragma once

#include <string>

// Where the tests find third-party files. tests/data in the repository holds
// every file a test names and the small sets read whole; the larger sets
// (the whole TIFF collections, ...) may sit beside the repository.

// A file or folder below tests/data. The repository carries it, so a test
// that names one that is not there fails.
std::string testData(const std::string& relative);

// A file or folder below the larger sets. When they are absent the calling
// test is skipped with one line naming what did not run, or fails when the
// environment says CI=true; the caller returns on false.
bool largerTestData(const std::string& relative, std::string& path);
