/*
 * Applies retouching steps to a measured profile or surface, and builds one such step from the
 * settings of the fill-in of non-measured points. Both operators have the same path: InitOperator
 * looks at the input, DefineOperator runs the dialog and may keep its preview in m_pResult, and
 * RunOperator either hands that preview over or computes the result on a clone of the input.
 * m_bReuseParameters carries this choice from DefineOperator to RunOperator. Archived steps hold
 * only their kind and settings, so PrepareForKernel must set the region and non-measured flags
 * before EraseDefects sees a step.
 */
#include "RetouchOperators.h"

#include <cstdlib>
#include <new>

#include "DefectErasing.h"
#include "Exceptions.h"
#include "FillNonMeasured.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "OperatorRunSupport.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "Snake.h"
#include "resource.h"
#include "ComputationContext.h"

// The third argument is the name stored in documents. It differs from the class name, so renaming
// the class must leave this string alone or stored steps no longer find their class.
// VERSIONABLE_SCHEMA lets Serialize receive an older schema number instead of the archive
// rejecting it.
IMPLEMENT_SERIAL_ALTERNATIVE(CArchivedDefectsNMPOperation, CObject,
                             CArchivedDefectsNMPOperation::CURRENT_SCHEMA | VERSIONABLE_SCHEMA, "CDefectsNMPOperation")
IMPLEMENT_SERIAL(COpDefectsAndNMPTreatment, COperator, COpDefectsAndNMPTreatment::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CNonMeasuredPtsErasingOperator, COperator,
                 CNonMeasuredPtsErasingOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kFillSection = u"Dialogs\\NonMeasuredPoints";

// Relies on the value methods being numbered without a gap from DEFECTS_MAXIMUM to DEFECTS_MEAN; a
// method inserted between them would change how schema 1 steps are read.
bool IsValueMethod(int nMethod) { return nMethod >= DEFECTS_MAXIMUM && nMethod <= DEFECTS_MEAN; }

// Removes a mask that marks every point measured.
void DropMaskWithoutHoles(CKXMatrix16& m) {
  if (m.GetMask() && m.GetMask()->CountValue(MASK_NOT_MEASURED) == 0) m.DeleteMask();
}

}  // namespace

// ---- the step --------------------------------------------------------------------------------------

CArchivedDefectsNMPOperation::CArchivedDefectsNMPOperation() {
  // -1 stands for "not set" in these three fields. Steps read from a document keep it wherever the
  // stream has no value for the field.
  m_nMethod = -1;
  m_nReferenceSource = -1;
  m_nSmallZoneSize = -1;
}

// Copies field by field, so a new member must be added here as well as in Serialize. The shape is
// cloned because each step owns its own; a step without a shape gives a copy without one. The
// caller owns the returned step.
CArchivedDefectsNMPOperation* CArchivedDefectsNMPOperation::Copy() const {
  auto* p = new CArchivedDefectsNMPOperation;
  p->m_nKind = m_nKind, p->m_nAreaType = m_nAreaType, p->m_bNMPParams = m_bNMPParams;
  p->m_bRegion = m_bRegion;
  if (m_pSnake) p->m_pSnake.reset(m_pSnake->Clone());
  p->m_bNonMeasuredOnly = m_bNonMeasuredOnly;
  p->m_nMethod = m_nMethod;
  p->m_nReferenceSource = m_nReferenceSource;
  p->m_bDilation = m_bDilation;
  p->m_dDilationDistance = m_dDilationDistance;
  p->m_bSmallZones = m_bSmallZones;
  p->m_nSmallZoneSize = m_nSmallZoneSize;
  return p;
}

// Both flags are derived from m_nKind and m_bNMPParams and are not archived. A fill step gets
// region FALSE and non-measured TRUE; a shape step gets region TRUE, and non-measured TRUE only
// with m_bNMPParams set; an unset kind gets FALSE for both. Call it again after changing either
// field.
void CArchivedDefectsNMPOperation::PrepareForKernel() {
  m_bRegion = m_nKind == RETOUCH_STEP_REGION;
  // A shape step with its non-measured-point fields treats only the non-measured points inside.
  m_bNonMeasuredOnly = m_nKind == RETOUCH_STEP_FILL || (m_nKind == RETOUCH_STEP_REGION && m_bNMPParams);
}

// Reading must take the fields in exactly the order and width they are written, since the stream
// has no field names. Integers and flags travel as LONG.
void CArchivedDefectsNMPOperation::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nKind);
    if (m_nKind == RETOUCH_STEP_REGION) {
      ar << static_cast<LONG>(m_nAreaType);
      ar.WriteObject(m_pSnake.get());
    }
    // This flag tells the reader whether the four dilation and small-zone fields follow. With it
    // clear, they are absent and their values are lost on saving.
    ar << static_cast<LONG>(m_bNMPParams);
    if (m_bNMPParams)
      ar << static_cast<LONG>(m_bDilation) << m_dDilationDistance << static_cast<LONG>(m_bSmallZones)
         << static_cast<LONG>(m_nSmallZoneSize);
    ar << static_cast<LONG>(m_nMethod) << static_cast<LONG>(m_nReferenceSource);
    // The reserved block must stay as long as the SkipBytes call of the reading branch, or the
    // next object in the archive is read from the wrong place.
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT nSchema = operator_support::ReadSchema(ar, CURRENT_SCHEMA);
  LONG n = 0;
  ar >> n;
  m_nKind = n;
  if (m_nKind == RETOUCH_STEP_REGION) {
    ar >> n;
    m_nAreaType = n;
    // ReadOwnedObject checks the class against CSnake, which is what makes the static_cast valid.
    m_pSnake.reset(static_cast<CSnake*>(ar.ReadOwnedObject(RUNTIME_CLASS(CSnake))));
  }
  ar >> n;
  m_bNMPParams = n != 0;
  if (m_bNMPParams) {
    ar >> n;
    m_bDilation = n != 0;
    ar >> m_dDilationDistance;
    ar >> n;
    m_bSmallZones = n != 0;
    ar >> n;
    m_nSmallZoneSize = n;
  }
  ar >> n;
  m_nMethod = n;
  // Schema 1 stores the value source only in some steps. For a schema 1 shape step with
  // DEFECTS_SMOOTH nothing is stored here: m_nReferenceSource stays -1, and reading a LONG anyway
  // would eat four bytes of the reserved block.
  if (nSchema >= 2 || (m_nKind == RETOUCH_STEP_REGION && IsValueMethod(m_nMethod))) {
    ar >> n;
    m_nReferenceSource = n;
  }
  model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  PrepareForKernel();
}

// Null entries are skipped, so the target can grow by fewer items than the source holds. Existing
// items of the target stay, and its owner must delete the added copies.
void AppendRetouchStepCopies(const CDefectsAndNMPOpArray& from, CDefectsAndNMPOpArray& to) {
  for (INT_PTR i = 0; i < from.GetSize(); ++i)
    if (from[i]) to.Add(from[i]->Copy());
}

// Changes pStudiable in place, which is why both callers in this code pass a clone of the input.
// Only a return of 1 means that the whole list was applied; an empty list also returns 1.
int ApplyDefectsNMPOperations(UINT nTextId, const CProxyBarGraph& progress, CDefectsAndNMPOpArray& steps,
                              CKXMatrix16* pStudiable) {
  if (!pStudiable) return 0;
  progress.SetTextFromResource(nTextId);
  progress.PushLevel();
  const INT_PTR n = steps.GetSize();
  for (INT_PTR i = 0; i < n; ++i) {
    // The integer division gives whole percentages: three steps show 33, 66 and 100. With no steps
    // the loop body, and so the division by n, is not reached.
    progress.SetStage(static_cast<double>((100 * (i + 1)) / n), 100.0);
    CArchivedDefectsNMPOperation* step = steps[i];
    // A step of no kind has nothing to apply: the list is not what it claims.
    if (!step || step->m_nKind == RETOUCH_STEP_UNSET) {
      // Each return after PushLevel needs its own PopLevel to keep the progress levels balanced.
      progress.PopLevel();
      return 0;
    }
    // Recomputed for each run, so the flags match the step's present kind even if it was edited
    // after loading.
    step->PrepareForKernel();
    const int nResult = EraseDefects(pStudiable, step, CurrentComputationContext(), &progress);
    if (nResult != 1) {
      progress.PopLevel();
      return nResult;
    }
  }
  progress.PopLevel();
  DropMaskWithoutHoles(*pStudiable);
  return 1;
}

// ---- the retouch operator --------------------------------------------------------------------------

CRetouchDialogRecord::~CRetouchDialogRecord() { DeleteAllObjects(m_Operations); }

COpDefectsAndNMPTreatment::COpDefectsAndNMPTreatment() = default;

COpDefectsAndNMPTreatment::COpDefectsAndNMPTreatment(UINT nInputId) : COperator(nInputId) {}

COpDefectsAndNMPTreatment::~COpDefectsAndNMPTreatment() { DeleteAllObjects(m_Operations); }

// The operator's base data comes first, then the count, the steps and the reserved block. On
// reading, the schema must be fetched before the base data.
void COpDefectsAndNMPTreatment::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_Operations.GetSize());
    for (INT_PTR i = 0; i < m_Operations.GetSize(); ++i) ar.WriteObject(m_Operations[i]);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  operator_support::ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  // Clears the present steps first, so that reading into an operator already in use neither leaks
  // them nor appends to them.
  DeleteAllObjects(m_Operations);
  DWORD nSteps = 0;
  // Read unsigned, so a negative stored count turns into a huge one. The product below is computed
  // in 64 bits and cannot wrap, which lets CheckRemaining compare the true size before the loop
  // starts.
  ar >> nSteps;
  // An object takes at least its two-byte tag.
  ar.CheckRemaining(static_cast<ULONGLONG>(nSteps) * 2);
  // Null objects are dropped, so the list may end up shorter than nSteps. If a read throws, the
  // steps gathered so far are deleted and the exception goes on to the caller.
  try {
    for (DWORD i = 0; i < nSteps; ++i)
      if (auto* step = static_cast<CArchivedDefectsNMPOperation*>(
              ar.ReadOwnedObject(RUNTIME_CLASS(CArchivedDefectsNMPOperation))))
        m_Operations.Add(step);
  } catch (...) {
    DeleteAllObjects(m_Operations);
    throw;
  }
  model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
}

BOOL COpDefectsAndNMPTreatment::InitOperator(BOOL) {
  // The cast gives null for an input that is not a matrix, and the operator then reports that it
  // cannot be initialised.
  m_pSource = dynamic_cast<CKXMatrix16*>(GetInputStudiable(0));
  if (m_pSource) DetermineInputType();
  return m_pSource != nullptr;
}

BOOL COpDefectsAndNMPTreatment::DefineOperator(CView* pView) {
  COperatorWaitCursor wait;
  if (!m_pSource) return FALSE;
  const int nType = m_pSource->GetStudiableType();
  if (nType != STUDIABLE_PROFILE && nType != STUDIABLE_SURFACE) return FALSE;
  CRetouchDialogRecord record(nType == STUDIABLE_PROFILE ? u"C2DDefectErasingDlg" : u"CDefectsAndNMPTreatmentDlg");
  // A preview is prepared only when there are steps to show. If one of them fails, the dialog does
  // not open and the operator's settings stay as they were.
  if (m_Operations.GetSize() > 0) {
    record.m_pPreview.reset(static_cast<CKXMatrix16*>(m_pSource->Clone()));
    if (ApplyDefectsNMPOperations(IDS_PROGRESS_RETOUCHING, CProxyBarGraph(), m_Operations, record.m_pPreview.get()) !=
        1)
      return FALSE;
  }
  PrepareDialogRecord(record, *this, pView, m_pSource);
  // The dialog edits copies, so cancelling it leaves m_Operations untouched.
  AppendRetouchStepCopies(m_Operations, record.m_Operations);
  if (!OperatorHost().RunDialog(record)) return FALSE;

  // The edited steps change owner here: the pointers are moved and the record's array is emptied.
  // Without RemoveAll the record's destructor would delete steps that the operator still uses.
  DeleteAllObjects(m_Operations);
  for (INT_PTR i = 0; i < record.m_Operations.GetSize(); ++i) m_Operations.Add(record.m_Operations[i]);
  record.m_Operations.RemoveAll();
  CTypedPtrArray<CObArray, CKXObject*> previews;
  record.TakePreviewResults(previews);
  m_pResult.reset();
  // The previews now belong to this method. The first matrix becomes the result, and the others
  // are deleted.
  for (INT_PTR i = 0; i < previews.GetSize(); ++i) {
    if (!m_pResult && dynamic_cast<CKXMatrix16*>(previews[i]))
      m_pResult.reset(static_cast<CKXMatrix16*>(previews[i]));
    else
      delete previews[i];
  }
  // With a preview in hand RunOperator need not compute again; without one it applies the steps.
  m_bReuseParameters = m_pResult ? FALSE : TRUE;
  return TRUE;
}

BOOL COpDefectsAndNMPTreatment::RunOperator() {
  m_lstResults.RemoveAll();
  // Covers a run in which InitOperator has not set the source.
  if (!m_pSource) m_pSource = dynamic_cast<CKXMatrix16*>(GetInputStudiable(0));
  if (!m_pSource) return FALSE;
  COperatorWaitCursor wait;
  const BOOL bDone = operator_support::RunGuarded([&]() -> BOOL {
    if (m_bReuseParameters) {
      // Works on a clone to leave the input unchanged. A source without usable heights, or an
      // empty step list, yields that clone as it is and still counts as success.
      m_pResult.reset(static_cast<CKXMatrix16*>(m_pSource->Clone()));
      if (!m_pSource->HasNoUsableHeights() && m_Operations.GetSize() > 0 &&
          ApplyDefectsNMPOperations(IDS_PROGRESS_RETOUCHING, CProxyBarGraph(), m_Operations, m_pResult.get()) != 1)
        AfxThrowUserException();
    }
    if (!m_pResult) AfxThrowUserException();
    // release passes ownership to the result list and leaves m_pResult null, so a kept preview
    // serves for one run.
    m_lstResults.Add(m_pResult.release());
    return TRUE;
  });
  if (!bDone) m_pResult.reset();
  return bDone;
}

// Kind 1 names the operation and kind 2 its result. The "filling" suffix is added when no step
// rebuilds a shape, which includes an empty list.
CString COpDefectsAndNMPTreatment::GetDescription(int nKind, const CKXObject*) const {
  if (nKind != 1 && nKind != 2) return LoadStringById(IDS_OPERATOR_UNKNOWN);
  const CKXObject* pInput = GetInputStudiable(0);
  const bool bProfile = pInput && pInput->GetStudiableType() == STUDIABLE_PROFILE;
  CString str = LoadStringById(bProfile ? (nKind == 1 ? IDS_RETOUCHING_PROFILE : IDS_PROFILE_RETOUCHED)
                                        : (nKind == 1 ? IDS_RETOUCHING_SURFACE : IDS_SURFACE_RETOUCHED));
  bool bRegion = false;
  for (INT_PTR i = 0; i < m_Operations.GetSize(); ++i)
    bRegion = bRegion || (m_Operations[i] && m_Operations[i]->m_nKind == RETOUCH_STEP_REGION);
  if (!bRegion) str += u" (" + LoadStringById(IDS_FILLING_NON_MEASURED) + u")";
  return str;
}

// Appends clones, which the caller must delete, and returns how many were added; steps without a
// shape are passed over.
int COpDefectsAndNMPTreatment::GetSnakes(CTypedPtrArray<CObArray, CSnake*>& snakes) const {
  int n = 0;
  for (INT_PTR i = 0; i < m_Operations.GetSize(); ++i)
    if (m_Operations[i] && m_Operations[i]->m_pSnake) {
      snakes.Add(m_Operations[i]->m_pSnake->Clone());
      ++n;
    }
  return n;
}

// ---- the fill-in operator --------------------------------------------------------------------------

CNonMeasuredPtsErasingOperator::CNonMeasuredPtsErasingOperator() = default;

// Starts from the settings last confirmed in the dialog. The dilation distance is not among them,
// because InitOperator derives it from the input.
CNonMeasuredPtsErasingOperator::CNonMeasuredPtsErasingOperator(UINT nInputId) : COperator(nInputId) {
  m_nFillInMethod = static_cast<int>(ShellGetProfileInt(kFillSection, u"FillInMethod", 0));
  m_nValue = static_cast<int>(ShellGetProfileInt(kFillSection, u"Value", 1));
  m_nSmallZoneSize = static_cast<int>(ShellGetProfileInt(kFillSection, u"SmallZoneSize", 50));
  m_bOnlySmallZones = static_cast<int>(ShellGetProfileInt(kFillSection, u"bOnlySmallZones", 0));
  m_bDilationBeforeFilling = ReadOperatorFlag(kFillSection, u"DilationBeforeFilling", FALSE) == 1;
}

CNonMeasuredPtsErasingOperator::~CNonMeasuredPtsErasingOperator() = default;

void CNonMeasuredPtsErasingOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_nFillInMethod) << static_cast<LONG>(m_nValue) << static_cast<LONG>(m_nSmallZoneSize)
       << static_cast<LONG>(m_bOnlySmallZones) << static_cast<LONG>(m_bDilationBeforeFilling) << m_dDilation;
    model_archive::WriteZeros(ar, 60);
    return;
  }
  const UINT nSchema = operator_support::ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG n = 0;
  // Schema 1 stores none of these four settings, so they keep the values they already have.
  if (nSchema >= 2) {
    ar >> n, m_nFillInMethod = n;
    ar >> n, m_nValue = n;
    ar >> n, m_nSmallZoneSize = n;
    ar >> n, m_bOnlySmallZones = n != 0;
  }
  // Set before the schema test because documents before schema 4 have no such flag and count as
  // dilated.
  m_bDilationBeforeFilling = TRUE;
  if (nSchema >= 4) {
    ar >> n;
    m_bDilationBeforeFilling = n != 0;
  }
  m_bOldDilation = FALSE;
  if (nSchema >= 5)
    ar >> m_dDilation;
  else
    m_bOldDilation = TRUE;  // two X steps of the input, worked out when it is at hand
  // In schema 4 the dilation flag takes four bytes and the reserved block has 60, together the 64
  // of schema 3. Schemas 1 and 2 have no block to skip.
  if (nSchema >= 3) model_archive::SkipBytes(ar, nSchema == 3 ? 64 : 60, CArchiveException::endOfFile);
}

BOOL CNonMeasuredPtsErasingOperator::InitOperator(BOOL) {
  const auto* input = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!input) return FALSE;
  DetermineInputType();
  // When a document is reapplied the stored distance is kept, unless it still has to be derived
  // from an old schema. Otherwise one X step is used: with a step of 0.0005 mm, m_dDilation
  // becomes 0.0005, or 0.001 for an old document.
  if (operator_support::IsReapplying(m_pDocument) && !m_bOldDilation) return TRUE;
  m_dDilation = input->GetStepMm(AXIS_X) * (m_bOldDilation ? 2.0 : 1.0);
  // Cleared once the distance is known, so that a later call does not take the old document's path
  // again.
  m_bOldDilation = FALSE;
  return TRUE;
}

// Translates the settings into the step that EraseDefects understands. An unknown fill-in method
// gives -1, which RunOperator refuses before calling the kernel. The step is returned ready, with
// its flags already derived.
std::unique_ptr<CArchivedDefectsNMPOperation> CNonMeasuredPtsErasingOperator::MakeFillStep() const {
  auto step = std::make_unique<CArchivedDefectsNMPOperation>();
  step->m_nKind = RETOUCH_STEP_FILL;
  step->m_bNMPParams = TRUE;
  switch (m_nFillInMethod) {
    case FILL_IN_LEAVE: step->m_nMethod = DEFECTS_NON_MEASURED; break;
    case FILL_IN_SMOOTH: step->m_nMethod = DEFECTS_SMOOTH; break;
    case FILL_IN_VALUE:
      step->m_nMethod = m_nValue == 0 ? DEFECTS_MAXIMUM : m_nValue == 1 ? DEFECTS_MINIMUM : DEFECTS_MEAN;
      break;
    case FILL_IN_LINE: step->m_nMethod = DEFECTS_LINE_OR_PLANE; break;
    default: step->m_nMethod = -1; break;
  }
  step->m_bDilation = m_bDilationBeforeFilling;
  step->m_dDilationDistance = m_dDilation;
  step->m_bSmallZones = m_bOnlySmallZones;
  step->m_nSmallZoneSize = m_nSmallZoneSize;
  step->PrepareForKernel();
  return step;
}

BOOL CNonMeasuredPtsErasingOperator::DefineOperator(CView* pView) {
  auto* input = dynamic_cast<CKXMatrix16*>(GetInputStudiable(0));
  if (!input) return FALSE;
  CNonMeasuredPointsDialogRecord record(u"CNonMeasuredPointsDlg");
  PrepareDialogRecord(record, *this, pView, input);
  record.m_nFillInMethod = m_nFillInMethod, record.m_nValue = m_nValue;
  record.m_nSmallZoneSize = m_nSmallZoneSize, record.m_bOnlySmallZones = m_bOnlySmallZones;
  record.m_bDilationBeforeFilling = m_bDilationBeforeFilling;
  // The dilation as the dialog shows it: in the X step unit, with the user's digits.
  record.m_strDilationUnit = input->GetStepUnit(AXIS_X);
  // The factor turns a length in the dialog's unit into millimetres. With a factor of 0.001, 0.002
  // mm is shown as 2, and the 2 coming back is stored as 0.002.
  const double dFactor = OperatorMmFactor(record.m_strDilationUnit);
  // Going through text rounds the number to the displayed digits, so confirming the dialog
  // unchanged may store a slightly rounded distance.
  record.m_dDilation = std::strtod(FormatNumberWithPrefs(m_dDilation / dFactor).ToUtf8().c_str(), nullptr);
  if (!OperatorHost().RunDialog(record)) {
    m_pResult.reset();
    return FALSE;
  }
  CTypedPtrArray<CObArray, CKXObject*> previews;
  record.TakePreviewResults(previews);
  m_bReuseParameters = TRUE;
  // Only the first preview can become the result, and only if it is a matrix; the rest are
  // deleted. If none is kept, m_bReuseParameters stays TRUE and RunOperator computes from the
  // settings.
  for (INT_PTR i = 0; i < previews.GetSize(); ++i) {
    if (i == 0 && dynamic_cast<CKXMatrix16*>(previews[i])) {
      m_pResult.reset(static_cast<CKXMatrix16*>(previews[i]));
      m_bReuseParameters = FALSE;
    } else {
      delete previews[i];
    }
  }
  m_nFillInMethod = record.m_nFillInMethod, m_nValue = record.m_nValue;
  m_nSmallZoneSize = record.m_nSmallZoneSize, m_bOnlySmallZones = record.m_bOnlySmallZones;
  m_bDilationBeforeFilling = record.m_bDilationBeforeFilling;
  // Uses the unit held in the record, so that the number and its unit stay paired.
  m_dDilation = record.m_dDilation * OperatorMmFactor(record.m_strDilationUnit);
  // Saved only after the dialog is confirmed; the constructor taking an input id reads these
  // values back under the same keys.
  ShellWriteProfileInt(kFillSection, u"FillInMethod", m_nFillInMethod);
  ShellWriteProfileInt(kFillSection, u"Value", m_nValue);
  ShellWriteProfileInt(kFillSection, u"SmallZoneSize", m_nSmallZoneSize);
  ShellWriteProfileInt(kFillSection, u"bOnlySmallZones", m_bOnlySmallZones);
  if (m_bDilationBeforeFilling == 0 || m_bDilationBeforeFilling == 1)
    WriteOperatorFlag(kFillSection, u"DilationBeforeFilling", m_bDilationBeforeFilling);
  return TRUE;
}

BOOL CNonMeasuredPtsErasingOperator::RunOperator() {
  COperatorWaitCursor wait;
  m_lstResults.RemoveAll();
  const auto* input = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!input) return FALSE;
  const BOOL bDone = operator_support::RunGuarded([&]() -> BOOL {
    if (m_bReuseParameters) {
      // Smooth filling of a profile has its own routine, which returns a new object and receives
      // only the dilation flag. The other cases go through the fill step on a clone.
      if (input->GetStudiableType() == STUDIABLE_PROFILE && m_nFillInMethod == FILL_IN_SMOOTH) {
        std::unique_ptr<CKXObject> filled = FillNonMeasuredPoints(input, m_bDilationBeforeFilling);
        // Checked before release, so an object of another class is still deleted by its unique_ptr
        // when the exception is thrown.
        if (!dynamic_cast<CKXMatrix16*>(filled.get())) AfxThrowUserException();
        m_pResult.reset(static_cast<CKXMatrix16*>(filled.release()));
      } else {
        m_pResult.reset(static_cast<CKXMatrix16*>(input->Clone()));
        const auto step = MakeFillStep();
        if (step->m_nMethod < 0 || EraseDefects(m_pResult.get(), step.get(), CurrentComputationContext(), nullptr) != 1) AfxThrowUserException();
      }
    }
    if (!m_pResult) AfxThrowUserException();
    DropMaskWithoutHoles(*m_pResult);
    // The list takes over the result, and m_pResult is null afterwards.
    m_lstResults.InsertAt(0, m_pResult.release());
    return TRUE;
  });
  if (!bDone) m_pResult.reset();
  return bDone;
}

CString CNonMeasuredPtsErasingOperator::GetDescription(int nKind, const CKXObject*) const {
  if (nKind == 1) return LoadStringById(IDS_PROGRESS_ERASING_NON_MEASURED);
  if (nKind != 2) return LoadStringById(IDS_OPERATOR_UNKNOWN);
  CString str = LoadStringById(IDS_NON_MEASURED_ERASED);
  CString strDetail;
  if (m_nFillInMethod == FILL_IN_SMOOTH) {
    strDetail = LoadStringById(IDS_FILL_SMOOTH_SHAPE);
  } else if (m_nFillInMethod == FILL_IN_VALUE) {
    const UINT nValue = m_nValue == 0 ? IDS_FILL_THE_MAXIMUM
                        : m_nValue == 1 ? IDS_FILL_THE_MINIMUM
                        : m_nValue == 2 ? IDS_FILL_ZERO
                                        : 0;
    // A value outside 0 to 2 has no text of its own, and an empty string is put into the format
    // instead.
    strDetail.Format(LoadStringById(IDS_FILL_REPLACED_BY), nValue ? LoadStringById(nValue).GetString() : u"");
  }
  // Only the smooth and value methods fill in a detail; the others leave the description at its
  // single line.
  if (!strDetail.IsEmpty()) str += u"\n" + strDetail;
  return str;
}
