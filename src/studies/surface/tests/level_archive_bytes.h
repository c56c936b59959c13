// Archive fixtures of the level studies, laid out field by field: little-endian integers and
// doubles, parts joined, the object's schema set in its new-class record, and an old drawing-
// parameter record.
#pragma once

#include <cstring>
#include <initializer_list>

#include "frames_fixture.h"

namespace level_bytes {

using frames_test::Bytes;

inline Bytes Ints(std::initializer_list<int32_t> values) {
  Bytes b;
  for (int32_t v : values)
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<BYTE>(static_cast<uint32_t>(v) >> (8 * k)));
  return b;
}
inline Bytes Doubles(std::initializer_list<double> values) {
  Bytes b;
  for (double d : values) {
    BYTE raw[8];
    std::memcpy(raw, &d, 8);
    b.insert(b.end(), raw, raw + 8);
  }
  return b;
}
inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// The object's schema in its new-class record, the first of the archive.
inline Bytes WithSchema(Bytes b, UINT schema) {
  b[2] = static_cast<BYTE>(schema);
  b[3] = static_cast<BYTE>(schema >> 8);
  return b;
}
// A CDefineDrawParam record with its class, one entry per second integer given.
inline Bytes DrawParam(std::initializer_list<int32_t> seconds) {
  Bytes b = {0xFF, 0xFF, 1, 0, 16, 0};
  for (const char* s = "CDefineDrawParam"; *s; ++s) b.push_back(static_cast<BYTE>(*s));
  b = Join({b, Ints({0, 0, static_cast<int32_t>(seconds.size())})});
  for (int32_t v : seconds) b = Join({b, Ints({0, v, 0})});
  return b;
}

}  // namespace level_bytes
