/*
 * Moves typed values, strings and object graphs between memory and a file through one buffer, in a
 * fixed little-endian layout. The bytes from m_lpBufCur to m_lpBufMax are unread input when
 * loading and free space when storing, and the buffer code relies on that double meaning. Objects
 * and classes are numbered as they pass, from one counter, and a repeat is stored as its number.
 * The loading side must therefore make the same sequence of calls as the storing side did, or the
 * numbers stop matching. After Close or Abort the archive has no file, though bytes still buffered
 * for loading can be read.
 */
#include "Archive.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

namespace {

constexpr WORD wNullTag = 0;
constexpr WORD wNewClassTag = 0xFFFF;
// Set on a class index in the short form. Index 0x7FFF would give 0xFFFF, the new-class tag, which
// is why the short form ends at 0x7FFE.
constexpr WORD wClassTag = 0x8000;
constexpr DWORD dwBigClassTag = 0x80000000;
constexpr WORD wBigObjectTag = 0x7FFF;
// Indexes up to this limit stay clear of the 0x80000000 bit that marks a class in the long form.
constexpr DWORD nMaxMapCount = 0x3FFFFFFE;

// Must stay at least as large as the widest primitive: GetRaw asks FillBuffer for a whole value at
// once, and PutRaw stores one right after a flush.
constexpr UINT nMinBufSize = 128;
// Doubles as the largest ULONGLONG in the overflow test of ReadCountChecked.
constexpr ULONGLONG nUnknown = std::numeric_limits<ULONGLONG>::max();
// Strings are read in pieces of this many units, so that a length the input cannot back is
// never allocated in one go, even when the remaining size is unknown.
constexpr size_t nStringChunk = 1 << 20;

// Writes the shortest form that holds the length. With bUnicode, 5 units give FF FE FF 05, and 300
// units give FF FE FF FF 2C 01.
void WriteStringLength(CArchive& ar, ULONGLONG nLength, bool bUnicode) {
  if (bUnicode) ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFE);
  if (nLength < 0xFF) {
    ar << static_cast<BYTE>(nLength);
  } else {
    ar << static_cast<BYTE>(0xFF);
    // 0xFFFE itself goes on to the DWORD form: as a WORD after 0xFF, it would be read back as the
    // wide-string marker.
    if (nLength < 0xFFFE) {
      ar << static_cast<WORD>(nLength);
    } else {
      ar << static_cast<WORD>(0xFFFF);
      if (nLength < 0xFFFFFFFF) {
        ar << static_cast<DWORD>(nLength);
      } else {
        ar << static_cast<DWORD>(0xFFFFFFFF) << static_cast<ULONGLONG>(nLength);
      }
    }
  }
}

// Returns the length in characters; bUnicode tells whether they are UTF-16 units or bytes.
ULONGLONG ReadStringLength(CArchive& ar, bool& bUnicode) {
  bUnicode = false;
  BYTE bLen = 0;
  ar >> bLen;
  if (bLen < 0xFF) return bLen;
  WORD wLen = 0;
  ar >> wLen;
  // The marker can only stand in the first WORD. After it the length starts afresh with its own
  // BYTE, so the same steps run a second time.
  if (wLen == 0xFFFE) {
    bUnicode = true;
    ar >> bLen;
    if (bLen < 0xFF) return bLen;
    ar >> wLen;
  }
  if (wLen < 0xFFFF) return wLen;
  DWORD dwLen = 0;
  ar >> dwLen;
  if (dwLen < 0xFFFFFFFF) return dwLen;
  ULONGLONG qwLen = 0;
  ar >> qwLen;
  return qwLen;
}

// Reads nLength characters of the given size, checked against the input first.
template <class Char>
std::basic_string<Char> ReadChars(CArchive& ar, ULONGLONG nLength) {
  // Capping the count at INT_MAX also keeps the byte count in the next check from overflowing. A
  // larger length is reported as the end of the input.
  if (nLength > static_cast<ULONGLONG>(std::numeric_limits<int>::max()))
    AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
  ar.CheckRemaining(nLength * sizeof(Char));
  std::basic_string<Char> s;
  size_t nDone = 0;
  while (nDone < nLength) {
    // For 2,500,000 characters the pieces are 1,048,576, 1,048,576 and 402,848. The string grows
    // only after the previous piece has really arrived, so a false length fails early.
    const size_t n = std::min<size_t>(nStringChunk, static_cast<size_t>(nLength) - nDone);
    s.resize(nDone + n);
    ar.EnsureRead(s.data() + nDone, static_cast<UINT>(n * sizeof(Char)));
    nDone += n;
  }
  // EnsureRead copies raw little-endian bytes, so a big-endian machine has to swap each unit
  // afterwards.
  if constexpr (sizeof(Char) == 2 && std::endian::native != std::endian::little) {
    for (Char& c : s) c = static_cast<Char>((c >> 8) | (c << 8));
  }
  return s;
}

// Writes the characters alone, with neither length nor terminator; the string operators write the
// length first, while WriteString uses this as it is.
template <class Char>
void WriteChars(CArchive& ar, const Char* p, size_t n) {
  if constexpr (sizeof(Char) == 2 && std::endian::native != std::endian::little) {
    // Going through the WORD operator puts each unit into little-endian order, which a raw block
    // copy would not do on this kind of machine.
    for (size_t i = 0; i < n; ++i) ar << static_cast<WORD>(p[i]);
  } else {
    // Strings longer than a UINT of bytes go in pieces.
    const size_t nMaxPiece = (std::numeric_limits<UINT>::max() / 2) / sizeof(Char);
    while (n > 0) {
      const size_t k = std::min(n, nMaxPiece);
      ar.Write(p, static_cast<UINT>(k * sizeof(Char)));
      p += k;
      n -= k;
    }
  }
}

}  // namespace

// ---- construction ---------------------------------------------------------------------------------

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf)
    : m_pDocument(nullptr),
      m_nObjectSchema(static_cast<UINT>(-1)),
      m_nMode(nMode),
      m_pFile(pFile),
      m_lpBufStart(nullptr),
      m_lpBufMax(nullptr),
      m_lpBufCur(nullptr),
      m_nBufSize(0),
      m_bLengthUnknown(false),
      m_nMapCount(0) {
  assert(pFile != nullptr);
  UINT nSize = nBufSize > 0 ? static_cast<UINT>(nBufSize) : 0;
  // A caller's buffer is used only if it has at least nMinBufSize bytes; otherwise it is ignored
  // and an own one is allocated. The archive never frees the caller's buffer, which must outlive
  // it.
  if (lpBuf != nullptr && nSize >= nMinBufSize) {
    m_lpBufStart = static_cast<BYTE*>(lpBuf);
  } else {
    nSize = std::max(nSize, nMinBufSize);
    m_ownBuffer.reset(new BYTE[nSize]);
    m_lpBufStart = m_ownBuffer.get();
  }
  m_nBufSize = nSize;
  m_lpBufCur = m_lpBufStart;
  // Loading starts with nothing unread, so the first read goes to the file. Storing starts with
  // the whole buffer free.
  m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
  if (m_pFile != nullptr) {
    // The path is only passed along with the archive's exceptions, so failing to get it does not
    // stop the archive from being built.
    try {
      m_strFileName = m_pFile->GetFilePath();
    } catch (...) {
    }
  }
}

CArchive::~CArchive() {
  // After a successful Close, or after Abort, m_pFile is null and nothing is done here.
  if (m_pFile != nullptr && !(m_nMode & bNoFlushOnDelete)) {
    try {
      Close();
    } catch (...) {
      // A destructor cannot report: callers who care call Close themselves.
    }
  }
}

UINT CArchive::GetObjectSchema() {
  const UINT nResult = m_nObjectSchema;
  m_nObjectSchema = static_cast<UINT>(-1);
  return nResult;
}

void CArchive::ThrowArchive(int cause) const { AfxThrowArchiveException(cause, m_strFileName); }
void CArchive::ThrowReadOnly() const { ThrowArchive(CArchiveException::readOnly); }
void CArchive::ThrowWriteOnly() const { ThrowArchive(CArchiveException::writeOnly); }

// ---- buffer ---------------------------------------------------------------------------------------

void CArchive::FillBuffer(UINT nBytesNeeded) {
  assert(nBytesNeeded <= m_nBufSize);
  if (!IsLoading()) ThrowWriteOnly();
  const size_t nUnused = static_cast<size_t>(m_lpBufMax - m_lpBufCur);
  if (nUnused >= nBytesNeeded) return;
  if (m_pFile == nullptr) ThrowArchive(CArchiveException::genericException);
  if (nUnused != 0 && m_lpBufCur != m_lpBufStart) std::memmove(m_lpBufStart, m_lpBufCur, nUnused);
  m_lpBufCur = m_lpBufStart;
  m_lpBufMax = m_lpBufStart + nUnused;
  // The file may deliver less than was asked for, so reading goes on until the need is met; only a
  // read of 0 bytes counts as the end.
  while (static_cast<size_t>(m_lpBufMax - m_lpBufStart) < nBytesNeeded) {
    const UINT nFree = m_nBufSize - static_cast<UINT>(m_lpBufMax - m_lpBufStart);
    const UINT nRead = m_pFile->Read(m_lpBufMax, nFree);
    if (nRead == 0) break;
    m_lpBufMax += nRead;
  }
  if (static_cast<size_t>(m_lpBufMax - m_lpBufCur) < nBytesNeeded) ThrowArchive(CArchiveException::endOfFile);
}

void CArchive::FlushBuffer() {
  if (IsLoading()) ThrowReadOnly();
  if (m_pFile == nullptr) ThrowArchive(CArchiveException::genericException);
  if (m_lpBufCur != m_lpBufStart) {
    const UINT n = static_cast<UINT>(m_lpBufCur - m_lpBufStart);
    // Empty the buffer first: a failed write must not be repeated by a later flush.
    m_lpBufCur = m_lpBufStart;
    m_pFile->Write(m_lpBufStart, n);
  }
}

UINT CArchive::Read(void* lpBuf, UINT nMax) {
  if (!IsLoading()) ThrowWriteOnly();
  if (nMax == 0) return 0;
  BYTE* pDst = static_cast<BYTE*>(lpBuf);
  // Takes what is buffered first, since those bytes precede the file position. Going to the file
  // earlier would return data out of order.
  UINT nDone = std::min<UINT>(nMax, static_cast<UINT>(m_lpBufMax - m_lpBufCur));
  std::memcpy(pDst, m_lpBufCur, nDone);
  m_lpBufCur += nDone;
  if (nDone == nMax || m_pFile == nullptr) return nDone;
  const UINT nLeft = nMax - nDone;
  if (nLeft >= m_nBufSize) {
    // A block: straight from the file into the caller's memory.
    return nDone + m_pFile->Read(pDst + nDone, nLeft);
  }
  m_lpBufCur = m_lpBufStart;
  m_lpBufMax = m_lpBufStart + m_pFile->Read(m_lpBufStart, m_nBufSize);
  const UINT n = std::min<UINT>(nLeft, static_cast<UINT>(m_lpBufMax - m_lpBufCur));
  std::memcpy(pDst + nDone, m_lpBufCur, n);
  m_lpBufCur += n;
  return nDone + n;
}

void CArchive::EnsureRead(void* lpBuf, UINT nBytes) {
  if (Read(lpBuf, nBytes) != nBytes) ThrowArchive(CArchiveException::endOfFile);
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
  if (IsLoading()) ThrowReadOnly();
  if (nMax == 0) return;
  const BYTE* pSrc = static_cast<const BYTE*>(lpBuf);
  // A write that fits exactly stays in the buffer; the flush happens with the next write that
  // finds no room.
  if (nMax <= static_cast<UINT>(m_lpBufMax - m_lpBufCur)) {
    std::memcpy(m_lpBufCur, pSrc, nMax);
    m_lpBufCur += nMax;
    return;
  }
  // Earlier bytes must reach the file before a direct write, or the order would be reversed. This
  // call also throws when the archive is detached, so m_pFile can be used below.
  FlushBuffer();
  if (nMax >= m_nBufSize) {
    m_pFile->Write(pSrc, nMax);
  } else {
    std::memcpy(m_lpBufCur, pSrc, nMax);
    m_lpBufCur += nMax;
  }
}

void CArchive::Flush() {
  if (m_pFile == nullptr) return;
  if (IsLoading()) {
    // Give the read-ahead back so the file position is where reading stopped.
    if (m_lpBufMax != m_lpBufCur) {
      try {
        // If 4096 bytes were buffered and 100 consumed, the file moves back by 3996.
        m_pFile->Seek(-static_cast<LONGLONG>(m_lpBufMax - m_lpBufCur), CFile::current);
      } catch (CFileException&) {
        return;  // not seekable: keep the bytes buffered
      }
    }
    m_lpBufCur = m_lpBufMax = m_lpBufStart;
  } else {
    FlushBuffer();
  }
}

// Detaches only after Flush succeeds. If the flush throws, m_pFile stays set and the destructor
// calls Close again, but the buffer was emptied before the failed write, so those bytes are not
// written twice. The CFile itself is neither closed nor deleted.
void CArchive::Close() {
  Flush();
  m_pFile = nullptr;
}

void CArchive::Abort() {
  m_pFile = nullptr;
  // Buffered bytes are dropped in both modes: unread input is lost when loading, and unwritten
  // output when storing.
  m_lpBufCur = m_lpBufStart;
  m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
}

ULONGLONG CArchive::GetRemainingBytes() {
  const ULONGLONG nBuffered = static_cast<ULONGLONG>(m_lpBufMax - m_lpBufCur);
  if (!IsLoading()) return nUnknown;
  if (m_pFile == nullptr) return nBuffered;
  if (m_bLengthUnknown) return nUnknown;
  try {
    const ULONGLONG nLength = m_pFile->GetLength();
    const ULONGLONG nPos = m_pFile->GetPosition();
    // A position at or past the end counts as nothing left in the file; the unsigned subtraction
    // would otherwise wrap to a huge number.
    return nBuffered + (nLength > nPos ? nLength - nPos : 0);
  } catch (CException&) {
    // Remembered, so that later calls do not ask the file and catch the exception again.
    m_bLengthUnknown = true;
    return nUnknown;
  }
}

void CArchive::CheckRemaining(ULONGLONG nBytes) {
  // Small requests are settled from the buffer without asking the file for its length and
  // position.
  if (nBytes <= static_cast<ULONGLONG>(m_lpBufMax - m_lpBufCur)) return;
  const ULONGLONG nRemaining = GetRemainingBytes();
  if (nRemaining != nUnknown && nBytes > nRemaining) ThrowArchive(CArchiveException::endOfFile);
}

// ---- primitives and counts ------------------------------------------------------------------------

CArchive& CArchive::operator>>(bool& b) {
  // Read as a byte first, so that any nonzero value becomes true; a bool object must not be given
  // a bit pattern other than 0 or 1.
  BYTE by = 0;
  GetRaw(by);
  b = by != 0;
  return *this;
}

// The scope qualifier is needed: inside a member function the plain name finds the member
// operators and hides the free one for CString. A null pointer is replaced first, so a string
// record is written in that case too.
CArchive& CArchive::operator<<(const WCHAR* psz) { return ::operator<<(*this, CString(psz != nullptr ? psz : u"")); }

// Each all-ones value means that a wider field follows, so the forms must be tried in this order.
DWORD_PTR CArchive::ReadCount() {
  WORD wCount = 0;
  *this >> wCount;
  if (wCount != 0xFFFF) return wCount;
  DWORD dwCount = 0;
  *this >> dwCount;
  if (dwCount != 0xFFFFFFFF) return dwCount;
  ULONGLONG qwCount = 0;
  *this >> qwCount;
  return static_cast<DWORD_PTR>(qwCount);
}

// 70000 is written as FF FF 70 11 01 00. The value 0xFFFF itself needs the DWORD form, because as
// a WORD it is the escape.
void CArchive::WriteCount(DWORD_PTR dwCount) {
  if (dwCount < 0xFFFF) {
    *this << static_cast<WORD>(dwCount);
    return;
  }
  *this << static_cast<WORD>(0xFFFF);
  if (dwCount < 0xFFFFFFFF) {
    *this << static_cast<DWORD>(dwCount);
    return;
  }
  *this << static_cast<DWORD>(0xFFFFFFFF) << static_cast<ULONGLONG>(dwCount);
}

DWORD_PTR CArchive::ReadCountChecked(ULONGLONG nMinBytesEach) {
  const DWORD_PTR nCount = ReadCount();
  if (nMinBytesEach != 0) {
    // Dividing avoids a product that wraps. With 8 bytes each, a count of 2^62 would multiply to 0
    // and pass the check below; here it exceeds the limit of 2^61 - 1.
    if (static_cast<ULONGLONG>(nCount) > nUnknown / nMinBytesEach) ThrowArchive(CArchiveException::endOfFile);
    CheckRemaining(static_cast<ULONGLONG>(nCount) * nMinBytesEach);
  }
  return nCount;
}

// ---- text lines -----------------------------------------------------------------------------------

void CArchive::WriteString(LPCTSTR lpsz) {
  if (lpsz == nullptr) return;
  WriteChars(*this, lpsz, WStrLen(lpsz));
}

BOOL CArchive::ReadString(CString& rString) {
  rString.Empty();
  std::u16string& s = rString.str();
  bool bAny = false;
  for (;;) {
    BYTE two[2];
    if (Read(two, 2) != 2) break;
    bAny = true;
    const WCHAR ch = static_cast<WCHAR>(two[0] | (two[1] << 8));
    if (ch == u'\n') break;
    s.push_back(ch);
  }
  if (!s.empty() && s.back() == u'\r') s.pop_back();
  // An empty line still returns TRUE, because its '\n' was read. FALSE means that not even one
  // whole unit was left, which lets callers loop until the end.
  return bAny ? TRUE : FALSE;
}

LPTSTR CArchive::ReadString(LPTSTR lpsz, UINT nMax) {
  if (lpsz == nullptr || nMax == 0) return nullptr;
  UINT n = 0;
  bool bAny = false;
  // One place is kept for the terminator: nMax of 4 takes at most 3 units. The rest of a longer
  // line stays in the archive for the next call.
  while (n + 1 < nMax) {
    BYTE two[2];
    if (Read(two, 2) != 2) break;
    bAny = true;
    const WCHAR ch = static_cast<WCHAR>(two[0] | (two[1] << 8));
    if (ch == u'\n') break;
    lpsz[n++] = ch;
  }
  if (n > 0 && lpsz[n - 1] == u'\r') --n;
  lpsz[n] = 0;
  return bAny ? lpsz : nullptr;
}

// ---- object maps ----------------------------------------------------------------------------------

void CArchive::SetStoreParams(UINT nHashSize, UINT) {
  if (IsStoring() && m_pStoreMap == nullptr) {
    m_pStoreMap = std::make_unique<std::unordered_map<const void*, DWORD>>();
    m_pStoreMap->reserve(nHashSize);
    m_pStoreMap->emplace(nullptr, wNullTag);
    m_nMapCount = 1;
  }
}

void CArchive::SetLoadParams(UINT) {}

// Called before an index is handed out, on both sides, so that the counter cannot grow into the
// tag bits.
void CArchive::CheckCount() {
  if (m_nMapCount >= nMaxMapCount) ThrowArchive(CArchiveException::badIndex);
}

void CArchive::InitStoreMap() {
  if (m_pStoreMap != nullptr) return;
  m_pStoreMap = std::make_unique<std::unordered_map<const void*, DWORD>>();
  m_pStoreMap->emplace(nullptr, wNullTag);
  m_nMapCount = 1;
}

// Slot 0 stands for null, so a tag of 0 needs no special case in ReadObject. From here on
// m_nMapCount equals the size of the array, and each addition must raise both.
void CArchive::InitLoadArray() {
  if (m_pLoadArray != nullptr) return;
  m_pLoadArray = std::make_unique<std::vector<LoadEntry>>();
  m_pLoadArray->push_back(LoadEntry{LoadEntry::null, nullptr});
  m_nMapCount = 1;
}

// Takes the next index without writing or reading a byte. Both sides must call it at the same
// point of the sequence, or all later indexes shift. A null pointer takes no index.
void CArchive::MapObject(const CObject* pOb) {
  if (IsStoring()) {
    InitStoreMap();
    if (pOb != nullptr) {
      CheckCount();
      (*m_pStoreMap)[pOb] = m_nMapCount++;
    }
  } else {
    InitLoadArray();
    if (pOb != nullptr) {
      CheckCount();
      m_pLoadArray->push_back(LoadEntry{LoadEntry::object, const_cast<CObject*>(pOb)});
      ++m_nMapCount;
    }
  }
}

// ---- classes --------------------------------------------------------------------------------------

void CArchive::WriteClass(const CRuntimeClass* pClassRef) {
  assert(pClassRef != nullptr);
  if (IsLoading()) ThrowReadOnly();
  if (!pClassRef->IsSerializable()) {
    // Only classes declared serialisable have a schema to record.
    ThrowArchive(CArchiveException::badClass);
  }
  InitStoreMap();
  // Classes and objects share this map, keyed by address. A class already known costs one WORD, or
  // a WORD and a DWORD from index 0x7FFF on.
  auto it = m_pStoreMap->find(pClassRef);
  if (it != m_pStoreMap->end()) {
    const DWORD nClassIndex = it->second;
    if (nClassIndex < wBigObjectTag) {
      *this << static_cast<WORD>(wClassTag | nClassIndex);
    } else {
      *this << wBigObjectTag << static_cast<DWORD>(dwBigClassTag | nClassIndex);
    }
    return;
  }
  *this << wNewClassTag;
  pClassRef->Store(*this);
  // The class gets its index after its record and before the object that follows, the same order
  // in which ReadClass and LoadNewObject fill the array.
  CheckCount();
  (*m_pStoreMap)[pClassRef] = m_nMapCount++;
}

// Reads one tag and tells three cases apart: an object reference, a new class record, or the index
// of a known class. An object reference returns null with the index in pObTag, and is refused when
// the caller passed no pObTag.
CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag) {
  if (!IsLoading()) ThrowWriteOnly();
  InitLoadArray();

  WORD wTag = 0;
  *this >> wTag;
  DWORD obTag;
  if (wTag == wBigObjectTag) {
    *this >> obTag;
  } else {
    // Brings the short form into the layout of the long one by moving the class bit from bit 15 to
    // bit 31: 0x8005 becomes 0x80000005, and 0x0003 stays 3.
    obTag = (static_cast<DWORD>(wTag & wClassTag) << 16) | (wTag & ~wClassTag);
  }

  if (!(obTag & dwBigClassTag)) {
    // An object reference, not a class.
    if (pObTag == nullptr) ThrowArchive(CArchiveException::badIndex);
    *pObTag = obTag;
    return nullptr;
  }

  CRuntimeClass* pClassRef;
  UINT nSchema;
  // Tests the raw WORD, since 0xFFFF has been widened to 0x80007FFF above and would look like
  // class index 0x7FFF.
  if (wTag == wNewClassTag) {
    pClassRef = CRuntimeClass::Load(*this, &nSchema);
    if (pClassRef == nullptr || !pClassRef->IsSerializable()) ThrowArchive(CArchiveException::badClass);
    // The stored schema has no flag bit, so the flag is masked off before comparing. A difference
    // is accepted only for a versionable class, and is remembered for later objects that name the
    // class by index.
    if ((pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA) != nSchema) {
      if (!(pClassRef->m_wSchema & VERSIONABLE_SCHEMA)) ThrowArchive(CArchiveException::badSchema);
      m_schemaMap[pClassRef] = nSchema;
    } else {
      m_schemaMap.erase(pClassRef);
    }
    CheckCount();
    m_pLoadArray->push_back(LoadEntry{LoadEntry::klass, pClassRef});
    ++m_nMapCount;
  } else {
    const DWORD nClassIndex = obTag & ~dwBigClassTag;
    // The index comes from the input: it must lie inside the array and name a class entry, or the
    // cast below would treat an object as a class.
    if (nClassIndex == 0 || nClassIndex >= m_pLoadArray->size() ||
        (*m_pLoadArray)[nClassIndex].kind != LoadEntry::klass) {
      ThrowArchive(CArchiveException::badIndex);
    }
    pClassRef = static_cast<CRuntimeClass*>((*m_pLoadArray)[nClassIndex].p);
    auto it = m_schemaMap.find(pClassRef);
    nSchema = it != m_schemaMap.end() ? it->second : (pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA);
  }

  if (pClassRefRequested != nullptr && !pClassRef->IsDerivedFrom(pClassRefRequested))
    ThrowArchive(CArchiveException::badClass);

  // Without pSchema the value is left for GetObjectSchema. ReadObject passes pSchema, because
  // LoadNewObject sets and restores the member itself.
  if (pSchema != nullptr)
    *pSchema = nSchema;
  else
    m_nObjectSchema = nSchema;
  if (pObTag != nullptr) *pObTag = obTag;
  return pClassRef;
}

// When loading, the tag must be a class record, since no pObTag is passed, and the class must be
// pClassRef or derived from it.
void CArchive::SerializeClass(const CRuntimeClass* pClassRef) {
  if (IsStoring())
    WriteClass(pClassRef);
  else
    ReadClass(pClassRef, nullptr, nullptr);
}

// ---- objects --------------------------------------------------------------------------------------

void CArchive::WriteObject(const CObject* pOb) {
  if (IsLoading()) ThrowReadOnly();
  InitStoreMap();
  if (pOb == nullptr) {
    *this << wNullTag;
    return;
  }
  auto it = m_pStoreMap->find(pOb);
  if (it != m_pStoreMap->end()) {
    const DWORD nObIndex = it->second;
    if (nObIndex < wBigObjectTag) {
      *this << static_cast<WORD>(nObIndex);
    } else {
      *this << wBigObjectTag << nObIndex;
    }
    return;
  }
  WriteClass(pOb->GetRuntimeClass());
  // The index is given before Serialize runs, so an object that leads back to itself is written as
  // a reference instead of recursing without end.
  CheckCount();
  (*m_pStoreMap)[pOb] = m_nMapCount++;
  const_cast<CObject*>(pOb)->Serialize(*this);
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
  UINT nSchema = 0;
  DWORD obTag = 0;
  CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, &nSchema, &obTag);

  if (pClassRef == nullptr) {
    // A reference to an object read before (or null).
    if (obTag >= m_pLoadArray->size()) ThrowArchive(CArchiveException::badIndex);
    const LoadEntry& entry = (*m_pLoadArray)[obTag];
    if (entry.kind == LoadEntry::null) return nullptr;
    // Refuses class entries, owned objects and objects whose loading failed, whose pointers must
    // not be handed out.
    if (entry.kind != LoadEntry::object) ThrowArchive(CArchiveException::badIndex);
    CObject* pOb = static_cast<CObject*>(entry.p);
    // ReadClass returned before its own class check in this case, so the requested class is
    // compared with the object here.
    if (pClassRefRequested != nullptr && !pOb->IsKindOf(pClassRefRequested))
      ThrowArchive(CArchiveException::badClass);
    return pOb;
  }

  return LoadNewObject(pClassRef, nSchema, LoadEntry::object);
}

CObject* CArchive::ReadOwnedObject(const CRuntimeClass* pClassRefRequested) {
  UINT nSchema = 0;
  DWORD obTag = 0;
  CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, &nSchema, &obTag);
  if (pClassRef == nullptr) {
    if (obTag == 0) return nullptr;
    // A reference to an object read before: it has an owner already.
    ThrowArchive(CArchiveException::badIndex);
  }
  // The owned kind still takes up an index, which keeps the numbering in step, but makes
  // ReadObject refuse later references to it.
  return LoadNewObject(pClassRef, nSchema, LoadEntry::owned);
}

CObject* CArchive::LoadNewObject(CRuntimeClass* pClassRef, UINT nSchema, LoadEntry::Kind eKind) {
  CObject* pOb = pClassRef->CreateObject();
  if (pOb == nullptr) ThrowArchive(CArchiveException::badClass);
  // An index rather than a reference to the entry, because nested objects append to the vector
  // while this one loads and may move its storage.
  const size_t nIndex = m_pLoadArray->size();
  try {
    CheckCount();
    // Registered before Serialize, as WriteObject does, so that references from inside the object
    // back to it resolve. They then see a partly loaded object.
    m_pLoadArray->push_back(LoadEntry{eKind, pOb});
    ++m_nMapCount;
  } catch (...) {
    delete pOb;
    throw;
  }

  // Nested objects set their own schema, so the outer value is saved here and put back on success
  // and on failure.
  const UINT nSchemaSave = m_nObjectSchema;
  m_nObjectSchema = nSchema;
  try {
    pOb->Serialize(*this);
  } catch (...) {
    // The half-read object goes; nothing may refer to it any more.
    (*m_pLoadArray)[nIndex] = LoadEntry{LoadEntry::dead, nullptr};
    m_nObjectSchema = nSchemaSave;
    delete pOb;
    throw;
  }
  m_nObjectSchema = nSchemaSave;
  return pOb;
}

// ---- strings and structures -----------------------------------------------------------------------

CArchive& operator<<(CArchive& ar, const CString& str) {
  const std::u16string& s = str.str();
  WriteStringLength(ar, s.size(), true);
  WriteChars(ar, s.data(), s.size());
  return ar;
}

// The form is decided by the marker in the input, not by the target type, so both string readers
// accept what either string writer produced.
CArchive& operator>>(CArchive& ar, CString& str) {
  bool bUnicode = false;
  const ULONGLONG nLength = ReadStringLength(ar, bUnicode);
  if (bUnicode) {
    str = CString(ReadChars<char16_t>(ar, nLength));
  } else {
    str = CString(AnsiToUtf16(ReadChars<char>(ar, nLength)));
  }
  return ar;
}

// Without the marker, the length counts 8-bit characters, and they are written without conversion.
CArchive& operator<<(CArchive& ar, const CStringA& str) {
  const std::string& s = str.str();
  WriteStringLength(ar, s.size(), false);
  WriteChars(ar, s.data(), s.size());
  return ar;
}

CArchive& operator>>(CArchive& ar, CStringA& str) {
  bool bUnicode = false;
  const ULONGLONG nLength = ReadStringLength(ar, bUnicode);
  if (bUnicode) {
    str = CStringA(Utf16ToAnsi(ReadChars<char16_t>(ar, nLength)));
  } else {
    str = CStringA(ReadChars<char>(ar, nLength));
  }
  return ar;
}

// Fields pass one by one through the primitive operators, so neither the machine's byte order nor
// structure padding reaches the archive. Reading must keep the same field order.
CArchive& operator<<(CArchive& ar, const POINT& pt) { return ar << pt.x << pt.y; }
CArchive& operator>>(CArchive& ar, POINT& pt) { return ar >> pt.x >> pt.y; }
CArchive& operator<<(CArchive& ar, const SIZE& sz) { return ar << sz.cx << sz.cy; }
CArchive& operator>>(CArchive& ar, SIZE& sz) { return ar >> sz.cx >> sz.cy; }
CArchive& operator<<(CArchive& ar, const RECT& rc) { return ar << rc.left << rc.top << rc.right << rc.bottom; }
CArchive& operator>>(CArchive& ar, RECT& rc) { return ar >> rc.left >> rc.top >> rc.right >> rc.bottom; }
