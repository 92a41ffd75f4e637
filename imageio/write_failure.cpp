/*
 * Both setters write to the caller's string only when one is given, so a caller that wants no text
 * passes null.
 */
#include "imageio/write_failure.h"

#include <system_error>

const char kCannotHoldImage[] = "the format cannot hold this image";

void setFailure(std::string* reason, const char* text) {
  if (reason) *reason = text;
}

void setFailureFromError(std::string* reason, int errorNumber) {
  if (!reason) return;
  *reason = errorNumber ? std::generic_category().message(errorNumber) : "the image library could not write the file";
}
