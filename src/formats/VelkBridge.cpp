/*
 * Loads and saves studiables through the function table that the VELK library fills, and
 * separately decodes, checks and repairs the 512-byte header from the file's raw bytes. Each
 * operation loads its own table first, and a handle object over that table closes the file on
 * success or aborts it on any other way out. Loading goes from the format test to the object
 * headers, then comment, samples and mask of each object. Saving does the reverse on a metric
 * copy. Non-measured points travel as a sample value 2 below the header's Z minimum, so both
 * directions must keep that same rule.
 */
#include "VelkBridge.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "BinaryMatrix.h"
#include "ByteStream.h"
#include "File.h"
#include "DiscMatrix.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXMatrixVelkHeader.h"
#include "LoadQuestions.h"
#include "Mask.h"
#include "MeasurementParameter.h"
#include "MessageBoxes.h"
#include "ReaderCore.h"
#include "SpyLog.h"
#include "Units.h"
#include "VelkDefs.h"
#include "WideVelkHeader.h"
#include "resource.h"

namespace {

// No copy is made: the pointer is good only while s lives and stays unchanged, so pass it straight
// into a call.
const VELKWCHAR* Wide(const CString& s) { return reinterpret_cast<const VELKWCHAR*>(s.GetString()); }

// The closing call on every path: close after success, abort otherwise.
class CVelkHandle {
 public:
  // Only a reference to the table is kept, so the CVelkAPIState must be declared before the handle
  // and outlive it.
  explicit CVelkHandle(const TVelkFunctionTable& t) : m_t(t) {}
  ~CVelkHandle() {
    // Reached with a handle still set after an early return, an exception or a failed Close.
    if (m_h) m_t.pfnAbortOpsOnStudiable(m_h);
  }
  HVELKFILE* Out() { return &m_h; }
  HVELKFILE Get() const { return m_h; }
  int32_t Close() {
    const int32_t r = m_t.pfnCloseStudiable(m_h);
    // Cleared on success alone: after a failed close the handle stays set and the destructor
    // aborts it.
    if (r == VELK_OK) m_h = nullptr;
    return r;
  }

 private:
  const TVelkFunctionTable& m_t;
  HVELKFILE m_h = nullptr;
};

}  // namespace

CVelkAPIState::CVelkAPIState() {
  // Entries that the library does not fill stay null instead of holding stray addresses.
  std::memset(&m_table, 0, sizeof m_table);
  m_table.nTableSize = VELK_FUNCTION_TABLE_SIZE;
}

CVelkAPIState::~CVelkAPIState() { std::memset(&m_table, 0, sizeof m_table); }

// Must succeed before any entry of Table() is called. On failure the text goes to the log in every
// case and to pMessage when the caller gave one.
BOOL CVelkAPIState::LoadAPI(CString* pMessage) {
  if (kxLoadAPI(VELK_API_VERSION, &m_table) == VELK_OK) return TRUE;
  CString strMessage;
  strMessage.LoadString(IDS_ERR_VELKAPI_CORRUPTED);
  if (pMessage) *pMessage = strMessage;
  SpyLogPrintf(u"ERROR: %s", strMessage.GetString());
  return FALSE;
}

// The shared head can only answer no. A head that begins with the signature still goes to the
// library, whose format code must be 1.
BOOL IsVelkFile(const CString& strPath) {
  // A head that detection has read already and that does not begin with the signature answers
  // without the library, which would open the file to find the same.
  if (CSharedFileHead* pShared = CSharedFileHead::For(strPath)) {
    const std::span<const BYTE> head = pShared->GetHead();
    // A short head proves a short file only when it is the whole file. A file that could not be
    // opened is not judged by its length here.
    const bool bWhole = pShared->IsOpened() && head.size() == pShared->GetLength();
    if (bWhole && head.size() < 18) return FALSE;
    // A head shorter than the signature is not compared, which keeps memcmp inside the bytes held.
    if (head.size() >= sizeof velk::kMagic && std::memcmp(head.data(), velk::kMagic, sizeof velk::kMagic) != 0)
      return FALSE;
  }
  CVelkAPIState api;
  if (!api.LoadAPI(nullptr)) return FALSE;
  return api.Table().pfnGetFileFormatW(Wide(strPath)) == 1 ? TRUE : FALSE;
}

namespace {

// A text field of the structure: at most n - 1 bytes, zero-terminated.
void PutField(char* pField, size_t n, const CString& str) {
  const CStringA a(str);
  // Clearing the whole field first supplies the terminator: with n = 16 and a text of 20 bytes, 15
  // are copied and the last byte stays 0.
  std::memset(pField, 0, n);
  std::memcpy(pField, a.GetString(), std::min<size_t>(static_cast<size_t>(a.GetLength()), n - 1));
}

// Marks the non-measured points of an object read with its header: samples at Z minimum - 2.
void MaskFromMarker(CKXMatrix16& m, const TVelkObjectInfos& infos) {
  // Without this flag a sample that happens to equal the marker is an ordinary measured value.
  // With it, a Z minimum of -100 makes each sample of -102 non-measured.
  if (infos.nSpecialPoints != 1) return;
  // in 64 bits: below a minimum of INT_MIN + 1 the marker is no sample, and no point is marked
  const int64_t marker = int64_t(infos.nZMin) - 2;
  std::unique_ptr<CMask> mask(NewMeasuredMask(m.GetNx(), m.GetNy()));
  for (int j = 0; j < m.GetNy(); ++j)
    for (int i = 0; i < m.GetNx(); ++i)
      if (m.At(i, j) == marker) mask->Cell(i, j) = MASK_NOT_MEASURED;
  // The mask is handed over here; when no cell was marked it is deleted and the matrix stays
  // without one.
  AttachMaskIfNeeded(m, mask.release());
}

// Reads object n into the matrix (whose size the caller took from the same header).
BOOL ReadObject(const TVelkFunctionTable& t, HVELKFILE h, int n, const TVelkObjectInfos& infos, CKXMatrix16& m,
                BOOL bCompactZ) {
  // The header values go in first; the steps below add the comment and samples, and FALSE leaves
  // the matrix partly filled for the caller to discard.
  MatrixFromVelkInfos(m, infos);
  if (infos.nCommentSize >= 1) {
    // The extra byte, set to zero again after the call, ends the text even if the library fills
    // all nCommentSize bytes.
    std::vector<char> comment(static_cast<size_t>(infos.nCommentSize) + 1, 0);
    if (t.pfnReadObjectComment(h, n, comment.data()) != VELK_OK) return FALSE;
    comment.back() = 0;
    m.SetComment(CString(comment.data()));
  }
  // The samples land directly in the matrix's own storage, so its size must come from this same
  // object's header.
  if (t.pfnReadObjectPoints(h, n, reinterpret_cast<int32_t*>(m.GetSamples())) != VELK_OK) return FALSE;
  // Each object's own flag and Z minimum: a member may have non-measured points when the first has
  // none.
  MaskFromMarker(m, infos);
  m.RecomputeZRange();
  // Compaction comes after the masking, because the marker is compared with the samples as they
  // stand in the file.
  if (bCompactZ) m.CompactZRange(CurrentComputationContext());
  return TRUE;
}

CKXMatrix16* NewMatrixOfType(int nType, const TVelkObjectInfos& infos) {
  // With an element size of 0 and 0 bytes remaining, the byte test passes trivially and only the
  // side and point limits count. A failure throws, and LoadVelkFile turns that into null before
  // anything is allocated.
  CheckGridSize(infos.nXCount, infos.nYCount, 0, 0, "own surface");
  switch (nType) {
    case STUDIABLE_BINARY_IMAGE: return new CBinaryMatrix(infos.nXCount, infos.nYCount);
    case STUDIABLE_DISC: return new CDiscMatrix(infos.nXCount, infos.nYCount);
    // Profiles, surfaces and all series members take the plain matrix.
    default: return new CKXMatrix16(infos.nXCount, infos.nYCount);
  }
}

}  // namespace

// Returns an object the caller owns, or null on any failure, with nothing thrown from the work
// inside the try block. bSilent governs only whether measurement parameters are taken out of the
// comment; the message boxes do not depend on it.
CKXObject* LoadVelkFile(const CString& strPath, BOOL bSilent, BOOL bNameFromFile, BOOL bCompactZ) {
  CVelkAPIState api;
  if (!api.LoadAPI(nullptr)) return nullptr;
  const TVelkFunctionTable& t = api.Table();
  try {
    if (t.pfnGetFileFormatW(Wide(strPath)) != 1) return nullptr;
    CVelkHandle h(t);
    int32_t nType = 0;
    uint16_t nCount = 0;
    if (t.pfnOpenStudiableW(Wide(strPath), 1, &nType, &nCount, h.Out()) != VELK_OK) return nullptr;
    const bool bSeries = nType == STUDIABLE_PROFILE_SERIES || nType == STUDIABLE_SURFACE_SERIES;
    // The range test relies on the type constants being consecutive from profile to disc. Only a
    // series may hold more than one object: a surface with a count of 3 is refused.
    if (nType < STUDIABLE_PROFILE || nType > STUDIABLE_DISC || nCount < 1 || (!bSeries && nCount != 1)) {
      SpyLogPrintf(u"ERROR: LoadVelkFile(), studiable type %d with %d objects in \"%s\" is not read.\n", nType,
                   int(nCount), strPath.GetString());
      return nullptr;
    }
    TVelkObjectInfos first;
    std::memset(&first, 0, sizeof first);
    first.nStructSize = 430;
    if (t.pfnReadObjectInfos(h.Get(), 1, &first) != VELK_OK) return nullptr;

    std::unique_ptr<CKXObject> container;
    if (!bSeries) {
      std::unique_ptr<CKXMatrix16> m(NewMatrixOfType(nType, first));
      if (!ReadObject(t, h.Get(), 1, first, *m, bCompactZ)) return nullptr;
      container = std::move(m);
    } else {
      auto series = std::make_unique<CKXMatrix16Series>(static_cast<int>(nCount));
      // The code comes from the file, so it is bounded before UnitForReading uses it.
      if (first.nTUnitCode < 0 || first.nTUnitCode >= UNIT_CODE_COUNT) return nullptr;
      const CString strUnit = UnitForReading(first.nTUnitCode, first.strTUnit, sizeof first.strTUnit);
      series->m_strSeriesStepUnit = strUnit;
      series->m_strSeriesLengthUnit = strUnit;
      series->m_strSeriesAxisName = strUnit;
      series->m_dSeriesStep = first.fTSpacing;
      series->m_dSeriesOffset = first.fTOffset;
      series->m_dSeriesRatio = 1.0;
      series->SetGaugeResolution(first.fGaugeResolution);
      for (int n = 1; n <= nCount; ++n) {
        // The first header was read above to set up the series and is reused; each later object
        // starts from a cleared structure, so nothing of the first carries over.
        TVelkObjectInfos infos = first;
        if (n > 1) {
          std::memset(&infos, 0, sizeof infos);
          infos.nStructSize = 430;
          if (t.pfnReadObjectInfos(h.Get(), n, &infos) != VELK_OK) return nullptr;
        }
        // The type passed is surface even for a series of profiles, which selects the plain matrix
        // class.
        std::unique_ptr<CKXMatrix16> member(NewMatrixOfType(STUDIABLE_SURFACE, infos));
        if (!ReadObject(t, h.Get(), n, infos, *member, bCompactZ)) return nullptr;
        // The first member carries the resolution, as the series does; later members get 0
        // whatever their own header says.
        member->SetGaugeResolution(n == 1 ? first.fGaugeResolution : 0.0);
        if (n == 1) series->SetComment(member->GetComment());
        // Objects count from 1 in the file and from 0 in the series. Ownership passes to the
        // series here, so an early return on a later object frees the members already stored.
        series->SetMember(n - 1, member.release());
      }
      series->UpdateReferenceMember();
      container = std::move(series);
    }
    // The close result counts as part of the load: if it fails, the finished container is dropped
    // and the handle's destructor aborts.
    if (h.Close() != VELK_OK) return nullptr;
    container->SetFilePath(strPath);
    if (bNameFromFile) container->SetName(NameFromFilePath(strPath));
    // A matrix made as a disc can report another type once its header and samples are in; such a
    // file is refused with a message.
    if (nType == STUDIABLE_DISC && container->GetStudiableType() != STUDIABLE_DISC) {
      ShowMaskableMessageBoxById(IDS_ERR_DISC_MERIDIANS, MB_OK | MB_ICONSTOP, TRUE);
      return nullptr;
    }
    if (!bSilent) {
      CString strComment = container->GetComment();
      auto list = std::make_unique<CMeasurementParameterList>();
      // The comment and list are replaced only when at least one parameter was found; otherwise
      // the container keeps its comment and the list is freed.
      if (ExtractMeasurementParameters(strComment, *list) > 0) {
        container->SetComment(strComment);
        container->SetMeasurementParameters(list.release());
      }
    }
    return container.release();
  } catch (std::bad_alloc&) {
    ShowMaskableMessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONSTOP, TRUE);
  } catch (...) {
  }
  return nullptr;
}

namespace {

// The comment a file carries: the object's, then a line per measurement parameter.
CString CommentWithParameters(const CKXObject& object) {
  CString str = object.GetComment();
  if (const CMeasurementParameterList* pList = object.GetMeasurementParameters()) {
    // The separating line feed is added only between two parts: comment "Lens" and two parameters
    // give "Lens", then one line each, every parameter line ending in a line feed.
    if (pList->GetCount() > 0 && !str.IsEmpty()) str += u"\n";
    for (INT_PTR k = 0; k < pList->GetCount(); ++k) str += FormatNameValueLine(*pList->GetItemAt(k)) + u"\n";
  }
  return str;
}

// The series fields of the first object's header.
void PutSeriesFields(const CKXMatrix16Series& series, TVelkObjectInfos& infos) {
  const TUnitCode unit = TUnitCode::FromText(series.m_strSeriesStepUnit);
  infos.nTUnitCode = unit.GetCode();
  // Code 0 does not identify the unit, so its text is stored alongside.
  if (unit.GetCode() == 0) PutField(infos.strTUnit, sizeof infos.strTUnit, series.m_strSeriesStepUnit);
  infos.fTOffset = static_cast<float>(series.m_dSeriesOffset * unit.GetFactor());
  const TUnitCode name = TUnitCode::FromText(series.m_strSeriesAxisName);
  infos.fTSpacing = static_cast<float>(series.m_dSeriesStep * name.GetFactor());
  PutField(infos.strTAxisName, sizeof infos.strTAxisName, series.m_strSeriesAxisName);
}

}  // namespace

// Returns TRUE only after every object was written and the file closed without error. Any other
// outcome after the open leaves the handle to abort the operation.
BOOL SaveVelkObject(const CString& strPath, const CKXObject* pStudiable) {
  if (pStudiable == nullptr || strPath.IsEmpty()) return FALSE;
  CVelkAPIState api;
  if (!api.LoadAPI(nullptr)) return FALSE;
  const TVelkFunctionTable& t = api.Table();
  CLoadWaitCursor wait;
  try {
    const int nType = pStudiable->GetStudiableType();
    if (nType < STUDIABLE_PROFILE || nType > STUDIABLE_DISC) {
      SpyLogPrintf(u"ERROR: SaveVelkObject(), unknown studiable type %d", nType);
      return FALSE;
    }
    // Files hold metric units, binary images their file form and the marker of non-measured
    // points: work on a copy so that the caller's studiable stays as it was.
    std::unique_ptr<CKXObject> copy(pStudiable->Clone());
    copy->ConvertToMetric(CurrentComputationContext());
    auto* pSeries = dynamic_cast<CKXMatrix16Series*>(copy.get());
    auto* pMatrix = dynamic_cast<CKXMatrix16*>(copy.get());
    // Exactly one cast must succeed: equal results mean the copy is neither a series nor a matrix,
    // or both at once.
    if ((pSeries == nullptr) == (pMatrix == nullptr)) {
      SpyLogPrintf(u"ERROR: SaveVelkObject(), unknown object count");
      return FALSE;
    }
    const INT_PTR nCount = pSeries ? pSeries->GetMemberArraySize() : 1;
    // The count is passed to the library in 16 bits, so 65536 objects would wrap to 0.
    if (nCount < 1 || nCount > 0xFFFF) {
      SpyLogPrintf(u"ERROR: SaveVelkObject(), unknown object count");
      return FALSE;
    }
    if (auto* pBinary = dynamic_cast<CBinaryMatrix*>(pMatrix)) pBinary->Binarize();

    CVelkHandle h(t);
    int32_t nTypeOut = nType;
    uint16_t nCountOut = static_cast<uint16_t>(nCount);
    int32_t r = t.pfnOpenStudiableW(Wide(strPath), 2, &nTypeOut, &nCountOut, h.Out());
    // The loop condition carries the status, so the first failed write stops the objects after it
    // and its code reaches the log.
    for (int n = 1; r == VELK_OK && n <= nCount; ++n) {
      CKXMatrix16* m = pSeries ? pSeries->GetMember(n - 1) : pMatrix;
      if (m == nullptr) {
        r = VELK_FAILED;
        break;
      }
      TVelkObjectInfos infos;
      std::memset(&infos, 0, sizeof infos);
      infos.nStructSize = 430;
      MatrixToVelkInfos(*m, infos);
      if (pSeries && n == 1) PutSeriesFields(*pSeries, infos);
      // The parameters from the caller's objects: copies do not carry them.
      const CKXObject* pSource = pStudiable;
      // Members of the copy and of the caller's series correspond by index, which pairs each
      // written matrix with its own comment and parameters.
      if (pSeries) pSource = static_cast<const CKXMatrix16Series*>(pStudiable)->GetMember(n - 1);
      const CString strComment = CommentWithParameters(*pSource);
      // The header field is a signed 16-bit number, so a comment of 40000 characters is cut to
      // 32767. The length goes into the header before the text is written.
      infos.nCommentSize = static_cast<int16_t>(std::min(strComment.GetLength(), 32767));
      r = t.pfnWriteObjectInfos(h.Get(), n, &infos);
      if (r == VELK_OK && infos.nCommentSize > 0) {
        const CStringA text(strComment.Left(infos.nCommentSize));
        r = t.pfnWriteObjectComment(h.Get(), n, text.GetString());
      }
      // The markers go in after the header was filled, so they do not lower the Z minimum from
      // which they are derived. A minimum of -500 writes -502, which MaskFromMarker finds again by
      // the same subtraction.
      if (const CMask* pMask = m->GetMask()) {
        // samples down to INT_MIN + 1 leave no room for the marker below them
        const int64_t wide = int64_t(infos.nZMin) - 2;
        if (wide < INT32_MIN) {
          r = VELK_FAILED;
          break;
        }
        const LONG marker = static_cast<LONG>(wide);
        for (int j = 0; j < m->GetNy(); ++j)
          for (int i = 0; i < m->GetNx(); ++i)
            if (pMask->Cell(i, j) == MASK_NOT_MEASURED) m->At(i, j) = marker;
      }
      if (r == VELK_OK) r = t.pfnWriteObjectPoints(h.Get(), n, reinterpret_cast<const int32_t*>(m->GetSamples()));
    }
    // Closing is tried only when all writes succeeded, and its own failure is reported like a
    // write failure.
    if (r == VELK_OK) r = h.Close();
    if (r != VELK_OK) {
      SpyLogPrintf(u"ERROR: Saving file %s, error code %d has been returned from the VelkAPI.\n", strPath.GetString(), r);
      return FALSE;
    }
    return TRUE;
  } catch (std::bad_alloc&) {
    ShowMaskableMessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONSTOP, TRUE);
  } catch (...) {
  }
  return FALSE;
}

namespace {

// The 512 bytes of a header into its in-memory form: texts widened, numbers in the file's order.
void DecodeWideHeader(const BYTE* p, VelkObjectHeader& h, bool bBigEndian) {
  // Each read advances the reader, so the statements must stay in file order and cover 512 bytes
  // in total. The numbers in the reserved names are offsets that help to check this: 12 + 4 * 2 +
  // 30 + 30 = 80 for reserved80.
  CByteReader r(p, 512);
  auto text = [&](WCHAR* pOut, size_t n) {
    // Each byte becomes one character of the same value, 0xB5 giving U+00B5. No terminator is
    // added, so a text that fills its field has none from here.
    for (size_t i = 0; i < n; ++i) pOut[i] = r.ReadU8();
  };
  auto i16 = [&] { return bBigEndian ? r.ReadI16BE() : r.ReadI16LE(); };
  auto i32 = [&] { return bBigEndian ? r.ReadI32BE() : r.ReadI32LE(); };
  auto f32 = [&] { return bBigEndian ? r.ReadF32BE() : r.ReadF32LE(); };
  auto bytes = [&](BYTE* pOut, size_t n) { r.ReadBytes(pOut, n); };
  text(h.strCode, 12);
  h.nFileFormat = i16();
  h.nObjectCount = i16();
  h.nVersion = i16();
  h.nObjectType = i16();
  text(h.strObjectName, 30);
  text(h.strOperatorName, 30);
  bytes(h.reserved80, 2);
  h.nAcquisitionType = i16();
  h.nTracking = i16();
  h.nSpecialPoints = i16();
  h.nAbsolute = i16();
  h.fGaugeResolution = f32();
  bytes(h.reserved94, 4);
  h.nBitsPerPoint = i16();
  h.nZMin = i32();
  h.nZMax = i32();
  h.nXCount = i32();
  h.nYCount = i32();
  h.nXYCount = i32();
  h.fXStep = f32();
  h.fYStep = f32();
  h.fZStep = f32();
  // Nine texts of 16 bytes follow each other in exactly this order, taking offsets 132 to 276.
  for (WCHAR* t : {h.strXAxisName, h.strYAxisName, h.strZAxisName, h.strXStepUnit, h.strYStepUnit, h.strZStepUnit,
                   h.strXLengthUnit, h.strYLengthUnit, h.strZLengthUnit})
    text(t, 16);
  h.fXUnitRatio = f32();
  h.fYUnitRatio = f32();
  h.fZUnitRatio = f32();
  bytes(h.reserved288, 2);
  h.nInverted = i16();
  h.nRectified = i16();
  bytes(h.reserved294, 12);
  h.nSecond = i16();
  h.nMinute = i16();
  h.nHour = i16();
  h.nDay = i16();
  h.nMonth = i16();
  h.nYear = i16();
  bytes(h.reserved318, 2);
  h.fAcquisitionLength = f32();
  bytes(h.reserved324, 10);
  h.nCommentSize = i16();
  h.nPrivateSize = i16();
  text(h.ClientInfo, 128);
  h.fXOffset = f32();
  h.fYOffset = f32();
  h.fZOffset = f32();
  bytes(h.reserved478, 34);
}

bool HeaderFail(const char16_t* pszMessage) {
  SpyLogPrintf(u"%s\n", pszMessage);
  return false;
}

// Values that make the object unreadable are refused, while a wrong point total and wild offsets
// are corrected in h. The caller sees the corrected values; the file is not changed.
bool CheckHeader(VelkObjectHeader& h) {
  if (h.nVersion != 1) return HeaderFail(u"Error in VELK header: version != 1");
  if (h.nXCount < 2 || h.nXCount > 4000000) return HeaderFail(u"Error in VELK header: invalid nbX");
  if (h.nYCount < 1 || h.nYCount > 16000) return HeaderFail(u"Error in VELK header: invalid nbY");
  // The limits above allow 4000000 * 16000 = 64000000000, which does not fit in 32 bits, hence the
  // wide product.
  const int64_t nPoints = int64_t(h.nXCount) * h.nYCount;
  // The total has 32 bits in the header: more points than it can count is no header of ours.
  if (nPoints > INT32_MAX) return HeaderFail(u"Error in VELK header: invalid nbXY");
  if (int64_t(h.nXYCount) != nPoints) {
    SpyLogPrintf(u"Error in VELK header: invalid nbXY... Fixed.\n");
    // The cast cannot lose anything, since larger totals were refused just before.
    h.nXYCount = static_cast<LONG>(nPoints);
  }
  // An infinite or NaN step is as unusable as a zero one.
  auto positive = [](float f) { return std::isfinite(f) && f > 0; };
  if (!positive(h.fXStep)) return HeaderFail(u"Error in VELK header: invalid X spacing");
  // A single row has no distance between rows, so its Y step may hold anything.
  if (h.nYCount >= 2 && !positive(h.fYStep)) return HeaderFail(u"Error in VELK header: invalid Y spacing");
  if (!positive(h.fZStep)) return HeaderFail(u"Error in VELK header: invalid Z spacing");
  if (h.nCommentSize < 0 || h.nPrivateSize < 0)
    return HeaderFail(u"Error in VELK header: invalid comment size or private size");
  CDisableFloatingExceptions guard;
  // A NaN fails both comparisons and so counts as outside. One bad offset clears all three.
  auto inside = [](float f) { return f >= -1e6f && f <= 1e6f; };
  if (!inside(h.fXOffset) || !inside(h.fYOffset) || !inside(h.fZOffset)) {
    SpyLogPrintf(u"Error in VELK header: invalid offsets (X: %g Y: %g Z: %g\n", double(h.fXOffset),
                 double(h.fYOffset), double(h.fZOffset));
    h.fXOffset = h.fYOffset = h.fZOffset = 0;
  }
  return true;
}

}  // namespace

// With bOpen the file is opened and closed here; without it the caller's open file is read from
// its current position and left open, 512 bytes further on after a full read. When the final check
// fails, *pHeader already holds decoded values, so use it only after TRUE.
BOOL CheckAndRepairVelkHeader(const CString& strPath, VelkObjectHeader* pHeader, CFile& file, BOOL bOpen) {
  if (pHeader == nullptr) return FALSE;
  BYTE raw[512];
  UINT nRead = 0;
  try {
    if (bOpen && !file.Open(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) return FALSE;
    // One read may deliver fewer bytes than asked, so reading goes on until the header is full or
    // the file ends.
    while (nRead < sizeof raw) {
      const UINT n = file.Read(raw + nRead, sizeof raw - nRead);
      if (n == 0) break;
      nRead += n;
    }
  } catch (CException&) {
    // Treating a failed read as nothing read lets the file still be closed below before the size
    // test returns FALSE.
    nRead = 0;
  }
  if (bOpen && file.IsOpen()) {
    try {
      // An error on closing is ignored because the bytes needed are already in raw.
      file.Close();
    } catch (CException&) {
    }
  }
  if (nRead < sizeof raw) return FALSE;
  if (std::memcmp(raw, "ARVELO QUINT", 12) != 0) return FALSE;
  // Format 257 marks the files of big-endian machines (the value reads the same both ways).
  const bool bBigEndian = raw[12] == 1 && raw[13] == 1;
  DecodeWideHeader(raw, *pHeader, bBigEndian);
  return CheckHeader(*pHeader) ? TRUE : FALSE;
}

BOOL IsDocumentFileName(const CString& strPath) {
  const int dot = strPath.ReverseFind(u'.');
  if (dot < 0) return FALSE;
  // Taken from the last dot to the end, so a dot in a folder name does no harm: "C:\v.1\file"
  // gives ".1\file", which matches nothing.
  CString ext = strPath.Mid(dot);
  const int quote = ext.ReverseFind(u'"');
  // A closing quote is cut off with whatever follows it: a path ending in .qrl and a quote still
  // counts as a document.
  if (quote >= 0) ext = ext.Left(quote);
  ext.MakeUpper();
  return ext == u".QRL" ? TRUE : FALSE;
}

BOOL IsMasterPageFileName(const CString& strPath) {
  // Quotes are not removed here, unlike in the document test: the path must end in the extension
  // itself.
  return HasFileExtension(strPath, u".QPG") ? TRUE : FALSE;
}
