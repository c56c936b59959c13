/*
 * Reads and writes generation-2 files: a fixed header followed by records that each start with an
 * id, a size and an index. The reader walks all records at the opening, keeps fixed payloads in
 * memory in host byte order and fetches the others from the file on request. The writer sends the
 * others to a temporary file at once, holds fixed ones back until the close, then derives the
 * header from the records and commits. One list owns the records and a map finds them by id and
 * index, so that pair must be unique. The file record must be written before the close, which
 * takes the object type from it.
 */
#include "Velk2File.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "ByteStream.h"
#include "DateTime.h"
#include "VelkBytes.h"
#include "VelkDefs.h"
#include "VelkObjectInfos.h"

namespace {

// Compared with the byte order of the file to decide whether payloads are swapped.
constexpr bool kHostBig = std::endian::native == std::endian::big;
constexpr int64_t kReadWindow = int64_t(1) << 20;

// Both halves are made unsigned before they are joined; a negative index would otherwise spread
// its sign bits over the id. Id 5 with index -1 gives 0x00000005FFFFFFFF.
uint64_t RecordKey(int32_t nId, int32_t nIndex) {
  return (uint64_t(uint32_t(nId)) << 32) | uint32_t(nIndex);
}

// The fields are read in file order: 12 code bytes, four 16-bit values and one 32-bit value, 24
// bytes together.
TVelk2Header DecodeHeader2(const uint8_t* p, bool bBig) {
  CByteReader r(p, velk::kHeader2Size);
  TVelk2Header h;
  r.ReadBytes(h.strCode, 12);
  h.nFileFormat = velk::ReadI16(r, bBig);
  h.nObjectCount = velk::ReadI16(r, bBig);
  h.nVersion = velk::ReadI16(r, bBig);
  h.nObjectType = velk::ReadI16(r, bBig);
  h.nReserved = velk::ReadI32(r, bBig);
  return h;
}

// Writes little-endian on any host, which is why Finish always sets the little-endian marker. The
// buffer must have room for kHeader2Size bytes.
void EncodeHeader2(const TVelk2Header& h, uint8_t* p) {
  CByteWriter w;
  w.WriteBytes(h.strCode, 12);
  w.WriteI16LE(h.nFileFormat);
  w.WriteI16LE(h.nObjectCount);
  w.WriteI16LE(h.nVersion);
  w.WriteI16LE(h.nObjectType);
  w.WriteI32LE(h.nReserved);
  std::memcpy(p, w.Data(), velk::kHeader2Size);
}

// Stores a value in host order at any offset. The copy is needed because offsets such as 17 are
// not aligned; the vector must already be long enough, as nothing grows it here.
template <class T>
void PutHost(std::vector<uint8_t>& v, size_t nOffset, T value) {
  std::memcpy(v.data() + nOffset, &value, sizeof value);
}

}  // namespace

// The two failures differ on purpose: VELK_FAILED means this is no generation-2 header,
// VELK_E_OBJECT_TYPE that it is one with an unknown object type. Open turns the first into
// VELK_E_NOT_GEN2 and passes the second on.
int32_t IsVelk2Header(const TVelk2Header& h) {
  if (std::memcmp(h.strCode, velk::kMagic, 12) != 0 || h.nVersion != 2 ||
      (h.nFileFormat != velk::kLittleEndian && h.nFileFormat != velk::kBigEndian)) {
    return VELK_FAILED;
  }
  if (!velk::IsValidObjectType(h.nObjectType)) return VELK_E_OBJECT_TYPE;
  return VELK_OK;
}

// Returns 1 or 2, or 0 for anything else, including a file that is missing, locked or too short.
int32_t GetVelkFileVersion(const CString& strPath) {
  try {
    CFile file;
    if (strPath.IsEmpty() || !file.Open(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) {
      return 0;
    }
    // 18 bytes reach just to the end of the version: 12 of code, then marker, object count and
    // version at 2 each.
    uint8_t raw[18];
    if (file.Read(raw, sizeof raw) != sizeof raw) return 0;
    if (std::memcmp(raw, velk::kMagic, 12) != 0) return 0;
    CByteReader r(raw, sizeof raw);
    r.Seek(12);
    // The marker is read in one fixed order, since the byte order of the other fields is not known
    // before it.
    const int16_t nFormat = r.ReadI16LE();
    if (nFormat != velk::kLittleEndian && nFormat != velk::kBigEndian) return 0;
    const bool bBig = nFormat == velk::kBigEndian;
    // Refuses a file without objects and also moves the reader on to the version.
    if (velk::ReadI16(r, bBig) <= 0) return 0;
    const int16_t nVersion = velk::ReadI16(r, bBig);
    return (nVersion == 1 || nVersion == 2) ? nVersion : 0;
  } catch (...) {
    return 0;
  }
}

// ---- CVelk2File -----------------------------------------------------------------------------------

int32_t CVelk2File::Open(const CString&) { return VELK_E_NOT_AVAILABLE; }
int32_t CVelk2File::Close() { return VELK_E_NOT_AVAILABLE; }
int32_t CVelk2File::Abort() { return VELK_E_NOT_AVAILABLE; }
// The base class answers its operations with this code; the reading class replaces this one and
// the writing class the next.
int32_t CVelk2File::ReadRecordData(const TVelk2RecordHeader*, void*) { return VELK_E_NOT_AVAILABLE; }
int32_t CVelk2File::WriteRecord(const TVelk2RecordHeader*, const void*) { return VELK_E_NOT_AVAILABLE; }

// The pointer still belongs to m_records; it is null when no record has this id and index.
CVelk2Record* CVelk2File::FindRecord(int32_t nId, int32_t nIndex) const {
  const auto it = m_byKey.find(RecordKey(nId, nIndex));
  return it == m_byKey.end() ? nullptr : it->second;
}

// The map would keep its first entry for a repeated key, and the new record could not be found, so
// callers look the key up beforehand. The map can hold plain pointers because the records stay in
// place on the heap when the list grows.
void CVelk2File::AddRecord(std::unique_ptr<CVelk2Record> pRecord) {
  CVelk2Record* p = pRecord.get();
  m_byKey.emplace(RecordKey(p->m_nId, p->m_nIndex), p);
  m_records.push_back(std::move(pRecord));
}

// ---- CVelk2FileRead -------------------------------------------------------------------------------

CVelk2FileRead::~CVelk2FileRead() {
  // Abort closes without throwing, which a destructor needs.
  if (m_pFile) m_pFile->Abort();
}

int32_t CVelk2FileRead::Open(const CString& strPath) {
  if (strPath.IsEmpty()) return VELK_E_PATH;
  // This opens and closes the file on its own. A missing file yields version 0 there and is
  // therefore reported as VELK_E_NOT_GEN2 as well.
  if (GetVelkFileVersion(strPath) != 2) return VELK_E_NOT_GEN2;
  m_nMode = modeRead;
  return velk::Guard(VELK_E_FILE, [&]() -> int32_t {
    auto pFile = std::make_unique<CFile>();
    if (!pFile->Open(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) return VELK_E_FILE;
    m_pFile = std::move(pFile);
    m_strPath = strPath;
    const int64_t nLength = static_cast<int64_t>(m_pFile->GetLength());

    uint8_t raw[velk::kHeader2Size];
    velk::ReadExact(*m_pFile, raw, sizeof raw);
    // The marker sits behind the 12 code bytes and has to be known before the rest of the header
    // can be decoded.
    const int16_t nDiskFormat = CByteReader(raw + 12, 2).ReadI16LE();
    m_bBigEndian = nDiskFormat == velk::kBigEndian;
    const TVelk2Header h = DecodeHeader2(raw, m_bBigEndian);
    const int32_t nCheck = IsVelk2Header(h);
    if (nCheck == VELK_FAILED) return VELK_E_NOT_GEN2;
    if (nCheck != VELK_OK) return nCheck;

    // The file record is the file header itself.
    std::unique_ptr<CVelk2Record> pRecord;
    // The size of 22 is the 12-byte record header plus the 10 payload bytes filled in below.
    CreateVelk2Record({CIDVELK2_FILE, 22, 0}, pRecord, 0);
    std::vector<uint8_t>& file = pRecord->Payload();
    file.assign(10, 0);
    PutHost<int16_t>(file, 0, nDiskFormat);
    PutHost<int16_t>(file, 2, h.nObjectType);
    PutHost<int16_t>(file, 4, h.nVersion);
    PutHost<int32_t>(file, 6, h.nReserved);
    // From here on a record in the file with this id and index 0 counts as a duplicate.
    AddRecord(std::move(pRecord));

    // Records are read through a window of the file: one read per megabyte, not two per record.
    const bool bSwap = m_bBigEndian != kHostBig;
    std::vector<uint8_t> window;
    int64_t nWindowAt = 0;
    // The returned reader points into the window and is good only until the next call, which may
    // refill it. Callers must first make sure that the range ends within the file. With a window
    // from 24 to 1048600, a 12-byte header at 1048590 would end at 1048602, so the window is read
    // again from 1048590.
    auto bytesAt = [&](int64_t nAt, int64_t nBytes) {
      if (nAt < nWindowAt || nAt + nBytes > nWindowAt + static_cast<int64_t>(window.size())) {
        // At least a megabyte is fetched, more when one payload is larger, and less when the file
        // ends first.
        const int64_t nRead = std::min(std::max(nBytes, kReadWindow), nLength - nAt);
        window.resize(static_cast<size_t>(nRead));
        m_pFile->Seek(nAt, CFile::begin);
        velk::ReadExact(*m_pFile, window.data(), window.size());
        nWindowAt = nAt;
      }
      return CByteReader(window.data() + (nAt - nWindowAt), static_cast<size_t>(nBytes));
    };
    int64_t nPos = velk::kHeader2Size;
    while (nPos < nLength) {
      // A remainder too short for a record header means that the file was cut.
      if (nLength - nPos < velk::kRecordHeaderSize) return VELK_E_FILE;
      CByteReader head = bytesAt(nPos, velk::kRecordHeaderSize);
      TVelk2RecordHeader rh;
      rh.nId = velk::ReadI32(head, m_bBigEndian);
      rh.nSize = velk::ReadI32(head, m_bBigEndian);
      rh.nIndex = velk::ReadI32(head, m_bBigEndian);
      // A size below the record header would never move forward; one beyond the end is a cut file.
      if (rh.nSize < velk::kRecordHeaderSize || rh.nSize > nLength - nPos) return VELK_E_FILE;
      // Lookup by id and index could reach only one of two equal records, so the file is refused.
      if (FindRecord(rh.nId, rh.nIndex) != nullptr) return VELK_E_DUPLICATE;

      // The position kept is that of the record header; ReadRecordData adds the header size to
      // reach the payload.
      const int32_t nResult = CreateVelk2Record(rh, pRecord, nPos);
      if (nResult == VELK_OK) {
        if (m_records.size() >= kMaxRecords) return VELK_E_MEMORY;
        // Only fixed records are loaded now; the payload of any other stays in the file until it
        // is asked for.
        if (pRecord->IsFixed()) {
          const int64_t nPayload = rh.nSize - velk::kRecordHeaderSize;
          std::vector<uint8_t>& payload = pRecord->Payload();
          payload.resize(static_cast<size_t>(nPayload));
          bytesAt(nPos + velk::kRecordHeaderSize, nPayload).ReadBytes(payload.data(), payload.size());
          // Swapped once on loading, so later reads of this record are plain copies.
          if (bSwap) pRecord->SwapPayload(payload.data(), payload.size());
        }
        AddRecord(std::move(pRecord));
      } else if (nResult != VELK_E_NOT_AVAILABLE && nResult != VELK_E_UNKNOWN_RECORD) {
        // Records of an unknown or unsupported kind are passed over, and any other error ends the
        // opening.
        return nResult;
      }
      // Skipped records advance by their size too; the check above has made sure that it is at
      // least a header and stays within the file.
      nPos += rh.nSize;
    }
    return VELK_OK;
  });
}

// The records stay in memory after the close: fixed ones can still be read, while the others then
// give VELK_E_FILE.
int32_t CVelk2FileRead::Close() {
  return velk::Guard(VELK_E_FILE, [&] {
    if (m_pFile && m_pFile->IsOpen()) m_pFile->Close();
    return VELK_OK;
  });
}

int32_t CVelk2FileRead::Abort() {
  if (m_pFile) m_pFile->Abort();
  return VELK_OK;
}

// Copies the payload alone, without the record header, in host byte order. The caller fills in the
// id, the index and, as the size, the full record size that GetRecordSize reports.
int32_t CVelk2FileRead::ReadRecordData(const TVelk2RecordHeader* pHeader, void* pData) {
  if (pHeader == nullptr || pData == nullptr) return VELK_E_NULL;
  CVelk2Record* pRecord = FindRecord(pHeader->nId, pHeader->nIndex);
  if (pRecord == nullptr) return VELK_E_NO_RECORD;
  // The caller's record size is the room it has: never copy beyond it.
  if (pHeader->nSize < pRecord->m_nSize) return VELK_FAILED;
  const size_t nBytes = static_cast<size_t>(pRecord->PayloadSize());
  if (pRecord->IsFixed()) {
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (nBytes > 0) std::memcpy(pData, pRecord->Payload().data(), nBytes);
    return VELK_OK;
  }
  return velk::Guard(VELK_E_FILE, [&] {
    if (!m_pFile || !m_pFile->IsOpen()) return VELK_E_FILE;
    m_pFile->Seek(pRecord->m_nPosition + velk::kRecordHeaderSize, CFile::begin);
    velk::ReadExact(*m_pFile, pData, nBytes);
    // Payloads read on demand are swapped here in the caller's buffer, since the opening never
    // touched them.
    if (m_bBigEndian != kHostBig) pRecord->SwapPayload(pData, nBytes);
    return VELK_OK;
  });
}

// The size includes the 12-byte record header, so it can go straight into the header for
// ReadRecordData. A null pnSize makes this a test for existence.
int32_t CVelk2FileRead::GetRecordSize(int32_t nId, int32_t nIndex, int32_t* pnSize) const {
  const CVelk2Record* pRecord = FindRecord(nId, nIndex);
  if (pRecord == nullptr) return VELK_FAILED;
  if (pnSize != nullptr) *pnSize = pRecord->m_nSize;
  return VELK_OK;
}

// ---- CVelk2FileWrite ------------------------------------------------------------------------------

CVelk2FileWrite::~CVelk2FileWrite() { m_temp.Discard(); }

int32_t CVelk2FileWrite::Open(const CString& strPath) {
  if (strPath.IsEmpty()) return VELK_E_PATH;
  m_nMode = modeWrite;
  return velk::Guard(VELK_E_FILE, [&] {
    // All bytes go to m_temp, which only the commit at the end of Finish completes.
    m_temp.Create(strPath);
    m_strPath = strPath;
    m_pending.Clear();
    m_pending.WriteZeros(velk::kHeader2Size);  // the header is written last, at the close
    // m_nFlushed is where the pending bytes will land in the file, and m_nEnd is the end with
    // those bytes included. Between records m_nEnd equals m_nFlushed plus the pending size: 24 = 0
    // + 24 at the start.
    m_nFlushed = 0;
    m_nEnd = velk::kHeader2Size;
    return VELK_OK;
  });
}

// A fixed record is copied and held until the close, any other is appended right away, so the
// order in the file can differ from the order of the calls. The caller may reuse its buffer
// afterwards.
int32_t CVelk2FileWrite::WriteRecord(const TVelk2RecordHeader* pHeader, const void* pData) {
  if (pHeader == nullptr || pData == nullptr) return VELK_E_NULL;
  if (!m_temp.IsOpen()) return VELK_E_FILE;
  if (FindRecord(pHeader->nId, pHeader->nIndex) != nullptr) return VELK_E_DUPLICATE;
  std::unique_ptr<CVelk2Record> pRecord;
  const int32_t nResult = CreateVelk2Record(*pHeader, pRecord, m_nEnd);
  if (nResult != VELK_OK) return nResult;
  // Has to be noted now: AddRecord takes the record over and leaves the pointer empty.
  const bool bStreamed = !pRecord->IsFixed();
  const int32_t nWrite = velk::Guard(VELK_E_FILE, [&] {
    const size_t nBytes = static_cast<size_t>(pRecord->PayloadSize());
    const auto* p = static_cast<const uint8_t*>(pData);
    if (pRecord->IsFixed()) {
      pRecord->Payload().assign(p, p + nBytes);
    } else {
      Append(*pRecord, p, nBytes);
    }
    AddRecord(std::move(pRecord));
    return VELK_OK;
  });
  // Part of the record may be on disk already: the file can no longer be completed.
  if (nWrite != VELK_OK && bStreamed) m_bFailed = true;
  return nWrite;
}

// Puts the record header and the payload at the end of the file, through m_pending when they are
// small. Large payloads are written directly, without a copy into the buffer.
void CVelk2FileWrite::Append(CVelk2Record& record, const uint8_t* pPayload, size_t nBytes) {
  const bool bSwap = kHostBig && record.GetKind().nUnit > 1;
  // Payloads are little-endian in the file: a big-endian host swaps a copy.
  std::vector<uint8_t> swapped;
  // The caller's data is const and must keep its byte order, hence the copy.
  if (bSwap) {
    swapped.assign(pPayload, pPayload + nBytes);
    record.SwapPayload(swapped.data(), swapped.size());
    pPayload = swapped.data();
  }
  m_pending.WriteI32LE(record.m_nId);
  m_pending.WriteI32LE(record.m_nSize);
  m_pending.WriteI32LE(record.m_nIndex);
  if (nBytes > kDirectWrite) {
    // The pending bytes, which end with this record's header, have to reach the file first; the
    // payload then follows directly behind them.
    Flush();
    velk::WriteAll(m_temp.File(), pPayload, nBytes);
    m_nFlushed += static_cast<int64_t>(nBytes);
  } else {
    m_pending.WriteBytes(pPayload, nBytes);
  }
  // m_nEnd has not moved yet, so this is the position of the record header.
  record.m_nPosition = m_nEnd;
  m_nEnd += record.m_nSize;
  if (m_pending.Size() >= kDirectWrite) Flush();
}

void CVelk2FileWrite::Flush() {
  if (m_pending.Size() == 0) return;
  CFile& file = m_temp.File();
  // Pending bytes belong at m_nFlushed, wherever the last operation left the file position.
  file.Seek(m_nFlushed, CFile::begin);
  velk::WriteAll(file, m_pending.Data(), m_pending.Size());
  m_nFlushed += static_cast<int64_t>(m_pending.Size());
  m_pending.Clear();
}

int32_t CVelk2FileWrite::Finish() {
  for (const auto& pRecord : m_records) {
    // Streamed records are in the file or pending already, and the file record becomes the file
    // header, so neither is appended here.
    if (!pRecord->IsFixed() || pRecord->m_nId == CIDVELK2_FILE) continue;
    Append(*pRecord, pRecord->Payload().data(), pRecord->Payload().size());
  }
  Flush();

  CVelk2Record* pFileRecord = FindRecord(CIDVELK2_FILE, 0);
  if (pFileRecord == nullptr) return VELK_FAILED;
  int16_t nType;
  // The object type lies at offset 2 of the payload, the layout that the reader and the one-call
  // save also use.
  std::memcpy(&nType, pFileRecord->Payload().data() + 2, sizeof nType);

  int32_t nHighest = 0;
  bool bNegative = false;
  for (const auto& pRecord : m_records) {
    nHighest = std::max(nHighest, pRecord->m_nIndex);
    // Noted separately because nHighest starts at 0 and would hide a negative index.
    bNegative = bNegative || pRecord->m_nIndex < 0;
  }
  // Files of these types hold a single object, and all their records must have index 0. For the
  // other types the highest index is the object count: records with indexes 0, 1, 2 and 3 give 3
  // objects, and index 0 alone gives none, which is refused below.
  const bool bSingle = nType == 1 || nType == 2 || nType == 3 || nType == 6 || nType == 7;
  if (bSingle && nHighest != 0) return VELK_E_INDEX;
  const int32_t nCount = bSingle ? 1 : nHighest;

  TVelk2Header h;
  std::memcpy(h.strCode, velk::kMagic, 12);
  h.nFileFormat = velk::kLittleEndian;
  h.nObjectCount = static_cast<int16_t>(nCount);
  h.nVersion = 2;
  h.nObjectType = nType;
  h.nReserved = -1;
  // The same test that the reader applies, so a type it would refuse is never committed.
  const int32_t nCheck = IsVelk2Header(h);
  if (nCheck != VELK_OK) return nCheck;
  // The object count must be one a reader accepts and the 16-bit field can hold.
  if (bNegative || nCount < 1 || nCount > 32767) return VELK_E_INDEX;

  uint8_t raw[velk::kHeader2Size];
  EncodeHeader2(h, raw);
  CFile& file = m_temp.File();
  // Replaces the zeros that Open reserved. The header comes last because the object count is known
  // only once all records are in.
  file.Seek(0, CFile::begin);
  velk::WriteAll(file, raw, sizeof raw);
  m_temp.Commit();
  return VELK_OK;
}

int32_t CVelk2FileWrite::Close() {
  if (!m_temp.IsOpen()) return VELK_E_FILE;
  if (m_bFailed) {
    m_temp.Discard();
    return VELK_E_FILE;
  }
  const int32_t nResult = velk::Guard(VELK_E_FILE, [&] { return Finish(); });
  // Whatever Finish refuses, nothing is committed and the temporary file goes.
  if (nResult != VELK_OK) m_temp.Discard();
  return nResult;
}

int32_t CVelk2FileWrite::Abort() {
  m_temp.Discard();
  return VELK_OK;
}

// ---- one-call save --------------------------------------------------------------------------------

int32_t SaveVelkFileGen2(const CString& strPath, int32_t nObjectType, int32_t nXCount, int32_t nXUnitCode,
                         float fXStep, float fXOffset, int32_t nYCount, int32_t nYUnitCode, float fYStep,
                         float fYOffset, int32_t nZUnitCode, float fZStep, float fZOffset, const int32_t* pPoints,
                         int32_t nNonMeasured) {
  CVelk2FileWrite writer;
  const int32_t nOpen = writer.Open(strPath);
  if (nOpen != VELK_OK) return nOpen;
  // Every early exit goes through here, so that the unfinished file is dropped before the code is
  // returned.
  auto fail = [&](int32_t nCode) {
    writer.Abort();
    return nCode;
  };
  try {
    std::vector<uint8_t> payload(10, 0);
    // Only the object type is set; Finish supplies the marker and the version of the header
    // itself.
    PutHost<int16_t>(payload, 2, static_cast<int16_t>(nObjectType));
    TVelk2RecordHeader rh{CIDVELK2_FILE, 22, 0};
    if (int32_t r = writer.WriteRecord(&rh, payload.data()); r != VELK_OK) return fail(r);
    if (nObjectType != 1 && nObjectType != 2 && nObjectType != 3 && nObjectType != 6) {
      return fail(VELK_E_OBJECT_TYPE);
    }

    const int64_t nCount = static_cast<int64_t>(nXCount) * nYCount;
    if (pPoints == nullptr) return fail(VELK_E_NULL);
    if (nXCount < 1 || nYCount < 1 || nCount * 4 + 12 > INT32_MAX) return fail(VELK_FAILED);
    // No field of this generation flags non-measured points: they keep their marker value, two below
    // the lowest height, and the data must follow that convention as in generation 1.
    if (nNonMeasured == 1) {
      int32_t nMarker, nZMin, nZMax;
      // Only the verdict counts here; the marker and the height range it finds are not used
      // further.
      if (!CheckNonMeasuredConvention(pPoints, nCount, nMarker, nZMin, nZMax)) return fail(VELK_FAILED);
    }

    payload.assign(12, 0);
    PutHost<int32_t>(payload, 0, 32);
    PutHost<int32_t>(payload, 4, nXCount);
    PutHost<int32_t>(payload, 8, nYCount);
    rh = {CIDVELK2_CARTESIAN_FORMAT, 24, 0};
    if (int32_t r = writer.WriteRecord(&rh, payload.data()); r != VELK_OK) return fail(r);

    // Builds a 33-byte axis payload: 17 bytes of name, then unit, step, offset and a zero of 4
    // bytes each, at 17, 21, 25 and 29. With the 12-byte record header this makes 45. The name is
    // copied without its terminator and relies on the zero fill, so it must stay shorter than 17
    // characters.
    auto axis = [&](int32_t nId, const char* pszName, int32_t nUnit, float fStep, float fOffset) {
      payload.assign(33, 0);
      std::memcpy(payload.data(), pszName, std::strlen(pszName));
      PutHost<int32_t>(payload, 17, nUnit);
      PutHost<float>(payload, 21, fStep);
      PutHost<float>(payload, 25, fOffset);
      PutHost<int32_t>(payload, 29, 0);
      TVelk2RecordHeader head{nId, 45, 0};
      return writer.WriteRecord(&head, payload.data());
    };
    const bool bDisc = nObjectType == velk::kTypeDisc;
    // A disc has a radius and an angle as axes instead of X and Y. The last letter of the first
    // name is a single byte, the o with circumflex in Windows-1252.
    if (int32_t r = axis(CIDVELK2_AXIS_X, bDisc ? "Rh\xF4" : "X", nXUnitCode, fXStep, fXOffset); r != VELK_OK) {
      return fail(r);
    }
    // A profile gets no Y axis record, and the Y unit, step and offset passed in go unused.
    if (nObjectType != velk::kTypeProfile) {
      if (int32_t r = axis(CIDVELK2_AXIS_Y, bDisc ? "Theta" : "Y", nYUnitCode, fYStep, fYOffset); r != VELK_OK) {
        return fail(r);
      }
    }
    if (int32_t r = axis(CIDVELK2_AXIS_Z, "Z", nZUnitCode, fZStep, fZOffset); r != VELK_OK) return fail(r);

    SYSTEMTIME st{};
    GetLocalTime(&st);
    // Six 16-bit fields and one 32-bit field make 16 bytes, or 28 with the record header.
    payload.assign(16, 0);
    PutHost<int16_t>(payload, 0, static_cast<int16_t>(st.wYear));
    PutHost<int16_t>(payload, 2, static_cast<int16_t>(st.wMonth));
    PutHost<int16_t>(payload, 4, static_cast<int16_t>(st.wDay));
    PutHost<int16_t>(payload, 6, static_cast<int16_t>(st.wHour));
    PutHost<int16_t>(payload, 8, static_cast<int16_t>(st.wMinute));
    PutHost<int16_t>(payload, 10, static_cast<int16_t>(st.wSecond));
    PutHost<int32_t>(payload, 12, 0);
    rh = {CIDVELK2_DATE, 28, 0};
    if (int32_t r = writer.WriteRecord(&rh, payload.data()); r != VELK_OK) return fail(r);

    // Four bytes for each point plus the 12 of the record header: 100 points give 412.
    rh = {CIDVELK2_POINTS, static_cast<int32_t>(nCount * 4 + 12), 0};
    if (int32_t r = writer.WriteRecord(&rh, pPoints); r != VELK_OK) return fail(r);
    // No call to fail is needed here, since Close drops the temporary file itself when it cannot
    // finish.
    return writer.Close();
  } catch (std::bad_alloc&) {
    // Running out of memory keeps its own code, and any other exception becomes VELK_FAILED.
    return fail(VELK_E_MEMORY);
  } catch (...) {
    return fail(VELK_FAILED);
  }
}
