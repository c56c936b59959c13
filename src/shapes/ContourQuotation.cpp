/*
 * Implements a dimension on a contour, which names one or two elements by identifier and looks
 * them up in its analysis whenever a value is needed. GetValue turns those elements into a number
 * and unit, and GetLabelText formats them. Each anchor counts as a use of its element, so copying,
 * assigning and destroying keep the counts in step. Loading is the exception: the archived
 * elements bring their counts with them. Serialize writes one layout but reads four schemas.
 */
#include "ContourQuotation.h"

#include <cmath>
#include <memory>

#include "Archive.h"
#include "ContourAnalysis.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "QuotationGeometry.h"
#include "Units.h"

// Raise the number with any change of layout and add the matching branch in Serialize, which tells
// the four layouts apart by it.
IMPLEMENT_SERIAL(CContourQuotation, CObject, VERSIONABLE_SCHEMA | 4)

namespace {

constexpr double kRadianToDegree = 57.29577951308232;
constexpr double kFullTurnRadians = 6.283185307179586;

[[noreturn]] void ThrowWrongClass() { AfxThrowArchiveException(CArchiveException::badIndex, CString()); }

// One archived object that must be of class T, copied into the holder.
template <class T>
void ReadObjectInto(CArchive& ar, T& holder) {
  // The holder receives a copy, and the pointer frees the archived object even when the class
  // check throws.
  std::unique_ptr<CObject> p(ar.ReadOwnedObject(nullptr));
  // A null object in the archive leaves the holder with its previous content.
  if (!p) return;
  auto* q = dynamic_cast<T*>(p.get());
  if (!q) ThrowWrongClass();
  holder = *q;
}

}  // namespace

// ---- construction and copies --------------------------------------------------------------------------

CContourQuotation::CContourQuotation() {
  m_LabelStyle.m_nFontSize = 12;
  m_LabelStyle.m_bBold = TRUE;
}

CContourQuotation::CContourQuotation(const CContourQuotation& o)
    : CObject(), m_bSelected(o.m_bSelected), m_pAnalysis(o.m_pAnalysis), m_nFirstElement(o.m_nFirstElement),
      m_nSecondElement(o.m_nSecondElement) {
  // CopyValues leaves the anchors out, so they are set in the initialiser list; AddUses needs them
  // in place.
  CopyValues(o);
  AddUses();
}

CContourQuotation& CContourQuotation::operator=(const CContourQuotation& o) {
  if (this == &o) return *this;
  // Must run before the anchors and the analysis are overwritten, because it releases the old
  // elements through them. Selection is not assigned here, though the copy constructor takes it
  // over.
  ReleaseUses();
  CopyValues(o);
  m_pAnalysis = o.m_pAnalysis;
  m_nFirstElement = o.m_nFirstElement;
  m_nSecondElement = o.m_nSecondElement;
  AddUses();
  return *this;
}

// This calls into the analysis, so m_pAnalysis must still be valid or null at this point.
CContourQuotation::~CContourQuotation() { ReleaseUses(); }

void CContourQuotation::CopyStyleFrom(const CContourQuotation& o) {
  m_bLowerSide = o.m_bLowerSide;
  // The angle type travels with the style, so copying a style can turn a reading of 30 degrees
  // into 330. Kind, anchors, number and label background stay as they were.
  m_nAngleType = o.m_nAngleType;
  m_LabelStyle.CopyFrom(o.m_LabelStyle);
  m_nLabelPosition = o.m_nLabelPosition;
  m_nLabelOrientation = o.m_nLabelOrientation;
  m_dLineLength = o.m_dLineLength;
  m_dLineGap = o.m_dLineGap;
  m_dLineThickness = o.m_dLineThickness;
  m_nLineColor = o.m_nLineColor;
  m_dArrowAngle = o.m_dArrowAngle;
  m_dArrowLength = o.m_dArrowLength;
  m_nArrowKind = o.m_nArrowKind;
  m_bWithUnits = o.m_bWithUnits;
  m_bDisplayQuoteID = o.m_bDisplayQuoteID;
  m_nSignificantDigits = o.m_nSignificantDigits;
}

// Leaves out anchors, analysis and selection: callers set these themselves, in the right order
// with the use counts.
void CContourQuotation::CopyValues(const CContourQuotation& o) {
  CopyStyleFrom(o);
  m_nKind = o.m_nKind;
  m_nLabelBkColor = o.m_nLabelBkColor;
  m_rcLabel = o.m_rcLabel;
  m_nNumber = o.m_nNumber;
  m_dStoredValue = o.m_dStoredValue;
  m_LegacyFirstSegment = o.m_LegacyFirstSegment;
  m_LegacySecondSegment = o.m_LegacySecondSegment;
  m_LegacyArc = o.m_LegacyArc;
}

// An anchor of 0 means none. Two anchors on the same element count as two uses.
void CContourQuotation::AddUses() const {
  if (!m_pAnalysis) return;
  if (m_nFirstElement) m_pAnalysis->AddRefElement(m_nFirstElement);
  if (m_nSecondElement) m_pAnalysis->AddRefElement(m_nSecondElement);
}

// The anchors are kept, so a second call without new anchors would release the same uses twice.
void CContourQuotation::ReleaseUses() const {
  if (!m_pAnalysis) return;
  if (m_nFirstElement) m_pAnalysis->ReleaseElement(m_nFirstElement);
  if (m_nSecondElement) m_pAnalysis->ReleaseElement(m_nSecondElement);
}

BOOL CContourQuotation::SetElement(int nIndex, CContourObject* pElement) {
  if (!pElement) return 0;
  // A reference, so the release and the new identifier act on the same member. Any index other
  // than 2 means the first anchor.
  int& anchor = nIndex == 2 ? m_nSecondElement : m_nFirstElement;
  if (anchor && m_pAnalysis) m_pAnalysis->ReleaseElement(anchor);
  // Counts directly on the element, while the release goes through the analysis by identifier; the
  // element must therefore belong to that analysis.
  ++pElement->m_nUseCount;
  anchor = pElement->m_nID;
  return 1;
}

void CQuoteTab::SetAllSelected(BOOL bSelected) {
  for (INT_PTR i = 0; i < GetSize(); ++i) ElementAt(i).m_bSelected = bSelected;
}

// ---- value and label ----------------------------------------------------------------------------------

CString CContourQuotation::GetKindName() const {
  static const WCHAR* const kNames[] = {u"horizontal", u"vertical", u"oblique", u"angle",
                                        u"radius",     u"straightness", u"form"};
  // Kinds start at 1 and the table at 0: kind 1 gives "horizontal", 7 gives "form". A new kind
  // needs an entry and a higher bound.
  return m_nKind >= 1 && m_nKind <= 7 ? CString(kNames[m_nKind - 1]) : CString();
}

CContourObject* CContourQuotation::Find(int nID) const {
  return m_pAnalysis && nID ? m_pAnalysis->FindElementByID(nID) : nullptr;
}

BOOL CContourQuotation::GetRayDirections(CRealPoint& first, CRealPoint& second) const {
  // Gives both outputs a defined value on the failing returns.
  first = second = CRealPoint(1, 0);
  const auto* a = dynamic_cast<const CSegment*>(Find(m_nFirstElement));
  const auto* b = dynamic_cast<const CSegment*>(Find(m_nSecondElement));
  // The cast of a null pointer is null, so this catches missing elements as well as arcs and
  // points.
  if (!a || !b) return FALSE;
  const CRealPoint vertex = CSegment::Intersect(*a, *b);
  const CRealPoint none = CSegment::NoIntersection();
  if (vertex.x == none.x && vertex.y == none.y) return FALSE;
  // Each ray runs from the vertex to the farther end of its segment. Segments (0, 0) to (10, 0)
  // and (0, 0) to (0, 5) give (1, 0) and (0, 1), hence 0 and 90 degrees.
  first = a->GetDirectionFrom(vertex);
  second = b->GetDirectionFrom(vertex);
  return TRUE;
}

BOOL CContourQuotation::GetRayAngles(double& dFirst, double& dSecond) const {
  CRealPoint u, v;
  if (!GetRayDirections(u, v)) return FALSE;
  auto angle = [](const CRealPoint& d, double& out) {
    // GetDirectionFrom returns a zero vector for a segment collapsed onto the vertex; atan2 would
    // report that as 0 degrees.
    if (std::fabs(std::hypot(d.x, d.y) - 1.0) > 1e-9) return false;
    double a = std::atan2(d.y, d.x);
    if (a < 0) a += kFullTurnRadians;
    out = a * kRadianToDegree;
    while (out < 0) out += 360;
    // Adding a full turn to a tiny negative angle can round to 360, which belongs at 0.
    if (out >= 360) out -= 360;
    return true;
  };
  // If the first ray fails, dSecond is never written: use the outputs only after TRUE.
  return angle(u, dFirst) && angle(v, dSecond);
}

double CContourQuotation::GetValue(CString& strUnit) const {
  CContourObject* pFirst = Find(m_nFirstElement);
  // The failing returns leave strUnit untouched and give 0, which looks the same as a measured
  // zero.
  if (!pFirst) return 0;
  CContourObject* pSecond = nullptr;
  if (m_nSecondElement) {
    pSecond = Find(m_nSecondElement);
    // A second anchor that is set but not found makes the dimension fail, rather than fall back to
    // the first element alone.
    if (!pSecond) return 0;
  }
  if (m_nKind == KIND_ANGLE) {
    double a1, a2;
    if (!pSecond || !GetRayAngles(a1, a2)) return 0;
    double f = std::fabs(a2 - a1);
    while (f > 360) f -= 360;
    const bool wide = m_nAngleType == ANGLE_WIDE;
    // Rays at 10 and 350 degrees differ by 340: a sharp angle becomes 20, a wide one stays 340.
    // Exactly 180 fits both.
    if ((!wide && f > 180) || (wide && f < 180)) f = 360 - f;
    strUnit = u"°";
    return f;
  }
  // two points measure the segment between them, in the profile's X length unit
  CSegment between;
  // Unless both anchors are points, only the first element is measured.
  const CContourObject* e = pFirst;
  const auto* p1 = dynamic_cast<const CContourPoint*>(pFirst);
  const auto* p2 = dynamic_cast<const CContourPoint*>(pSecond);
  if (p1 && p2) {
    between.m_ptStart = p1->m_ptStart;
    between.m_ptEnd = p2->m_ptStart;
    between.m_nStartIndex = p1->m_nStartIndex;
    between.m_nEndIndex = p2->m_nStartIndex;
    if (m_pAnalysis->GetProfile()) between.m_strUnit = m_pAnalysis->GetProfile()->GetLengthUnit(1);
    // Points at a local, so e must not outlive this function. Only its ends and unit are used;
    // slope and intercept are not set.
    e = &between;
  }
  // Coordinates are in millimetres, so the result is divided by this: with a factor of 0.001, 0.5
  // mm reads 500.
  const double factor = UnitToMillimetreFactor(e->m_strUnit);
  const double dx = e->m_ptEnd.x - e->m_ptStart.x, dy = e->m_ptEnd.y - e->m_ptStart.y;
  double value;
  switch (m_nKind) {
    case KIND_HORIZONTAL: value = std::fabs(dx); break;
    case KIND_VERTICAL: value = std::fabs(dy); break;
    case KIND_OBLIQUE: value = std::hypot(dx, dy); break;
    case KIND_RADIUS: {
      const auto* arc = dynamic_cast<const CArc*>(e);
      if (!arc) return 0;
      value = arc->m_dRadius;
      break;
    }
    case KIND_STRAIGHTNESS:
    // These two are not computed from the profile here. The stored value is divided by the factor
    // like the others, so it has to be in millimetres.
    case KIND_FORM: value = m_dStoredValue; break;
    default: return 0;
  }
  strUnit = e->m_strUnit;
  return value / factor;
}

CString CContourQuotation::GetLabelText(const TQuotationNumbers& numbers) const {
  CString strUnit;
  // GetValue fills strUnit within this line, so the unit can be appended only afterwards.
  CString text = FormatToDigits(m_nSignificantDigits, TRUE, GetValue(strUnit));
  if (m_bWithUnits) text += CString(u" ") + strUnit;
  if (m_bDisplayQuoteID) text += CString(u" [") + FormatToDigits(numbers.nSignificantDigits, numbers.bNoPad, m_nNumber) + u"]";
  // The prefix goes on last, to stand before the value: "R", value, unit, then the number in
  // brackets.
  if (m_nKind == KIND_RADIUS) text = CString(u"R ") + text;
  return text;
}

// ---- archive ------------------------------------------------------------------------------------------

void ReadSegmentObject(CArchive& ar, CSegment& holder) { ReadObjectInto(ar, holder); }
// Like ReadSegmentObject, placed outside the unnamed namespace, so that other files can link to it
// while the template stays local.
void ReadArcObject(CArchive& ar, CArc& holder) { ReadObjectInto(ar, holder); }

void CContourQuotation::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The sequence of writes is the layout of schema 4; the reading part must follow it exactly.
    ar << static_cast<LONG>(m_nKind) << static_cast<LONG>(m_bLowerSide) << static_cast<LONG>(m_bSelected)
       << static_cast<LONG>(m_nLabelBkColor) << m_rcLabel.left << m_rcLabel.top << m_rcLabel.right
       << m_rcLabel.bottom;
    ar.WriteObject(&m_LabelStyle);
    ar << static_cast<LONG>(m_nLabelPosition) << static_cast<LONG>(m_nLabelOrientation) << m_dLineLength
       << m_dLineGap << m_dLineThickness << static_cast<LONG>(m_nLineColor) << m_dArrowAngle << m_dArrowLength
       << static_cast<LONG>(m_nArrowKind) << static_cast<LONG>(m_bWithUnits);
    ar << static_cast<LONG>(m_nNumber) << static_cast<LONG>(m_bDisplayQuoteID)
       << static_cast<LONG>(m_nSignificantDigits) << m_dStoredValue;
    ar << static_cast<LONG>(m_nFirstElement) << static_cast<LONG>(m_nSecondElement)
       << static_cast<LONG>(m_nAngleType);
    model_archive::WriteZeros(ar, 52);
    return;
  }
  UINT nSchema = ar.GetObjectSchema();
  // With no schema reported, the current layout is assumed.
  if (nSchema == static_cast<UINT>(-1)) nSchema = 4;
  // read into a fresh dimension, so that a failed read leaves this one as it was
  CContourQuotation t;
  LONG kind, lower, selected, bk, position, orientation, colour, arrow, units;
  ar >> kind >> lower >> selected >> bk >> t.m_rcLabel.left >> t.m_rcLabel.top >> t.m_rcLabel.right >>
      t.m_rcLabel.bottom;
  ReadObjectInto(ar, t.m_LabelStyle);
  ar >> position >> orientation >> t.m_dLineLength >> t.m_dLineGap >> t.m_dLineThickness >> colour >>
      t.m_dArrowAngle >> t.m_dArrowLength >> arrow >> units;
  t.m_nKind = kind;
  t.m_bLowerSide = lower;
  t.m_bSelected = selected;
  t.m_nLabelBkColor = bk;
  t.m_nLabelPosition = position;
  t.m_nLabelOrientation = orientation;
  t.m_nLineColor = colour;
  t.m_nArrowKind = arrow;
  t.m_bWithUnits = units;
  // Schema 1 lacks these four fields, and the fresh dimension's defaults stand.
  if (nSchema >= 2) {
    LONG number, showID, digits;
    ar >> number >> showID >> digits >> t.m_dStoredValue;
    t.m_nNumber = number;
    t.m_bDisplayQuoteID = showID;
    t.m_nSignificantDigits = digits;
  }
  LONG first = 0, second = 0;
  // Schemas 1 and 2 hold copies of the elements instead of identifiers. Both anchors then stay 0,
  // and GetValue returns 0 until SetElement is called.
  if (nSchema <= 2) {
    ReadSegmentObject(ar, t.m_LegacyFirstSegment);
    ReadSegmentObject(ar, t.m_LegacySecondSegment);
    ReadArcObject(ar, t.m_LegacyArc);
  } else {
    ar >> first >> second;
  }
  if (nSchema >= 4) {
    LONG angleType;
    ar >> angleType;
    // A stored 0 is read as a sharp angle; other values are taken over as they are.
    t.m_nAngleType = angleType == 0 ? ANGLE_SHARP : angleType;
  }
  // New fields were taken out of the reserve: 64 bytes less two 4-byte identifiers is 56, less the
  // angle type is 52. A further field should shrink it likewise.
  model_archive::SkipBytes(ar, nSchema <= 2 ? 64 : nSchema == 3 ? 56 : 52, CArchiveException::endOfFile);
  // the loaded elements carry the uses of these anchors already
  ReleaseUses();
  // Plain assignment from t would call AddUses and count the loaded elements twice, so values and
  // anchors are set separately. The analysis pointer is left alone.
  CopyValues(t);
  m_bSelected = t.m_bSelected;
  m_nFirstElement = first;
  m_nSecondElement = second;
  m_nSchemaRead = nSchema;
}
