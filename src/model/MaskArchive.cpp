// Archive form of the mask: nx, ny (int32), [compressed length (int32)], the cells raw or as one
// zlib stream, then 64 reserved bytes (schema above 1).
#include <zlib.h>

#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "Archive.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "Mask.h"
#include "ModelArchive.h"
#include "SpyLog.h"
#include "resource.h"

using namespace model_archive;

namespace {
constexpr UINT kCurrentSchema = 10;
}

void CMask::Serialize(CArchive& ar) {
  // The order of the fields must match the loading half below. Without compression no length is
  // written: a 100 x 1 mask has 102 * 3 = 306 cells and takes 4 + 4 + 306 + 64 = 378 bytes.
  if (ar.IsStoring()) {
    const int nLevel = GetArchiveCompressionLevel(ar);
    ar << static_cast<LONG>(m_nx) << static_cast<LONG>(m_ny);
    if (nLevel != 0) {
      const size_t nBuffer = CompressBufferSize(m_nCellCount);
      std::unique_ptr<BYTE[]> buffer(new BYTE[nBuffer]);
      uLongf nCompressed = static_cast<uLongf>(nBuffer);
      const int iResult = compress2(buffer.get(), &nCompressed, m_pCells.get(), m_nCellCount, nLevel);
      // The length goes out as a signed LONG and the loader refuses negative ones, so a longer
      // stream must fail here.
      if (iResult != Z_OK || nCompressed > static_cast<uLongf>(std::numeric_limits<LONG>::max())) {
        SpyLogPrintf(u"ERROR: CMask::Serialize(), when compressing mask of dims %dx%d (%u bytes => %u bytes), "
                     u"iResult = %d\n",
                     m_nx, m_ny, static_cast<UINT>(nCompressed), m_nCellCount, iResult);
        AfxThrowUserException();
      }
      ar << static_cast<LONG>(nCompressed);
      WriteBlock(ar, buffer.get(), nCompressed);
    } else {
      WriteBlock(ar, m_pCells.get(), m_nCellCount);
    }
    WriteZeros(ar, RESERVED_BYTES);
    return;
  }

  // The schema decides the layout: 1 is raw cells with nothing after them, 2 adds the reserved
  // bytes, and from 3 on the cells may be compressed behind a length. Documents below version 2
  // count as schema 1 whatever their compression level, and a schema of -1 is taken as the current
  // one.
  UINT nSchema = 1;
  if (GetArchiveDocumentVersion(ar) >= 2) {
    nSchema = ar.GetObjectSchema();
    if (nSchema == static_cast<UINT>(-1)) nSchema = kCurrentSchema;
  }

  LONG nx = 0, ny = 0;
  ar >> nx >> ny;
  if (nx < 0 || ny < 0) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  // The count is formed in 64 bits and limited to a UINT because m_nCellCount has to hold it.
  const ULONGLONG nCells = static_cast<ULONGLONG>(nx + 2LL) * static_cast<ULONGLONG>(ny + 2LL);
  if (nCells > std::numeric_limits<UINT>::max())
    AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  const ULONGLONG nReserve = nSchema > 1 ? RESERVED_BYTES : 0;

  std::unique_ptr<BYTE[]> pCells;
  // Both branches call this only after their checks on the sizes, so that dimensions read from the
  // stream do not by themselves lead to a large allocation.
  auto allocate = [&]() {
    ChargeUnpacked(ar, nCells);
    try {
      pCells.reset(new BYTE[nCells]);
    } catch (const std::bad_alloc&) {
      TellUser(GetArchiveMessageReceiver(ar), IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, TRUE);
      throw;  // a mask without cells would be read by the next kernel
    }
  };

  if (nSchema > 2 && GetArchiveCompressionLevel(ar) != 0) {
    LONG nCompressed = 0;
    ar >> nCompressed;
    if (nCompressed < 0) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    // The check covers the stream and the reserved bytes together, and comes before a buffer of
    // the stated length is created.
    RequireRemaining(ar, static_cast<ULONGLONG>(nCompressed) + nReserve, CArchiveException::badIndex);
    if (!CanInflateTo(static_cast<ULONGLONG>(nCompressed), nCells)) {
      SpyLogPrintf(u"ERROR: CMask::Serialize(), when uncompressing, compressed data size differes from original "
                   u"size (%u != %u) !\n",
                   static_cast<UINT>(nCompressed), static_cast<UINT>(nCells));
      AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    }
    // Not zeroed: the read fills it whole.
    std::unique_ptr<BYTE[]> compressed(new BYTE[nCompressed ? static_cast<size_t>(nCompressed) : 1]);
    ReadBlock(ar, compressed.get(), static_cast<size_t>(nCompressed), CArchiveException::badIndex);
    allocate();
    // nOut goes in as the room in pCells and comes back as the number of bytes produced.
    uLongf nOut = static_cast<uLongf>(nCells);
    const int iResult = uncompress(pCells.get(), &nOut, compressed.get(), static_cast<uLong>(nCompressed));
    if (iResult != Z_OK) {
      SpyLogPrintf(u"ERROR: CMask::Serialize(), when uncompressing mask of dims %dx%d (%u bytes => %u bytes), "
                   u"iResult = %d\n",
                   nx, ny, static_cast<UINT>(nCompressed), static_cast<UINT>(nCells), iResult);
      AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    }
    // A stream that ends early still returns Z_OK, with a smaller nOut. Without this test the last
    // cells would stay unset.
    if (nOut != nCells) {
      SpyLogPrintf(u"ERROR: CMask::Serialize(), when uncompressing, compressed data size differes from original "
                   u"size (%u != %u) !\n",
                   static_cast<UINT>(nCompressed), static_cast<UINT>(nCells));
      AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    }
  } else {
    RequireRemaining(ar, nCells + nReserve, CArchiveException::badIndex);
    allocate();
    ReadBlock(ar, pCells.get(), static_cast<size_t>(nCells), CArchiveException::badIndex);
  }
  if (nReserve) SkipBytes(ar, static_cast<size_t>(nReserve), CArchiveException::badIndex);

  // The members change only after the last read, so an exception on the way leaves the mask with
  // its old cells and sizes.
  m_pCells = std::move(pCells);
  m_nx = nx;
  m_ny = ny;
  m_nCellCount = static_cast<UINT>(nCells);
}

// ---- owned object references ----------------------------------------------------------------------

void ReadMaskPointer(std::unique_ptr<CMask>& pMask, CArchive& ar) {
  // The read comes before the reset, so pMask keeps its mask if the read throws.
  CMask* pNew = static_cast<CMask*>(ar.ReadOwnedObject(RUNTIME_CLASS(CMask)));
  pMask.reset(pNew);
}

void ReadMaskPointer(CMask*& pMask, CArchive& ar) {
  CMask* pNew = static_cast<CMask*>(ar.ReadOwnedObject(RUNTIME_CLASS(CMask)));
  // Deleting before the read would leave the caller with a dangling pointer if the read threw.
  delete pMask;
  pMask = pNew;
}
