/*
 * Two operators that make one surface out of several inputs: one patches a set of surfaces
 * together, the other masks a surface by a binary image. Each takes its settings from the registry
 * or the archive, lets the dialog change them and the inputs, and writes them back to the
 * registry. RunOperator then looks the inputs up again by their ids, calls the function that
 * computes the surface and passes the result to m_lstResults. The patching operator can also
 * gather its inputs itself from the bank at each run.
 */
#include "SurfaceCombinationOperators.h"

#include <algorithm>
#include <new>

#include "BankItem.h"
#include "BinaryMatrix.h"
#include "GrainMeasures.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "OperatorRunSupport.h"
#include "Patching.h"
#include "ProfileAccess.h"
#include "resource.h"
#include "ComputationContext.h"

IMPLEMENT_SERIAL(CSurfacePatchingOperator, COperator, CSurfacePatchingOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CBinaryMaskingOperator, COperator, CBinaryMaskingOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kPatchingSection = u"Dialogs\\SurfacePatching";
constexpr const WCHAR* kMaskingSection = u"Dialogs\\BinaryMasking";

// Sizes stay within what a surface may have; the registry and the dialog are outside input.
int ClampSize(int n) { return std::clamp(n, 2, 1 << 16); }

}  // namespace

// ---- patching --------------------------------------------------------------------------------------

CSurfacePatchingOperator::CSurfacePatchingOperator() { m_bReuseParameters = TRUE; }
CSurfacePatchingOperator::CSurfacePatchingOperator(UINT nInputId) : COperator(nInputId) { m_bReuseParameters = TRUE; }

void CSurfacePatchingOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_bFixedDimensions);
    // The record varies in length: the two sizes are written only when the flag is set. Loading
    // tests the same flag, otherwise every later field would be read from the wrong place.
    if (m_bFixedDimensions) ar << static_cast<LONG>(m_nFixedXSize) << static_cast<LONG>(m_nFixedYSize);
    ar << static_cast<LONG>(m_bAlwaysPatchAll);
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  const UINT nSchema = operator_support::ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  // Schema 1 holds no flag, so such an operator always loads with free dimensions.
  m_bFixedDimensions = FALSE;
  if (nSchema >= 2) {
    LONG bFixed = 0;
    ar >> bFixed;
    m_bFixedDimensions = bFixed != 0;
    if (m_bFixedDimensions) {
      LONG nx = 0, ny = 0;
      ar >> nx >> ny;
      m_nFixedXSize = nx;
      m_nFixedYSize = ny;
    }
  }
  // Before schema 3 the archive has no such flag, and the member keeps the value it had.
  if (nSchema >= 3) {
    LONG bAll = 0;
    ar >> bAll;
    m_bAlwaysPatchAll = bAll != 0;
  }
  model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
  m_bReuseParameters = TRUE;
}

BOOL CSurfacePatchingOperator::InitOperator(BOOL bArg) {
  // This matters only when the document is re-applying its operators: otherwise the registry value
  // read below replaces it.
  if (bArg) m_bAlwaysPatchAll = FALSE;
  // While operators are re-applied their own settings must hold, so the registry is not consulted.
  if (operator_support::IsReapplying(m_pDocument)) return TRUE;
  m_bFixedDimensions = ShellGetProfileInt(kPatchingSection, u"bFixedDimensions", 0) != 0;
  if (m_bFixedDimensions) {
    m_nFixedXSize = static_cast<int>(ShellGetProfileInt(kPatchingSection, u"FixedXSize", 256));
    m_nFixedYSize = static_cast<int>(ShellGetProfileInt(kPatchingSection, u"FixedYSize", 256));
  }
  m_bAlwaysPatchAll = ShellGetProfileInt(kPatchingSection, u"bAlwayPatchAllStudiable", 0) != 0;
  return TRUE;
}

BOOL CSurfacePatchingOperator::DefineOperator(CView* pView) {
  CSurfacePatchingDialogRecord record;
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = operator_support::IsReapplying(m_pDocument);
  record.m_pInput = GetInputStudiable(0);
  record.m_nFixedXSize = m_nFixedXSize;
  record.m_nFixedYSize = m_nFixedYSize;
  record.m_bFixedDimensions = m_bFixedDimensions;
  record.m_bAlwaysPatchAll = m_bAlwaysPatchAll;
  // The dialog starts from the current inputs.
  for (INT_PTR i = 0; i < m_aInputIds.GetSize(); ++i)
    if (const CKXObject* p = GetInputStudiable(static_cast<int>(i))) record.m_used.push_back(p);
  if (!OperatorHost().RunDialog(record)) return FALSE;
  // The list is rebuilt in the order the dialog returned. A surface that the bank has no positive
  // id for is dropped.
  m_aInputIds.RemoveAll();
  for (const CKXObject* p : record.m_used) {
    const int id = m_pBank && p ? m_pBank->GetIdOfStudiable(p) : 0;
    if (id > 0) m_aInputIds.Add(static_cast<UINT>(id));
  }
  // m_nInputId follows the first entry of the list. If no surface could be resolved, it keeps its
  // previous value.
  if (m_aInputIds.GetSize() > 0) m_nInputId = m_aInputIds[0];
  m_bFixedDimensions = record.m_bFixedDimensions;
  m_nFixedXSize = record.m_nFixedXSize;
  m_nFixedYSize = record.m_nFixedYSize;
  m_bAlwaysPatchAll = record.m_bAlwaysPatchAll;
  ShellWriteProfileInt(kPatchingSection, u"bFixedDimensions", m_bFixedDimensions ? 1 : 0);
  // The sizes are written only when they are in use, so switching to free dimensions leaves the
  // last fixed sizes in the registry.
  if (m_bFixedDimensions) {
    ShellWriteProfileInt(kPatchingSection, u"FixedXSize", m_nFixedXSize);
    ShellWriteProfileInt(kPatchingSection, u"FixedYSize", m_nFixedYSize);
  }
  // InitOperator reads this exact key; changing the spelling in one place only would lose the
  // saved setting.
  ShellWriteProfileInt(kPatchingSection, u"bAlwayPatchAllStudiable", m_bAlwaysPatchAll ? 1 : 0);
  return TRUE;
}

// Collects the surfaces at the head of the bank and stops at the first entry that has an operator
// (or is null). With a surface 1, a profile 2, a surface 3, an operator entry 4 and a surface 5,
// the result is 1 and 3. Stopping there keeps results of operators, this one's included, from
// being taken as inputs.
std::vector<UINT> CSurfacePatchingOperator::GetDiscSurfaceIds() const {
  std::vector<UINT> ids;
  if (!m_pBank) return ids;
  for (POSITION pos = m_pBank->GetHeadPosition(); pos;) {
    const auto* item = static_cast<const CBankItem*>(m_pBank->GetNext(pos));
    if (!item || item->m_pOperator) break;
    if (item->m_pStudiable && item->m_pStudiable->GetStudiableType() == STUDIABLE_SURFACE)
      ids.push_back(static_cast<UINT>(item->m_nId));
  }
  return ids;
}

// Compares counts, not ids: with 3 inputs and 4 surfaces at the head of the bank it returns TRUE.
// Without the patch-all setting the chosen inputs are never out of date.
BOOL CSurfacePatchingOperator::InputsOutOfDate() const {
  if (!m_bAlwaysPatchAll || !m_pBank) return FALSE;
  return GetDiscSurfaceIds().size() != static_cast<size_t>(m_aInputIds.GetSize());
}

BOOL CSurfacePatchingOperator::RunOperator() {
  m_lstResults.RemoveAll();
  operator_support::CRunProgress progress;
  progress.Stage(100);
  // Patch-all replaces the stored ids at every run, so surfaces added since the last one are
  // included. This also brings the two counts in InputsOutOfDate back into line.
  if (m_bAlwaysPatchAll && m_pBank) {
    m_aInputIds.RemoveAll();
    for (UINT id : GetDiscSurfaceIds()) m_aInputIds.Add(id);
    if (m_aInputIds.GetSize() > 0) m_nInputId = m_aInputIds[0];
  }
  // A missing input or one that is no surface is left out.
  std::vector<const CKXMatrix16*> surfaces;
  for (INT_PTR i = 0; i < m_aInputIds.GetSize(); ++i) {
    const auto* p = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(static_cast<int>(i)));
    if (p && p->GetStudiableType() == STUDIABLE_SURFACE) surfaces.push_back(p);
  }
  if (surfaces.empty()) return FALSE;
  std::unique_ptr<CKXMatrix16> patched;
  try {
    // The natural counts are outputs that this operator does not use. The sizes are limited only
    // for the call, 1 becoming 2 and 100000 becoming 65536, while the members keep what was
    // entered or loaded.
    int nNaturalColumns = 0, nNaturalRows = 0;
    patched = PatchSurfaces(surfaces, nNaturalColumns, nNaturalRows, m_bFixedDimensions,
                            ClampSize(m_nFixedXSize), ClampSize(m_nFixedYSize), !IsMetricSystem(), ShowUserMessage, CurrentComputationContext());
  } catch (const CException&) {
  } catch (const std::bad_alloc&) {
  }
  // Both handlers are empty because an exception in the call leaves the pointer null, and this
  // test then reports the failure.
  if (!patched) return FALSE;
  m_lstResults.Add(patched.release());
  return TRUE;
}

CString CSurfacePatchingOperator::GetDescription(int nKind, const CKXObject*) const {
  return operator_support::DescribeByKind(nKind, IDS_PROGRESS_PATCHING, IDS_PATCHED_SURFACE);
}

// ---- masking ---------------------------------------------------------------------------------------

CBinaryMaskingOperator::CBinaryMaskingOperator(UINT nInputId) : COperator(nInputId) {
  // Only this constructor reads the registry; Serialize replaces the value when the archive
  // carries one.
  m_bUseOffsets = ShellGetProfileInt(kMaskingSection, u"m_bUseOffsets", 0) != 0;
}

void CBinaryMaskingOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_bUseOffsets);
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  const UINT nSchema = operator_support::ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  // Schema 1 has only the reserved bytes after the base part, so the flag keeps its value.
  if (nSchema >= 2) {
    LONG b = 0;
    ar >> b;
    m_bUseOffsets = b != 0;
  }
  model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

int CBinaryMaskingOperator::CountBinarySurfaces(const CKXDocument* pDocument) const {
  if (!pDocument) return 0;
  int n = 0;
  for (POSITION pos = pDocument->m_Bank.GetHeadPosition(); pos;) {
    const auto* item = static_cast<const CBankItem*>(pDocument->m_Bank.GetNext(pos));
    const auto* b = item ? dynamic_cast<const CBinaryMatrix*>(item->m_pStudiable) : nullptr;
    // A binary matrix with a single row is not counted as a surface. The whole bank is searched,
    // results of operators included.
    if (b && b->GetNy() > 1) ++n;
  }
  return n;
}

BOOL CBinaryMaskingOperator::DefineOperator(CView* pView) {
  // Tested before the dialog opens, since there would be no image to choose. A null document
  // counts as 0 and gives the same message.
  if (CountBinarySurfaces(m_pDocument) == 0) {
    MessageBoxById(IDS_NO_BINARY_SURFACE, MB_OK, 0);
    return FALSE;
  }
  const CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return FALSE;
  CBinaryMaskingDialogRecord record;
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = operator_support::IsReapplying(m_pDocument);
  record.m_pInput = pInput;
  record.m_bUseOffsets = m_bUseOffsets;
  record.m_pSurface = pInput;
  record.m_pBinaryImage = GetInputStudiable(1);
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_bUseOffsets = record.m_bUseOffsets;
  ShellWriteProfileInt(kMaskingSection, u"m_bUseOffsets", m_bUseOffsets ? 1 : 0);
  // RunOperator expects the surface as input 0 and the binary image as input 1.
  operator_support::SetInputsFromStudiables(*this, {record.m_pSurface, record.m_pBinaryImage});
  return TRUE;
}

BOOL CBinaryMaskingOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  const auto* pSurface = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  const auto* pImage = dynamic_cast<const CBinaryMatrix*>(GetInputStudiable(1));
  // A missing input fails here just like one of the wrong type, since the cast of a null pointer
  // is null.
  if (!pSurface || !pImage) return FALSE;
  std::unique_ptr<CKXMatrix16> masked;
  try {
    masked = MaskSurfaceByBinaryImage(pSurface, pImage, m_bUseOffsets, CurrentComputationContext());
    // Compacting comes after the masking and may fail in its turn. The surface already exists by
    // then, so the handlers must drop it: without the reset a half-processed surface would reach
    // the result list.
    if (masked) masked->CompactZRange(CurrentComputationContext());
  } catch (const CException&) {
    masked.reset();
  } catch (const std::bad_alloc&) {
    masked.reset();
  }
  if (!masked) return FALSE;
  // The list receives the raw pointer, so release gives up ownership here and the surface outlives
  // this method.
  m_lstResults.InsertAt(0, masked.release());
  return TRUE;
}

CString CBinaryMaskingOperator::GetDescription(int nKind, const CKXObject*) const {
  return operator_support::DescribeByKind(nKind, IDS_MASKING_SURFACE, IDS_MASKED_SURFACE);
}
