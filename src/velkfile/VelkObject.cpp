/*
 * Transfers one object of a surface file: its header, comment and points. The base class answers
 * every transfer with VELK_E_NOT_AVAILABLE, and the read and write classes override the half they
 * support. A reader gets its header and offset at construction and seeks on each call, so its
 * calls may come in any order. A writer appends at the end position kept in the owning
 * CVelkFileWrite, whose state and count of written objects enforce the order WriteInfos,
 * WriteComment if the header announces a comment, then WritePoints.
 */
#include "VelkObject.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "Exceptions.h"
#include "VelkBytes.h"
#include "VelkFile.h"
#include "VelkFileIo.h"
#include "VelkObjectInfos.h"

namespace {

constexpr size_t kPointChunk = 64 * 1024;  // values converted per write when the file order differs

// Stops at the first sample outside -32768 to 32767; with no samples the answer is true.
bool FitsIn16Bits(const int32_t* pPoints, int64_t nCount) {
  for (int64_t i = 0; i < nCount; ++i) {
    if (pPoints[i] < std::numeric_limits<int16_t>::min() || pPoints[i] > std::numeric_limits<int16_t>::max()) {
      return false;
    }
  }
  return true;
}

// Widens the header's Z range to the samples (the non-measured marker two below nZMin left out).
// Returns the marker the samples use, which moves when nZMin does; false when no marker fits 32 bits.
bool CoverSamples(TVelkHeader& h, const int32_t* pPoints, int64_t nCount, int32_t& nOldMarker, int32_t& nNewMarker) {
  // Without special points a sample equal to nZMin - 2 is an ordinary value and widens the range
  // like the others.
  const bool bMarked = h.nSpecialPoints != 0;
  // Taken in 64 bits, because nZMin - 2 would overflow for a minimum close to the 32-bit limit.
  const int64_t nMarker = int64_t(h.nZMin) - 2;
  // Starting from the header's own range means it can grow but not shrink. With nZMin -100, marked
  // samples -102 and a lowest sample of -40000, the new minimum is -40000 and the marker moves
  // from -102 to -40002.
  int64_t nMin = h.nZMin, nMax = h.nZMax;
  for (int64_t i = 0; i < nCount; ++i) {
    const int64_t v = pPoints[i];
    if (bMarked && v == nMarker) continue;
    nMin = std::min(nMin, v);
    nMax = std::max(nMax, v);
  }
  if (bMarked && nMin - 2 < std::numeric_limits<int32_t>::min()) return false;
  // The clamp matters only for unmarked data, where nZMin - 2 may not fit. Both markers are then
  // equal, which tells WritePoints to replace nothing.
  nOldMarker = static_cast<int32_t>(std::max<int64_t>(nMarker, std::numeric_limits<int32_t>::min()));
  nNewMarker = static_cast<int32_t>(bMarked ? nMin - 2 : nOldMarker);
  h.nZMin = static_cast<int32_t>(nMin);
  h.nZMax = static_cast<int32_t>(nMax);
  return true;
}

}  // namespace

// ---- CVelkObject ----------------------------------------------------------------------------------

CVelkObject::CVelkObject(CVelkFile* pFile) : m_pOwner(pFile) {
  // GetFile uses the owner without testing it, so no object may exist without one.
  if (pFile == nullptr) AfxThrowUserException();
}

int32_t CVelkObject::GetIndex() const { return m_nIndex; }

CFile* CVelkObject::GetFile() { return m_pOwner->GetFile(); }

int32_t CVelkObject::ReadInfos(TVelkObjectInfos*) { return VELK_E_NOT_AVAILABLE; }
int32_t CVelkObject::WriteInfos(const TVelkObjectInfos*) { return VELK_E_NOT_AVAILABLE; }
int32_t CVelkObject::ReadComment(char*) { return VELK_E_NOT_AVAILABLE; }
int32_t CVelkObject::WriteComment(const char*) { return VELK_E_NOT_AVAILABLE; }
int32_t CVelkObject::ReadPoints(int32_t*) { return VELK_E_NOT_AVAILABLE; }
int32_t CVelkObject::WritePoints(const int32_t*) { return VELK_E_NOT_AVAILABLE; }

// ---- CVelkObjectRead ------------------------------------------------------------------------------

CVelkObjectRead::CVelkObjectRead(CVelkFile* pFile, const TVelkHeader& header, bool bBigEndian, int64_t nOffset)
    : CVelkObject(pFile) {
  // nOffset is where the object's header starts; ReadComment and ReadPoints add the sizes of the
  // blocks before their own data to it.
  m_header = header;
  m_bBigEndian = bBigEndian;
  m_nOffset = nOffset;
}

int32_t CVelkObjectRead::ReadInfos(TVelkObjectInfos* pInfos) {
  // The caller must set nStructSize beforehand; only layout 430 is filled here.
  if (pInfos == nullptr || pInfos->nStructSize != VELK_INFOS_430) return VELK_FAILED;
  return VelkHeaderToInfos(m_header, *pInfos);
}

int32_t CVelkObjectRead::ReadComment(char* pComment) {
  if (pComment == nullptr) return VELK_E_NULL_COMMENT;
  return velk::Guard(VELK_E_FILE, [&] {
    CFile* pFile = GetFile();
    if (pFile == nullptr || !pFile->IsOpen()) return VELK_E_FILE;
    pFile->Seek(m_nOffset + velk::kHeaderSize, CFile::begin);
    // Exactly nCommentSize bytes are read and no terminator is added, so the buffer must hold that
    // many and a caller wanting a C string must end it.
    velk::ReadExact(*pFile, pComment, static_cast<uint64_t>(m_header.nCommentSize));
    return VELK_OK;
  });
}

int32_t CVelkObjectRead::ReadPoints(int32_t* pPoints) {
  if (pPoints == nullptr) return VELK_FAILED;
  const int nBits = m_header.nBitsPerPoint;
  if (nBits != 16 && nBits != 32) return VELK_E_BITS;
  return velk::Guard(VELK_FAILED, [&] {
    CFile* pFile = GetFile();
    if (pFile == nullptr || !pFile->IsOpen()) return VELK_FAILED;
    const int64_t nCount = m_header.nXYCount;
    const uint64_t nBytes = static_cast<uint64_t>(velk::VelkPointBytes(m_header));
    // The blocks lie in the order header, comment, private data, points. With a 10-byte comment
    // and 6 private bytes the points start 512 + 16 = 528 bytes after m_nOffset.
    pFile->Seek(m_nOffset + velk::kHeaderSize + m_header.nCommentSize + m_header.nPrivateSize, CFile::begin);
    auto* pBytes = reinterpret_cast<uint8_t*>(pPoints);
    // The caller's array doubles as the read buffer: 16-bit points fill only its first half until
    // they are widened below.
    velk::ReadExact(*pFile, pBytes, nBytes);
    if (nBits == 32) {
      velk::FileInt32ToHost(pPoints, nBytes, m_bBigEndian);
    } else {
      // Widen in place from the last point down, so that no value is overwritten before it is read.
      for (int64_t i = nCount - 1; i >= 0; --i) pPoints[i] = velk::LoadI16(pBytes + 2 * i, m_bBigEndian);
    }
    return VELK_OK;
  });
}

// ---- CVelkObjectWrite -----------------------------------------------------------------------------

CVelkFileWrite* CVelkObjectWrite::Writer() const { return dynamic_cast<CVelkFileWrite*>(m_pOwner); }

int32_t CVelkObjectWrite::WriteInfos(const TVelkObjectInfos* pInfos) {
  if (pInfos == nullptr) return VELK_E_NULL;
  CVelkFileWrite* pWriter = Writer();
  if (pWriter == nullptr) return VELK_E_NOT_AVAILABLE;
  // Indexes are 1-based and written without gaps: after two objects only index 3 is accepted.
  if (GetIndex() != pWriter->m_nWritten + 1) return VELK_E_SEQUENCE;
  const bool bFirst = pWriter->m_nState == CVelkFileWrite::stateOpen;
  // Objects lie back to back, so a later header has to wait until the points of the object before
  // it are written.
  if (!bFirst && pWriter->m_nState != CVelkFileWrite::statePoints) return VELK_E_NOT_READY;

  TVelkHeader h;
  if (InfosToVelkHeader(*pInfos, h) != 1) return VELK_FAILED;
  if (bFirst) {
    // The first header also speaks for the whole file: InfosToVelkHeader leaves the count at 0,
    // and the type from pInfos gives way to the file's type.
    h.nObjectCount = pWriter->m_header.nObjectCount;
    h.nObjectType = pWriter->m_header.nObjectType;
  }
  // Never write a header the reader would refuse.
  if (velk::ValidateVelkHeader(h, bFirst) != 1) return VELK_FAILED;
  // The converted texts are what m_header keeps, so WritePoints can encode it again without a
  // second conversion.
  velk::ConvertHeaderTexts(h, velk::EHeaderCharset::write);

  return velk::Guard(VELK_E_FILE, [&] {
    CFile* pFile = GetFile();
    if (pFile == nullptr) return VELK_E_FILE;
    uint8_t raw[velk::kHeaderSize];
    velk::EncodeVelkHeader(h, raw);
    pFile->Seek(pWriter->m_nEnd, CFile::begin);
    velk::WriteAll(*pFile, raw, sizeof raw);
    // Object and writer change only after the write has returned. If it throws, m_nEnd still marks
    // the same place and this index is still the next one.
    m_header = h;
    m_nOffset = pWriter->m_nEnd;
    pWriter->m_nEnd += velk::kHeaderSize;
    pWriter->m_nState = CVelkFileWrite::stateHeader;
    // From here the count equals this object's index, which is what WriteComment and WritePoints
    // test for.
    ++pWriter->m_nWritten;
    return VELK_OK;
  });
}

int32_t CVelkObjectWrite::WriteComment(const char* pComment) {
  CVelkFileWrite* pWriter = Writer();
  if (pWriter == nullptr) return VELK_E_NOT_AVAILABLE;
  if (m_header.nCommentSize == 0) return VELK_E_NO_COMMENT;
  if (GetIndex() != pWriter->m_nWritten) return VELK_E_SEQUENCE;
  if (pWriter->m_nState != CVelkFileWrite::stateHeader) return VELK_E_NOT_AVAILABLE;
  if (pComment == nullptr) return VELK_E_NULL_COMMENT;
  return velk::Guard(VELK_E_FILE, [&] {
    CFile* pFile = GetFile();
    if (pFile == nullptr) return VELK_E_FILE;
    pFile->Seek(pWriter->m_nEnd, CFile::begin);
    // The length comes from the header, not from a terminator, so pComment must supply at least
    // nCommentSize bytes.
    velk::WriteAll(*pFile, pComment, static_cast<uint64_t>(m_header.nCommentSize));
    pWriter->m_nEnd += m_header.nCommentSize;
    pWriter->m_nState = CVelkFileWrite::stateComment;
    return VELK_OK;
  });
}

int32_t CVelkObjectWrite::WritePoints(const int32_t* pPoints) {
  CVelkFileWrite* pWriter = Writer();
  if (pWriter == nullptr) return VELK_E_NOT_AVAILABLE;
  if (GetIndex() != pWriter->m_nWritten) return VELK_E_SEQUENCE;
  // An object without a comment goes straight from header to points, as WriteComment refuses it
  // and leaves the state at stateHeader.
  const int32_t nNeeded = m_header.nCommentSize == 0 ? CVelkFileWrite::stateHeader : CVelkFileWrite::stateComment;
  if (pWriter->m_nState != nNeeded) return VELK_FAILED;
  if (pPoints == nullptr) return VELK_FAILED;
  if (m_header.nBitsPerPoint != 16 && m_header.nBitsPerPoint != 32) return VELK_E_BITS;

  return velk::Guard(VELK_E_FILE, [&] {
    CFile* pFile = GetFile();
    if (pFile == nullptr) return VELK_E_FILE;
    const int64_t nCount = m_header.nXYCount;

    // The header chose 16 bits from the Z range it was given; points outside that range would wrap,
    // so the object is stored in 32 bits instead, with a Z range that covers them (its header is
    // rewritten, nothing follows it yet). Marked points follow a lowered minimum.
    int32_t nOldMarker = 0, nNewMarker = 0;
    if (m_header.nBitsPerPoint == 16 && !FitsIn16Bits(pPoints, nCount)) {
      // Works on a copy, so m_header keeps its 16-bit form when no marker fits or the rewrite
      // throws.
      TVelkHeader h = m_header;
      if (!CoverSamples(h, pPoints, nCount, nOldMarker, nNewMarker)) return VELK_FAILED;
      h.nBitsPerPoint = 32;
      uint8_t raw[velk::kHeaderSize];
      velk::EncodeVelkHeader(h, raw);
      pFile->Seek(m_nOffset, CFile::begin);
      velk::WriteAll(*pFile, raw, sizeof raw);
      m_header = h;
    }
    // Both markers are still 0 unless the object was just widened, so other objects take no
    // replacement.
    const bool bRemark = nOldMarker != nNewMarker;

    // Needed even right after WriteInfos, since rewriting the header moves the file position.
    pFile->Seek(pWriter->m_nEnd, CFile::begin);
    if (m_header.nBitsPerPoint == 32 && std::endian::native == std::endian::little && !bRemark) {
      velk::WriteAll(*pFile, pPoints, static_cast<uint64_t>(nCount) * 4);
    } else {
      const int nWidth = m_header.nBitsPerPoint / 8;
      // At most 65536 values are held at once, 262144 bytes at 32 bits. 150000 points go out as
      // 65536, 65536 and 18928.
      std::vector<uint8_t> buffer(std::min<size_t>(kPointChunk, static_cast<size_t>(nCount)) * nWidth);
      for (int64_t nDone = 0; nDone < nCount;) {
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(kPointChunk), nCount - nDone);
        for (int64_t i = 0; i < n; ++i) {
          const int32_t v = pPoints[nDone + i];
          // The cast loses nothing: points that fail FitsIn16Bits have already switched the header
          // to 32 bits.
          if (nWidth == 2) velk::StoreI16(buffer.data() + 2 * i, static_cast<int16_t>(v));
          else velk::StoreI32(buffer.data() + 4 * i, bRemark && v == nOldMarker ? nNewMarker : v);
        }
        velk::WriteAll(*pFile, buffer.data(), static_cast<uint64_t>(n) * nWidth);
        nDone += n;
      }
    }
    // Uses the header as it stands after a possible switch, so 1000 widened points move the end by
    // 4000 bytes, not 2000.
    pWriter->m_nEnd += velk::VelkPointBytes(m_header);
    pWriter->m_nState = CVelkFileWrite::statePoints;
    return VELK_OK;
  });
}
