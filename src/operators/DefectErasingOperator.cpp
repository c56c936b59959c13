/*
 * Holds a list of contour defects and turns it into a COpDefectsAndNMPTreatment, which does the
 * actual retouching. MakeRetouchOperator is the shared core: the replacement callback uses it to
 * swap the operator in an opened document, and RunOperator uses it to build a temporary operator
 * whose results it takes over. Serialize and DefineOperator fill m_Defects, whose pointers are
 * owned, so both call DeleteDefects before putting new ones in.
 */
#include "DefectErasingOperator.h"

#include <new>

#include "DefectsNMPOperation.h"
#include "KXMatrix16.h"
#include "ModelArchive.h"
#include "OperationItem.h"
#include "OperatorHelpers.h"
#include "OperatorRunSupport.h"
#include "ProfileAccess.h"
#include "RetouchOperators.h"
#include "Snake.h"
#include "resource.h"

// Without VERSIONABLE_SCHEMA the archive would refuse records of schema 1 and 2 before Serialize
// could read them.
IMPLEMENT_SERIAL(CDefectErasingOperator, COperator, CDefectErasingOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

using namespace operator_support;

namespace {

constexpr const WCHAR* kProfileSection = u"Dialogs\\DefectErasing2D";
constexpr const WCHAR* kSurfaceSection = u"Dialogs\\DefectErasing";

// The retouch method of each old method code 0 to 5.
constexpr int kMethodOfCode[6] = {1, 0, 5, 4, 3, 2};

// Answers Current for an operator of another class, Replaced with pNew set to an operator the
// caller now owns, or Failed on bad_alloc, in which case pNew is not touched.
EOperatorReplacement ReplaceByRetouchOperator(const COperator& old, COperator*& pNew) {
  const auto* eraser = dynamic_cast<const CDefectErasingOperator*>(&old);
  if (!eraser) return EOperatorReplacement::Current;
  try {
    std::unique_ptr<COpDefectsAndNMPTreatment> retouch = eraser->MakeRetouchOperator();
    // MakeRetouchOperator carries over only inputs and steps, so the result names have to be
    // copied separately.
    retouch->m_aResultNames.Copy(eraser->m_aResultNames);
    pNew = retouch.release();
    return EOperatorReplacement::Replaced;
  } catch (const std::bad_alloc&) {
  }
  return EOperatorReplacement::Failed;
}

}  // namespace

// The initialiser of g_bReplacementRegistered calls this during static initialisation, so it may
// rely only on what is ready that early.
void RegisterDefectErasingReplacement() { SetOperatorReplacement(ReplaceByRetouchOperator); }

namespace {
// Wherever this class can be read, documents replace it on open; the program need not ask.
[[maybe_unused]] const bool g_bReplacementRegistered = (RegisterDefectErasingReplacement(), true);
}  // namespace

CDefectErasingOperator::CDefectErasingOperator() = default;

CDefectErasingOperator::CDefectErasingOperator(UINT nInputId) : COperator(nInputId) {}

CDefectErasingOperator::~CDefectErasingOperator() { DeleteDefects(); }

// Emptying the array after the deletes leaves no dangling pointers, so a second call, such as the
// destructor's after a failed load, finds nothing to free.
void CDefectErasingOperator::DeleteDefects() {
  for (INT_PTR i = 0; i < m_Defects.GetSize(); ++i) delete m_Defects[i];
  m_Defects.RemoveAll();
}

void CDefectErasingOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    // Fields go out as LONG in the order area type, shape type, count, defects, contour flag,
    // reserve; the loading branch depends on this order.
    ar << static_cast<LONG>(m_nAreaType) << static_cast<LONG>(m_nShapeType)
       << static_cast<LONG>(m_Defects.GetSize());
    for (INT_PTR i = 0; i < m_Defects.GetSize(); ++i) ar.WriteObject(m_Defects[i]);
    ar << static_cast<LONG>(m_bRadContour);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT nSchema = ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG nArea = 0, nShape = 0, nCount = 0;
  ar >> nArea >> nShape;
  // The count is outside input: each defect takes at least a two-byte reference.
  nCount = ar.ReadInRange<LONG>(0, INT32_MAX);
  // A count of 1000 thus needs 2000 bytes still to come. Widening to 64 bits first keeps the
  // product from overflowing for counts near INT32_MAX.
  ar.CheckRemaining(static_cast<ULONGLONG>(nCount) * 2);
  m_nAreaType = nArea, m_nShapeType = nShape;
  DeleteDefects();
  try {
    for (LONG i = 0; i < nCount; ++i) {
      CObject* p = ar.ReadObject(RUNTIME_CLASS(COperationItem));
      auto* item = dynamic_cast<COperationItem*>(p);
      // An object of another class ends as badClass and a stored null reference as badIndex, so
      // loading never puts a null entry into m_Defects.
      if (!item) {
        if (p && !dynamic_cast<COperationItem*>(p)) AfxThrowArchiveException(CArchiveException::badClass);
        AfxThrowArchiveException(CArchiveException::badIndex);
      }
      m_Defects.Add(item);
    }
    // This value stands for schema 1, whose records stop after the defects. The flag is read from
    // schema 2 on and the reserve from schema 3 on.
    m_bRadContour = TRUE;
    if (nSchema >= 2) {
      LONG n = 0;
      ar >> n;
      m_bRadContour = n != 0;
    }
    if (nSchema >= 3) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  } catch (...) {
    // Drops the defects read so far, so that a half-read list cannot pass for a complete one.
    DeleteDefects();
    throw;
  }
  m_bReuseParameters = TRUE;
}

BOOL CDefectErasingOperator::InitOperator(BOOL) {
  const CKXObject* p = GetInputStudiable(0);
  if (!p) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  // A reapplied operator keeps the settings it already has; the last used ones from the profile
  // would overwrite them.
  if (IsReapplying(m_pDocument)) return TRUE;
  if (p->GetStudiableType() == STUDIABLE_PROFILE) {
    m_nShapeType = static_cast<int>(ShellGetProfileInt(kProfileSection, u"ShapeType", 1));
  } else {
    m_nAreaType = static_cast<int>(ShellGetProfileInt(kSurfaceSection, u"AreaType", 0));
    m_nShapeType = static_cast<int>(ShellGetProfileInt(kSurfaceSection, u"ShapeType", 2));
    m_bRadContour = ShellGetProfileInt(kSurfaceSection, u"RadContour", 0) != 0;
  }
  return TRUE;
}

CDefectErasingDialogRecord::~CDefectErasingDialogRecord() {
  for (INT_PTR i = 0; i < m_Defects.GetSize(); ++i) delete m_Defects[i];
}

BOOL CDefectErasingOperator::DefineOperator(CView* pView) {
  // No command creates this operator (opened documents run it as a retouch operator); its dialog edits
  // the defects of a surface.
  const CKXObject* input = GetInputStudiable(0);
  if (!input || input->GetStudiableType() != STUDIABLE_SURFACE) return FALSE;
  CDefectErasingDialogRecord record(u"CDefectErasingDlg");
  PrepareDialogRecord(record, *this, pView, input);
  record.m_nAreaType = m_nAreaType, record.m_nShapeType = m_nShapeType, record.m_bRadContour = m_bRadContour;
  // The dialog works on deep copies, so cancelling leaves m_Defects as it was and the record's
  // destructor frees the copies.
  for (INT_PTR i = 0; i < m_Defects.GetSize(); ++i)
    if (m_Defects[i]) record.m_Defects.Add(new COperationItem(*m_Defects[i]));
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_nAreaType = record.m_nAreaType, m_nShapeType = record.m_nShapeType, m_bRadContour = record.m_bRadContour;
  DeleteDefects();
  for (INT_PTR i = 0; i < record.m_Defects.GetSize(); ++i) m_Defects.Add(record.m_Defects[i]);
  // The copies now belong to m_Defects; left in the record, they would be deleted a second time by
  // its destructor.
  record.m_Defects.RemoveAll();
  // The run rebuilds the result from the defects.
  DeleteAllObjects(record.m_PreviewResults);
  ShellWriteProfileInt(kSurfaceSection, u"AreaType", m_nAreaType);
  ShellWriteProfileInt(kSurfaceSection, u"ShapeType", m_nShapeType);
  ShellWriteProfileInt(kSurfaceSection, u"RadContour", m_bRadContour);
  return TRUE;
}

std::unique_ptr<COpDefectsAndNMPTreatment> CDefectErasingOperator::MakeRetouchOperator() const {
  auto op = std::make_unique<COpDefectsAndNMPTreatment>();
  op->CopyInputsFrom(this);
  for (INT_PTR i = 0; i < m_Defects.GetSize(); ++i) {
    const COperationItem* defect = m_Defects[i];
    auto* step = new CArchivedDefectsNMPOperation;
    op->m_Operations.Add(step);
    step->m_nKind = RETOUCH_STEP_REGION;
    step->m_bNMPParams = FALSE;
    if (const CSnake* shape = defect ? defect->GetShape() : nullptr) {
      step->m_pSnake.reset(shape->Clone());
      const int k = shape->GetKind();
      // A free polygon gives 2, either kind of rectangle gives 1 and any other contour gives 0.
      step->m_nAreaType = k == SNAKE_FREE_POLYGON ? 2 : (k == SNAKE_RECTANGLE || k == SNAKE_RECTANGLE_FIXED_HEIGHT) ? 1 : 0;
    }
    const LONG code = defect ? defect->m_nOperation : 0;
    // Code 2 becomes method 5 and code 5 becomes method 2. A code outside the table, say 7, falls
    // back to entry 0, which is method 1, and so does a null defect.
    step->m_nMethod = code >= 0 && code <= 5 ? kMethodOfCode[code] : kMethodOfCode[0];
    // Only old codes 2, 3 and 4, which map to methods 5, 4 and 3, use m_nParameter: any nonzero
    // value selects reference source 1.
    if (step->m_nMethod >= 3 && step->m_nMethod <= 5) step->m_nReferenceSource = defect && defect->m_nParameter ? 1 : 0;
  }
  return op;
}

BOOL CDefectErasingOperator::RunOperator() {
  m_lstResults.RemoveAll();
  if (!dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0))) return FALSE;
  std::unique_ptr<COpDefectsAndNMPTreatment> retouch = MakeRetouchOperator();
  // The document and the reuse flag must be in place before InitOperator and RunOperator are
  // called on the temporary operator.
  retouch->BindDocument(m_pDocument);
  retouch->m_bReuseParameters = TRUE;
  if (!retouch->InitOperator(FALSE) || !retouch->RunOperator()) return FALSE;
  for (INT_PTR i = 0; i < retouch->m_lstResults.GetSize(); ++i) m_lstResults.Add(retouch->m_lstResults[i]);
  // The results were handed over by pointer, so the temporary operator must let go of them before
  // it is destroyed on return.
  retouch->m_lstResults.RemoveAll();
  return TRUE;
}

CString CDefectErasingOperator::GetDescription(int nKind, const CKXObject*) const {
  return DescribeByKind(nKind, IDS_DEFECT_ERASING, IDS_DEFECT_ERASED);
}

// Appends clones, not the defects' own contours, so the caller owns what it receives. Defects that
// are null or have no contour add nothing.
int CDefectErasingOperator::GetSnakes(CTypedPtrArray<CObArray, CSnake*>& snakes) const {
  for (INT_PTR i = 0; i < m_Defects.GetSize(); ++i)
    if (const CSnake* s = m_Defects[i] ? m_Defects[i]->GetShape() : nullptr) snakes.Add(s->Clone());
  return static_cast<int>(m_Defects.GetSize());
}
