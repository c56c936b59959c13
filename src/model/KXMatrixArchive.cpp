// Archive form of the samples: the class reference of CKXBaseMatrix and the header, then Z minimum
// and maximum (int32, or doubles for double samples), then the nx * ny samples little-endian, row
// after row: raw, or, when the document's compression level is not 0, the compressed size (int32)
// and one zlib block.
#include <zlib.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "Archive.h"
#include "ByteStream.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "KXMatrix.h"
#include "ModelArchive.h"
#include "SpyLog.h"

using namespace model_archive;

namespace {

// Samples to and from their little-endian images (nothing to do on a little-endian host).
template <class T>
void SwapSamplesIfBigEndian(T* p, size_t n) {
  if constexpr (std::endian::native != std::endian::little) {
    using U = typename qbytes::UIntOf<sizeof(T)>::type;
    // The bytes are reversed in an unsigned integer of the sample's size, so that a half-swapped
    // double is not handled as a number.
    for (size_t k = 0; k < n; ++k) p[k] = std::bit_cast<T>(qbytes::ByteSwap(std::bit_cast<U>(p[k])));
  } else {
    (void)p;
    (void)n;
  }
}

}  // namespace

// Storing writes the class reference, base header, Z range and samples in that order, which
// LoadSamples follows when it reads. A load that throws empties the matrix before the exception
// goes on.
template <class T>
void CKXMatrix<T>::Serialize(CArchive& ar) {
  const int nVersion = GetArchiveDocumentVersion(ar);
  const int nLevel = GetArchiveCompressionLevel(ar);

  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CKXBaseMatrix));
    CKXBaseMatrix::Serialize(ar);
    const size_t nSamples = GetSampleCount();
    const size_t nBytes = nSamples * sizeof(T);
    ar << m_zMin << m_zMax;
    const BYTE* pImage = reinterpret_cast<const BYTE*>(m_pSamples.get());
    // Declared outside the block below because pImage may point into it until the samples are
    // written.
    std::vector<T> swapped;
    if constexpr (std::endian::native != std::endian::little) {
      // A copy is swapped, so the matrix in memory keeps its samples in host order.
      swapped.assign(m_pSamples.get(), m_pSamples.get() + nSamples);
      SwapSamplesIfBigEndian(swapped.data(), nSamples);
      pImage = reinterpret_cast<const BYTE*>(swapped.data());
    }
    if (nLevel != 0) {
      const size_t nBuffer = CompressBufferSize(nBytes);
      std::unique_ptr<BYTE[]> buffer(new BYTE[nBuffer]);  // not zeroed: compress2 writes what counts
      // Holds the buffer's capacity going into compress2 and the number of bytes written coming
      // out.
      uLongf nCompressed = static_cast<uLongf>(nBuffer);
      const int iResult = compress2(buffer.get(), &nCompressed, pImage, static_cast<uLong>(nBytes), nLevel);
      // The compressed size is archived as an int32, so a block above INT_MAX bytes is refused
      // along with a zlib failure.
      if (iResult != Z_OK || nCompressed > static_cast<uLongf>(INT_MAX)) {
        SpyLogPrintf(u"ERROR: CKXMatrix<U>::Serialize(), when compressing object of dims %dx%d (%u bytes), "
                     u"iResult = %d\n",
                     m_nx, m_ny, static_cast<UINT>(nBytes), iResult);
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
      }
      ar << static_cast<LONG>(nCompressed);
      WriteBlock(ar, buffer.get(), nCompressed);
    } else {
      WriteBlock(ar, pImage, nBytes);
    }
    return;
  }

  try {
    LoadSamples(ar, nVersion, nLevel);
  } catch (...) {
    // Leave a consistent empty matrix behind a failed load.
    m_nx = m_ny = 0;
    // The header may have been read already, and its dimensions would then promise samples that
    // were not loaded.
    m_pSamples.reset();
    m_pMask.reset();
    m_zMin = m_zMax = T(0);
    throw;
  }
}

// The document version picks the sample form: up to 7, 16-bit integers; 8 to 15, raw samples of
// type T; from 16 on, raw at compression level 0 and a zlib block otherwise.
template <class T>
void CKXMatrix<T>::LoadSamples(CArchive& ar, int nVersion, int nLevel) {
  // Version 1 documents go straight to the base part, without a class reference in front.
  if (nVersion > 1) {
    ar.GetObjectSchema();
    ar.SerializeClass(RUNTIME_CLASS(CKXBaseMatrix));
  }
  CKXBaseMatrix::Serialize(ar);

  // nx and ny come from the header just read, so the base part has to be read first.
  const size_t nSamples = GetSampleCount();
  const size_t nBytes = nSamples * sizeof(T);
  if (nVersion > 18) ar >> m_zMin >> m_zMax;

  // Filled apart from the matrix and moved in once complete.
  CSampleStorage<T> pNew;
  if (nVersion <= 7) {
    // Both calls precede the allocations, so a sample count they refuse fails before memory is
    // taken for it.
    RequireRemaining(ar, static_cast<ULONGLONG>(nSamples) * 2, CArchiveException::endOfFile);
    ChargeUnpacked(ar, nBytes);
    std::vector<BYTE> raw(nSamples * 2);
    ReadBlock(ar, raw.data(), raw.size(), CArchiveException::endOfFile);
    pNew = NewSampleStorage<T>(nSamples);
    for (size_t k = 0; k < nSamples; ++k) {
      // Low byte first, then sign-extended: the bytes FE FF give 0xFFFE, which is -2. Built by
      // shifts, the value is right on either byte order and needs no swap.
      const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw[2 * k] | raw[2 * k + 1] << 8));
      pNew[k] = static_cast<T>(v);
    }
  } else if (nVersion <= 15 || nLevel == 0) {
    RequireRemaining(ar, nBytes, CArchiveException::endOfFile);
    ChargeUnpacked(ar, nBytes);
    pNew = NewSampleStorage<T>(nSamples);
    ReadBlock(ar, pNew.get(), nBytes, CArchiveException::endOfFile);
    SwapSamplesIfBigEndian(pNew.get(), nSamples);
  } else {
    LONG nCompressed = 0;
    ar >> nCompressed;
    // Checked before the casts to unsigned types below, where -1 would become an enormous size.
    if (nCompressed < 0) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    RequireRemaining(ar, static_cast<ULONGLONG>(nCompressed), CArchiveException::endOfFile);
    if (!CanInflateTo(static_cast<ULONGLONG>(nCompressed), nBytes)) {
      SpyLogPrintf(u"ERROR: CKXMatrix<U>::Serialize(), when uncompressing, compressed data size differs from "
                   u"original size (%u != %u) !\n",
                   static_cast<UINT>(nCompressed), static_cast<UINT>(nBytes));
      AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    }
    ChargeUnpacked(ar, nBytes);
    // Not zeroed: the read fills it whole.
    std::unique_ptr<BYTE[]> compressed(new BYTE[nCompressed ? static_cast<size_t>(nCompressed) : 1]);
    ReadBlock(ar, compressed.get(), static_cast<size_t>(nCompressed), CArchiveException::endOfFile);
    pNew = NewSampleStorage<T>(nSamples);
    // Capacity in, bytes produced out. A block that unpacks to more than nBytes makes uncompress
    // fail rather than write past the storage.
    uLongf nOut = static_cast<uLongf>(nBytes);
    const int iResult = uncompress(reinterpret_cast<Bytef*>(pNew.get()), &nOut, compressed.get(),
                                   static_cast<uLong>(nCompressed));
    if (iResult != Z_OK) {
      SpyLogPrintf(u"ERROR: CKXMatrix<U>::Serialize(), when uncompressing object of dims %dx%d (%u bytes => %u "
                   u"bytes), iResult = %d\n",
                   m_nx, m_ny, static_cast<UINT>(nCompressed), static_cast<UINT>(nOut), iResult);
      AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    }
    // A block that unpacks to less still returns Z_OK, but would leave the end of the
    // uninitialised storage unwritten.
    if (nOut != nBytes) {
      SpyLogPrintf(u"ERROR: CKXMatrix<U>::Serialize(), when uncompressing, compressed data size differs from "
                   u"original size (%u != %u) !\n",
                   static_cast<UINT>(nOut), static_cast<UINT>(nBytes));
      AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    }
    SwapSamplesIfBigEndian(pNew.get(), nSamples);
  }
  if (nSamples)
    m_pSamples = std::move(pNew);
  else
    m_pSamples.reset();

  // Documents before version 19 hold no Z range, so it is found from the samples.
  if (nVersion < 19) RecomputeZRange();
  // Comes last because the range has by now been read or recomputed.
  FillNonMeasuredWithMinimum();
}

// The template bodies are in this source file, so both sample types are instantiated here for the
// rest of the program to link against.
template void CKXMatrix<LONG>::Serialize(CArchive& ar);
template void CKXMatrix<double>::Serialize(CArchive& ar);
template void CKXMatrix<LONG>::LoadSamples(CArchive& ar, int nVersion, int nLevel);
template void CKXMatrix<double>::LoadSamples(CArchive& ar, int nVersion, int nLevel);
