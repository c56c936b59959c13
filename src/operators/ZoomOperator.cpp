/*
 * Cuts a window out of a profile, surface, binary image or series and returns it as a new
 * studiable. The window is two corners in fractions of the input (m_RealPoint); for surfaces a
 * snake also holds the drawn shape, and a run reads both, the corners for the cut and the snake
 * for the mask. InitOperator takes the saved choices or fits an archived area to the present
 * input, then the dialog, the preview snake, the toolbar and the move command change that state,
 * and RunOperator turns it into results. The size and lengths of the last input are kept so that
 * the area can be rescaled by their ratio.
 */
#include "ZoomOperator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "BinaryMatrix.h"
#include "EllipticSnake.h"
#include "Exceptions.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "ProfileAccess.h"
#include "RectangularSnake.h"
#include "Resample.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Zoom.h"
#include "resource.h"
#include "ComputationContext.h"

IMPLEMENT_SERIAL(CZoomOperator, COperator, CZoomOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kZoomSection = u"Dialogs\\Zoom";
// Limits for shapes that have no earlier shape to take them from. They do not depend on the
// input's size, because the area is exchanged as fractions.
constexpr RECT kShapeLimits{0, 0, 10000, 10000};

// The caller owns the new rectangle; ExecuteModifyCommand passes it on to ReplaceSnake.
CSnake* NewRectangle() {
  auto* p = new CRectangularSnake(&kShapeLimits, 1, 0, 1, 1, CRealPoint(0.0, 0.0));
  p->SetDefaultPoints();
  return p;
}

// A matrix without a mask counts as fully measured, so the answer is false for it.
bool HasNonMeasured(const CKXMatrix16& m) { return m.GetMask() && !m.GetMask()->IsUniform(MASK_MEASURED); }

void DropUselessMask(CKXMatrix16& m) {
  if (m.GetMask() && !HasNonMeasured(m)) m.DeleteMask();
}

double ZoomCoordinate(const WCHAR* pszSection, int i, const WCHAR* pszAxis, double dDefault) {
  CString strName;
  // For i = 1 and axis x the key is "RealPoint[1].x". DefineOperator writes the same names, so the
  // two formats must change together.
  strName.Format(u"RealPoint[%d].%s", i, pszAxis);
  return ReadOperatorDouble(pszSection, strName, dDefault);
}

// A command word: the text up to the next blank, the blanks after it dropped.
CString NextWord(CString& strRest) {
  // Each call consumes one word: "10 20 mm" returns "10" and leaves "20 mm". At the end of the
  // text both the word and the rest are empty.
  strRest.TrimLeft();
  int n = 0;
  while (n < strRest.GetLength() && strRest[n] != u' ' && strRest[n] != u'\t') ++n;
  const CString strWord = strRest.Left(n);
  strRest = strRest.Mid(n);
  strRest.TrimLeft();
  return strWord;
}

// A command number with C rules; 0 when unreadable or not finite.
double WordNumber(const CString& strWord) {
  // The word is the first of four positions; the three zeros appended below fill the others, which
  // are ignored.
  double v[4] = {0, 0, 0, 0};
  CKXMatrix16 unit(2, 1);
  // The shared reader takes the number and the unit "percent": a factor of 0.01 that we undo.
  ReadCommandPositions(strWord + u" 0 0 0 percent", 0, unit, v);
  // "25" is read as 0.25 through the percent unit and becomes 25 again here.
  return v[0] * 100.0;
}

// The fraction of a value in the unit (percent, or a length of the axis' family); FALSE for a unit
// of another family.
BOOL ToFraction(double v, const CString& strUnit, const CString& strAxisUnit, double dLengthMm, double& f) {
  if (strUnit.CompareNoCase(u"percent") == 0) {
    f = v / 100.0;
    return TRUE;
  }
  const CString strBase = GetUnitFamilyBaseUnit(strUnit);
  // The negated comparison also refuses a length that is NaN. On FALSE, f keeps the value it had,
  // which callers with defaults must allow for.
  if (strBase.IsEmpty() || strBase != GetUnitFamilyBaseUnit(strAxisUnit) || !(dLengthMm > 0.0)) return FALSE;
  // The value goes to millimetres first: 2 in a unit of factor 1, on a length of 8 mm, gives 0.25.
  f = v * UnitToMillimetreFactor(strUnit) / dLengthMm;
  return TRUE;
}

}  // namespace

CZoomOperator::CZoomOperator() = default;

CZoomOperator::CZoomOperator(UINT nInputId) : COperator(nInputId) {}

CZoomOperator::~CZoomOperator() { delete m_pSnake; }

void CZoomOperator::ReplaceSnake(CSnake* pSnake) {
  // Takes ownership of the new snake. Without this test, passing the current snake would delete it
  // and keep a dangling pointer.
  if (pSnake == m_pSnake) return;
  delete m_pSnake;
  m_pSnake = pSnake;
}

// ---- archive ---------------------------------------------------------------------------------------

void CZoomOperator::MeasureReference(const CKXObject* pInput, int& nx, int& ny, double& dXLength, double& dYLength) {
  // Cleared first, so a null input or one of another type reports zeros; AdaptToInput then stops
  // at nx < 1.
  nx = ny = 0, dXLength = dYLength = 0.0;
  if (const auto* m = dynamic_cast<const CKXMatrix16*>(pInput)) {
    nx = m->GetNx(), ny = m->GetNy(), dXLength = m->GetXLengthMm(), dYLength = m->GetYLengthMm();
  } else if (const auto* s = dynamic_cast<const CKXMatrix16Series*>(pInput)) {
    // The series gives nx itself, but the row count and lengths come from its reference member.
    // Without one, ny is -1 and the lengths are 0, so the tests on ny >= 2 leave the Y range
    // alone.
    const CKXMatrix16* r = s->GetReferenceMember();
    nx = s->GetNx(), ny = r ? r->GetNy() : -1;
    dXLength = r ? r->GetXLengthMm() : 0.0, dYLength = r ? r->GetYLengthMm() : 0.0;
  }
}

void CZoomOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_nSnakeType);
    // Only these input types have a drawn shape. The flag written next tells the reader whether a
    // snake object follows, so it must come before the object.
    const bool bShape = m_nInputType == OPERATOR_INPUT_SURFACE || m_nInputType == OPERATOR_INPUT_BINARY ||
                        m_nInputType == OPERATOR_INPUT_SURFACE_SERIES;
    ar << static_cast<LONG>(bShape ? 1 : 0);
    if (bShape) ar.WriteObject(m_pSnake);
    ar << m_RealPoint[0].x << m_RealPoint[0].y << m_RealPoint[1].x << m_RealPoint[1].y;
    ar << static_cast<LONG>(m_nUnitSelected) << static_cast<LONG>(m_bResamplingSelected);
    // The reference is measured again on the input as it is now.
    int nx = 0, ny = 0;
    double lx = 0.0, ly = 0.0;
    MeasureReference(GetInputStudiable(0), nx, ny, lx, ly);
    ar << static_cast<LONG>(nx) << static_cast<LONG>(ny) << lx << ly;
    // Room of 64 bytes that the loading branch skips from schema 3 on; both sides must keep the
    // same size.
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT nSchema = CheckedOperatorSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG n = 0;
  // Schemas below 10 store no shape type, so the rectangle stands for them.
  m_nSnakeType = ZOOM_RECTANGLE;
  if (nSchema >= 10) {
    ar >> n;
    m_nSnakeType = n;
    ar >> n;
    if (n != 0) ReplaceSnake(static_cast<CSnake*>(ar.ReadOwnedObject(RUNTIME_CLASS(CSnake))));
  }
  ar >> m_RealPoint[0].x >> m_RealPoint[0].y >> m_RealPoint[1].x >> m_RealPoint[1].y;
  ar >> n;
  m_nUnitSelected = n;
  if (nSchema >= 2) {
    ar >> n;
    m_bResamplingSelected = n != 0;
  }
  // Older schemas leave the reference as it was, 0 on a new operator, and InitOperator then skips
  // the rescaling because it asks for m_nRefNx >= 1.
  if (nSchema >= 11) {
    LONG nx = 0, ny = 0;
    ar >> nx >> ny >> m_dRefXLength >> m_dRefYLength;
    m_nRefNx = nx, m_nRefNy = ny;
  }
  if (nSchema >= 3) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  // These schemas get a rectangle rebuilt from the corners. Schemas 4 to 9 get none here; with no
  // snake, NewShapeMask returns null and the corners alone define the cut.
  if (nSchema <= 3) {
    // The stored corners as the eight points of a rectangle.
    const double x0 = m_RealPoint[0].x, y0 = m_RealPoint[0].y, x1 = m_RealPoint[1].x, y1 = m_RealPoint[1].y;
    // The points run around the outline from the first corner, corners and edge middles in turn.
    // Corners (0.2, 0.4) and (0.6, 0.8) give (0.2, 0.4), (0.4, 0.4), (0.6, 0.4), (0.6, 0.6) and so
    // on, so the first and fifth are opposite corners.
    const CRealPoint p[8] = {{x0, y0}, {(x0 + x1) / 2, y0}, {x1, y0}, {x1, (y0 + y1) / 2},
                             {x1, y1}, {(x0 + x1) / 2, y1}, {x0, y1}, {x0, (y0 + y1) / 2}};
    auto* rect = new CRectangularSnake(&kShapeLimits, 1, 0, 1, 1, CRealPoint(0.0, 0.0));
    rect->SetMessageReceiver(ShowUserMessage);
    rect->AddPoints(p, 8);
    rect->m_bClosed = TRUE;
    ReplaceSnake(rect);
    m_nSnakeType = ZOOM_RECTANGLE;
  }
}

// ---- preparing -------------------------------------------------------------------------------------

void CZoomOperator::AdaptToInput(int nx, int ny, double dXLength, double dYLength) {
  // A free area keeps its fractions on any input. The test on nx also protects the division by it
  // below.
  if (m_nUnitSelected == ZOOM_FREE || nx < 1) return;
  if (m_nSnakeType == ZOOM_CIRCLE && m_pSnake) {
    AdaptCircle(nx, ny, dXLength, dYLength);
    return;
  }
  double sx = 1.0, sy = 1.0;
  if (m_nUnitSelected == ZOOM_BY_POINTS) {
    // The ratio keeps the same points selected: 0.25 to 0.75 of 100 points is points 25 to 75, and
    // on 200 points the ratio 0.5 gives 0.125 to 0.375, again 25 to 75.
    sx = static_cast<double>(m_nRefNx) / nx;
    sy = ny >= 2 ? static_cast<double>(m_nRefNy) / ny : 1.0;
  } else {
    // A zero length leaves the area as it was.
    sx = dXLength > 0.0 ? m_dRefXLength / dXLength : 1.0;
    sy = ny >= 2 && dYLength > 0.0 ? m_dRefYLength / dYLength : 1.0;
  }
  if (!std::isfinite(sx) || !std::isfinite(sy)) return;
  // Kept so that an area that collapses under the clamping can be put back.
  const CRealPoint saved[2] = {m_RealPoint[0], m_RealPoint[1]};
  for (CRealPoint& p : m_RealPoint) {
    // An area reaching past a smaller input is cut at its edge: from 100 to 50 points, 0.25 to
    // 0.75 becomes 0.5 to 1.
    p.x = std::clamp(p.x * sx, 0.0, 1.0);
    if (ny >= 2) p.y = std::clamp(p.y * sy, 0.0, 1.0);
  }
  // From 100 to 20 points, 0.25 and 0.75 become 1.25 and 3.75, both clamped to 1. Such an empty
  // window is refused and the old fractions are used on the new input.
  if (m_RealPoint[0].x == m_RealPoint[1].x || (ny >= 2 && m_RealPoint[0].y == m_RealPoint[1].y)) {
    m_RealPoint[0] = saved[0], m_RealPoint[1] = saved[1];
    return;
  }
  // Scaled last, so a refused change returns above with snake and corners still in agreement.
  if (m_pSnake) m_pSnake->ScalePoints(sx, sy);
}

// The circle keeps its shape on the new input: its defining points scaled by the ratio of the
// column and row spans (points) or of the lengths, a new circle built on them, and the area its
// bounds. One column, one row or a zero length leaves it as it was.
void CZoomOperator::AdaptCircle(int nx, int ny, double dXLength, double dYLength) {
  double sx = 1.0, sy = 1.0;
  if (m_nUnitSelected == ZOOM_BY_POINTS) {
    // The ratio is taken between spans, points minus one, which would be a division by zero for a
    // single column or row.
    if (nx < 2 || ny < 2) return;
    // A reference of 101 columns on an input of 201 gives 100 / 200 = 0.5.
    sx = static_cast<double>(m_nRefNx - 1) / (nx - 1);
    sy = static_cast<double>(m_nRefNy - 1) / (ny - 1);
  } else {
    if (!(dXLength > 0.0) || !(dYLength > 0.0)) return;
    sx = m_dRefXLength / dXLength;
    sy = m_dRefYLength / dYLength;
  }
  // A reference of one column or a zero reference length gives a ratio of 0, which would flatten
  // the circle, so the old one stays.
  if (!std::isfinite(sx) || !std::isfinite(sy) || !(sx > 0.0) || !(sy > 0.0)) return;
  CRealPointArray points;
  // The points are copied out before ReplaceSnake deletes the snake they come from. Anything but
  // three points cannot define the new circle.
  m_pSnake->GetDefiningPoints(points);
  if (points.GetSize() != 3) return;
  for (INT_PTR i = 0; i < 3; ++i) points[i].x *= sx, points[i].y *= sy;
  auto* circle = new CCircularSnake(&kShapeLimits, 1, 0, 1, 1, CRealPoint(0.0, 0.0));
  circle->SetMessageReceiver(ShowUserMessage);
  circle->AddPoints(points.GetData(), 3);
  ReplaceSnake(circle);
  RECT r = circle->GetBounds();
  // The corners lie 4 inside the bounds on each side: 100 to 300 becomes 104 to 296.
  // SetPreviewSnake uses the same inset, and the two must agree for the area to stay put.
  r.left += 4, r.top += 4, r.right -= 4, r.bottom -= 4;
  m_RealPoint[0] = circle->DeviceToReal(CPoint(r.left, r.top));
  m_RealPoint[1] = circle->DeviceToReal(CPoint(r.right, r.bottom));
}

BOOL CZoomOperator::InitOperator(BOOL) {
  const CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  // Without a document, or with one in plain mode, the saved dialog choices apply. In the other
  // modes the operator keeps its own values, such as those read by Serialize, and adapts them.
  const bool bInteractive = !m_pDocument || m_pDocument->m_nOpenMode == OPEN_PLAIN;
  if (bInteractive) {
    m_nUnitSelected = static_cast<int>(ShellGetProfileInt(kZoomSection, u"UnitSelected", 0));
    m_bResamplingSelected = ShellGetProfileInt(kZoomSection, u"IDS_RESAMPLING_SELECTED", 0) != 0;
    m_nSnakeType = static_cast<int>(ShellGetProfileInt(kZoomSection, u"SnakeType", 0));
    for (int i = 0; i < 2; ++i) {
      // The current coordinate is the default, so a setting that was never saved leaves it as it
      // is.
      m_RealPoint[i].x = ZoomCoordinate(kZoomSection, i, u"x", m_RealPoint[i].x);
      m_RealPoint[i].y = ZoomCoordinate(kZoomSection, i, u"y", m_RealPoint[i].y);
    }
    // Profiles and surfaces share these settings, so a Y range saved for a surface must be widened
    // to the full height here.
    if (IsProfileKind()) m_RealPoint[0].y = 0.0, m_RealPoint[1].y = 1.0;
  }
  int nx = 0, ny = 0;
  double lx = 0.0, ly = 0.0;
  MeasureReference(pInput, nx, ny, lx, ly);
  // Must come before the next line, which overwrites the old reference that the ratios are
  // computed from.
  if (!bInteractive && m_nRefNx >= 1) AdaptToInput(nx, ny, lx, ly);
  m_nRefNx = nx, m_nRefNy = ny, m_dRefXLength = lx, m_dRefYLength = ly;
  return TRUE;
}

// ---- defining --------------------------------------------------------------------------------------

BOOL CZoomOperator::DefineOperator(CView* pView) {
  CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  const bool bProfile = IsProfileKind();
  CZoomDialogRecord record(bProfile ? u"C2DZoomDlg" : u"CZoomDlg");
  PrepareDialogRecord(record, *this, pView, pInput);
  // The dialog works on copies, so returning FALSE after a cancel leaves the operator's state
  // unchanged.
  record.m_nUnitSelected = m_nUnitSelected;
  record.m_bResamplingSelected = m_nInputType == OPERATOR_INPUT_BINARY ? FALSE : m_bResamplingSelected;
  record.m_bNotZoomed = m_nSnakeType == ZOOM_NOT_ZOOMED;
  record.m_nSnakeType = m_nSnakeType;
  record.m_Corners[0] = m_RealPoint[0], record.m_Corners[1] = m_RealPoint[1];
  if (!bProfile) {
    // A clone, because the record deletes its snake when it goes out of scope.
    record.m_pSnake = m_pSnake ? m_pSnake->Clone() : nullptr;
    record.m_bRealTimePreview = ReadOperatorFlag(kZoomSection, u"Real Time Preview", FALSE) == TRUE;
  }
  if (!OperatorHost().RunDialog(record)) return FALSE;

  m_nUnitSelected = record.m_nUnitSelected;
  m_RealPoint[0] = record.m_Corners[0], m_RealPoint[1] = record.m_Corners[1];
  if (bProfile) {
    // For profiles the dialog's only choice of shape is zoomed or not, held in m_bNotZoomed.
    m_nSnakeType = record.m_bNotZoomed ? ZOOM_NOT_ZOOMED : ZOOM_RECTANGLE;
    // The saved type is 0, the rectangle, even after a not-zoomed choice, so the next interactive
    // profile zoom starts zoomed.
    ShellWriteProfileInt(kZoomSection, u"SnakeType", 0);
  } else {
    m_bResamplingSelected = record.m_bResamplingSelected;
    // Cloned again for the same reason: the record still owns its snake and deletes it at the end
    // of this method.
    ReplaceSnake(record.m_pSnake ? record.m_pSnake->Clone() : nullptr);
    m_nSnakeType = record.m_nSnakeType;
    ShellWriteProfileInt(kZoomSection, u"SnakeType", m_nSnakeType);
    WriteOperatorFlag(kZoomSection, u"Real Time Preview", record.m_bRealTimePreview);
  }
  ShellWriteProfileInt(kZoomSection, u"UnitSelected", m_nUnitSelected);
  ShellWriteProfileInt(kZoomSection, u"IDS_RESAMPLING_SELECTED", m_bResamplingSelected);
  for (int i = 0; i < 2; ++i) {
    CString strX, strY;
    strX.Format(u"RealPoint[%d].x", i);
    strY.Format(u"RealPoint[%d].y", i);
    WriteOperatorDouble(kZoomSection, strX, m_RealPoint[i].x);
    WriteOperatorDouble(kZoomSection, strY, m_RealPoint[i].y);
  }
  return TRUE;
}

// ---- running ---------------------------------------------------------------------------------------

CMask* CZoomOperator::NewShapeMask(int nx, int ny) const {
  // A rectangle needs no mask since the corners already describe it completely. The caller owns a
  // mask that is returned.
  if (!m_pSnake || m_pSnake->GetKind() == SNAKE_RECTANGLE) return nullptr;
  auto mask = std::make_unique<CMask>(nx, ny);
  RECT rect{0, 0, nx, ny};
  mask->SetFromSnake(m_pSnake, rect, MASK_MEASURED, MASK_NOT_MEASURED);
  return mask.release();
}

CKXMatrix16* CZoomOperator::ZoomSurface(const CKXMatrix16& input, const CMask* pShapeMask) const {
  // Only a circle or polygon needs a copy of the input: outside it the points are not measured.
  std::unique_ptr<CKXMatrix16> clone;
  // A mask of another size is left aside, so a series member that differs in size from the
  // reference is cut by the corners alone. A mask with nothing outside it saves the copy.
  if (pShapeMask && pShapeMask->GetNx() == input.GetNx() && pShapeMask->GetNy() == input.GetNy() &&
      !pShapeMask->IsUniform(MASK_MEASURED)) {
    clone.reset(static_cast<CKXMatrix16*>(input.Clone()));
    // An input without a mask takes a copy of the shape's. Otherwise only the cells outside the
    // shape are marked, so the input's own non-measured points remain.
    if (!clone->GetMask())
      clone->SetMask(new CMask(*pShapeMask));
    else
      clone->GetMask()->ReplaceWhereOtherEquals(*pShapeMask, MASK_NOT_MEASURED, MASK_NOT_MEASURED);
  }
  const CKXMatrix16& source = clone ? *clone : input;
  // Sorted as left, top, right, bottom, since the two corners may come in either order.
  const double window[4] = {std::min(m_RealPoint[0].x, m_RealPoint[1].x), std::min(m_RealPoint[0].y, m_RealPoint[1].y),
                            std::max(m_RealPoint[0].x, m_RealPoint[1].x), std::max(m_RealPoint[0].y, m_RealPoint[1].y)};
  std::unique_ptr<CKXMatrix16> result = ZoomMatrix16(window, &source, TRUE, CurrentComputationContext());
  if (!result) return nullptr;
  // Non-measured points may all lie outside the window, in which case the cut part no longer needs
  // its mask.
  DropUselessMask(*result);
  result->FillNonMeasuredWithMinimum();
  // Brings the cut back to the source's point count: 50 x 50 points cut from 100 x 100 become 100
  // x 100 again. Binary images are left at the size of the cut.
  if (m_bResamplingSelected && !dynamic_cast<CBinaryMatrix*>(result.get())) {
    std::unique_ptr<CKXMatrix16> resampled;
    if (!ResampleMatrix16(result.get(), resampled, source.GetNx(), source.GetNy(),
                          static_cast<int>(source.GetZMax() - source.GetZMin()), TRUE, TRUE, TRUE, ShowUserMessage, CurrentComputationContext()) ||
        !resampled)
      return nullptr;
    result = std::move(resampled);
  }
  // A binary result carries no mask: points outside the shape become 0 instead. The local
  // reference points into the result, so the mask may be deleted only after the loop.
  if (dynamic_cast<CBinaryMatrix*>(result.get()) && result->GetMask()) {
    const CMask& mask = *result->GetMask();
    for (int y = 0; y < result->GetNy(); ++y)
      for (int x = 0; x < result->GetNx(); ++x)
        if (mask.Cell(x, y) == MASK_NOT_MEASURED) result->At(x, y) = 0;
    result->DeleteMask();
  }
  return result.release();
}

CKXMatrix16Series* CZoomOperator::ZoomProfileSeries(const CKXMatrix16Series& input) const {
  const INT_PTR n = input.GetMemberArraySize();
  auto series = std::make_unique<CKXMatrix16Series>(static_cast<int>(n));
  CopyStudiableInfoToSeries(input, *series);
  CAutoUnitConversionOff noConversion;
  // Y covers the full height whatever the corners hold; only X is cut in a profile.
  const double window[4] = {std::min(m_RealPoint[0].x, m_RealPoint[1].x), 0.0,
                            std::max(m_RealPoint[0].x, m_RealPoint[1].x), 1.0};
  for (INT_PTR i = 0; i < n; ++i) {
    const CKXMatrix16* member = input.GetMember(i);
    // An empty slot is passed over and the others keep their index, so results line up with the
    // input's members.
    if (!member) continue;
    std::unique_ptr<CKXMatrix16> zoomed = ZoomMatrix16(window, member, TRUE, CurrentComputationContext());
    // One failed member fails the whole series; the members stored so far go with the unique_ptr.
    if (!zoomed) return nullptr;
    DropUselessMask(*zoomed);
    // The stretch starts where it was on the member, in the result's X unit.
    const double dUnitMm = UnitToMillimetreFactor(zoomed->GetLengthUnit(AXIS_X));
    if (dUnitMm > 0.0)
      zoomed->SetAxisOffset(AXIS_X, (member->GetNx() * window[0] * member->GetStepMm(AXIS_X) +
                                     member->GetAxisOffsetMm(AXIS_X)) / dUnitMm);
    if (member->m_bXAbsolute) zoomed->m_bXAbsolute = zoomed->m_bYAbsolute = TRUE;
    zoomed->CompactZRange(CurrentComputationContext());
    series->SetMember(static_cast<int>(i), zoomed.release());
  }
  // Done after the loop, when all members are in place.
  series->RecomputeZRange();
  return series.release();
}

CKXMatrix16Series* CZoomOperator::ZoomSurfaceSeries(const CKXMatrix16Series& input) const {
  const INT_PTR n = input.GetMemberArraySize();
  auto series = std::make_unique<CKXMatrix16Series>(static_cast<int>(n));
  CopyStudiableInfoToSeries(input, *series);
  CAutoUnitConversionOff noConversion;
  const CKXMatrix16* reference = input.GetReferenceMember();
  // One mask, sized on the reference member, serves all the members. Without a reference there is
  // none and the cut follows the corners only.
  std::unique_ptr<CMask> shape(reference ? NewShapeMask(input.GetNx(), reference->GetNy()) : nullptr);
  for (INT_PTR i = 0; i < n; ++i) {
    const CKXMatrix16* member = input.GetMember(i);
    if (!member) continue;
    std::unique_ptr<CKXMatrix16> zoomed(ZoomSurface(*member, shape.get()));
    if (!zoomed) return nullptr;
    series->SetMember(static_cast<int>(i), zoomed.release());
  }
  series->RecomputeZRange();
  return series.release();
}

BOOL CZoomOperator::RunOperator() {
  COperatorWaitCursor wait;
  // Cleared before any check, so a run that fails leaves no results of an earlier one.
  m_lstResults.RemoveAll();
  const CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return FALSE;
  COperatorProgressLevel level;
  if (!m_bInputTypeKnown) DetermineInputType();
  std::unique_ptr<CKXObject> result;
  try {
    // Not zoomed still yields a result: a full copy that the result list can own apart from the
    // input.
    if (m_nSnakeType == ZOOM_NOT_ZOOMED) {
      result.reset(pInput->Clone());
    } else if (const auto* m = dynamic_cast<const CKXMatrix16*>(pInput)) {
      level.Get().SetStage(100.0, 100.0);
      if (m_nInputType == OPERATOR_INPUT_PROFILE) {
        const double window[4] = {std::min(m_RealPoint[0].x, m_RealPoint[1].x), 0.0,
                                  std::max(m_RealPoint[0].x, m_RealPoint[1].x), 1.0};
        std::unique_ptr<CKXMatrix16> zoomed = ZoomMatrix16(window, m, TRUE, CurrentComputationContext());
        if (zoomed) DropUselessMask(*zoomed);
        result = std::move(zoomed);
      } else {
        std::unique_ptr<CMask> shape(NewShapeMask(m->GetNx(), m->GetNy()));
        result.reset(ZoomSurface(*m, shape.get()));
      }
    } else if (const auto* s = dynamic_cast<const CKXMatrix16Series*>(pInput)) {
      result.reset(m_nInputType == OPERATOR_INPUT_PROFILE_SERIES ? static_cast<CKXObject*>(ZoomProfileSeries(*s))
                                                                  : ZoomSurfaceSeries(*s));
    }
  } catch (const CException&) {
    // Partial results are held by unique_ptr and freed on the way here. Exceptions of other types
    // pass through to the caller.
    return FALSE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  // Reached with null when the input is neither a matrix nor a series, or when a zoom step failed.
  if (!result) return FALSE;
  m_lstResults.Add(result.release());
  return TRUE;
}

// ---- description, shapes, commands -----------------------------------------------------------------

CString CZoomOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  // Kind 1 is the progress text and kinds 2 and 3 describe the result; any other number gives the
  // unknown text.
  if (nKind == 1) return LoadStringById(IDS_PROGRESS_ZOOMING);
  if (nKind != 2 && nKind != 3) return LoadStringById(IDS_OPERATOR_UNKNOWN);
  if (m_nSnakeType == ZOOM_NOT_ZOOMED) return LoadStringById(IDS_NOT_ZOOMED);
  if (pResult && pResult->GetStudiableType() == STUDIABLE_PROFILE) {
    // Corners at 0.25 and 0.75 give 50%. Kind 3 drops the decimals without rounding, so 33.7 shows
    // as 33.
    double p = (m_RealPoint[1].x - m_RealPoint[0].x) * 100.0;
    if (nKind == 3) p = std::trunc(p);
    CString str;
    str.Format(LoadStringById(IDS_ZOOMED_PERCENT), static_cast<const WCHAR*>(FormatNumberWithPrefs(p) + u"%"));
    return str;
  }
  return LoadStringById(IDS_ZOOMED);
}

int CZoomOperator::GetIconId() const { return m_nSnakeType == ZOOM_NOT_ZOOMED ? IDI_NOT_ZOOMED : IDI_ZOOMED; }

namespace {

UINT ShapeCommand(int nSnakeType) {
  // Every other type, not-zoomed included, falls back to the rectangle so that the flyout has a
  // button to show. OnUpdateToolBarCommand therefore tests the range before calling this.
  return nSnakeType == ZOOM_POLYGON ? ID_ZOOM_USER_DEFINED : nSnakeType == ZOOM_CIRCLE ? ID_ZOOM_CIRCULAR : ID_ZOOM_RECTANGULAR;
}

UINT UnitCommand(int nUnitSelected) {
  return nUnitSelected == ZOOM_BY_LENGTHS ? ID_ZOOM_BY_LENGTHS : nUnitSelected == ZOOM_FREE ? ID_ZOOM_FREE_AREA : ID_ZOOM_BY_POINTS;
}

}  // namespace

void CZoomOperator::FillToolBar() {
  OperatorHost().SetToolBarFlyout(ID_ZOOM_SHAPE_BUTTON, IDR_ZOOM_SHAPES_TOOLBAR, ShapeCommand(m_nSnakeType));
  OperatorHost().SetToolBarFlyout(ID_ZOOM_UNIT_BUTTON, IDR_ZOOM_UNITS_TOOLBAR, UnitCommand(m_nUnitSelected));
}

void CZoomOperator::OnUpdateToolBarCommand(CCmdUI* pCmdUI) {
  static const UINT commands[] = {ID_ZOOM_RECTANGULAR, ID_ZOOM_CIRCULAR, ID_ZOOM_USER_DEFINED,
                                  ID_ZOOM_BY_LENGTHS,  ID_ZOOM_BY_POINTS, ID_ZOOM_FREE_AREA};
  // Only a rectangle, circle or outline is checked among the shapes (not the not-zoomed choice).
  UINT checked[2];
  int nChecked = 0;
  // The range test relies on the shape constants being 0 to 2 with not-zoomed at -1. At most one
  // shape and one mode are added, which is what the array has room for.
  if (m_nSnakeType >= ZOOM_RECTANGLE && m_nSnakeType <= ZOOM_CIRCLE) checked[nChecked++] = ShapeCommand(m_nSnakeType);
  if (m_nUnitSelected >= ZOOM_BY_POINTS && m_nUnitSelected <= ZOOM_FREE) checked[nChecked++] = UnitCommand(m_nUnitSelected);
  OperatorHost().CheckToolBarCommand(pCmdUI, commands, 6, checked, nChecked);
}

BOOL CZoomOperator::OnToolBarCommand(UINT nID) {
  // The new shape takes the current one's bounds as its limits and its own default points.
  auto limitsOf = [this]() {
    RECT r = m_pSnake ? m_pSnake->GetBounds() : kShapeLimits;
    // Empty or reversed bounds could not hold a new shape, so the default limits replace them.
    if (r.right <= r.left || r.bottom <= r.top) r = kShapeLimits;
    return r;
  };
  auto adopt = [this](int nType, CSnake* pShape) {
    pShape->SetDefaultPoints();
    ReplaceSnake(pShape);
    m_nSnakeType = nType;
  };
  BOOL bChanged = FALSE;
  // Read before the switch, because adopt deletes the snake these bounds come from.
  const RECT limits = limitsOf();
  const CRealPoint start(0.0, 0.0);
  switch (nID) {
    case ID_ZOOM_RECTANGULAR:
      // Choosing the current shape again keeps the user's points and reports no change.
      if (m_nSnakeType != ZOOM_RECTANGLE) adopt(ZOOM_RECTANGLE, new CRectangularSnake(&limits, 1, 0, 1, 1, start)), bChanged = TRUE;
      break;
    case ID_ZOOM_CIRCULAR:
      if (m_nSnakeType != ZOOM_CIRCLE) adopt(ZOOM_CIRCLE, new CCircularSnake(&limits, 1, 0, 1, 1, start)), bChanged = TRUE;
      break;
    case ID_ZOOM_USER_DEFINED:
      if (m_nSnakeType != ZOOM_POLYGON) adopt(ZOOM_POLYGON, new CSnake(&limits, 1, 0, 1, 1, start)), bChanged = TRUE;
      break;
    case ID_ZOOM_BY_LENGTHS:
    case ID_ZOOM_BY_POINTS:
    case ID_ZOOM_FREE_AREA: {
      const int nMode = nID == ID_ZOOM_BY_LENGTHS ? ZOOM_BY_LENGTHS : nID == ID_ZOOM_BY_POINTS ? ZOOM_BY_POINTS : ZOOM_FREE;
      if (m_nUnitSelected != nMode) m_nUnitSelected = nMode, bChanged = TRUE;
      break;
    }
    default: return FALSE;
  }
  // The aspect depends on the area mode, so it is set again after a change of shape or of mode.
  if (m_nSnakeType == ZOOM_CIRCLE)
    if (auto* circle = dynamic_cast<CCircularSnake*>(m_pSnake)) circle->SetAspect(GetCircleAspect(m_nUnitSelected));
  return bChanged;
}

double CZoomOperator::GetCircleAspect(int nUnitMode) const {
  const CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return 1.0;
  int nx = 0, ny = 0;
  double lx = 0.0, ly = 0.0;
  MeasureReference(pInput, nx, ny, lx, ly);
  // An input of 200 x 100 points gives 0.5.
  if (nUnitMode == ZOOM_BY_POINTS) return nx != 0 ? static_cast<double>(ny) / nx : 1.0;
  if (nUnitMode == ZOOM_BY_LENGTHS) return lx != 0.0 ? ly / lx : 1.0;
  return 1.0;
}

CSnake* CZoomOperator::CreatePreviewSnake() {
  if (m_nSnakeType == ZOOM_NOT_ZOOMED) return nullptr;
  if (IsProfileKind()) {
    // Built afresh from the corners on each call, as a profile zoom uses no stored snake. The
    // default points come first and are then moved to the saved stretch.
    auto* bar = new CRectangularSnakeWithFixedHeight(&kShapeLimits, 1, 0, 1, 1, CRealPoint(0.0, 0.0));
    bar->SetDefaultPoints();
    bar->SetRealPoints(m_RealPoint);
    return bar;
  }
  if (!m_pSnake) return nullptr;
  CSnake* copy = m_pSnake->Clone();
  // Only the copy is closed for display; SetPreviewSnake opens the operator's own polygon again.
  if (m_nSnakeType == ZOOM_POLYGON) copy->m_bClosed = TRUE;
  return copy;
}

void CZoomOperator::SetPreviewSnake(CSnake* pSnake) {
  if (!pSnake) return;
  if (IsProfileKind()) {
    // Points 1 and 5 are taken as opposite corners. Only X is clamped below, since a profile run
    // ignores their Y.
    m_RealPoint[0] = pSnake->GetRealPoint(1), m_RealPoint[1] = pSnake->GetRealPoint(5);
    m_RealPoint[0].x = std::clamp(m_RealPoint[0].x, 0.0, 1.0);
    m_RealPoint[1].x = std::clamp(m_RealPoint[1].x, 0.0, 1.0);
  } else {
    // The operator keeps a clone and leaves the argument to the caller.
    ReplaceSnake(pSnake->Clone());
    if (m_pSnake->GetKind() == SNAKE_RECTANGLE) {
      m_RealPoint[0] = m_pSnake->GetRealPoint(1), m_RealPoint[1] = m_pSnake->GetRealPoint(5);
    } else {
      RECT r = m_pSnake->GetBounds();
      r.left += 4, r.top += 4, r.right -= 4, r.bottom -= 4;
      // The message only informs; the corners are still set. Bounds 9 wide leave 1 after the inset
      // and bring it up.
      if (r.right - r.left < 2 || r.bottom - r.top < 2) MessageBoxById(IDS_ERR_NOT_ENOUGH_POINTS_TO_ZOOM, MB_OK, 0);
      m_RealPoint[0] = m_pSnake->DeviceToReal(CPoint(r.left, r.top));
      m_RealPoint[1] = m_pSnake->DeviceToReal(CPoint(r.right, r.bottom));
      if (m_nSnakeType == ZOOM_POLYGON) m_pSnake->m_bClosed = FALSE;
    }
  }
  // Posted last, when snake and corners both hold the new area.
  OperatorHost().PostToActivePageView(WM_OPERATOR_PREVIEW, 0, 0);
}

BOOL CZoomOperator::ExecuteModifyCommand(const CString& strArguments) {
  static const CString kKeyword(u"MOVE_RECTANGLE");
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  // The keyword is compared with its case, and a series is refused because only a single matrix
  // passes the cast.
  if (!m || strArguments.Left(kKeyword.GetLength()) != kKeyword) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  CString strRest = strArguments.Mid(kKeyword.GetLength());
  // The middle half of each axis, which for surfaces stays in force on an axis whose unit does not
  // fit.
  double x0 = 0.25, x1 = 0.75, y0 = 0.25, y1 = 0.75;
  if (m_nInputType == OPERATOR_INPUT_PROFILE) {
    // Both calls consume strRest, so their order matters: a is read before b, and what remains is
    // the unit.
    const double a = WordNumber(NextWord(strRest)), b = WordNumber(NextWord(strRest));
    strRest.TrimRight();
    // "20 60 percent" gives 0.2 and 0.6. A unit that does not fit refuses the whole command before
    // any state has changed.
    if (!ToFraction(a, strRest, m->GetLengthUnit(AXIS_X), m->GetXLengthMm(), x0) ||
        !ToFraction(b, strRest, m->GetLengthUnit(AXIS_X), m->GetXLengthMm(), x1))
      return FALSE;
    x0 = std::max(x0, 0.0), x1 = std::min(x1, 1.0);
    if (x0 > x1) std::swap(x0, x1);
    m_RealPoint[0] = CRealPoint(x0, 0.0), m_RealPoint[1] = CRealPoint(x1, 1.0);
  } else if (m_nInputType == OPERATOR_INPUT_SURFACE) {
    double v[4];
    // Read in the order of the text: the first and third numbers are for Y, the second and fourth
    // for X.
    for (double& x : v) x = WordNumber(NextWord(strRest));
    const CString strUnitX = NextWord(strRest);
    CString strUnitY = strRest;
    strUnitY.TrimRight();
    double a = 0, b = 0, c = 0, d = 0;
    // Converted into temporaries, so x0 and x1 change together or not at all.
    if (ToFraction(v[1], strUnitX, m->GetLengthUnit(AXIS_X), m->GetXLengthMm(), b) &&
        ToFraction(v[3], strUnitX, m->GetLengthUnit(AXIS_X), m->GetXLengthMm(), d))
      x0 = b, x1 = d;
    // Y is counted from the opposite edge: 10 and 30 percent become 0.9 and 0.7, which the swap
    // below orders as 0.7 to 0.9.
    if (ToFraction(v[0], strUnitY, m->GetLengthUnit(AXIS_Y), m->GetYLengthMm(), a) &&
        ToFraction(v[2], strUnitY, m->GetLengthUnit(AXIS_Y), m->GetYLengthMm(), c))
      y0 = 1.0 - a, y1 = 1.0 - c;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // Two equal positions would give an empty window, so the middle half is used instead.
    if (x0 == x1) x0 = 0.25, x1 = 0.75;
    if (y0 == y1) y0 = 0.25, y1 = 0.75;
    // Two corners can only be applied to a rectangle, so a circle, a polygon or a missing snake is
    // replaced first.
    if (m_nSnakeType != ZOOM_RECTANGLE || !m_pSnake) {
      m_nSnakeType = ZOOM_RECTANGLE;
      ReplaceSnake(NewRectangle());
    }
    const CRealPoint corners[2] = {{x0, y0}, {x1, y1}};
    m_pSnake->SetRealPoints(corners);
    m_RealPoint[0] = corners[0], m_RealPoint[1] = corners[1];
  } else {
    return FALSE;
  }
  // Called once the new area is complete.
  if (m_pDocument) m_pDocument->RecallOperatorOf(this, FALSE);
  return TRUE;
}
