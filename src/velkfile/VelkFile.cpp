/*
 * Reads and writes generation-1 surface files as a list of objects owned by the file and numbered
 * from 1. CVelkFile holds the shared list, header and stream, and returns an error code where a
 * direction does not support a call. Reading does its checks in Open: it walks the object headers
 * from offset 0, adding each object's size to reach the next, and builds one CVelkObjectRead for
 * each. Writing goes through a temporary file: Open, AddObject in sequence, then Close, which
 * commits only when the written count matches the announced one.
 */
#include "VelkFile.h"

#include <algorithm>
#include <cstring>

#include "VelkObject.h"
#include "VelkObjectInfos.h"

namespace {

// A header the reader accepts must also convert to the caller's units (no step that overflows).
bool IsReadableHeader(const TVelkHeader& h, bool bFileHeader) {
  // Each refusal code becomes false here, so Open reports VELK_FAILED whichever test failed.
  if (velk::ValidateVelkHeader(h, bFileHeader) != 1) return false;
  TVelkObjectInfos infos;
  infos.nStructSize = VELK_INFOS_430;
  return VelkHeaderToInfos(h, infos) == 1;
}

}  // namespace

// The byte order comes first because both the decoding and the choice of character set depend on
// it, and the repair needs decoded numbers. Nothing is refused here, so the caller must still
// validate h.
void ReadVelkObjectHeader(const uint8_t* pRaw, TVelkHeader& h, bool& bBigEndian) {
  bBigEndian = velk::IsBigEndianHeader(pRaw);
  velk::DecodeVelkHeader(pRaw, bBigEndian, h);
  velk::ConvertHeaderTexts(h, bBigEndian ? velk::EHeaderCharset::readMac : velk::EHeaderCharset::readDos);
  velk::RepairVelkHeader(h);
}

// ---- CVelkFile ------------------------------------------------------------------------------------

CVelkFile::CVelkFile() = default;

CVelkFile::~CVelkFile() {
  // Cleared in the body because members are destroyed after it, and the objects would otherwise
  // outlive the Abort below.
  m_objects.clear();
  if (m_pFile) m_pFile->Abort();
}

int32_t CVelkFile::Open(const CString&) { return VELK_E_NOT_AVAILABLE; }

int32_t CVelkFile::Close() {
  return velk::Guard(VELK_E_FILE, [&] {
    if (m_pFile && m_pFile->IsOpen()) m_pFile->Close();
    return VELK_OK;
  });
}

int32_t CVelkFile::Abort() { return VELK_E_NOT_AVAILABLE; }

int32_t CVelkFile::GetObjectCount() const { return m_header.nObjectCount; }

int32_t CVelkFile::SetObjectCount(int32_t) { return VELK_E_NOT_AVAILABLE; }

int32_t CVelkFile::GetObjectType() const { return m_header.nObjectType; }

int32_t CVelkFile::SetObjectType(int32_t) { return VELK_E_NOT_AVAILABLE; }

int32_t CVelkFile::GetObject(int32_t n, CVelkObject** ppObject) {
  if (ppObject == nullptr) return VELK_FAILED;
  // Both limits matter: after an Open that fails midway, the header may announce 5 objects while
  // the list holds 2, and then n = 3 gives VELK_E_OBJECT.
  if (n < 1 || n > m_header.nObjectCount || n > static_cast<int32_t>(m_objects.size())) return VELK_E_OBJECT;
  *ppObject = m_objects[n - 1].get();
  return VELK_OK;
}

int32_t CVelkFile::AddObject(int32_t, CVelkObject*) { return VELK_E_NOT_AVAILABLE; }

void CVelkFile::Append(std::unique_ptr<CVelkObject> pObject) {
  pObject->m_nIndex = static_cast<int32_t>(m_objects.size() + 1);
  m_objects.push_back(std::move(pObject));
}

// ---- CVelkFileRead --------------------------------------------------------------------------------

int32_t CVelkFileRead::Open(const CString& strPath) {
  if (strPath.IsEmpty()) return VELK_E_PATH;
  return velk::Guard(VELK_E_FILE, [&]() -> int32_t {
    m_objects.clear();
    auto pFile = std::make_unique<CFile>();
    if (!pFile->Open(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) return VELK_FAILED;
    m_pFile = std::move(pFile);
    m_strPath = strPath;
    const int64_t nLength = static_cast<int64_t>(m_pFile->GetLength());

    uint8_t raw[velk::kHeaderSize];
    velk::ReadExact(*m_pFile, raw, sizeof raw);
    TVelkHeader h;
    bool bBig;
    ReadVelkObjectHeader(raw, h, bBig);
    if (!IsReadableHeader(h, true)) return VELK_FAILED;
    m_header = h;
    // The numbers are now in host order; the byte order of the points on disk travels separately
    // in bBig.
    m_header.nFileFormat = velk::kLittleEndian;

    // Every object is checked, and must lie within the file, before the caller can read any of it.
    int64_t nOffset = 0;
    m_objects.reserve(static_cast<size_t>(m_header.nObjectCount));
    for (int32_t k = 0; k < m_header.nObjectCount; ++k) {
      // Object 1 starts at offset 0 and its header is already in h, so the loop reads from the
      // second object on.
      if (k > 0) {
        if (nLength - nOffset < velk::kHeaderSize) return VELK_E_FILE;
        m_pFile->Seek(nOffset, CFile::begin);
        velk::ReadExact(*m_pFile, raw, sizeof raw);
        ReadVelkObjectHeader(raw, h, bBig);
        if (!IsReadableHeader(h, false)) return VELK_FAILED;
      }
      // For example, 100 by 50 points of 16 bits with no comment or private zone take 512 + 10000
      // = 10512 bytes, so the next header is at 10512. A size equal to the remaining bytes is
      // accepted.
      const int64_t nSize = velk::VelkObjectSize(h);
      if (nSize > nLength - nOffset) return VELK_E_FILE;
      h.nFileFormat = velk::kLittleEndian;
      Append(std::make_unique<CVelkObjectRead>(this, h, bBig, nOffset));
      nOffset += nSize;
    }
    return VELK_OK;
  });
}

int32_t CVelkFileRead::Abort() {
  if (m_pFile) m_pFile->Abort();
  return VELK_OK;
}

// ---- CVelkFileWrite -------------------------------------------------------------------------------

CVelkFileWrite::~CVelkFileWrite() {
  m_objects.clear();
  m_temp.Discard();
}

int32_t CVelkFileWrite::Open(const CString& strPath) {
  if (strPath.IsEmpty()) return VELK_E_PATH;
  return velk::Guard(VELK_FAILED, [&] {
    m_temp.Create(strPath);
    m_strPath = strPath;
    std::memset(&m_header, 0, sizeof m_header);
    m_nState = stateOpen;
    m_nWritten = 0;
    m_nEnd = 0;
    return VELK_OK;
  });
}

int32_t CVelkFileWrite::Close() {
  // A repeated Close, or one after Abort, ends here and leaves the destination alone.
  if (m_nState == stateClosed) return VELK_OK;
  // A file missing announced objects, or whose last object lacks its points, could not be read back:
  // refuse it and keep whatever the destination held.
  if (m_nState != statePoints || m_nWritten != m_header.nObjectCount) {
    m_temp.Discard();
    m_nState = stateClosed;
    return VELK_E_NOT_READY;
  }
  const int32_t nResult = velk::Guard(VELK_E_FILE, [&] {
    m_temp.Commit();
    return VELK_OK;
  });
  if (nResult != VELK_OK) m_temp.Discard();
  m_nState = stateClosed;
  return nResult;
}

int32_t CVelkFileWrite::Abort() {
  m_temp.Discard();
  m_nState = stateClosed;
  return VELK_OK;
}

int32_t CVelkFileWrite::SetObjectCount(int32_t nCount) {
  m_header.nObjectCount = static_cast<int16_t>(nCount);
  return VELK_OK;
}

int32_t CVelkFileWrite::SetObjectType(int32_t nType) {
  if (velk::IsValidObjectType(nType)) {
    m_header.nObjectType = static_cast<int16_t>(nType);
    return VELK_OK;
  }
  return nType == 7 ? VELK_E_NOT_AVAILABLE : VELK_FAILED;
}

int32_t CVelkFileWrite::AddObject(int32_t n, CVelkObject* pObject) {
  if (pObject == nullptr) return VELK_E_NULL;
  // With two objects written, n must be 3. An object added but not yet written leaves m_nWritten
  // unchanged, so a second call with 3 can pass here and is stopped by the list-size test below.
  if (n != m_nWritten + 1) return VELK_E_SEQUENCE;
  if (m_nState != stateOpen && m_nState != statePoints) return VELK_E_NOT_READY;
  if (n != static_cast<int32_t>(m_objects.size()) + 1) return VELK_FAILED;
  return velk::Guard(VELK_E_FILE, [&] {
    // Room first, growing geometrically: if that throws, the caller still owns the object.
    if (m_objects.size() == m_objects.capacity()) m_objects.reserve(std::max<size_t>(8, 2 * m_objects.size()));
    Append(std::unique_ptr<CVelkObject>(pObject));
    return VELK_OK;
  });
}
