#pragma once

#include <cstdio>
#include <memory>

// A C stream closed when its owner goes; close() reports a failed close.
struct StdioCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioCloser>;

// Closes the stream now; true when everything written reached the file.
inline bool closeFile(StdioFile& file) { return std::fclose(file.release()) == 0; }
