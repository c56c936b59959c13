/*
 * Holds the out-of-line half of the collection templates: failure throws, archive access and the
 * shared instantiations of common array types. CArray::Serialize stores or loads a count through
 * WriteCount or ReadCount, then hands its elements to a SerializeElements overload. Plain values
 * travel on to WriteElements or ReadElements as blocks, while strings and object pointers are
 * archived one by one.
 */
#include "Array.h"

#include <bit>
#include <cassert>
#include <vector>

#include "Archive.h"
#include "Exceptions.h"

namespace QColl {

void ThrowBadArg() {
  assert(!"collection: index, position or argument out of range");
  AfxThrowInvalidArgException();
}

void ThrowNotSupported() { AfxThrowNotSupportedException(); }

void ThrowTooLarge() { throw std::bad_alloc(); }

BOOL IsStoring(CArchive& ar) { return ar.IsStoring(); }

void WriteCount(CArchive& ar, DWORD_PTR nCount) { ar.WriteCount(nCount); }

DWORD_PTR ReadCount(CArchive& ar, ULONGLONG nMinBytesEach) { return ar.ReadCountChecked(nMinBytesEach); }

namespace {
// Archive calls take a UINT length; bulk images go through in slices well below that.
constexpr size_t kSlice = size_t(1) << 30;

void SwapUnits(BYTE* p, size_t nCount, size_t nElemSize) {
  for (size_t i = 0; i < nCount; ++i, p += nElemSize) std::reverse(p, p + nElemSize);
}
}  // namespace

void WriteElements(CArchive& ar, const void* pData, size_t nCount, size_t nElemSize, bool bSwapUnits) {
  const BYTE* p = static_cast<const BYTE*>(pData);
  size_t nBytes = nCount * nElemSize;
  // These cases need no reordering, so the caller's memory is written directly, without a
  // temporary copy.
  if (std::endian::native == std::endian::little || !bSwapUnits || nElemSize == 1) {
    while (nBytes > 0) {
      // An image of 2.5 GiB goes out as 1, 1 and 0.5 GiB, so the cast to UINT loses nothing.
      size_t n = std::min(nBytes, kSlice);
      ar.Write(p, static_cast<UINT>(n));
      p += n;
      nBytes -= n;
    }
    return;
  }
  // Big-endian host: write each number least significant byte first.
  const size_t nPerSlice = std::max<size_t>(1, 65536 / nElemSize);
  std::vector<BYTE> tmp;
  while (nCount > 0) {
    // With 8-byte elements nPerSlice is 8192, so 20000 elements go out as 8192, 8192 and 3616.
    size_t n = std::min(nCount, nPerSlice);
    tmp.assign(p, p + n * nElemSize);
    SwapUnits(tmp.data(), n, nElemSize);
    ar.Write(tmp.data(), static_cast<UINT>(tmp.size()));
    p += n * nElemSize;
    nCount -= n;
  }
}

void ReadElements(CArchive& ar, void* pData, size_t nCount, size_t nElemSize, bool bSwapUnits) {
  BYTE* p = static_cast<BYTE*>(pData);
  size_t nBytes = nCount * nElemSize;
  while (nBytes > 0) {
    size_t n = std::min(nBytes, kSlice);
    ar.EnsureRead(p, static_cast<UINT>(n));
    p += n;
    nBytes -= n;
  }
  // Swapping waits for the whole image, so slice boundaries need not fall between elements.
  if (std::endian::native == std::endian::big && bSwapUnits && nElemSize > 1)
    SwapUnits(static_cast<BYTE*>(pData), nCount, nElemSize);
}

}  // namespace QColl

// When loading, the strings must already be constructed; CArray::Serialize calls SetSize first for
// that.
void SerializeElements(CArchive& ar, CString* pElements, INT_PTR nCount) {
  if (ar.IsStoring()) {
    for (INT_PTR i = 0; i < nCount; ++i) ar << pElements[i];
  } else {
    for (INT_PTR i = 0; i < nCount; ++i) ar >> pElements[i];
  }
}

void SerializeElements(CArchive& ar, CObject** pElements, INT_PTR nCount) {
  if (ar.IsStoring()) {
    for (INT_PTR i = 0; i < nCount; ++i) ar.WriteObject(pElements[i]);
  } else {
    for (INT_PTR i = 0; i < nCount; ++i) pElements[i] = ar.ReadObject(nullptr);
  }
}

// Each line pairs with an extern template declaration in Array.h; dropping one leaves users of
// that type with unresolved symbols.
template class CArray<CObject*, CObject*>;
template class CArray<void*, void*>;
template class CArray<CString, const CString&>;
template class CArray<DWORD, DWORD>;
template class CArray<WORD, WORD>;
template class CArray<BYTE, BYTE>;

IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
