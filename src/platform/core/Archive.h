// CArchive: the buffered binary stream that documents and archivable objects serialise through.
//
// Wire format (little-endian):
//   primitives        their bytes, least significant first; bool and char one byte
//   CString           0xFF, 0xFFFE, then the length in UTF-16 units as BYTE (< 0xFF),
//                     or 0xFF + WORD (< 0xFFFE), or 0xFF 0xFFFF + DWORD (0xFFFFFFFF + QWORD beyond),
//                     then the units. Reading also takes the narrow form (no 0xFFFE marker, 8-bit
//                     Windows-1252 characters).
//   count             WORD, or 0xFFFF + DWORD (0xFFFFFFFF + QWORD beyond)
//   object reference  0x0000 null; 0xFFFF new class (schema WORD, name length WORD, ASCII name)
//                     then the object; 0x8000|i an object of the class with index i; i (< 0x7FFF)
//                     the object with index i already in the archive. Indexes at or above 0x7FFF
//                     are written as 0x7FFF + DWORD (with 0x80000000 set for a class index).
//                     Classes and objects share one index counter; index 0 is null.
//
// Bad input throws CArchiveException (endOfFile, badIndex, badClass, badSchema). Readers that
// allocate from a count read from the archive check it first against the bytes that remain
// (CheckRemaining / ReadCountChecked), so a hostile count never allocates beyond the input.
//
// Objects created by ReadObject belong to the caller; when an object's Serialize throws, the
// object is deleted before the exception goes on (so its destructor must cope with a partly
// loaded object), and later references to it are refused. Objects read with ReadOwnedObject are
// never handed out by a reference.
#pragma once

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "ByteStream.h"
#include "CString.h"
#include "Exceptions.h"
#include "File.h"
#include "Object.h"
#include "WinTypes.h"

class CDocument;

class CArchive {
 public:
  enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

  // lpBuf: an optional caller buffer of nBufSize bytes (otherwise one is allocated).
  CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
  // Flushes a storing archive (unless bNoFlushOnDelete); never throws: call Close to see errors.
  ~CArchive();

  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  BOOL IsByteSwapping() const { return FALSE; }
  BOOL IsBufferEmpty() const { return m_lpBufCur == m_lpBufMax; }
  CFile* GetFile() const { return m_pFile; }

  // The schema of the object (or class record) being read; returns it once, then (UINT)-1.
  UINT GetObjectSchema();
  void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

  // Raw bytes. Read returns fewer than nMax only at the end of the input. Large blocks bypass the
  // buffer.
  UINT Read(void* lpBuf, UINT nMax);
  void Write(const void* lpBuf, UINT nMax);
  // Reads exactly nBytes or throws endOfFile.
  void EnsureRead(void* lpBuf, UINT nBytes);

  // Storing: writes the buffer to the file. Loading: gives the unread buffered bytes back to the
  // file (seeks back), so the file position is where the archive stopped reading.
  void Flush();
  void Close();  // flushes and detaches from the file
  void Abort();  // detaches without flushing or throwing

  // Text lines (UTF-16 units, as the archive's characters). WriteString writes no line end of its
  // own; ReadString stops after '\n' and drops the "\r\n" / "\n".
  void WriteString(LPCTSTR lpsz);
  LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
  BOOL ReadString(CString& rString);

  // Bytes left to read: the buffered ones and those after the file position. ~0 (unknown) when the
  // file cannot tell its length.
  ULONGLONG GetRemainingBytes();
  // Throws endOfFile when fewer than nBytes remain (nothing when the length is unknown).
  void CheckRemaining(ULONGLONG nBytes);

  DWORD_PTR ReadCount();
  void WriteCount(DWORD_PTR dwCount);
  // ReadCount, then CheckRemaining(count * nMinBytesEach) without overflow.
  DWORD_PTR ReadCountChecked(ULONGLONG nMinBytesEach);
  // An id or a count held as a T (its width and sign as stored), refused below nMin or above nMax
  // (badIndex unless another cause is given): the one read of every id and count, so that neither
  // side of its range is left unchecked.
  // The bounds compare in 64 bits, so that a bound past T's range (LONG_MAX for a LONG) is not cut.
  template <class T>
    requires(std::is_integral_v<T> && (sizeof(T) < 8 || std::is_signed_v<T>))
  T ReadInRange(long long nMin, long long nMax, int nCause = CArchiveException::badIndex) {
    T v{};
    *this >> v;
    if (static_cast<long long>(v) < nMin || static_cast<long long>(v) > nMax) ThrowArchive(nCause);
    return v;
  }

  // Objects
  CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
  // Reads an object that will have one owner: a back-reference to an object read before is refused
  // (badIndex), and no later back-reference can hand this one out again (it would be freed twice).
  CObject* ReadOwnedObject(const CRuntimeClass* pClassRefRequested);
  void WriteObject(const CObject* pOb);
  // Registers an object that is referenced in the archive but not written in it (its index is
  // taken as if it had been).
  void MapObject(const CObject* pOb);

  // Class records
  void WriteClass(const CRuntimeClass* pClassRef);
  CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr,
                           DWORD* pObTag = nullptr);
  void SerializeClass(const CRuntimeClass* pClassRef);

  // Tuning hints of the object maps (accepted for compatibility).
  void SetStoreParams(UINT nHashSize = 2053, UINT nBlockSize = 128);
  void SetLoadParams(UINT nGrowBy = 1024);

  // Primitives
  CArchive& operator<<(BYTE by) { return PutRaw(by); }
  CArchive& operator<<(WORD w) { return PutRaw(w); }
  CArchive& operator<<(DWORD dw) { return PutRaw(dw); }
  CArchive& operator<<(LONG l) { return PutRaw(l); }
  CArchive& operator<<(SHORT w) { return PutRaw(w); }
  CArchive& operator<<(char ch) { return PutRaw(ch); }
  CArchive& operator<<(signed char ch) { return PutRaw(ch); }
  CArchive& operator<<(char16_t ch) { return PutRaw(ch); }
  CArchive& operator<<(bool b) { return PutRaw(static_cast<BYTE>(b ? 1 : 0)); }
  CArchive& operator<<(float f) { return PutRaw(f); }
  CArchive& operator<<(double d) { return PutRaw(d); }
  CArchive& operator<<(LONGLONG ll) { return PutRaw(ll); }
  CArchive& operator<<(ULONGLONG ull) { return PutRaw(ull); }

  CArchive& operator>>(BYTE& by) { return GetRaw(by); }
  CArchive& operator>>(WORD& w) { return GetRaw(w); }
  CArchive& operator>>(DWORD& dw) { return GetRaw(dw); }
  CArchive& operator>>(LONG& l) { return GetRaw(l); }
  CArchive& operator>>(SHORT& w) { return GetRaw(w); }
  CArchive& operator>>(char& ch) { return GetRaw(ch); }
  CArchive& operator>>(signed char& ch) { return GetRaw(ch); }
  CArchive& operator>>(char16_t& ch) { return GetRaw(ch); }
  CArchive& operator>>(bool& b);
  CArchive& operator>>(float& f) { return GetRaw(f); }
  CArchive& operator>>(double& d) { return GetRaw(d); }
  CArchive& operator>>(LONGLONG& ll) { return GetRaw(ll); }
  CArchive& operator>>(ULONGLONG& ull) { return GetRaw(ull); }

  // long long where it is not already LONGLONG (it is on some platforms, not on others)
  template <class T>
    requires((std::is_same_v<T, long long> || std::is_same_v<T, unsigned long long>) &&
             !std::is_same_v<T, LONGLONG> && !std::is_same_v<T, ULONGLONG>)
  CArchive& operator<<(T v) {
    return PutRaw(v);
  }
  template <class T>
    requires((std::is_same_v<T, long long> || std::is_same_v<T, unsigned long long>) &&
             !std::is_same_v<T, LONGLONG> && !std::is_same_v<T, ULONGLONG>)
  CArchive& operator>>(T& v) {
    return GetRaw(v);
  }

  // Objects by pointer (classes declared with DECLARE_SERIAL also get operator>>(CArchive&, T*&))
  CArchive& operator<<(const CObject* pOb) {
    WriteObject(pOb);
    return *this;
  }
  CArchive& operator>>(CObject*& pOb) {
    pOb = ReadObject(nullptr);
    return *this;
  }
  CArchive& operator>>(const CObject*& pOb) {
    pOb = ReadObject(nullptr);
    return *this;
  }

  // A wide literal is a string, not a pointer converted to bool.
  CArchive& operator<<(const WCHAR* psz);
  CArchive& operator<<(const char* psz) = delete;
  // Any other pointer would silently become a bool.
  template <class T>
    requires(!std::is_base_of_v<CObject, T> && !std::is_same_v<T, WCHAR> && !std::is_same_v<T, char>)
  CArchive& operator<<(const T*) = delete;

  // The archive's document, set by the document layer before it serialises.
  CDocument* m_pDocument;
  UINT m_nObjectSchema;
  CString m_strFileName;

 protected:
  void FillBuffer(UINT nBytesNeeded);  // throws endOfFile when the input holds fewer
  void FlushBuffer();                  // storing: writes the buffered bytes

  template <class T>
  CArchive& PutRaw(T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (IsLoading()) ThrowReadOnly();
    if (m_lpBufCur + sizeof(T) > m_lpBufMax) FlushBuffer();
    StoreLE(m_lpBufCur, v);
    m_lpBufCur += sizeof(T);
    return *this;
  }
  template <class T>
  CArchive& GetRaw(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!IsLoading()) ThrowWriteOnly();
    if (m_lpBufCur + sizeof(T) > m_lpBufMax) FillBuffer(sizeof(T));
    v = LoadLE<T>(m_lpBufCur);
    m_lpBufCur += sizeof(T);
    return *this;
  }
  template <class T>
  static void StoreLE(BYTE* p, T v);
  template <class T>
  static T LoadLE(const BYTE* p);

  [[noreturn]] void ThrowArchive(int cause) const;
  [[noreturn]] void ThrowReadOnly() const;
  [[noreturn]] void ThrowWriteOnly() const;
  void CheckCount();
  void InitStoreMap();
  void InitLoadArray();

  UINT m_nMode;
  CFile* m_pFile;
  BYTE* m_lpBufStart;
  BYTE* m_lpBufMax;
  BYTE* m_lpBufCur;
  UINT m_nBufSize;
  std::unique_ptr<BYTE[]> m_ownBuffer;
  bool m_bLengthUnknown;  // the file could not tell its length (a pipe): remaining bytes unknown

  // one index counter for classes and objects
  DWORD m_nMapCount;
  std::unique_ptr<std::unordered_map<const void*, DWORD>> m_pStoreMap;
  struct LoadEntry {
    enum Kind : BYTE { null, klass, object, owned, dead } kind;
    void* p;
  };
  std::unique_ptr<std::vector<LoadEntry>> m_pLoadArray;
  // Creates an object of the class and reads it into the slot kind it gets in the load array.
  CObject* LoadNewObject(CRuntimeClass* pClassRef, UINT nSchema, LoadEntry::Kind eKind);
  // schema stored in the archive for versionable classes whose current schema differs
  std::unordered_map<const CRuntimeClass*, UINT> m_schemaMap;
};

template <class T>
inline void CArchive::StoreLE(BYTE* p, T v) {
  using U = typename qbytes::UIntOf<sizeof(T)>::type;
  qbytes::StoreLE<U>(p, std::bit_cast<U>(v));
}

template <class T>
inline T CArchive::LoadLE(const BYTE* p) {
  using U = typename qbytes::UIntOf<sizeof(T)>::type;
  return std::bit_cast<T>(qbytes::LoadLE<U>(p));
}

// Strings
CArchive& operator<<(CArchive& ar, const CString& str);
CArchive& operator>>(CArchive& ar, CString& str);
// CStringA is written in the narrow form; reading takes either form.
CArchive& operator<<(CArchive& ar, const CStringA& str);
CArchive& operator>>(CArchive& ar, CStringA& str);

// Point, size and rectangle structures (and CPoint, CSize, CRect through them): their LONGs in
// order (x, y / cx, cy / left, top, right, bottom).
CArchive& operator<<(CArchive& ar, const POINT& pt);
CArchive& operator>>(CArchive& ar, POINT& pt);
CArchive& operator<<(CArchive& ar, const SIZE& sz);
CArchive& operator>>(CArchive& ar, SIZE& sz);
CArchive& operator<<(CArchive& ar, const RECT& rc);
CArchive& operator>>(CArchive& ar, RECT& rc);
