// Hand-made generation-2 files, written byte by byte in either byte order.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace velktest {

// Builds a generation-2 file image in memory: the constructor writes the 24-byte header, and each
// Record call then appends a 12-byte record head and its payload. Numbers go through Int, which
// applies the byte order chosen at construction, while text and Raw bytes go in unchanged. Raw
// adds no boundary, so Boundaries gives only the header's end and the ends of records.
class Gen2Builder {
 public:
  explicit Gen2Builder(bool bBig = false, int16_t nType = 2, int16_t nCount = 1, int16_t nVersion = 2)
      : m_big(bBig) {
    const std::string magic = "ARVELO QUINT";
    m_bytes.assign(magic.begin(), magic.end());
    // 257 is 0x0101, which has the same two bytes in either order, so it can be read before the
    // order is known; 0 has that property too.
    Int(bBig ? 257 : 0, 2);
    Int(nCount, 2);
    Int(nVersion, 2);
    Int(nType, 2);
    Int(-1, 4);
  }

  // A record whose numbers are given as (value, width) pairs and raw bytes as text.
  struct Field {
    int64_t value;
    int width;  // 1, 2 or 4; 0 for raw text
    std::string text;
  };
  // INT32_MIN means that the size is computed: three I32 fields give 12 + 12 = 24. Another value
  // is written as it stands, so a record can claim a size that disagrees with its payload.
  Gen2Builder& Record(int32_t nId, int32_t nIndex, const std::vector<Field>& fields, int32_t nSizeOverride = INT32_MIN) {
    size_t nPayload = 0;
    for (const Field& f : fields) nPayload += f.width != 0 ? size_t(f.width) : f.text.size();
    Int(nId, 4);
    Int(nSizeOverride != INT32_MIN ? nSizeOverride : int32_t(nPayload + 12), 4);
    Int(nIndex, 4);
    for (const Field& f : fields) {
      if (f.width != 0) Int(f.value, f.width);
      else m_bytes.insert(m_bytes.end(), f.text.begin(), f.text.end());
    }
    m_boundaries.push_back(m_bytes.size());
    return *this;
  }
  Gen2Builder& Raw(const std::vector<uint8_t>& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }

  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  // File lengths at which a record ends (the header's end included).
  std::vector<size_t> Boundaries() const {
    std::vector<size_t> b = {24};
    b.insert(b.end(), m_boundaries.begin(), m_boundaries.end());
    return b;
  }

  void Int(int64_t v, int width) {
    for (int i = 0; i < width; ++i) {
      // For width 4 the shifts run 24, 16, 8, 0 in big-endian order and 0, 8, 16, 24 otherwise.
      const int shift = 8 * (m_big ? width - 1 - i : i);
      m_bytes.push_back(uint8_t(uint64_t(v) >> shift));
    }
  }

 private:
  bool m_big;
  std::vector<uint8_t> m_bytes;
  std::vector<size_t> m_boundaries;
};

inline Gen2Builder::Field I16(int64_t v) { return {v, 2, {}}; }
inline Gen2Builder::Field I32(int64_t v) { return {v, 4, {}}; }
inline Gen2Builder::Field Bytes(const std::string& s) { return {0, 0, s}; }

// A typical surface: cartesian format, three axes, date, points, comments and a measurement field.
inline Gen2Builder TypicalGen2(bool bBig) {
  Gen2Builder b(bBig, 2, 1);
  b.Record(2, 0, {I32(32), I32(3), I32(2)});
  b.Record(5, 0, {Bytes(std::string("X") + std::string(16, '\0')), I32(2), I32(0x3A83126F), I32(0), I32(0)});
  b.Record(6, 0, {Bytes(std::string("Y") + std::string(16, '\0')), I32(2), I32(0x3A83126F), I32(0), I32(0)});
  b.Record(7, 0, {Bytes(std::string("Z") + std::string(16, '\0')), I32(2), I32(0x358637BD), I32(0), I32(0)});
  b.Record(13, 0, {I16(2020), I16(2), I16(29), I16(23), I16(59), I16(58), I32(0)});
  // Six values, to agree with the 3 by 2 counts in the first record.
  b.Record(8, 0, {I32(-5), I32(0), I32(5), I32(100000), I32(-100000), I32(7)});
  b.Record(14, 0, {Bytes("an 8-bit comment")});
  b.Record(15, 0, {I16('w'), I16(0x00E9), I16(0x4E2D)});
  b.Record(256, 0, {I16('G'), I16('a'), I16('i'), I16('n')});
  b.Record(512, 0, {I16('4'), I16('2')});
  b.Record(255, 0, {Bytes("\x01")});
  return b;
}

}  // namespace velktest
