// Archive fields laid out by hand for the fixtures of older schemas: little-endian, as stored.
#pragma once

#include <cstdint>
#include <cstring>

#include "frames_fixture.h"

namespace profile_study_test {

inline void PutInt(frames_test::Bytes& b, int32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<BYTE>(static_cast<uint32_t>(v) >> (8 * k)));
}
inline void PutDouble(frames_test::Bytes& b, double d) {
  uint64_t u = 0;
  std::memcpy(&u, &d, 8);
  for (int k = 0; k < 8; ++k) b.push_back(static_cast<BYTE>(u >> (8 * k)));
}

}  // namespace profile_study_test
