// Helpers of the surface-file tests: a temporary folder, raw file bytes, little-endian field access
// by offset (independent of the library's codec) and ready-made object structures.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "VelkAPI.h"

namespace velktest {

// Gives a test a folder of its own that goes away with the TempDir object, and the means to
// inspect and alter the raw bytes of files in it. The Get and Put functions build little-endian
// values by shifting, so they give the same result on a host of either byte order; they check no
// bounds, so the caller must keep the offset inside the buffer. Gen1ToBigEndian combines them with
// the field table to derive a byte-swapped file. MakeInfos and Ramp supply predictable headers and
// points.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velkfile-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, hence the writable string.
    m_path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The overload with an error code does not throw when removal fails, which matters inside a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  std::string Path(const std::string& name) const { return m_path + "/" + name; }
  const std::string& Folder() const { return m_path; }
  // Names in the folder, hidden temporary files included.
  std::vector<std::string> List() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_path)) names.push_back(e.path().filename().string());
    return names;
  }

 private:
  std::string m_path;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators skip no whitespace, so each byte arrives as stored; a file that does
  // not open gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline int32_t Get32(const std::vector<uint8_t>& b, size_t o) {
  // The bytes are widened to unsigned first, so a top byte of 0x80 or more is not shifted into the
  // sign bit of an int.
  return int32_t(uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24);
}
inline int16_t Get16(const std::vector<uint8_t>& b, size_t o) { return int16_t(b[o] | b[o + 1] << 8); }
inline float GetF(const std::vector<uint8_t>& b, size_t o) {
  uint32_t u = uint32_t(Get32(b, o));
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline void Put32(std::vector<uint8_t>& b, size_t o, int32_t v) {
  for (int i = 0; i < 4; ++i) b[o + i] = uint8_t(uint32_t(v) >> (8 * i));
}
inline void Put16(std::vector<uint8_t>& b, size_t o, int16_t v) {
  b[o] = uint8_t(v);
  b[o + 1] = uint8_t(uint16_t(v) >> 8);
}
inline void PutF(std::vector<uint8_t>& b, size_t o, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  Put32(b, o, int32_t(u));
}
inline std::string Text(const std::vector<uint8_t>& b, size_t o, size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data() + o), n);
}

// Numeric fields of a generation-1 object header as (offset, width).
inline const std::vector<std::pair<int, int>>& Gen1NumericFields() {
  // Offsets count from the start of the object's own 512-byte header.
  static const std::vector<std::pair<int, int>> fields = {
      {12, 2},  {14, 2},  {16, 2},  {18, 2},  {82, 2},  {84, 2},  {86, 2},  {88, 2},  {90, 4},  {98, 2},
      {100, 4}, {104, 4}, {108, 4}, {112, 4}, {116, 4}, {120, 4}, {124, 4}, {128, 4}, {276, 4}, {280, 4},
      {284, 4}, {290, 2}, {292, 2}, {306, 2}, {308, 2}, {310, 2}, {312, 2}, {314, 2}, {316, 2}, {320, 4},
      {334, 2}, {336, 2}, {466, 4}, {470, 4}, {474, 4}, {478, 4}, {482, 4}};
  return fields;
}

// The big-endian twin of a little-endian generation-1 file: every header number and every point
// byte-swapped, nFileFormat 257.
inline std::vector<uint8_t> Gen1ToBigEndian(std::vector<uint8_t> b) {
  const int nObjects = Get16(b, 14);
  size_t o = 0;
  for (int k = 0; k < nObjects; ++k) {
    // Sizes, bit width and point count must be read before the swap below, because Get16 and Get32
    // understand only the little-endian form.
    const size_t nComment = size_t(Get16(b, o + 334)), nPrivate = size_t(Get16(b, o + 336));
    const int nBits = Get16(b, o + 98);
    const size_t nCount = size_t(Get32(b, o + 116));
    for (auto [off, width] : Gen1NumericFields()) std::reverse(b.begin() + o + off, b.begin() + o + off + width);
    Put16(b, o + 12, 257);
    // The points follow the header, the comment and the private area, and those last two are left
    // unswapped.
    const size_t p = o + 512 + nComment + nPrivate;
    const size_t w = size_t(nBits / 8);
    for (size_t i = 0; i < nCount; ++i) std::reverse(b.begin() + p + i * w, b.begin() + p + (i + 1) * w);
    // The next object begins right after the last point: a 4-byte comment, no private area and six
    // 16-bit points give 512 + 4 + 12 = 528 bytes.
    o = p + nCount * w;
  }
  return b;
}

inline TVelkObjectInfos MakeInfos(int32_t nType, int32_t nX, int32_t nY, int32_t nZMin, int32_t nZMax) {
  TVelkObjectInfos s;
  // Clearing the structure leaves the fields that are not set below at zero and their texts empty.
  std::memset(&s, 0, sizeof s);
  s.nStructSize = 430;
  s.nObjectType = nType;
  std::strcpy(s.strObjectName, "sample");
  std::strcpy(s.strOperatorName, "operator");
  s.nXCount = nX;
  s.nYCount = nY;
  s.nZMin = nZMin;
  s.nZMax = nZMax;
  s.fXStep = 0.5f;
  s.fYStep = 0.25f;
  s.fZStep = 0.001f;
  std::strcpy(s.strXAxisName, "X");
  std::strcpy(s.strYAxisName, "Y");
  std::strcpy(s.strZAxisName, "Z");
  s.nXUnitCode = 2;
  s.nYUnitCode = 2;
  s.nZUnitCode = 2;
  s.nYear = 2021;
  s.nMonth = 7;
  s.nDay = 14;
  return s;
}

// Points 0, 1, 2, ... scaled and shifted.
inline std::vector<int32_t> Ramp(size_t n, int32_t nScale = 1, int32_t nShift = 0) {
  std::vector<int32_t> v(n);
  // Ramp(6, 2, -1) gives -1, 1, 3, 5, 7, 9. The product is computed in 32 bits and has to fit
  // there.
  for (size_t i = 0; i < n; ++i) v[i] = int32_t(i) * nScale + nShift;
  return v;
}

}  // namespace velktest
