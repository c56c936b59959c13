// Records of generation-2 surface files: the kinds the library knows (fixed-size kinds, whose payload
// is held in memory, and streamed kinds, read from the file on demand) and their byte-order layout.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "VelkAPI.h"
#include "VelkClass.h"

enum : int32_t {
  CIDVELK2_FILE = 1,
  CIDVELK2_CARTESIAN_FORMAT = 2,
  CIDVELK2_SERIES = 4,
  CIDVELK2_AXIS_X = 5,
  CIDVELK2_AXIS_Y = 6,
  CIDVELK2_AXIS_Z = 7,
  CIDVELK2_POINTS = 8,
  CIDVELK2_PREVIEW_64 = 12,
  CIDVELK2_DATE = 13,
  CIDVELK2_COMMENT = 14,
  CIDVELK2_COMMENT_UNICODE = 15,
  CIDVELK2_MEASUREMENT_INFOS = 255,
  CIDVELK2_MEASUREMENT_FIELD = 256,        // to 511
  CIDVELK2_MEASUREMENT_FIELD_VALUE = 512,  // to 767
};

struct TVelk2SwapField {
  uint8_t nOffset;
  uint8_t nWidth;
};

struct TVelk2RecordKind {
  int32_t nFirstId;
  int32_t nLastId;
  const char* pszClass;
  int32_t nFixedSize;  // whole record, header included; 0 for a streamed kind
  int32_t nUnit;       // streamed kinds: width of the numbers of the payload (1 = bytes)
  std::vector<TVelk2SwapField> fields;  // fixed kinds: the numbers of the payload
};

class CVelk2Record : public CVelkClass {
 public:
  CVelk2Record(const TVelk2RecordKind& kind, const TVelk2RecordHeader& header, int64_t nPosition);

  int32_t GetFixedSize() const { return m_kind.nFixedSize; }
  bool IsFixed() const { return m_kind.nFixedSize != 0; }
  bool IsStreamed() const { return m_kind.nFixedSize == 0; }
  const TVelk2RecordKind& GetKind() const { return m_kind; }
  // In-memory payload of a fixed record (host byte order).
  std::vector<uint8_t>& Payload() { return m_payload; }
  int32_t PayloadSize() const { return m_nSize - 12; }
  // Reverses the numbers of a payload (file order <-> host order when they differ).
  void SwapPayload(void* pData, size_t nBytes) const;

  int32_t m_nId;
  int32_t m_nSize;
  int32_t m_nIndex;
  int64_t m_nPosition;  // of the record header in the file

 private:
  const TVelk2RecordKind& m_kind;
  std::vector<uint8_t> m_payload;
};

// The kind of a record id: null for an unknown id; *pbReserved tells the reserved ids 3, 9, 10, 11.
const TVelk2RecordKind* FindVelk2RecordKind(int32_t nId, bool* pbReserved = nullptr);

// Builds the record object for a header: 1; -25 unknown id, -8 reserved id, 0 a fixed kind of the
// wrong size (or a size below the record header).
int32_t CreateVelk2Record(const TVelk2RecordHeader& header, std::unique_ptr<CVelk2Record>& pRecord,
                          int64_t nPosition);
