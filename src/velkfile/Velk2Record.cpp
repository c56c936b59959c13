/*
 * Maps a record id to one entry of a static table of kinds and builds record objects from headers
 * that fit their kind. CreateVelk2Record looks the kind up through FindVelk2RecordKind, checks the
 * header's size against it and hands both to the record. The record keeps a reference to the table
 * entry, whose field list or number width later steers SwapPayload.
 */
#include "Velk2Record.h"

#include <algorithm>

#include "VelkBytes.h"

namespace {

// Field offsets count from the start of the payload, not of the record: the date kind has 28 - 12
// = 16 payload bytes, six 2-byte numbers and a 4-byte one at offset 12. Id ranges must not
// overlap, because the first match wins.
const TVelk2RecordKind kKinds[] = {
    {CIDVELK2_FILE, CIDVELK2_FILE, "CIDVELK2_FILE", 22, 1, {{0, 2}, {2, 2}, {4, 2}, {6, 4}}},
    {CIDVELK2_CARTESIAN_FORMAT, CIDVELK2_CARTESIAN_FORMAT, "CIDVELK2_CARTESIAN_FORMAT", 24, 1,
     {{0, 4}, {4, 4}, {8, 4}}},
    {CIDVELK2_SERIES, CIDVELK2_SERIES, "CIDVELK2_SERIES", 45, 1, {{0, 4}, {21, 4}, {25, 4}, {29, 4}}},
    {CIDVELK2_AXIS_X, CIDVELK2_AXIS_Z, "CIDVELK2_AXIS", 45, 1, {{17, 4}, {21, 4}, {25, 4}, {29, 4}}},
    {CIDVELK2_POINTS, CIDVELK2_POINTS, "CIDVELK2_POINTS", 0, 4, {}},
    {CIDVELK2_PREVIEW_64, CIDVELK2_PREVIEW_64, "CIDVELK2_PREVIEW_64", 4108, 1, {}},
    {CIDVELK2_DATE, CIDVELK2_DATE, "CIDVELK2_DATE", 28, 1,
     {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 4}}},
    {CIDVELK2_COMMENT, CIDVELK2_COMMENT, "CIDVELK2_COMMENT", 0, 1, {}},
    {CIDVELK2_COMMENT_UNICODE, CIDVELK2_COMMENT_UNICODE, "CIDVELK2_COMMENT_UNICODE", 0, 2, {}},
    {CIDVELK2_MEASUREMENT_INFOS, CIDVELK2_MEASUREMENT_INFOS, "CIDVELK2_MEASUREMENT_INFOS", 13, 1, {}},
    {CIDVELK2_MEASUREMENT_FIELD, 511, "CIDVELK2_MEASUREMENT_FIELD", 0, 2, {}},
    {CIDVELK2_MEASUREMENT_FIELD_VALUE, 767, "CIDVELK2_MEASUREMENT_FIELD_VALUE", 0, 2, {}},
};

}  // namespace

CVelk2Record::CVelk2Record(const TVelk2RecordKind& kind, const TVelk2RecordHeader& header, int64_t nPosition)
    : m_nId(header.nId), m_nSize(header.nSize), m_nIndex(header.nIndex), m_nPosition(nPosition), m_kind(kind) {}

void CVelk2Record::SwapPayload(void* pData, size_t nBytes) const {
  auto* p = static_cast<uint8_t*>(pData);
  if (IsFixed()) {
    for (const TVelk2SwapField& f : m_kind.fields) {
      // A number that does not lie wholly within nBytes keeps its order, so a short buffer is
      // never overrun.
      if (size_t(f.nOffset) + f.nWidth <= nBytes) std::reverse(p + f.nOffset, p + f.nOffset + f.nWidth);
    }
  } else if (m_kind.nUnit == 2) {
    velk::Swap16InPlace(p, nBytes);
  } else if (m_kind.nUnit == 4) {
    velk::Swap32InPlace(p, nBytes);
  }
}

const TVelk2RecordKind* FindVelk2RecordKind(int32_t nId, bool* pbReserved) {
  if (pbReserved != nullptr) *pbReserved = nId == 3 || (nId >= 9 && nId <= 11);
  for (const TVelk2RecordKind& kind : kKinds) {
    if (nId >= kind.nFirstId && nId <= kind.nLastId) return &kind;
  }
  return nullptr;
}

int32_t CreateVelk2Record(const TVelk2RecordHeader& header, std::unique_ptr<CVelk2Record>& pRecord,
                          int64_t nPosition) {
  bool bReserved = false;
  const TVelk2RecordKind* pKind = FindVelk2RecordKind(header.nId, &bReserved);
  if (pKind == nullptr) return bReserved ? VELK_E_NOT_AVAILABLE : VELK_E_UNKNOWN_RECORD;
  // Guards the streamed kinds, which have no fixed size to compare; a smaller size would make
  // PayloadSize negative.
  if (header.nSize < 12) return VELK_FAILED;
  if (pKind->nFixedSize != 0 && header.nSize != pKind->nFixedSize) return VELK_FAILED;
  pRecord = std::make_unique<CVelk2Record>(*pKind, header, nPosition);
  return VELK_OK;
}
