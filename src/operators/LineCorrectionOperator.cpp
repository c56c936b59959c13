/*
 * Corrects the rows or columns of a surface and looks after the settings, zone steps and mask that
 * the correction needs. Settings come from the registry, an archive or the dialog, while a command
 * replaces only the zone steps. m_bReuseParameters then steers RunOperator: when set, the mask is
 * rebuilt from the steps and the correction computed; when clear, the surface the dialog left in
 * m_pResult becomes the result. The step array holds raw pointers owned by the operator, so steps
 * are either deep-copied or moved with the source emptied.
 */
#include "LineCorrectionOperator.h"

#include <algorithm>
#include <utility>

#include "BankItem.h"
#include "Exceptions.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "LineCorrection.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ObliqueSnakes.h"
#include "OperatorHelpers.h"
#include "ProfileAccess.h"
#include "ComputationContext.h"

// VERSIONABLE_SCHEMA lets Serialize receive the stored schema number of an older document; without
// it the archive would refuse a number other than the current one.
IMPLEMENT_SERIAL(CLineCorrectionOperator, COperator, CLineCorrectionOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kLineCorrectionSection = u"Dialogs\\LineCorrection";

// The caller owns the new band. The limits and corner given to the constructor are only a starting
// shape: SetVerticalBand then places the band between a and b, fractions of the width.
CSnake* NewVerticalBand(double a, double b) {
  const RECT limits{0, 0, 100, 30};
  auto* band = new CObliqueBandSnake(&limits, 1, 0, 1, 1, CRealPoint(0.0, 0.0));
  band->SetVerticalBand(a, b);
  return band;
}

// Swaps first, so that the clamps meet the smaller value in a and the larger in b: (1.2, -0.1)
// becomes (-0.1, 1.2), then (0, 1).
void OrderPair(double& a, double& b) {
  if (a > b) std::swap(a, b);
  if (a < 0.0) a = 0.0;
  if (b > 1.0) b = 1.0;
}

}  // namespace

CLineCorrectionOperator::CLineCorrectionOperator() = default;

CLineCorrectionOperator::CLineCorrectionOperator(UINT nInputId) : COperator(nInputId) {}

CLineCorrectionOperator::~CLineCorrectionOperator() { DeleteAllObjects(m_aLevelOperations); }

// Takes over the step pointers instead of copying them. The source is emptied at the end so that
// its holder cannot delete them a second time; it must not be m_aLevelOperations itself, whose
// steps are deleted first.
void CLineCorrectionOperator::ReplaceSteps(CLevelOpArray& steps) {
  DeleteAllObjects(m_aLevelOperations);
  for (INT_PTR i = 0; i < steps.GetSize(); ++i) m_aLevelOperations.Add(steps[i]);
  steps.RemoveAll();
}

void CLineCorrectionOperator::CopyLevelOperations(CLevelOpArray& target) const {
  target.RemoveAll();
  AppendStepCopies(m_aLevelOperations, target);
}

// ---- archive ---------------------------------------------------------------------------------------

void CLineCorrectionOperator::Serialize(CArchive& ar) {
  // The loading branch reads these fields in the same order and widths, so a field added here
  // needs a new schema number and a matching test below.
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_bHorizontal) << static_cast<LONG>(m_nMethod) << static_cast<LONG>(m_bUseExclusion);
    WriteStepList(ar, m_aLevelOperations);
    ar << static_cast<LONG>(m_bModifyZAxisOrigin);
    model_archive::WriteZeros(ar, 64);
    return;
  }

  const UINT nSchema = CheckedOperatorSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG n = 0;
  ar >> n;
  m_bHorizontal = n != 0;
  ar >> n;
  m_nMethod = n;
  // Schemas up to 10 hold two more values here. They are read only to move past them and are
  // dropped.
  if (nSchema <= 10) ar >> n >> n;
  m_bUseExclusion = FALSE;
  // Steps are gathered in a local list, so the operator's own steps stay untouched if reading them
  // throws.
  CLevelOpArray steps;
  try {
    if (nSchema == 10) {
      ar >> n;
      if (n == 1) {
        m_bUseExclusion = TRUE;
        auto* shape = static_cast<CSnake*>(ar.ReadOwnedObject(RUNTIME_CLASS(CSnake)));
        // Schema 10 knew a single zone shape. It becomes two steps, everything excluded and then
        // the shape included, which is the form the later schemas store directly.
        steps.Add(new CLevelOperation(nullptr, LEVELOP_EXCLUDE_ALL));
        steps.Add(new CLevelOperation(shape, LEVELOP_INCLUDE));
      }
    } else if (nSchema >= 11) {
      ar >> n;
      m_bUseExclusion = n != 0;
      ReadStepList(ar, steps);
    }
  } catch (...) {
    // The array does not delete its elements, so those read before the failure are freed here
    // before the exception goes on.
    DeleteAllObjects(steps);
    throw;
  }
  // Also run for schemas below 10, where the empty list clears steps held from before.
  ReplaceSteps(steps);
  if (nSchema >= 12) {
    ar >> n;
    m_bModifyZAxisOrigin = n != 0;
  }
  // Schema 1 ends without the 64 reserved bytes, so skipping them there would run into the next
  // object's data.
  if (nSchema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  // The archive holds settings but no corrected surface, so the next run has to compute one.
  m_bReuseParameters = TRUE;
}

// ---- preparing and defining ------------------------------------------------------------------------

BOOL CLineCorrectionOperator::InitOperator(BOOL) {
  if (!GetInputStudiable(0)) return FALSE;
  DetermineInputType();
  // Registry values are taken only without a document or with one in OPEN_PLAIN mode. In other
  // modes the settings already held, such as those read from an archive, must survive.
  if (!m_pDocument || m_pDocument->m_nOpenMode == OPEN_PLAIN) {
    m_bHorizontal = ShellGetProfileInt(kLineCorrectionSection, u"Horizontal", 0) != 0;
    m_nMethod = static_cast<int>(ShellGetProfileInt(kLineCorrectionSection, u"Method", 0));
    m_bUseExclusion = ShellGetProfileInt(kLineCorrectionSection, u"m_bUseExclusion", 0) != 0;
    m_bModifyZAxisOrigin = ShellGetProfileInt(kLineCorrectionSection, u"bModifyZAxisOrigin", 0) != 0;
  }
  return TRUE;
}

BOOL CLineCorrectionOperator::DefineOperator(CView* pView) {
  auto* pInput = dynamic_cast<CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  CLineCorrectionDialogRecord record(u"CLineCorrectionDlg");
  PrepareDialogRecord(record, *this, pView, pInput);
  record.m_bHorizontal = m_bHorizontal;
  record.m_nMethod = m_nMethod;
  record.m_bUseExclusion = m_bUseExclusion;
  record.m_bModifyZAxisOrigin = m_bModifyZAxisOrigin;
  CopyLevelOperations(record.m_Steps);
  if (m_pPreviewMask) record.m_pMask = std::make_unique<CMask>(*m_pPreviewMask);
  // Up to here only the record has been filled, so a cancelled dialog leaves the operator's
  // settings, steps and mask as they were.
  if (!OperatorHost().RunDialog(record)) return FALSE;

  m_bHorizontal = record.m_bHorizontal;
  m_nMethod = record.m_nMethod;
  m_bUseExclusion = record.m_bUseExclusion;
  m_bModifyZAxisOrigin = record.m_bModifyZAxisOrigin;
  CLevelOpArray steps;
  // The record deletes its own steps when it goes out of scope, so the operator needs deep copies.
  AppendStepCopies(record.m_Steps, steps);
  ReplaceSteps(steps);
  m_pPreviewMask.reset(record.m_pMask ? new CMask(*record.m_pMask) : nullptr);
  ShellWriteProfileInt(kLineCorrectionSection, u"Horizontal", m_bHorizontal);
  ShellWriteProfileInt(kLineCorrectionSection, u"Method", m_nMethod);
  ShellWriteProfileInt(kLineCorrectionSection, u"m_bUseExclusion", m_bUseExclusion);
  ShellWriteProfileInt(kLineCorrectionSection, u"bModifyZAxisOrigin", m_bModifyZAxisOrigin);

  CTypedPtrArray<CObArray, CKXObject*> preview;
  record.TakePreviewResults(preview);
  std::unique_ptr<CKXMatrix16> corrected;
  // The previews now belong to this method: the first matrix is kept, and whatever else the dialog
  // handed back is deleted.
  for (INT_PTR i = 0; i < preview.GetSize(); ++i) {
    auto* m = dynamic_cast<CKXMatrix16*>(preview[i]);
    if (m && !corrected)
      corrected.reset(m);
    else
      delete preview[i];
  }
  if (corrected) {
    m_pResult = std::move(corrected);
    m_bReuseParameters = FALSE;
  } else {
    // Without a preview the run computes the correction: the user's OK still gives a result.
    m_bReuseParameters = TRUE;
  }
  return TRUE;
}

// ---- running ---------------------------------------------------------------------------------------

BOOL CLineCorrectionOperator::RunOperator() {
  m_lstResults.RemoveAll();
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  try {
    // When the flag is clear, this block is skipped and m_pResult must already hold the dialog's
    // preview.
    if (m_bReuseParameters) {
      m_pResult.reset();
      m_pPreviewMask.reset();
      // The mask is rebuilt from the steps against the current input, whose size may differ from
      // the one the steps were drawn on. Without exclusion it stays null and the correction uses
      // no mask.
      if (m_bUseExclusion) m_pPreviewMask.reset(BuildMaskFromLevelOperations(pInput, m_aLevelOperations, nullptr,
                                                                             ShowUserMessage));
      std::unique_ptr<CKXMatrix16> out;
      const int nDirection = m_bHorizontal ? LINE_CORRECTION_COLUMNS : LINE_CORRECTION_ROWS;
      // Any method value other than centring, even an unknown one from an archive, falls back to
      // the least squares line.
      const int nMethod = m_nMethod == LINE_CORRECTION_CENTRING ? LINE_CORRECTION_MEAN : LINE_CORRECTION_LS_LINE;
      if (!CorrectLineDefects(pInput, out, nMethod, nDirection, m_bUseExclusion ? m_pPreviewMask.get() : nullptr,
                              m_bModifyZAxisOrigin, ShowUserMessage, CurrentComputationContext()))
        return FALSE;
      m_pResult = std::move(out);
    }
  } catch (const CException&) {
    m_pResult.reset();
    return FALSE;
  } catch (const std::bad_alloc&) {
    m_pResult.reset();
    return FALSE;
  }
  // Releasing the result below leaves m_pResult null, so a further run needs m_bReuseParameters
  // set or it ends here.
  if (!m_pResult) return FALSE;
  m_lstResults.Add(m_pResult.release());
  return TRUE;
}

// ---- description, thumbnail ------------------------------------------------------------------------

CString CLineCorrectionOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  if (!pResult) return CString();
  const auto* m = dynamic_cast<const CKXBaseMatrix*>(pResult);
  // A result with fewer than two rows is a profile, for which line by line wording makes no sense:
  // kind 1 then gives an empty text and kind 2 names a mean profile.
  const bool bLines = m && m->GetNy() >= 2;
  const bool bCentring = m_nMethod == LINE_CORRECTION_CENTRING;
  const CString strWay = m_bHorizontal ? u"Column by column " : u"Line by line ";
  if (nKind == 1) return bLines ? strWay + (bCentring ? u"centering" : u"levelling") : CString();
  if (nKind == 2)
    return bLines ? strWay + (bCentring ? u"centered" : u"levelled")
                  : CString(u"Mean profile, ") + (m_bHorizontal ? u"horizontal" : u"vertical");
  return u"?";
}

CDIB* CLineCorrectionOperator::MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                                                    int nNonMeasuredColor) {
  const auto* p = dynamic_cast<const CKXMatrix16*>(
      pBank && m_aInputIds.GetSize() ? pBank->FindStudiableById(static_cast<int>(m_aInputIds[0])) : nullptr);
  if (!p || p->GetStudiableType() != STUDIABLE_SURFACE) return nullptr;
  if (!m_pPreviewMask) return COperator::MakeSurfaceThumbnail(pBank, rect, pPalette, nNonMeasuredColor);
  // The mask is laid over the surface point by point, so no image is made when their sizes differ,
  // as after a change of input.
  if (m_pPreviewMask->GetNx() != p->GetNx() || m_pPreviewMask->GetNy() != p->GetNy()) return nullptr;
  return MakeTwoHalfSurfaceImage(p, m_pPreviewMask.get(), p->GetMask(), pPalette, nNonMeasuredColor);
}

// ---- command files ---------------------------------------------------------------------------------

BOOL CLineCorrectionOperator::ExecuteModifyCommand(const CString& strArguments) {
  static const CString kKeyword(u"SET_2_VERTICAL_BANDS");
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput || strArguments.Left(kKeyword.GetLength()) != kKeyword) return FALSE;
  // Default bands cover 20 to 40 % and 60 to 80 % of the width. They are already in order, so only
  // positions read from the command pass through OrderPair.
  double v[4] = {0.2, 0.4, 0.6, 0.8};
  if (ReadCommandPositions(strArguments, kKeyword.GetLength(), *pInput, v)) {
    OrderPair(v[0], v[1]);
    OrderPair(v[2], v[3]);
  }
  CLevelOpArray steps;
  // Everything is excluded before the two bands are included, which leaves only the bands as
  // reference.
  steps.Add(new CLevelOperation(nullptr, LEVELOP_EXCLUDE_ALL));
  steps.Add(new CLevelOperation(NewVerticalBand(v[0], v[1]), LEVELOP_INCLUDE));
  steps.Add(new CLevelOperation(NewVerticalBand(v[2], v[3]), LEVELOP_INCLUDE));
  ReplaceSteps(steps);
  // Without a document the new steps are stored but nothing is run again, and the command still
  // counts as done.
  if (m_pDocument) m_pDocument->RecallOperatorOf(this, FALSE);
  return TRUE;
}
