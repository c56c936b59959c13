/*
 * Removes the tilt of a profile, a surface or a series of either, or hands on an unlevelled copy
 * when the method asks for none. InitOperator fits the stored mask to the input's size and, for
 * least squares, replays the steps into the preview mask; DefineOperator lets the user edit copies
 * and takes them over once accepted; RunOperator picks a run method by input type. Except for the
 * minimum zone, the fit goes through LevelOne, which reads the preview mask, so whatever moves a
 * bar or a point must rebuild that mask before the next run. A preview left by the dialog can
 * replace one fit of a single matrix.
 */
#include "LevellingOperator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <string>

#include "ComputationContext.h"
#include "BankItem.h"
#include "DIB.h"
#include "Exceptions.h"
#include "ModelArchive.h"
#include "UnitFamilies.h"
#include "Utilities.h"
#include "FormFit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "Mask.h"
#include "MaskShapes.h"
#include "MessageBoxes.h"
#include "MinimumZone.h"
#include "NumbersPrefs.h"
#include "PointSnakes.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "RectangularSnake.h"
#include "StudiableImages.h"
#include "Units.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// VERSIONABLE_SCHEMA lets MFC pass older schema numbers to Serialize instead of refusing them, so
// Serialize has to check the range itself.
IMPLEMENT_SERIAL(CLevellingOperator, COperator, CLevellingOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kSection = u"Dialogs\\Levelling";

// Only the used points: a mask that keeps every point says nothing.
bool UsesEveryPoint(const CMask& mask) {
  for (int y = 0; y < mask.GetNy(); ++y)
    for (int x = 0; x < mask.GetNx(); ++x)
      if (mask.Cell(x, y) != MASK_MEASURED) return false;
  return true;
}

// A result carries a mask only when that mask leaves some point out.
void DropFullMask(CKXMatrix16& m) {
  if (m.GetMask() && UsesEveryPoint(*m.GetMask())) m.DeleteMask();
}

// Falls back to 1 when the unit gives no positive factor, so callers can divide by the result.
double MmFactor(const CString& strUnit) {
  const double f = UnitToMillimetreFactor(strUnit);
  return f > 0.0 ? f : 1.0;
}

// The sides are raised to at least 1, so an input without points still gets a one-cell mask. The
// caller owns it.
CMask* NewMask(int nx, int ny, BYTE value) {
  auto* m = new CMask(std::max(nx, 1), std::max(ny, 1));
  m->Fill(value);
  return m;
}

// The progress level of a loop, closed on every exit.
class CProgressLevel {
 public:
  CProgressLevel() { m_progress.PushLevel(); }
  ~CProgressLevel() { m_progress.PopLevel(); }
  // The percentage is cut to a whole number: member 1 of 3 gives 100 * 1 / 3 = 33. The max keeps
  // an empty loop from dividing by zero.
  void Stage(INT_PTR i, INT_PTR n) const { m_progress.SetStage(static_cast<double>(100 * i / std::max<INT_PTR>(n, 1)), 100.0); }
  CProgressLevel(const CProgressLevel&) = delete;
  CProgressLevel& operator=(const CProgressLevel&) = delete;

 private:
  CProxyBarGraph m_progress;
};

}  // namespace

// ---- bars ------------------------------------------------------------------------------------------

CSnake* NewLevellingBar(double x0, double x1) {
  // The bar is made with its default points and then moved to the wanted X range. The caller owns
  // the returned snake.
  const RECT limits{0, 0, 100, 30};
  auto* bar = new CRectangularSnakeWithFixedHeight(&limits, 1, 0, 1, 1, CRealPoint(0.0, 0.0));
  bar->SetDefaultPoints();
  SetBarXRange(*bar, x0, x1);
  return bar;
}

// Moves only the X of the defining points, as fractions of the profile's length; Y is left alone.
// A snake without points is left unchanged.
void SetBarXRange(CSnake& bar, double x0, double x1) {
  CRealPointArray points;
  bar.GetDefiningPoints(points);
  const INT_PTR n = points.GetSize();
  if (n == 0) return;
  if (n == 2 || n == 4) {
    // Two corners (left, right) or the four of the outline (left, right, right, left).
    points[0].x = x0;
    points[1].x = x1;
    if (n == 4) {
      points[2].x = x1;
      points[3].x = x0;
    }
  } else {
    // With another number of points, each goes to the end it is nearer to. Between lo = 0.2 and hi
    // = 0.4, a point at 0.25 goes to x0 and one at 0.35 to x1; one in the middle goes to x0.
    double lo = points[0].x, hi = points[0].x;
    for (INT_PTR i = 1; i < n; ++i) lo = std::min(lo, points[i].x), hi = std::max(hi, points[i].x);
    for (INT_PTR i = 0; i < n; ++i) points[i].x = points[i].x - lo <= hi - points[i].x ? x0 : x1;
  }
  // The device points and the bounds follow from the defining points, so they are refreshed after
  // the points are set.
  bar.SetDefiningPointsFromArray(points);
  bar.UpdateDevicePoints();
  bar.UpdateBounds();
}

// ---- dialog record ---------------------------------------------------------------------------------

CLevellingDialogRecord::~CLevellingDialogRecord() {
  // The record owns its steps, bars and three-point shape, so what the operator wants to keep must
  // be cloned before the record goes out of scope.
  DeleteAllObjects(m_Steps);
  delete m_pBars[0];
  delete m_pBars[1];
  delete m_pThreePointSnake;
}

// ---- construction ----------------------------------------------------------------------------------

CLevellingOperator::CLevellingOperator() = default;

CLevellingOperator::CLevellingOperator(UINT nInputId) : COperator(nInputId) {
  // A new operator starts from the choices last accepted in the dialog; DefineOperator writes
  // these same keys.
  m_nMethod = static_cast<int>(ShellGetProfileInt(kSection, u"2DMethodLevelling", 0));
  m_nSnake = static_cast<SHORT>(ShellGetProfileInt(kSection, u"Snake", 0));
  m_nNeighbourhood = static_cast<SHORT>(ShellGetProfileInt(kSection, u"Neighbourhood", 5));
  m_bRotate = ShellGetProfileInt(kSection, u"bRotate", 0) != 0;
  m_bModifyZAxisOrigin = ShellGetProfileInt(kSection, u"bModifyZAxisOrigin", 0) != 0;
}

CLevellingOperator::~CLevellingOperator() { DeleteAllObjects(m_aLevelOperations); }

// Takes over the step objects and leaves the passed array empty, so each step keeps a single
// owner. The old steps are deleted first, so the array must not hold any of them.
void CLevellingOperator::ReplaceSteps(CLevelOpArray& steps) {
  DeleteAllObjects(m_aLevelOperations);
  for (INT_PTR i = 0; i < steps.GetSize(); ++i) m_aLevelOperations.Add(steps[i]);
  steps.RemoveAll();
}

CSnake* CLevellingOperator::NewThreePointSnake() const {
  // Built on the unit rectangle, holding the three points.
  const RECT unit{0, 0, 1, 1};
  // The caller owns the shape. Its points are fractions from 0 to 1, which is why the limits are
  // the unit rectangle.
  auto* shape = new CThreePointsSnake(&unit, 1, 0, 1, 1, CRealPoint(0.0, 0.0));
  shape->SetMessageReceiver(ShowUserMessage);
  shape->AddPoints(m_ptThree, 3);
  return shape;
}

// The snake still belongs to its step. Null comes back for an index out of range, an empty slot or
// a step without a shape.
CSnake* CLevellingOperator::GetOperationSnake(int i) const {
  if (i < 0 || i >= m_aLevelOperations.GetSize() || !m_aLevelOperations[i]) return nullptr;
  return m_aLevelOperations[i]->m_pSnake;
}

void CLevellingOperator::CopyLevelOperations(CLevelOpArray& target) const {
  // This forgets the pointers without deleting them, so the target must not own any steps on
  // entry. Null steps are not copied, so positions can shift.
  target.RemoveAll();
  for (INT_PTR i = 0; i < m_aLevelOperations.GetSize(); ++i)
    if (m_aLevelOperations[i]) target.Add(new CLevelOperation(*m_aLevelOperations[i]));
}

// ---- archive ---------------------------------------------------------------------------------------

void CLevellingOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    // Least squares stores the mask the steps start from, since InitOperator can replay the steps
    // over it. The other methods store the preview mask itself.
    ar.WriteObject(m_nMethod == LEVELLING_LEAST_SQUARES ? m_pUserMask.get() : m_pPreviewMask.get());
    ar << static_cast<LONG>(m_nMethod) << m_dMinimumZone << static_cast<WORD>(m_nSnake);
    if (m_nSnake == 2)
      for (const CRealPoint& p : m_ptThree) ar << p.x << p.y;
    ar << m_nNeighbourhood;
    ar << static_cast<DWORD>(m_aLevelOperations.GetSize());
    // Null entries are written too, so that the number of objects matches the count before them;
    // reading drops them.
    for (INT_PTR i = 0; i < m_aLevelOperations.GetSize(); ++i) ar.WriteObject(m_aLevelOperations[i]);
    ar << static_cast<LONG>(m_bModifyZAxisOrigin) << static_cast<LONG>(m_bRotate);
    model_archive::WriteZeros(ar, 60);
    return;
  }

  const UINT nSchema = ar.GetObjectSchema();
  if (nSchema == 0 || nSchema > CURRENT_SCHEMA) AfxThrowArchiveException(CArchiveException::badSchema);
  SerializeOperatorBase(ar);
  // The mask lands in m_pUserMask whatever the method is; InitOperator moves it to the preview
  // mask when the method is not least squares.
  m_pUserMask.reset(static_cast<CMask*>(ar.ReadOwnedObject(RUNTIME_CLASS(CMask))));
  if (nSchema >= 10) {
    LONG nMethod = 0;
    WORD nSnake = 0;
    ar >> nMethod >> m_dMinimumZone >> nSnake;
    m_nMethod = nMethod;
    m_nSnake = static_cast<SHORT>(nSnake);
    // Schema 10 can hold the value 2 without any points after it, so the points are read from
    // schema 11 on. The flag waits for InitOperator, because the input type is not settled here.
    if (m_nSnake == 2 && nSchema >= 11) {
      for (CRealPoint& p : m_ptThree) ar >> p.x >> p.y;
      m_bThreePointsRead = m_nMethod == LEVELLING_LEAST_SQUARES;
    }
    ar >> m_nNeighbourhood;
    // Before schema 20 the stored value was twice as large: 10 becomes 5, and 11 also becomes 5.
    if (nSchema < 20) m_nNeighbourhood = static_cast<SHORT>(m_nNeighbourhood / 2);
  }
  // A stored mask that leaves points out is represented by one reference step. From schema 27 on
  // the file has its own list, and ReplaceSteps below deletes this step in favour of it.
  if (m_nMethod == LEVELLING_LEAST_SQUARES && m_pUserMask && !UsesEveryPoint(*m_pUserMask))
    m_aLevelOperations.Add(new CLevelOperation(nullptr, LEVELOP_REFERENCE));
  if (nSchema >= 27) {
    DWORD nSteps = 0;
    ar >> nSteps;
    // An object takes at least its two-byte tag.
    ar.CheckRemaining(static_cast<ULONGLONG>(nSteps) * 2);
    CLevelOpArray steps;
    try {
      for (DWORD i = 0; i < nSteps; ++i)
        if (auto* step = static_cast<CLevelOperation*>(ar.ReadOwnedObject(RUNTIME_CLASS(CLevelOperation))))
          steps.Add(step);
    } catch (...) {
      // The array does not own the steps read so far, so they are deleted before the exception
      // goes on.
      DeleteAllObjects(steps);
      throw;
    }
    ReplaceSteps(steps);
  } else {
    // Older files hold loose snakes instead of steps: none before schema 12, one from 12 to 14,
    // two from 15 to 26. Both must be read even for least squares, where they are thrown away, to
    // keep the archive position right.
    for (UINT nFirst : {12u, 15u}) {
      if (nSchema < nFirst) break;
      auto* snake = static_cast<CSnake*>(ar.ReadOwnedObject(RUNTIME_CLASS(CSnake)));
      if (snake && m_nMethod != LEVELLING_LEAST_SQUARES)
        m_aLevelOperations.Add(new CLevelOperation(snake, 0));
      else
        delete snake;
    }
  }
  if (nSchema >= 26) {
    LONG b = 0;
    ar >> b;
    m_bModifyZAxisOrigin = b != 0;
  }
  // From schema 14 on, the rotation flag takes 4 bytes and 60 are skipped; schemas 2 to 13 skip
  // the same 64 in one go, and schema 1 has nothing here.
  if (nSchema >= 14) {
    LONG b = 0;
    ar >> b;
    m_bRotate = b != 0;
    model_archive::SkipBytes(ar, 60, CArchiveException::endOfFile);
  } else if (nSchema >= 2) {
    model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  }
}

// ---- preparing and defining ------------------------------------------------------------------------

BOOL CLevellingOperator::InitOperator(BOOL) {
  const CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  // A file can pair least squares with three points. On a single surface this means the
  // three-point method; on other inputs the method stays. The flag is cleared below so that this
  // happens once after reading.
  if (m_bThreePointsRead && m_nInputType == OPERATOR_INPUT_SURFACE) m_nMethod = LEVELLING_THREE_POINTS;
  m_bThreePointsRead = FALSE;
  int nx = 0, ny = 0;
  if (const auto* m = dynamic_cast<const CKXMatrix16*>(pInput)) {
    nx = m->GetNx(), ny = m->GetNy();
  } else if (const auto* s = dynamic_cast<const CKXMatrix16Series*>(pInput)) {
    // A series is measured by its first member; an empty one leaves both sizes at 0.
    if (s->GetMemberArraySize() > 0 && s->GetMember(0)) nx = s->GetMember(0)->GetNx(), ny = s->GetMember(0)->GetNy();
  }
  // A stored mask may have been made for data of another size, so it is resampled to the present
  // one.
  auto fit = [&](std::unique_ptr<CMask>& mask) {
    if (mask && (mask->GetNx() != nx || mask->GetNy() != ny)) mask.reset(mask->Resample(nx, ny, ShowUserMessage));
  };
  if (m_nMethod != LEVELLING_LEAST_SQUARES) {
    // The move empties m_pUserMask, so a later call keeps the current preview mask instead of
    // going back to the stored one.
    if (m_pUserMask) m_pPreviewMask = std::move(m_pUserMask);
    if (!m_pPreviewMask) m_pPreviewMask.reset(NewMask(nx, ny, MASK_MEASURED));
    fit(m_pPreviewMask);
  } else {
    if (!m_pUserMask) m_pUserMask.reset(NewMask(nx, ny, MASK_MEASURED));
    fit(m_pUserMask);
    // The steps are replayed over the user mask, with the first member standing for a whole
    // series. When no mask can be built, the previous preview mask stays.
    const CKXObject* pShape = pInput;
    if (const auto* s = dynamic_cast<const CKXMatrix16Series*>(pInput)) pShape = s->GetMemberArraySize() > 0 ? s->GetMember(0) : nullptr;
    if (CMask* built = pShape ? BuildMaskFromLevelOperations(pShape, m_aLevelOperations, m_pUserMask.get(),
                                                             ShowUserMessage) : nullptr)
      m_pPreviewMask.reset(built);
  }
  return TRUE;
}

BOOL CLevellingOperator::DefineOperator(CView* pView) {
  CKXObject* pInput = nullptr;
  CKXObject* pDisplay = nullptr;
  if (!GetInputAndDisplayCopy(pInput, pDisplay)) return FALSE;
  const bool bProfile = IsProfileInput();
  const bool bSurface = IsSurfaceInput();
  if (!bProfile && !bSurface) return FALSE;

  // The dialog works on copies of the mask, the steps and the shapes, so cancelling leaves the
  // operator's own settings as they were.
  CLevellingDialogRecord record(bProfile ? u"C2DLevellingDlg" : u"CLevellingDlg");
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = m_pDocument ? m_pDocument->m_nOpenMode != OPEN_PLAIN : FALSE;
  record.m_pInput = pInput;
  record.m_pDisplayInput = pDisplay;
  // A surface series is shown through its summary matrix, which is brought up to date first.
  if (auto* s = dynamic_cast<CKXMatrix16Series*>(pInput); s && bSurface) {
    s->UpdateSummaryMatrix();
    record.m_pInput = s->GetSummaryMatrix();
  }
  if (m_pPreviewMask) record.m_pMask = std::make_unique<CMask>(*m_pPreviewMask);
  record.m_nMethod = m_nMethod;
  record.m_bRotate = m_bRotate;
  record.m_bModifyZAxisOrigin = m_bModifyZAxisOrigin;
  record.m_nNeighbourhood = m_nNeighbourhood;
  record.m_bThreePoints = m_nSnake == 2;
  // m_nSnake carries two choices in one number: 2 means three points, while 0 and 1 are the zone
  // choice. With 2 the zone choice starts at 0.
  record.m_nZoneChoice = m_nSnake == 1 ? 1 : 0;
  CopyLevelOperations(record.m_Steps);
  if (bProfile && m_nMethod == LEVELLING_TWO_BARS)
    for (int i = 0; i < 2; ++i)
      if (const CSnake* bar = GetOperationSnake(i)) record.m_pBars[i] = bar->Clone();
  if (bSurface && m_nSnake == 2) record.m_pThreePointSnake = NewThreePointSnake();

  if (!OperatorHost().RunDialog(record)) return FALSE;

  // An older preview was made with the former settings, so it is dropped before a new one is
  // considered.
  m_pAdopted.reset();
  {
    CTypedPtrArray<CObArray, CKXObject*> previews;
    record.TakePreviewResults(previews);
    // Series are levelled member by member and the minimum zone is measured by the run: those fit again.
    const bool bSingle = m_nInputType == OPERATOR_INPUT_SURFACE ||
                         (m_nInputType == OPERATOR_INPUT_PROFILE && record.m_nMethod != LEVELLING_MINIMUM_ZONE);
    auto* levelled = previews.GetSize() == 1 ? dynamic_cast<CKXMatrix16*>(previews[0]) : nullptr;
    const auto* source = dynamic_cast<const CKXMatrix16*>(pInput);
    // Exactly one preview of the input's size is needed; otherwise the next run does the fit
    // itself.
    if (bSingle && levelled && source && levelled->GetNx() == source->GetNx() && levelled->GetNy() == source->GetNy()) {
      m_pAdopted.reset(levelled);
      // The adopted matrix now belongs to m_pAdopted, so it leaves the list before the rest is
      // deleted.
      previews.RemoveAll();
    }
    DeleteAllObjects(previews);
  }

  if (record.m_pMask) m_pPreviewMask = std::make_unique<CMask>(*record.m_pMask);
  CLevelOpArray steps;
  // For a profile, methods other than least squares and two bars end with an empty list, which
  // clears the old steps.
  if (bProfile) {
    if (record.m_nMethod == LEVELLING_LEAST_SQUARES) {
      for (INT_PTR i = 0; i < record.m_Steps.GetSize(); ++i)
        if (record.m_Steps[i]) steps.Add(new CLevelOperation(*record.m_Steps[i]));
    } else if (record.m_nMethod == LEVELLING_TWO_BARS) {
      // A step is added even for a missing bar, so the list has two entries; GetEditableSnakeCount
      // and SetEditedSnakes refuse any other number.
      for (CSnake* bar : record.m_pBars) steps.Add(new CLevelOperation(bar ? bar->Clone() : nullptr, 0));
    }
    ReplaceSteps(steps);
    m_bRotate = record.m_bRotate;
    m_nMethod = record.m_nMethod;
    m_bModifyZAxisOrigin = record.m_bModifyZAxisOrigin;
    ShellWriteProfileInt(kSection, u"2DMethodLevelling", m_nMethod);
  } else {
    if (record.m_bThreePoints) {
      m_nMethod = LEVELLING_THREE_POINTS;
      m_nSnake = 2;
      m_nNeighbourhood = record.m_nNeighbourhood;
      for (int i = 0; i < 3; ++i) {
        // GetRealPoint counts from 1, m_ptThree from 0. Without a shape the default point is used,
        // and coordinates are held within 0 to 1.
        const CRealPoint p = record.m_pThreePointSnake ? record.m_pThreePointSnake->GetRealPoint(i + 1) : CRealPoint();
        m_ptThree[i] = CRealPoint(std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0));
      }
    } else {
      m_nMethod = LEVELLING_LEAST_SQUARES;
      m_nSnake = static_cast<SHORT>(record.m_nZoneChoice);
    }
    // A surface keeps its steps in three-point mode too, so they are there when the dialog is
    // opened again.
    for (INT_PTR i = 0; i < record.m_Steps.GetSize(); ++i)
      if (record.m_Steps[i]) steps.Add(new CLevelOperation(*record.m_Steps[i]));
    ReplaceSteps(steps);
    m_bModifyZAxisOrigin = record.m_bModifyZAxisOrigin;
    m_bRotate = record.m_bRotate;
    ShellWriteProfileInt(kSection, u"Snake", m_nSnake);
    ShellWriteProfileInt(kSection, u"Neighbourhood", m_nNeighbourhood);
  }
  ShellWriteProfileInt(kSection, u"bRotate", m_bRotate);
  ShellWriteProfileInt(kSection, u"bModifyZAxisOrigin", m_bModifyZAxisOrigin);
  return TRUE;
}

// ---- running ---------------------------------------------------------------------------------------

CKXMatrix16* CLevellingOperator::LevelOne(const CKXMatrix16& member) const {
  // Returns a new matrix that the caller owns, or null when levelling fails, which each caller has
  // to handle.
  const CMask* pMask = m_pPreviewMask.get();
  // A mask of another size cannot select points of this member: all points are used then.
  if (pMask && (pMask->GetNx() != member.GetNx() || pMask->GetNy() != member.GetNy())) pMask = nullptr;
  // Subtracting the plane moves heights only: the steps, and every length measured on the result,
  // stay those of the instrument. Only the rotation, which the user picks, resamples.
  return LevelMatrix16(&member, pMask, m_bRotate, FALSE, m_bModifyZAxisOrigin, CurrentComputationContext(), !IsMetricSystem());
}

// Chooses between a plain copy, the minimum zone, the dialog's preview and a new fit, in that
// order, then finishes the result the same way for all four.
BOOL CLevellingOperator::RunOnMatrix(const CKXMatrix16& input, const CKXObject* pDisplay) {
  std::unique_ptr<CKXMatrix16> result;
  if (m_nMethod == LEVELLING_NONE) {
    result.reset(static_cast<CKXMatrix16*>(input.Clone()));
  } else if (m_nInputType == OPERATOR_INPUT_PROFILE && m_nMethod == LEVELLING_MINIMUM_ZONE) {
    const auto* display = dynamic_cast<const CKXMatrix16*>(pDisplay);
    // The minimum zone works on the display copy when there is one. That copy's mask is then
    // replaced by a copy of the input's own, or by none.
    result.reset(static_cast<CKXMatrix16*>((display ? display : &input)->Clone()));
    if (!LevelProfileMinimumZone(result.get(), m_dMinimumZone, CurrentComputationContext())) return FALSE;
    result->SetMask(input.GetMask() ? new CMask(*input.GetMask()) : nullptr);
  } else if (m_pAdopted) {
    result = std::move(m_pAdopted);
  } else {
    result.reset(LevelOne(input));
    if (!result) return FALSE;
  }
  // A preview serves one run at most: it is dropped here even if another branch was taken, so a
  // later run on changed data fits again.
  m_pAdopted.reset();
  DropFullMask(*result);
  result->CompactZRange(CurrentComputationContext());
  // Unless the origin may move, the input's offset is kept, converted through millimetres: 5 µm
  // with a result in mm becomes 5 * 0.001 / 1 = 0.005.
  if (!m_bModifyZAxisOrigin)
    result->m_dZOffset = input.m_dZOffset * MmFactor(input.GetLengthUnit(AXIS_Z)) / MmFactor(result->GetLengthUnit(AXIS_Z));
  m_lstResults.InsertAt(0, result.release());
  return TRUE;
}

BOOL CLevellingOperator::RunOnProfileSeries(const CKXMatrix16Series& input) {
  // The whole series is cloned and its members are replaced one at a time, so a skipped member
  // stays as it was. With no usable heights, or with no levelling asked for, the clone itself is
  // the result.
  std::unique_ptr<CKXMatrix16Series> series(static_cast<CKXMatrix16Series*>(input.Clone()));
  if (!series->HasNoUsableHeights() && m_nMethod != LEVELLING_NONE) {
    // Both are put back on every exit, a failing member included.
    CProgressLevel level;
    CAutoUnitConversionOff noConversion;
    const INT_PTR n = series->GetMemberArraySize();
    const CString strSeriesZUnit = series->GetLengthUnit(AXIS_Z);
    for (INT_PTR i = 0; i < n; ++i) {
      level.Stage(i, n);
      CKXMatrix16* member = series->GetMember(i);
      if (!member || member->HasNoUsableHeights()) continue;
      std::unique_ptr<CKXMatrix16> levelled;
      if (m_nMethod == LEVELLING_LEAST_SQUARES || m_nMethod == LEVELLING_TWO_BARS) {
        levelled.reset(LevelOne(*member));
      } else if (m_nMethod == LEVELLING_MINIMUM_ZONE) {
        levelled.reset(static_cast<CKXMatrix16*>(member->Clone()));
        // The partial series goes with its unique_ptr.
        if (!LevelProfileMinimumZone(levelled.get(), m_dMinimumZone, CurrentComputationContext())) return FALSE;
      }
      // When neither branch gave a matrix, an unlevelled clone takes its place, and the steps
      // below apply to it as well.
      if (!levelled) levelled.reset(static_cast<CKXMatrix16*>(member->Clone()));
      levelled->CompactZRange(CurrentComputationContext());
      // The target here is the Z unit the series had before the loop, not that of the levelled
      // member. The offset is read from the old member before SetMember replaces it.
      if (!m_bModifyZAxisOrigin)
        levelled->m_dZOffset = member->m_dZOffset * MmFactor(member->GetLengthUnit(AXIS_Z)) / MmFactor(strSeriesZUnit);
      series->SetMember(static_cast<int>(i), levelled.release());
    }
    // These wait until the last member is in place, as they depend on the whole series.
    series->UpdateReferenceMember();
    series->UpdateSummaryMatrix();
  }
  m_lstResults.Add(series.release());
  return TRUE;
}

BOOL CLevellingOperator::RunOnSurfaceSeries(const CKXMatrix16Series& input) {
  const INT_PTR n = input.GetMemberArraySize();
  // Unlike the profile version, this fills a new series, so the general information has to be
  // copied over from the input.
  auto series = std::make_unique<CKXMatrix16Series>(static_cast<int>(n));
  CopyStudiableInfoToSeries(input, *series);
  {
    CProgressLevel level;
    for (INT_PTR i = 0; i < n; ++i) {
      level.Stage(i, n);
      const CKXMatrix16* member = input.GetMember(i);
      // A missing member or a failed fit fails the whole run. The unfinished series is freed by
      // its unique_ptr and no result is added.
      if (!member) return FALSE;
      std::unique_ptr<CKXMatrix16> levelled(LevelOne(*member));
      if (!levelled) return FALSE;
      DropFullMask(*levelled);
      levelled->CompactZRange(CurrentComputationContext());
      if (!m_bModifyZAxisOrigin)
        levelled->m_dZOffset =
            levelled->m_dZOffset * MmFactor(member->GetLengthUnit(AXIS_Z)) / MmFactor(levelled->GetLengthUnit(AXIS_Z));
      series->SetMember(static_cast<int>(i), levelled.release());
    }
  }
  series->UpdateReferenceMember();
  series->UpdateSummaryMatrix();
  m_lstResults.InsertAt(0, series.release());
  return TRUE;
}

BOOL CLevellingOperator::RunOperator() {
  // The list is emptied before the input is checked, so a failed run leaves no earlier result in
  // it.
  m_lstResults.RemoveAll();
  CKXObject* pInput = nullptr;
  CKXObject* pDisplay = nullptr;
  if (!GetInputAndDisplayCopy(pInput, pDisplay)) return FALSE;
  switch (m_nInputType) {
    case OPERATOR_INPUT_PROFILE:
    case OPERATOR_INPUT_SURFACE:
      // The static casts here rely on m_nInputType matching the real class of the input.
      return RunOnMatrix(*static_cast<CKXMatrix16*>(pInput), pDisplay);
    case OPERATOR_INPUT_PROFILE_SERIES:
      // A member that cannot be levelled fails the run; the partial series, the unit switch and the
      // progress level are undone on the way out.
      try {
        return RunOnProfileSeries(*static_cast<CKXMatrix16Series*>(pInput));
      } catch (const CException&) {
        return FALSE;
      } catch (const std::bad_alloc&) {
        return FALSE;
      }
    case OPERATOR_INPUT_SURFACE_SERIES:
      return RunOnSurfaceSeries(*static_cast<CKXMatrix16Series*>(pInput));
    default:
      return FALSE;
  }
}

// ---- descriptions and queries ----------------------------------------------------------------------

CString CLevellingOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  if (nKind == 1) return LoadStringById(IDS_PROGRESS_LEVELLING);
  if (nKind != 2 && nKind != 3) return LoadStringById(IDS_OPERATOR_UNKNOWN);
  // The result's own type goes first; without a result the input type is compared with the same
  // STUDIABLE_ values, so the two numberings must agree.
  const int nType = pResult ? pResult->GetStudiableType() : m_nInputType;
  // The rotation resamples the data onto a new grid: its result says so.
  auto rotated = [this](UINT nId) {
    // Without rotation the text is used as it is; with it, the text is put into the format string
    // of the rotation message.
    if (!m_bRotate) return LoadStringById(nId);
    CString text;
    text.Format(LoadStringById(IDS_LEVELLED_BY_ROTATION).GetString(), LoadStringById(nId).GetString());
    return text;
  };
  if (nType == STUDIABLE_PROFILE || nType == STUDIABLE_PROFILE_SERIES) {
    switch (m_nMethod) {
      case LEVELLING_LEAST_SQUARES:
        return rotated(IDS_LEVELLED_LS);
      case LEVELLING_MINIMUM_ZONE: {
        if (nKind == 3) return LoadStringById(IDS_LEVELLED_MZ_SHORT);
        const CString strUnit = pResult ? pResult->GetLengthUnit(AXIS_Z) : CString(u"mm");
        // The zone is kept in millimetres and shown in the result's Z unit: 0.002 mm with a result
        // in µm gives 0.002 / 0.001 = 2.
        const double dZone = m_dMinimumZone / MmFactor(strUnit);
        return LoadStringById(IDS_LEVELLED_MZ) + u" (" + FormatNumberWithPrefs(dZone) + u" " + strUnit + u")";
      }
      case LEVELLING_TWO_BARS:
        return rotated(IDS_LEVELLED_2_BARS);
      case LEVELLING_NONE:
        return LoadStringById(IDS_NOT_LEVELLED);
      default:
        return CString();
    }
  }
  if (nType == STUDIABLE_SURFACE || nType == STUDIABLE_SURFACE_SERIES) {
    if (m_nMethod == LEVELLING_LEAST_SQUARES) return rotated(IDS_LEVELLED_LS);
    if (m_nMethod == LEVELLING_THREE_POINTS) return rotated(IDS_LEVELLED_3_POINTS);
    return CString();
  }
  return LoadStringById(IDS_OPERATOR_UNKNOWN);
}

// Three-point editing is limited to a single surface; a surface series has no shapes to move.
BOOL CLevellingOperator::IsInteractive() const {
  const bool bProfile = IsProfileInput();
  return (bProfile && m_nMethod == LEVELLING_TWO_BARS) ||
         (m_nInputType == OPERATOR_INPUT_SURFACE && m_nMethod == LEVELLING_THREE_POINTS);
}

int CLevellingOperator::GetEditableSnakeCount() const {
  const bool bProfile = IsProfileInput();
  if (bProfile && m_nMethod == LEVELLING_TWO_BARS && m_aLevelOperations.GetSize() == 2) return 2;
  if (m_nInputType == OPERATOR_INPUT_SURFACE && m_nMethod == LEVELLING_THREE_POINTS) return 1;
  return 0;
}

int CLevellingOperator::GetIconId() const {
  if (m_nInputType != OPERATOR_INPUT_PROFILE || m_nMethod < 0 || m_nMethod > 3) return -1;
  // The method is added to the first icon's id, so the icons for methods 0 to 3 must have
  // consecutive ids in the order of the methods.
  return IDI_LEVELLING_LS + m_nMethod;
}

// Adds clones that the caller must delete, and returns how many were added, not the size of the
// array, which may already have held some.
int CLevellingOperator::GetSnakes(CTypedPtrArray<CObArray, CSnake*>& snakes) const {
  const bool bProfile = IsProfileInput();
  int n = 0;
  if (bProfile && m_nMethod == LEVELLING_TWO_BARS) {
    for (INT_PTR i = 0; i < m_aLevelOperations.GetSize(); ++i)
      if (const CSnake* s = GetOperationSnake(static_cast<int>(i))) {
        snakes.Add(s->Clone());
        ++n;
      }
  } else if (m_nInputType == OPERATOR_INPUT_SURFACE && m_nMethod == LEVELLING_THREE_POINTS) {
    snakes.Add(NewThreePointSnake());
    ++n;
  }
  return n;
}

// ---- live editing ----------------------------------------------------------------------------------

void CLevellingOperator::RebuildTwoBarsMask(int nx) {
  // The list starts by excluding everything and then includes each bar, so the mask keeps only
  // points under a bar. The exclusion must stay first, or it would undo the bars.
  CLevelOpArray ops;
  CLevelOperation none(nullptr, LEVELOP_EXCLUDE_ALL);
  ops.Add(&none);
  // This vector owns the temporary steps; the list above merely points to them and to a local
  // object, so its entries must not be deleted. Each shape is cloned because a step deletes its
  // own.
  std::vector<std::unique_ptr<CLevelOperation>> bars;
  for (INT_PTR i = 0; i < m_aLevelOperations.GetSize(); ++i)
    if (const CSnake* s = GetOperationSnake(static_cast<int>(i))) {
      bars.push_back(std::make_unique<CLevelOperation>(s->Clone(), LEVELOP_INCLUDE));
      ops.Add(bars.back().get());
    }
  // A profile's mask has a single row, so an empty matrix of that size is enough to give the
  // shape.
  CKXMatrix16 shape(std::max(nx, 1), 1);
  if (CMask* mask = BuildMaskFromLevelOperations(&shape, ops, nullptr, ShowUserMessage)) m_pPreviewMask.reset(mask);
}

void CLevellingOperator::RebuildThreePointsMask(const CKXMatrix16& surface) {
  const int nx = surface.GetNx(), ny = surface.GetNy();
  auto mask = std::make_unique<CMask>(nx, ny);
  mask->Fill(MASK_MEASURED);
  // The radius is a fraction of the width: a neighbourhood of 5 on 600 columns gives (5 + 1) / 600
  // = 0.01.
  const double rx = static_cast<double>(m_nNeighbourhood + 1) / std::max(nx, 1);
  const double yExtent = surface.GetStepMm(AXIS_Y) * std::max(ny - 1, 1);
  const double xExtent = surface.GetStepMm(AXIS_X) * std::max(nx - 1, 1);
  // The Y radius is scaled so that the zone is round in millimetres. With rx = 0.01 on 10 mm by 5
  // mm, ry = 0.01 * 10 / 5 = 0.02, and both are 0.1 mm. A surface with no Y extent uses rx.
  const double ry = yExtent > 0.0 ? rx * xExtent / yExtent : rx;
  for (const CRealPoint& c : m_ptThree)
    MaskDrawEllipseOutline(*mask, CRealPoint(c.x, c.y + ry), c, CRealPoint(c.x + rx, c.y), MASK_OUTLINE);
  // The flood from the edges marks the outside as not measured and is stopped by the outlines.
  // These become measured only afterwards; done earlier, nothing would hold the flood back.
  mask->FloodFromBorder(MASK_MEASURED, MASK_NOT_MEASURED);
  BYTE* cells = mask->GetCells();
  for (UINT k = 0; k < mask->GetCellCount(); ++k)
    if (cells[k] == MASK_OUTLINE) cells[k] = MASK_MEASURED;
  m_pPreviewMask = std::move(mask);
}

// Takes over shapes moved by the user, rebuilds the mask and asks the page for a redraw; it does
// no levelling itself. The passed snakes stay with the caller.
void CLevellingOperator::SetEditedSnakes(const CTypedPtrArray<CObArray, CSnake*>& snakes) {
  const CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return;
  const bool bProfile = IsProfileInput();
  if (bProfile && m_nMethod == LEVELLING_TWO_BARS) {
    if (snakes.GetSize() != 2 || m_aLevelOperations.GetSize() != 2) return;
    for (int i = 0; i < 2; ++i) {
      if (!snakes[i] || !m_aLevelOperations[i]) continue;
      CSnake* copy = snakes[i]->Clone();
      // The moved snake may be drawn in another style while it is edited, so the pen of the old
      // one is carried over before that one is deleted.
      if (const CSnake* old = m_aLevelOperations[i]->m_pSnake) {
        copy->m_nPenStyle = old->m_nPenStyle;
        copy->m_nPenColor = old->m_nPenColor;
        copy->m_nPenWidth = old->m_nPenWidth;
      }
      delete m_aLevelOperations[i]->m_pSnake;
      m_aLevelOperations[i]->m_pSnake = copy;
    }
    RebuildTwoBarsMask(pInput->GetNx());
  } else if (m_nInputType == OPERATOR_INPUT_SURFACE && m_nMethod == LEVELLING_THREE_POINTS) {
    if (snakes.GetSize() != 1 || !snakes[0]) return;
    // At most three points are taken; if the shape has fewer, the remaining ones keep their old
    // places.
    for (int i = 0; i < std::min(3, snakes[0]->GetPointCount()); ++i) m_ptThree[i] = snakes[0]->GetRealPoint(i + 1);
    RebuildThreePointsMask(*static_cast<const CKXMatrix16*>(pInput));
  } else {
    return;
  }
  OperatorHost().PostToActivePageView(WM_OPERATOR_REDRAW, 0, 0);
}

// ---- command files ---------------------------------------------------------------------------------

namespace {

// Limits both the characters kept from a number and the length of the unit text.
constexpr int kMaxWord = 64;

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The next word (bounded) as a number with C rules; 0 when missing, unreadable or not finite.
double ReadNumber(const CString& s, int& i) {
  const int n = s.GetLength();
  while (i < n && IsBlank(s[i])) ++i;
  std::string word;
  while (i < n && !IsBlank(s[i])) {
    // Characters past the limit are dropped but still stepped over, so the next call starts at the
    // next word. Anything outside ASCII becomes '?', which cannot be part of a number.
    if (static_cast<int>(word.size()) < kMaxWord) word += s[i] < 128 ? static_cast<char>(s[i]) : '?';
    ++i;
  }
  if (word.empty()) return 0.0;
  const char* begin = word.c_str();
  const char* end = begin + word.size();
  double d = 0.0;
  // from_chars ignores the locale and stops at the first character that does not fit: "12abc"
  // gives 12 and "1,5" gives 1. A leading plus sign is refused, so "+5" gives 0.
  const auto r = std::from_chars(begin, end, d, std::chars_format::general);
  if (r.ec != std::errc() || !std::isfinite(d)) return 0.0;
  return d;
}

}  // namespace

// Expects the keyword, four numbers (left and right of each bar) and a unit, as in "MOVE_BARS 10
// 30 60 90 percent". The keyword is case-sensitive, and only a single profile is accepted.
BOOL CLevellingOperator::ExecuteModifyCommand(const CString& strArguments) {
  static const CString kKeyword(u"MOVE_BARS");
  if (!m_bInputTypeKnown) DetermineInputType();
  auto* profile = dynamic_cast<CKXMatrix16*>(GetInputStudiable(0));
  if (m_nInputType != OPERATOR_INPUT_PROFILE || !profile || strArguments.Left(kKeyword.GetLength()) != kKeyword)
    return FALSE;
  // Another method is switched to two bars first, with bars at their starting places, so there are
  // shapes to move below.
  if (m_nMethod != LEVELLING_TWO_BARS) {
    m_nMethod = LEVELLING_TWO_BARS;
    CLevelOpArray steps;
    steps.Add(new CLevelOperation(NewLevellingBar(0.2, 0.4), 0));
    steps.Add(new CLevelOperation(NewLevellingBar(0.6, 0.8), 0));
    ReplaceSteps(steps);
  }
  int i = kKeyword.GetLength();
  double v[4];
  for (double& x : v) x = ReadNumber(strArguments, i);
  const int n = strArguments.GetLength();
  while (i < n && IsBlank(strArguments[i])) ++i;
  CString strUnit = strArguments.Mid(i, kMaxWord);
  strUnit.TrimRight();
  double a = 0.2, b = 0.4, c = 0.6, d = 0.8;
  const double dLength = profile->GetXLengthMm();
  if (strUnit.CompareNoCase(u"percent") == 0) {
    a = v[0] * 0.01, b = v[1] * 0.01, c = v[2] * 0.01, d = v[3] * 0.01;
  } else if (!GetUnitFamilyBaseUnit(strUnit).IsEmpty() &&
             GetUnitFamilyBaseUnit(strUnit) == GetUnitFamilyBaseUnit(profile->GetLengthUnit(AXIS_X)) && dLength > 0.0) {
    // The positions become fractions of the profile's length: on 4 mm, with values in µm, f =
    // 0.001 / 4 = 0.00025, so 1000 becomes 0.25.
    const double f = UnitToMillimetreFactor(strUnit) / dLength;
    a = v[0] * f, b = v[1] * f, c = v[2] * f, d = v[3] * f;
    const bool bAllZero = IsNearlyEqual(a, b) && IsNearlyEqual(b, c) && IsNearlyEqual(c, d) && IsNearlyEqual(a, 0.0);
    // A second bar of no width at the right end gets one X step.
    if (!bAllZero && IsNearlyEqual(c, d) && IsNearlyEqual(d, 1.0)) c -= profile->GetStepMm(AXIS_X) / dLength;
  } else {
    // A unit of another family: the bars go to their starting places.
    a = 0.2, b = 0.4, c = 0.6, d = 0.8;
  }
  // Places beyond the ends are pulled back onto the profile: 120 percent becomes 1.0.
  a = std::clamp(a, 0.0, 1.0), b = std::clamp(b, 0.0, 1.0), c = std::clamp(c, 0.0, 1.0), d = std::clamp(d, 0.0, 1.0);
  if (CSnake* bar = GetOperationSnake(0)) SetBarXRange(*bar, a, b);
  if (CSnake* bar = GetOperationSnake(1)) SetBarXRange(*bar, c, d);
  // The mask follows the moved bars before the document is told to recall this operator, so that
  // the new positions are the ones used.
  RebuildTwoBarsMask(profile->GetNx());
  if (m_pDocument) m_pDocument->RecallOperatorOf(this, FALSE);
  return TRUE;
}

// ---- thumbnails ------------------------------------------------------------------------------------

CDIB* CLevellingOperator::MakeProfileThumbnail(CBankList* pBank, CDC* pDC, const RECT& rect, const CKXPalette*, int) {
  // The input is looked up in the given bank by its first id, not through GetInputStudiable.
  // Without a bank, an input id or a matching profile there is no picture.
  const auto* p = dynamic_cast<const CKXMatrix16*>(pBank && m_aInputIds.GetSize() ? pBank->FindStudiableById(static_cast<int>(m_aInputIds[0])) : nullptr);
  if (!p || p->GetStudiableType() != STUDIABLE_PROFILE) return nullptr;
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(p, prefs);
  prefs.m_nDisplayType = 2;
  std::unique_ptr<CDIB> dib(MakeProfileImage(p, pDC, &prefs, rect.right - rect.left, rect.bottom - rect.top, 0, 6));
  if (!dib) return nullptr;
  // The mask is combined with the picture when possible; if that gives nothing, the plain picture
  // is returned. The caller owns it either way.
  if (m_pPreviewMask)
    if (CDIB* combined = CloneDIB(m_pPreviewMask.get(), dib.get(), 10)) dib.reset(combined);
  return dib.release();
}

CDIB* CLevellingOperator::MakeSurfaceThumbnail(CBankList* pBank, const RECT&, const CKXPalette* pPalette,
                                               int nNonMeasuredColor) {
  const auto* p = dynamic_cast<const CKXMatrix16*>(pBank && m_aInputIds.GetSize() ? pBank->FindStudiableById(static_cast<int>(m_aInputIds[0])) : nullptr);
  if (!p || p->GetStudiableType() != STUDIABLE_SURFACE) return nullptr;
  // The preview mask is used only when it has exactly the surface's size; otherwise the picture is
  // made without it.
  const CMask* preview = m_pPreviewMask && m_pPreviewMask->GetNx() == p->GetNx() && m_pPreviewMask->GetNy() == p->GetNy()
                             ? m_pPreviewMask.get()
                             : nullptr;
  return MakeTwoHalfSurfaceImage(p, preview, p->GetMask(), pPalette, nNonMeasuredColor);
}

CDIB* CLevellingOperator::MakeProfileSeriesThumbnail(CBankList* pBank, CDC* pDC, const RECT& rect) {
  // No picture is made for the minimum zone; for the other methods the base class draws the series
  // and the mask is combined with it.
  if (m_nMethod == LEVELLING_MINIMUM_ZONE) return nullptr;
  std::unique_ptr<CDIB> dib(COperator::MakeProfileSeriesThumbnail(pBank, pDC, rect));
  if (dib && m_pPreviewMask)
    if (CDIB* combined = CloneDIB(m_pPreviewMask.get(), dib.get(), 10)) dib.reset(combined);
  return dib.release();
}
