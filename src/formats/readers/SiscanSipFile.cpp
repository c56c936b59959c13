/*
 * Reads confocal files holding several surfaces, each stored as interleaved topography and
 * reflection samples. ReadStructure walks the header, the offset table and the surface records,
 * then LoadSurfaces follows each offset, builds both channels through ReadSurface and, unless
 * quiet, asks how to fuse them. Finished surfaces pass one by one into the caller's array, which
 * then owns them. The kind of exception decides in Load whether surfaces already appended survive
 * a failure.
 */
#include "SiscanSipFile.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Array.h"
#include "ByteStream.h"
#include "IntensityThreshold.h"
#include "KXMatrix16.h"
#include "ReaderCore.h"
#include "ReflectionFusion.h"
#include "MessageBoxes.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

// This is the sum of what ReadHeader consumes: four 4-byte fields, 16 skipped bytes and the 4-byte
// exponent.
constexpr size_t SIP_HEADER = 36;
// It must match the reads and skips in ReadStructure: 4 + 2 x 8 + 2 x 4 + 2 x 8 + 24 = 68 bytes.
constexpr size_t SIP_SURFACE_RECORD = 68;

struct TSiscanHeader {
  BYTE signature[4] = {};
  uint32_t nVersion = 0;
  uint32_t nOffsetWidth = 0;
  uint32_t nSurfaces = 0;
  int32_t nExponent = 0;

  // Comparing four bytes includes the terminating zero of the literal, so "sipx" does not match.
  bool HasSipSignature() const { return std::memcmp(signature, "sip", 4) == 0; }
};

struct TSiscanSurface {
  double dXOffset = 0, dYOffset = 0;
  uint32_t nx = 0, ny = 0;
  double dXLength = 0, dYLength = 0;
  uint64_t nOffset = 0;
};

TSiscanHeader ReadHeader(CByteReader& r) {
  TSiscanHeader h;
  r.ReadBytes(h.signature, 4);
  h.nVersion = r.ReadU32LE();
  h.nOffsetWidth = r.ReadU32LE();
  h.nSurfaces = r.ReadU32LE();
  r.Skip(16);
  h.nExponent = r.ReadI32LE();
  return h;
}

// Header, offset table, surface records and, from version 4, the extra block.
std::vector<TSiscanSurface> ReadStructure(CByteReader& r, TSiscanHeader& h) {
  if (r.Size() < SIP_HEADER) ReaderFailTruncated("SIP header");
  h = ReadHeader(r);
  if (!h.HasSipSignature()) ReaderFailNotFormat("SIP");
  if (h.nSurfaces == 0) ReaderFailBadValue("SIP number of surfaces");
  if (h.nOffsetWidth != 1 && h.nOffsetWidth != 2) ReaderFailUnsupported("SIP offset width");
  const size_t nOffsetBytes = h.nOffsetWidth == 1 ? 4 : 8;
  // The count comes from the file, so it is checked against the bytes left before the vector is
  // allocated. Three surfaces with 8-byte offsets need 3 x (8 + 68) = 228 bytes.
  r.RequireCount(h.nSurfaces, nOffsetBytes + SIP_SURFACE_RECORD);
  std::vector<TSiscanSurface> surfaces(h.nSurfaces);
  // The whole offset table precedes the records, hence two loops; merging them would read record
  // bytes as offsets.
  for (TSiscanSurface& s : surfaces) s.nOffset = h.nOffsetWidth == 1 ? r.ReadU32LE() : r.ReadU64LE();
  for (TSiscanSurface& s : surfaces) {
    r.Skip(4);
    s.dXOffset = r.ReadF64LE();
    s.dYOffset = r.ReadF64LE();
    s.nx = r.ReadU32LE();
    s.ny = r.ReadU32LE();
    s.dXLength = r.ReadF64LE();
    s.dYLength = r.ReadF64LE();
    r.Skip(24);
  }
  // The extra block is only checked for presence; its contents are not read, and the samples are
  // reached by absolute offset.
  if (h.nVersion >= 4) r.RequireCount(h.nSurfaces, 4);
  return surfaces;
}

// The step of n points over a length: one point keeps the default; a zero or non-finite step fails
// (a negative one is turned by the post-load processing).
void SetLateralAxis(CKXMatrix16& m, SHORT axis, uint32_t n, double dLength, double dOffset) {
  m.SetStepUnit(axis, u"mm");
  m.SetLengthUnit(axis, u"mm");
  m.SetUnitRatio(axis, 1.0);
  if (!std::isfinite(dOffset)) ReaderFailBadValue("SIP offset");
  m.SetAxisOffset(axis, dOffset);
  if (n < 2) return;
  // The length spans the intervals, not the points: 1 mm over 101 points gives 0.01 mm. The early
  // return above keeps the divisor from being zero.
  const double dStep = dLength / (n - 1);
  CheckPositiveStep(std::fabs(dStep), "SIP length");
  m.SetStep(axis, dStep);
}

void FinishChannel(CKXMatrix16& m, const TSiscanSurface& s, double dZStep, const CString& strZUnit,
                   const CString& strPath, UINT nLabel) {
  SetLateralAxis(m, 1, s.nx, s.dXLength, s.dXOffset);
  SetLateralAxis(m, 2, s.ny, s.dYLength, s.dYOffset);
  m.SetStep(3, dZStep);
  m.SetStepUnit(3, strZUnit);
  m.SetLengthUnit(3, strZUnit);
  m.SetUnitRatio(3, 1.0);
  m.SetFilePath(strPath);
  if (m.GetName().IsEmpty()) m.SetName(NameFromFilePath(strPath) + u" - " + LoadStringById(nLabel));
  // The samples were written straight into the buffer, so the range has to be recomputed before it
  // is compacted.
  m.RecomputeZRange();
  m.CompactZRange(CurrentComputationContext());
}

struct TChannels {
  std::unique_ptr<CKXMatrix16> topography, reflection;
};

TChannels ReadSurface(const std::vector<BYTE>& data, const TSiscanSurface& s, double dZStep, const CString& strPath) {
  CheckGridSize(s.nx, s.ny, 4, data.size(), "SIP surface");
  // Offsets count from the start of the file. A 2 x 3 surface needs 24 bytes there, two 16-bit
  // samples per point. The grid check comes first so that this product is formed from dimensions
  // already held to the file's size.
  CheckSpan(s.nOffset, uint64_t(s.nx) * s.ny * 4, data.size(), "SIP points");
  TChannels c{std::make_unique<CKXMatrix16>(int(s.nx), int(s.ny)), std::make_unique<CKXMatrix16>(int(s.nx), int(s.ny))};
  CByteReader r(data);
  r.Seek(static_cast<size_t>(s.nOffset));
  LONG* pTopography = c.topography->GetSamples();
  LONG* pReflection = c.reflection->GetSamples();
  const size_t n = size_t(s.nx) * s.ny;
  for (size_t k = 0; k < n; ++k) {
    // The two reads must stay in this order, since each point stores its topography sample first.
    pTopography[k] = r.ReadI16LE();
    pReflection[k] = r.ReadI16LE();
  }
  FinishChannel(*c.topography, s, dZStep, u"um", strPath, IDS_CHANNEL_TOPOGRAPHY);
  FinishChannel(*c.reflection, s, 1.0, u"none", strPath, IDS_CHANNEL_REFLECTION);
  return c;
}

// The array holds plain pointers that it owns, so the objects are deleted before the entries are
// removed.
void DeleteAllObjects(CObArray& results) {
  for (INT_PTR k = 0; k < results.GetSize(); ++k) delete results[k];
  results.RemoveAll();
}

// The surfaces in order; 1, 0 or 2 as the loader answers.
int LoadSurfaces(const CString& strPath, CObArray& results, BOOL bQuiet) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CByteReader r(data);
  TSiscanHeader h;
  const std::vector<TSiscanSurface> surfaces = ReadStructure(r, h);
  // An exponent of -3 gives a step of 0.001 µm. An extreme exponent makes the power infinite or
  // zero, which the next check is there to refuse.
  const double dZStep = std::pow(10.0, double(h.nExponent));
  CheckPositiveStep(dZStep, "SIP Z exponent");
  for (const TSiscanSurface& s : surfaces) {
    TChannels c = ReadSurface(data, s, dZStep, strPath);
    // A preview stops after one surface; the reflection is freed with c when the function returns.
    if (bQuiet) {
      results.Add(c.topography.release());
      return 1;
    }
    CFusionSettings settings;
    settings.Load();
    const int nAnswer = AskFusion(settings, *c.topography, *c.reflection);
    if (nAnswer == 2) return 2;
    if (nAnswer != 1 && nAnswer != -1) return 0;
    if (!FuseTopographyAndReflection(settings.m_nMethod, settings.m_nNeighbourhood, settings.m_dThreshold,
                                     c.topography.get(), c.reflection.get(), CurrentComputationContext()))
      return 0;
    // Settings are saved once the fusion has succeeded, so a cancelled or failed surface does not
    // replace the stored ones.
    settings.Save();
    results.Add(c.topography.release());
    if (settings.m_nInsertReflection != 0) results.Add(c.reflection.release());
  }
  return 1;
}

}  // namespace

CString CFFLoaderSiscan::GetFilter() const { return LoadStringById(IDS_FILTER_SISCAN_SIP); }

BOOL CFFLoaderSiscan::HasExtension(const CString& strExtension) const {
  CString upper = strExtension;
  upper.MakeUpper();
  return upper == u".SIP" ? TRUE : FALSE;
}

// This test is looser than ReadStructure: it does not look at the offset width or the records, so
// a file accepted here can still fail to load.
BOOL CFFLoaderSiscan::CanLoad(const CString& strPath) const {
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, SIP_HEADER);
    if (head.size() < SIP_HEADER) return false;
    CByteReader r(head);
    const TSiscanHeader h = ReadHeader(r);
    return h.HasSipSignature() && h.nSurfaces != 0;
  });
}

int CFFLoaderSiscan::Load(const CString& strPath, CObArray& results, BOOL bQuiet, const CProxyBarGraph& /*progress*/,
                          HWND /*hParent*/) const {
  DeleteAllObjects(results);
  try {
    CDisableFloatingExceptions guard;
    return LoadSurfaces(strPath, results, bQuiet);
  } catch (CReaderException& e) {
    // A bad value or short data: the surfaces read before it stay.
    TraceReaderFailure("CFFLoaderSiscan", strPath, e.GetErrorText());
    return 0;
  } catch (CException& e) {
    TraceReaderFailure("CFFLoaderSiscan", strPath, e.GetErrorText());
  } catch (std::exception& e) {  // short reads of the structure, memory
    TraceReaderFailure("CFFLoaderSiscan", strPath, ReaderFailureReason(e));
  }
  // Reached from the last two handlers only, because the try block and the first handler return on
  // their own.
  DeleteAllObjects(results);
  return 0;
}
