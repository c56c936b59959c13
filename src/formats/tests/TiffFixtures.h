// TIFF files built by the tests: a header, the first IFD at offset 8 and the values and strips after
// it, in either byte order.
#pragma once

#include <map>

#include "FormatsTestHelpers.h"

namespace ftest {

struct TiffEntrySpec {
  WORD tag, type;
  DWORD count;
  Bytes value;  // already in the file's order; placed in the field when at most 4 bytes
};

class TiffBuilder {
 public:
  explicit TiffBuilder(bool big) : m_big(big) {}
  B Num() const {
    B b;
    b.big = m_big;
    return b;
  }
  TiffBuilder& Short(WORD tag, std::vector<unsigned> v) {
    B b = Num();
    for (unsigned x : v) b.u16(x);
    m_entries.push_back({tag, 3, static_cast<DWORD>(v.size()), b.v});
    return *this;
  }
  TiffBuilder& Long(WORD tag, std::vector<uint32_t> v) {
    B b = Num();
    for (uint32_t x : v) b.u32(x);
    m_entries.push_back({tag, 4, static_cast<DWORD>(v.size()), b.v});
    return *this;
  }
  TiffBuilder& Rational(WORD tag, uint32_t num, uint32_t den) {
    B b = Num();
    b.u32(num).u32(den);
    m_entries.push_back({tag, 5, 1, b.v});
    return *this;
  }
  TiffBuilder& Raw(WORD tag, WORD type, DWORD count, Bytes value) {
    m_entries.push_back({tag, type, count, std::move(value)});
    return *this;
  }
  // A blob placed after the IFD; its offset is patched into the entries that name it by index.
  size_t Blob(Bytes bytes) {
    m_blobs.push_back(std::move(bytes));
    return m_blobs.size() - 1;
  }
  // Entry whose value field is the offset of a blob.
  TiffBuilder& AtBlob(WORD tag, WORD type, DWORD count, size_t blob) {
    m_entries.push_back({tag, type, count, {}});
    m_blobRefs[m_entries.size() - 1] = blob;
    return *this;
  }
  // Strip offsets pointing at blobs.
  TiffBuilder& StripsAt(std::vector<size_t> blobs) {
    m_stripBlobs = std::move(blobs);
    return *this;
  }
  Bytes Build(const std::string& afterIfd = "") const {
    B out = Num();
    out.str(m_big ? "MM" : "II").u16(42).u32(8);
    const size_t nEntries = m_entries.size() + (m_stripBlobs.empty() ? 0 : 1);
    size_t tail = 8 + 2 + 12 * nEntries + 4 + afterIfd.size();
    // Offsets of the blobs and of out-of-line values.
    std::vector<size_t> blobAt;
    for (const Bytes& b : m_blobs) {
      blobAt.push_back(tail);
      tail += b.size();
    }
    std::vector<Bytes> extra;
    std::vector<size_t> extraAt;
    out.u16(static_cast<unsigned>(nEntries));
    auto entry = [&](WORD tag, WORD type, DWORD count, const Bytes& value, long blob) {
      out.u16(tag).u16(type).u32(count);
      if (blob >= 0) {
        out.u32(static_cast<uint32_t>(blobAt[static_cast<size_t>(blob)]));
      } else if (value.size() <= 4) {
        Bytes v = value;
        v.resize(4, 0);
        out.v.insert(out.v.end(), v.begin(), v.end());
      } else {
        out.u32(static_cast<uint32_t>(tail));
        extra.push_back(value);
        extraAt.push_back(tail);
        tail += value.size();
      }
    };
    for (size_t k = 0; k < m_entries.size(); ++k) {
      const auto& e = m_entries[k];
      auto it = m_blobRefs.find(k);
      entry(e.tag, e.type, e.count, e.value, it == m_blobRefs.end() ? -1 : static_cast<long>(it->second));
    }
    if (!m_stripBlobs.empty()) {
      B offs = Num();
      for (size_t b : m_stripBlobs) offs.u32(static_cast<uint32_t>(blobAt[b]));
      entry(273, 4, static_cast<DWORD>(m_stripBlobs.size()), offs.v, -1);
    }
    out.u32(0).str(afterIfd);
    for (const Bytes& b : m_blobs) out.v.insert(out.v.end(), b.begin(), b.end());
    for (const Bytes& b : extra) out.v.insert(out.v.end(), b.begin(), b.end());
    return out.v;
  }

 private:
  bool m_big;
  std::vector<TiffEntrySpec> m_entries;
  std::vector<Bytes> m_blobs;
  std::map<size_t, size_t> m_blobRefs;
  std::vector<size_t> m_stripBlobs;
};

}  // namespace ftest
