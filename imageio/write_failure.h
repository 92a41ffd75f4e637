#pragma once

#include <string>

// The short texts with which a failed write tells its caller why.

// For an image of a shape the chosen format does not take.
extern const char kCannotHoldImage[];

// Stores text in *reason when reason is given.
void setFailure(std::string* reason, const char* text);
// Stores the system's text for an error number (errno as saved right after
// the failing call); 0, for a failure no system call reported, gives a
// general text.
void setFailureFromError(std::string* reason, int errorNumber);
