// Constants of the own surface-file format shared by both generations.
#pragma once

#include <cstdint>

namespace velk {

inline constexpr char kMagic[12] = {'A', 'R', 'V', 'E', 'L', 'O', ' ', 'Q', 'U', 'I', 'N', 'T'};
inline constexpr int kHeaderSize = 512;    // generation-1 object header
inline constexpr int kHeader2Size = 24;    // generation-2 file header
inline constexpr int kRecordHeaderSize = 12;

inline constexpr int16_t kLittleEndian = 0;
inline constexpr int16_t kBigEndian = 257;  // reads the same in either byte order

enum : int16_t {
  kTypeProfile = 1,
  kTypeSurface = 2,
  kTypeBinaryImage = 3,
  kTypeProfileSeries = 4,
  kTypeSurfaceSeries = 5,
  kTypeDisc = 6,
};

inline bool IsValidObjectType(int32_t nType) { return nType >= kTypeProfile && nType <= kTypeDisc; }
inline bool IsProfileType(int32_t nType) { return nType == kTypeProfile || nType == kTypeProfileSeries; }
inline bool IsSeriesType(int32_t nType) {
  return nType == kTypeProfileSeries || nType == kTypeSurfaceSeries;
}

}  // namespace velk
