#pragma once

#include <sys/resource.h>

// Tests of running out of memory or threads hold the process's address
// space to what it maps now plus a little room. AddressSanitizer's shadow
// memory does not live under such a limit, so those tests skip there.
#if defined(__SANITIZE_ADDRESS__)
#define TESTS_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTS_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

// Bytes of address space the process maps now.
long mappedBytes();

// Holds the address space to what is mapped when made plus `room` bytes,
// until lift() or the end of its life.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(long room);
  ~AddressSpaceLimit();
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

  // False when the limit could not be set.
  bool held() const { return held_; }
  void lift();

 private:
  rlimit old_{};
  bool held_ = false;
};
