// The contour frame in the document file: its colours, view, flags, dimensions and elements, element
// positions stored as fractions of the profile so that they follow a profile of another length.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Archive.h"
#include "ContourReserve.h"
#include "ContourWindow.h"
#include "FrameBaseArchive.h"
#include "KXMatrix16.h"
#include "ModelArchive.h"
#include "StandardColors.h"
#include "Utilities.h"

namespace {

constexpr int kMaxCount = 65536;
constexpr UINT kSchema = 8;

// The archive format error of the whole program: a count or position no document holds.
[[noreturn]] void BadFormat(CArchive& ar) { AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName); }

// Checked before a loop relies on it, so a damaged file cannot ask for billions of elements. 0 and
// 65536 themselves are accepted.
int ReadCount(CArchive& ar) {
  LONG n = 0;
  ar >> n;
  if (n < 0 || n > kMaxCount) BadFormat(ar);
  return n;
}

// A stored position: a fraction of the profile, so it must lie on it.
double ReadFraction(CArchive& ar) {
  double f = 0;
  ar >> f;
  if (!std::isfinite(f) || f < 0 || f > 1) BadFormat(ar);
  return f;
}

// A null object or one of another class is a format error. The object read is freed on return, and
// the caller gets a copy by value.
template <class T>
T ReadElement(CArchive& ar) {
  std::unique_ptr<CObject> p(ar.ReadOwnedObject(nullptr));
  auto* e = dynamic_cast<T*>(p.get());
  if (!e) BadFormat(ar);
  return *e;
}

// Index 250 of 1000 points is stored as 0.25 and comes back as index 500 on a profile of 2000
// points. A profile without points stores 0.
double Fraction(int nIndex, int nCount) { return nCount > 0 ? static_cast<double>(nIndex) / nCount : 0.0; }

void WriteRange(CArchive& ar, const CContourObject& e, int nCount) {
  ar << Fraction(e.m_nStartIndex, nCount) << Fraction(e.m_nEndIndex, nCount);
}

int ReadColour(CArchive& ar) {
  LONG v = 0;
  ar >> v;
  int c = v;
  RemapLegacyColorIndex(c);
  return c;
}

}  // namespace

void CContourReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) SerializeStore(ar);
  else SerializeLoad(ar);
}

// The order and widths here must mirror what SerializeLoad reads for schema 8. A change of layout
// needs a higher kSchema, the same number in IMPLEMENT_SERIAL, and a branch in the loader for the
// older form.
void CContourReserve::SerializeStore(CArchive& ar) {
  SerializeFrameBase<CMetrologyReserve>(ar, *this);
  // A frame that never met its profile stores the defaults it would have.
  std::unique_ptr<CContourWindowSettings> defaults;
  if (!m_pSettings) defaults = std::make_unique<CContourWindowSettings>(GetProfile());
  const CContourWindowSettings& s = m_pSettings ? *m_pSettings : *defaults;
  const CContourAnalysis& a = *s.m_pAnalysis;
  const int n = a.GetPointCount();
  ar << static_cast<LONG>(m_SegmentsColor);
  ar << s.m_ptCentre.x << s.m_ptCentre.y << s.m_Extent.x << s.m_Extent.y;
  ar << static_cast<LONG>(s.m_bShowSegments) << static_cast<LONG>(s.m_bShowArcs) << static_cast<LONG>(s.m_bShowPoints)
     << static_cast<LONG>(s.m_nMode);
  ar << static_cast<LONG>(s.m_bShowAxes);
  ar << static_cast<LONG>(s.m_pQuotes->GetSize());
  for (INT_PTR i = 0; i < s.m_pQuotes->GetSize(); ++i) ar.WriteObject(&s.m_pQuotes->ElementAt(i));
  ar << static_cast<LONG>(a.m_Segments.size());
  for (const CSegment& e : a.m_Segments) {
    WriteRange(ar, e, n);
    ar.WriteObject(&e);
  }
  ar << static_cast<LONG>(a.m_Arcs.size());
  for (const CArc& e : a.m_Arcs) {
    WriteRange(ar, e, n);
    ar.WriteObject(&e);
  }
  ar << static_cast<LONG>(a.m_ContourPoints.size());
  for (const CContourPoint& e : a.m_ContourPoints) {
    // A point has a single position, so one fraction is written where segments and arcs have two.
    ar << Fraction(e.m_nStartIndex, n);
    ar.WriteObject(&e);
  }
  ar << static_cast<LONG>(s.m_bLevelled);
  WriteRange(ar, s.m_ReferenceSegment, n);
  ar.WriteObject(&s.m_ReferenceSegment);
  ar << static_cast<LONG>(s.m_bIsotropic);
  model_archive::WriteZeros(ar, 60);
}

void CContourReserve::SerializeLoad(CArchive& ar) {
  UINT schema = 1;
  // Archives of the first format carry no schema number and are read as schema 1. From format 2
  // on, the schema is fetched and the base class entry is consumed before the base's own data. A
  // schema of -1 counts as the current one.
  if (ArchiveFormatVersion(ar) >= 2) {
    schema = ar.GetObjectSchema();
    if (schema == static_cast<UINT>(-1)) schema = kSchema;
    if (schema < 1 || schema > kSchema) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
  }
  CMetrologyReserve::Serialize(ar);
  // Everything is read into new settings: a document that fails leaves the frame as it was.
  auto settings = std::make_unique<CContourWindowSettings>(GetProfile());
  CContourWindowSettings& s = *settings;
  CContourAnalysis& a = *s.m_pAnalysis;
  const int n = a.GetPointCount();
  const int last = std::max(0, n - 1);
  // Start from what the base has just loaded; only schemas below 7 hold these three colours here
  // and replace them.
  int bk = m_BkColor, curve = m_CurveColor, text = m_nTextColor;
  if (schema < 7) {
    LONG v = 0;
    ar >> v;
    // -1 stands for no background and becomes 7, the frame's kNoColour. It skips the remapping,
    // which is meant for real colour indices.
    bk = v == -1 ? 7 : static_cast<int>(v);
    if (v != -1) RemapLegacyColorIndex(bk);
    curve = ReadColour(ar);
    text = ReadColour(ar);
  }
  const int segments = ReadColour(ar);
  CRealPoint centre, extent;
  ar >> centre.x >> centre.y >> extent.x >> extent.y;
  s.SetView(centre, extent);
  // These initial values serve the schemas that lack a field: axis is read from schema 5 on,
  // normalise from schema 6 on and is otherwise 1.
  LONG showSegments = 1, showArcs = 1, showPoints = 1, mode = 0, axis = 0, normalise = 1;
  ar >> showSegments >> showArcs >> showPoints >> mode;
  s.m_bShowSegments = showSegments != 0;
  s.m_bShowArcs = showArcs != 0;
  s.m_bShowPoints = showPoints != 0;
  // A mode outside 0 to 2 falls back to 0, the selection tool, instead of rejecting the document.
  s.m_nMode = mode >= 0 && mode <= 2 ? static_cast<int>(mode) : 0;
  const BOOL bAxisRead = schema > 4;
  if (bAxisRead) {
    ar >> axis;
    s.m_bShowAxes = axis != 0;
  }

  // The dimensions come before the elements in the file, so they are held here until the elements
  // have been loaded.
  std::vector<std::unique_ptr<CContourQuotation>> quotes;
  const int nQuotes = ReadCount(ar);
  for (int i = 0; i < nQuotes; ++i) {
    std::unique_ptr<CObject> p(ar.ReadOwnedObject(nullptr));
    auto* q = dynamic_cast<CContourQuotation*>(p.get());
    if (!q) BadFormat(ar);
    p.release();
    quotes.emplace_back(q);
  }

  // An element whose stored range no longer matches the profile takes the rebuilt range and ends and
  // keeps its own line or circle.
  auto rebuild = [&](auto& e, const auto& rebuilt, bool bSame) {
    if (!bSame) {
      e.m_nStartIndex = rebuilt.m_nStartIndex;
      e.m_nEndIndex = rebuilt.m_nEndIndex;
      e.m_ptStart = rebuilt.m_ptStart;
      e.m_ptEnd = rebuilt.m_ptEnd;
      e.m_strUnit = rebuilt.m_strUnit;
    }
    const int next = a.GetNextID();
    // 0 means that the element has no identifier yet.
    if (e.m_nID == 0) e.m_nID = next;
  };
  // A fraction of 1 on 1000 points gives 1000, which is clamped to 999. On an empty profile both
  // limits are 0.
  auto indexOf = [&](double f) { return std::clamp(ContourIndexOfFraction(f, n), 0, last); };

  const int nSegments = ReadCount(ar);
  for (int i = 0; i < nSegments; ++i) {
    // Two declarators are evaluated in order, so the start is read before the end. As two
    // arguments of one call, the reads could happen in either order.
    const int i1 = indexOf(ReadFraction(ar)), i2 = indexOf(ReadFraction(ar));
    const CSegment rebuilt = a.MakeSegment(i1, i2);
    // Schema 1 stored only the range, so the segment is wholly rebuilt from the profile.
    CSegment e = schema > 1 ? ReadElement<CSegment>(ar) : rebuilt;
    // The stored segment counts as unchanged only if its indices, unit and line all agree with the
    // profile; a segment saved at 250 that now falls on 500 takes the new range and ends.
    const bool same = e.m_nStartIndex == i1 && e.m_nEndIndex == i2 && e.m_strUnit == rebuilt.m_strUnit &&
                      IsNearlyEqual(e.m_dSlope, rebuilt.m_dSlope) && IsNearlyEqual(e.m_dIntercept, rebuilt.m_dIntercept);
    rebuild(e, rebuilt, same);
    a.m_Segments.AddSegment(a, e);
  }
  const int nArcs = ReadCount(ar);
  for (int i = 0; i < nArcs; ++i) {
    const int i1 = indexOf(ReadFraction(ar)), i2 = indexOf(ReadFraction(ar));
    const CArc rebuilt = a.MakeArc(i1, i2);
    CArc e = schema > 1 ? ReadElement<CArc>(ar) : rebuilt;
    const bool same = e.m_nStartIndex == i1 && e.m_nEndIndex == i2 && e.m_strUnit == rebuilt.m_strUnit &&
                      e.m_nOrientation == rebuilt.m_nOrientation;
    // An arc keeps its own circle, but its orientation has to follow the present profile.
    if (!same) e.m_nOrientation = rebuilt.m_nOrientation;
    rebuild(e, rebuilt, same);
    a.m_Arcs.push_back(e);
  }
  if (schema > 3) {
    const int nPoints = ReadCount(ar);
    for (int i = 0; i < nPoints; ++i) {
      // The value is dropped, but it must still be read to bring the archive to the object that
      // follows.
      ReadFraction(ar);  // the point keeps the position of its object
      CContourPoint e = ReadElement<CContourPoint>(ar);
      const int next = a.GetNextID();
      // Points from schemas before 8 get a new identifier whatever they hold.
      if (schema < 8 || e.m_nID == 0) e.m_nID = next;
      a.m_ContourPoints.AddPoint(a, e);
    }
  }
  if (schema > 2) {
    LONG levelled = 0;
    ar >> levelled;
    const int i1 = indexOf(ReadFraction(ar)), i2 = indexOf(ReadFraction(ar));
    CSegment ref = ReadElement<CSegment>(ar);
    const CSegment rebuilt = a.MakeSegment(i1, i2);
    // The reference takes its range and ends from the profile at once, but nothing is turned here:
    // ApplyReferenceSegment levels the shape when the frame is initialised.
    ref.m_nStartIndex = rebuilt.m_nStartIndex;
    ref.m_nEndIndex = rebuilt.m_nEndIndex;
    ref.m_ptStart = rebuilt.m_ptStart;
    ref.m_ptEnd = rebuilt.m_ptEnd;
    ref.m_strUnit = rebuilt.m_strUnit;
    s.m_bLevelled = levelled != 0;
    s.m_ReferenceSegment = ref;
  }
  if (schema > 5) ar >> normalise;
  s.m_bIsotropic = normalise != 0;
  // Up to schema 5 the tail is 64 bytes. From schema 6 on, normalise takes four of them and 60
  // remain, so the total length is the same.
  model_archive::SkipBytes(ar, schema > 5 ? 60 : 64, CArchiveException::endOfFile);

  // Elements read keep their identifiers: new ones must not take one of them.
  int highest = 0;
  for (const CSegment& e : a.m_Segments) highest = std::max(highest, e.m_nID);
  for (const CArc& e : a.m_Arcs) highest = std::max(highest, e.m_nID);
  for (const CContourPoint& e : a.m_ContourPoints) highest = std::max(highest, e.m_nID);
  // With 12 as the highest identifier read and 5 as the next one, the counter moves to 13; a
  // counter already above 12 is left alone.
  if (a.m_nNextID <= highest) a.m_nNextID = highest + 1;

  // The loaded elements carry the uses of the dimensions: the copies are bound without counting.
  for (auto& q : quotes) {
    // the first dimensions held no digits nor identifier display: the stored default style's
    if (q->GetSchemaRead() < 2) {
      q->m_bDisplayQuoteID = s.m_pDefaultQuotation->m_bDisplayQuoteID;
      q->m_nSignificantDigits = s.m_pDefaultQuotation->m_nSignificantDigits;
    }
    q->SetAnalysis(nullptr);
    s.m_pQuotes->Add(*q);
    // The element bound to the analysis is the one in the table; the object read from the file
    // stays with quotes and is freed with it.
    s.m_pQuotes->ElementAt(s.m_pQuotes->GetSize() - 1).SetAnalysis(&a);
  }
  s.ConvertLegacyQuotations();

  // All reads are done by now, so from here on the new values can be put into the frame.
  m_BkColor = bk;
  m_CurveColor = curve;
  m_nTextColor = text;
  m_SegmentsColor = segments;
  // Before schema 5 the file says nothing about axes, and the frame keeps its own flag.
  if (bAxisRead) m_bWithAxis = s.m_bShowAxes;
  s.m_nBackgroundColor = m_BkColor;
  s.m_nProfileColor = m_CurveColor;
  s.m_nElementColor = m_SegmentsColor;
  // The window points to the settings being replaced, so it goes first. The next InitReserve
  // builds another on the new ones.
  DestroyWindowObject();
  m_pSettings = std::move(settings);
}
