// The two error channels of the kernels: bad data (a file, a user's parameter) takes the error path
// its function documents; a programming error of our own callers (a null pointer or a size that no
// caller may pass) is this macro: an assert in debug builds, and the neutral result in all builds.
#pragma once

#include <cassert>

#define KERNEL_EXPECT(condition, neutral) \
  do {                                    \
    if (!(condition)) {                   \
      assert(!#condition);                \
      return neutral;                     \
    }                                     \
  } while (0)
