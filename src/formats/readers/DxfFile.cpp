/*
 * Reads the lines and arcs of a DXF drawing, samples them into a one-row height profile, and
 * writes a contour analysis back as DXF text. ReadDxfEntities turns the entities into CDxfReadObj
 * records, polylines being cut into one record per segment. LoadDxf then moves the drawing to the
 * origin, sorts the records by left end, bridges gaps, trims overlapping lines and samples each
 * record. That order matters: the gap and overlap passes compare sorted neighbours, and the
 * samplers take x = 0 as the first point. SaveDxfFile is independent of the reading side except
 * for DxfVectorAngle.
 */
#include "DxfFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

#include "ContourAnalysis.h"
#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "ReaderCore.h"
#include "WriterCore.h"
#include "Utilities.h"

namespace {

constexpr double PI = std::numbers::pi;

// The end of the file reached while an entity still waited for a group code.
struct CDxfEndOfFile {};

// Hands out the text line by line. Reading past the end throws CDxfEndOfFile, so the entity
// readers need no end tests of their own and ReadDxfEntities catches it in one place.
class CDxfLines {
 public:
  explicit CDxfLines(const std::vector<BYTE>& data) : m_reader(data) {}
  bool AtEnd() const { return m_reader.Remaining() == 0; }
  std::string Next() {
    std::string line;
    if (!m_reader.NextLine(line)) throw CDxfEndOfFile{};
    return line;
  }
  // SkipToDxfLine: reads lines until one equals the text.
  void SkipTo(const char* pszText) {
    // The match is exact, leading blanks included: "10" is not taken for " 10".
    while (Next() != pszText) {
    }
  }
  double Number() { return ParseNumber(Next()); }
  static double ParseNumber(const std::string& line) {
    double d = 0;
    // Text that is no number counts as 0 and does not fail the load.
    if (!ParseLeadingDouble(line, d)) return 0;
    return d;
  }

 private:
  CTextLineReader m_reader;
};

// Tests the fields of both kinds, the derived ones included, since a radius or an end point can
// overflow even when the numbers read were finite.
void CheckFinite(const CDxfReadObj& o) {
  const double v[] = {o.x1, o.y1, o.x2, o.y2, o.dCentreX, o.dCentreY, o.dRadius, o.dStartX, o.dStartY, o.dEndX,
                      o.dEndY, o.dBoxXMin, o.dBoxYMin, o.dBoxXMax, o.dBoxYMax, o.dStartAngle, o.dEndAngle};
  for (double d : v)
    if (!std::isfinite(d)) ReaderFailBadValue("DXF coordinate");
}

// Whole part toward zero as a sample; a value beyond 32 bits fails the load.
LONG TruncSample(double v) {
  // Written as a negated comparison so that NaN fails too.
  if (!(std::fabs(v) < 2147483648.0)) ReaderFailTooLarge("DXF height");
  return SaturatedLong(std::trunc(v));
}

// The codes must come in this order, because SkipTo drops whatever it passes. The record is stored
// only once complete, so a file cut off inside it loses that entity alone. The last SkipTo leaves
// the reader on the next entity's name, where the loop of ReadDxfEntities expects it.
void ReadLine(CDxfLines& in, CDxfObjTab& tab) {
  CDxfReadObj o;
  in.SkipTo(" 10");
  o.x1 = in.Number();
  in.SkipTo(" 20");
  o.y1 = in.Number();
  in.SkipTo(" 11");
  o.x2 = in.Number();
  in.SkipTo(" 21");
  o.y2 = in.Number();
  tab.push_back(o);
  in.SkipTo("  0");
}

void ReadArc(CDxfLines& in, CDxfObjTab& tab) {
  CDxfReadObj o;
  o.InitArc();
  in.SkipTo(" 10");
  o.dCentreX = in.Number();
  in.SkipTo(" 20");
  o.dCentreY = in.Number();
  in.SkipTo(" 40");
  o.dRadius = in.Number();
  in.SkipTo(" 50");
  o.dStartAngle = in.Number() * PI / 180;
  in.SkipTo(" 51");
  o.dEndAngle = in.Number() * PI / 180;
  // Needs the centre, the radius and both angles, by now in radians, to derive the end points and
  // the box.
  o.UpdateArcGeometry();
  tab.push_back(o);
  in.SkipTo("  0");
}

// A vertex's bulge shapes the segment that leaves it, so it is held in pBulge until the next
// vertex is known: with bulge 1 on A and 0 on B, the segment from A to B gets 1. The first vertex
// only sets the starting point.
void ReadPolyline(CDxfLines& in, CDxfObjTab& tab) {
  bool bFirst = true;
  double px = 0, py = 0, pBulge = 0;
  std::string line = in.Next();
  while (line != "SEQEND") {
    if (line != "VERTEX") {
      line = in.Next();
      continue;
    }
    double bulge = 0;
    in.SkipTo(" 10");
    const double x = in.Number();
    in.SkipTo(" 20");
    const double y = in.Number();
    // Stops at the "  0" that closes the vertex, so the line read after it is VERTEX or SEQEND
    // again.
    for (line = in.Next(); line != "  0"; line = in.Next())
      if (line == " 42") bulge = in.Number();
    if (!bFirst) tab.AddPolylineSegment(px, py, x, y, pBulge);
    bFirst = false;
    px = x, py = y, pBulge = bulge;
    line = in.Next();
  }
}

// The bulge of a vertex is taken wherever it stands among the vertex's pairs, so that per-vertex widths
// (codes 40, 41 before 42) do not hide it.
void ReadLwPolyline(CDxfLines& in, CDxfObjTab& tab) {
  bool bFirst = true;
  double px = 0, py = 0, pBulge = 0;
  in.SkipTo(" 10");
  std::string line = " 10";
  while (line != "  0") {
    if (line != " 10") {
      line = in.Next();
      continue;
    }
    const double x = in.Number();
    in.Next();  // the " 20" code
    const double y = in.Number();
    double bulge = 0;
    // Code and value are consumed in pairs, so a value that reads " 10" is not mistaken for the
    // next vertex.
    for (line = in.Next(); line != " 10" && line != "  0"; line = in.Next()) {
      if (line == " 42") bulge = in.Number();
      else in.Next();  // the value of another code
    }
    if (!bFirst) tab.AddPolylineSegment(px, py, x, y, pBulge);
    bFirst = false;
    px = x, py = y, pBulge = bulge;
  }
}

// Works in sample units, left to right whichever way the line was drawn. With spacings of 0.1, a
// line from (0, 0) to (1, 1) runs from 0 to 10 and fills points 0 to 9 with heights 0 to 9; point
// 10 is left to the next object. A vertical line has first beyond last, so the division by bx - ax
// is not reached.
void SampleLine(const CDxfReadObj& o, double xs, double zs, CKXMatrix16& m) {
  TDxfPoint a{o.x1, o.y1}, b{o.x2, o.y2};
  if (b.x < a.x) std::swap(a, b);
  const double ax = a.x / xs, ay = a.y / zs, bx = b.x / xs, by = b.y / zs;
  const double nx = m.GetNx();
  // Indices outside the profile are not written: the loop keeps to them, so far points cost nothing.
  const double first = std::max(std::trunc(ax), 0.0), last = std::min(std::trunc(bx) - 1, nx - 1);
  for (double j = first; j <= last; ++j)
    m.At(SaturatedLong(j), 0) = TruncSample(ay + (by - ay) * (j - ax) / (bx - ax));
}

void SampleArc(const CDxfReadObj& o, double xs, double zs, CKXMatrix16& m) {
  const double r = o.dRadius;
  double mid = (o.dStartAngle + o.dEndAngle) / 2;
  // The arc crosses angle 0: from 350 to 10 degrees the mean is 180, and half a turn more gives
  // the true middle, 360.
  if (o.dStartAngle > o.dEndAngle) mid += PI;
  const bool bUpper = std::trunc(std::sqrt(r * r - std::pow(r * std::cos(mid), 2))) == std::trunc(r * std::sin(mid));
  const double from = o.dBoxXMin - o.dCentreX, to = o.dBoxXMax - o.dCentreX;
  // The walk spans the box, which lies inside the profile: more steps than points only when the steps
  // no longer advance.
  const int64_t nMaxSteps = int64_t(m.GetNx()) + 2;
  int64_t k = 0;
  for (double x = from; x < to && k < nMaxSteps; x += xs, ++k) {
    const double j = std::trunc((x + o.dCentreX) / xs);
    if (!(j >= 0 && j < m.GetNx())) continue;
    // Rounding can put x slightly beyond the radius; the clamp keeps the root real.
    const double h = std::sqrt(std::max(r * r - x * x, 0.0));
    m.At(SaturatedLong(j), 0) = TruncSample((o.dCentreY + (bUpper ? h : -h)) / zs);
  }
}

std::string DxfNumber(double d) { return FormatNumberWithPrefs(d).ToUtf8(); }

}  // namespace

// ---- the records --------------------------------------------------------------------------------------

void CDxfReadObj::InitArc() {
  *this = CDxfReadObj();
  // Kind 0 is a line, held in x1 to y2; kind 1 is an arc, held in the centre, angle, end and box
  // fields.
  kind = 1;
}

// For an arc this is one of its two ends, not the side of its box, so its x can differ from LeftX.
// When both ends share the same x, the second is returned, here and in GetRightPoint alike.
TDxfPoint CDxfReadObj::GetLeftPoint() const {
  if (kind == 0) return x1 < x2 ? TDxfPoint{x1, y1} : TDxfPoint{x2, y2};
  if (kind == 1) return dStartX < dEndX ? TDxfPoint{dStartX, dStartY} : TDxfPoint{dEndX, dEndY};
  return {};
}

TDxfPoint CDxfReadObj::GetRightPoint() const {
  if (kind == 0) return x1 > x2 ? TDxfPoint{x1, y1} : TDxfPoint{x2, y2};
  if (kind == 1) return dStartX > dEndX ? TDxfPoint{dStartX, dStartY} : TDxfPoint{dEndX, dEndY};
  return {};
}

double CDxfReadObj::LeftX() const { return kind == 0 ? std::min(x1, x2) : kind == 1 ? dBoxXMin : 0; }
double CDxfReadObj::RightX() const { return kind == 0 ? std::max(x1, x2) : kind == 1 ? dBoxXMax : 0; }

void CDxfReadObj::UpdateArcGeometry() {
  dStartX = dCentreX + dRadius * std::cos(dStartAngle);
  dStartY = dCentreY + dRadius * std::sin(dStartAngle);
  dEndX = dCentreX + dRadius * std::cos(dEndAngle);
  dEndY = dCentreY + dRadius * std::sin(dEndAngle);
  dBoxXMin = std::min({dCentreX, dStartX, dEndX});
  dBoxXMax = std::max({dCentreX, dStartX, dEndX});
  dBoxYMin = std::min({dCentreY, dStartY, dEndY});
  dBoxYMax = std::max({dCentreY, dStartY, dEndY});
}

// An arc's derived fields are shifted along with its centre rather than computed again, which
// keeps the box that AddPolylineSegment sets from the two ends.
void CDxfReadObj::Move(double dx, double dy) {
  if (kind == 0) {
    x1 += dx, x2 += dx, y1 += dy, y2 += dy;
    return;
  }
  dCentreX += dx, dStartX += dx, dEndX += dx, dBoxXMin += dx, dBoxXMax += dx;
  dCentreY += dy, dStartY += dy, dEndY += dy, dBoxYMin += dy, dBoxYMax += dy;
}

// Angle from 0 up to a full turn, in radians. The arctangent of the absolute slopes gives the
// first-quadrant angle, and the signs then place it: from (0, 0) to (-1, 1), t is PI / 4 and the
// result 3 PI / 4. With dx = 0 the quotient is infinite and t is PI / 2.
double DxfVectorAngle(const TDxfPoint& from, const TDxfPoint& to) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double t = std::atan(std::fabs(dy) / std::fabs(dx));
  if (dx < 0 && dy > 0) return PI - t;
  if (dx < 0) return PI + t;
  if (dy < 0) return 2 * PI - t;
  return std::isnan(t) ? 0 : t;  // the centre itself
}

void CDxfObjTab::AddPolylineSegment(double x1, double y1, double x2, double y2, double dBulge) {
  const double len = std::hypot(x2 - x1, y2 - y1);
  CDxfReadObj o;
  // Two equal points hold no arc: a line of no length keeps their place.
  if (dBulge == 0 || len == 0) {
    o.x1 = x1, o.y1 = y1, o.x2 = x2, o.y2 = y2;
    push_back(o);
    return;
  }
  o.InitArc();
  // The bulge is the tangent of a quarter of the arc's included angle: a bulge of 1 over a chord
  // of 2 gives u = PI, a half circle of radius 1.
  const double u = 4 * std::atan(dBulge);
  o.dRadius = std::fabs(len / (2 * std::sin(u / 2)));
  const double s = y1 >= y2 ? 1 : -1;
  // Direction from the first point to the centre: the chord's direction turned by half of what the
  // included angle lacks to PI, leftwards for a positive bulge. From (0, 0) to (2, 0) with a
  // quarter turn, phi is PI / 4 and the radius 1.414, so the centre is (1, 1). The clamp keeps a
  // ratio rounded past 1 from making acos return NaN.
  const double phi = -(std::acos(std::clamp((x2 - x1) / len, -1.0, 1.0)) * s - (PI - std::fabs(u)) * (u > 0 ? 1 : -1) * 0.5);
  o.dCentreX = x1 + o.dRadius * std::cos(phi);
  o.dCentreY = y1 + o.dRadius * std::sin(phi);
  const TDxfPoint c{o.dCentreX, o.dCentreY};
  const double a1 = DxfVectorAngle(c, {x1, y1}), a2 = DxfVectorAngle(c, {x2, y2});
  // Angles run counter-clockwise from start to end, so a negative bulge swaps them. The end points
  // below keep the drawn order; GetLeftPoint and GetRightPoint sort them by x.
  o.dStartAngle = dBulge > 0 ? a1 : a2;
  o.dEndAngle = dBulge > 0 ? a2 : a1;
  o.dStartX = x1, o.dStartY = y1, o.dEndX = x2, o.dEndY = y2;
  o.dBoxXMin = std::min(x1, x2), o.dBoxXMax = std::max(x1, x2);
  o.dBoxYMin = std::min(y1, y2), o.dBoxYMax = std::max(y1, y2);
  push_back(o);
}

// ---- reading ------------------------------------------------------------------------------------------

int IsDxfFile(const CString& strPath) {
  // The first four lines must match exactly, padding included.
  return GuardDetect([&] {
    const std::vector<BYTE> head = ReadFileHead(strPath, 256);
    CTextLineReader r(head);
    static const char* const expected[] = {"  0", "SECTION", "  2", "HEADER"};
    std::string line;
    for (const char* e : expected)
      if (!r.NextLine(line) || line != e) return false;
    return true;
  });
}

CDxfObjTab ReadDxfEntities(const CString& strPath) {
  const std::vector<BYTE> data = ReadWholeFile(strPath);
  CDxfObjTab tab;
  CDxfLines in(data);
  try {
    while (!in.AtEnd()) {
      // After SECTION come a group code, the section's name and another group code; the bare Next
      // calls step over the codes.
      if (in.Next() != "SECTION") continue;
      in.Next();
      if (in.Next() != "ENTITIES") continue;
      in.Next();
      // Entity names not listed here are passed over line by line, along with their data.
      for (std::string line = in.Next(); line != "ENDSEC"; line = in.Next()) {
        if (line == "LINE") ReadLine(in, tab);
        else if (line == "ARC") ReadArc(in, tab);
        else if (line == "POLYLINE") ReadPolyline(in, tab);
        else if (line == "LWPOLYLINE") ReadLwPolyline(in, tab);
      }
    }
  } catch (const CDxfEndOfFile&) {
    // what was read before goes on
  }
  for (const CDxfReadObj& o : tab) CheckFinite(o);
  return tab;
}

namespace {

// Returns 1 with the profile, 0 when there is nothing to load or the question fails, and 2 when
// the user cancels. pProfile is set only at the very end.
int LoadDxf(const CString& strPath, CKXMatrix16*& pProfile, BOOL bSilent) {
  CDxfObjTab tab = ReadDxfEntities(strPath);
  if (tab.empty()) return 0;

  double xMin = std::numeric_limits<double>::infinity(), yMin = xMin, xMax = -xMin, yMax = -xMin;
  for (const CDxfReadObj& o : tab) {
    const bool bLine = o.kind == 0;
    xMin = std::min({xMin, bLine ? std::min(o.x1, o.x2) : o.dBoxXMin});
    xMax = std::max({xMax, bLine ? std::max(o.x1, o.x2) : o.dBoxXMax});
    yMin = std::min({yMin, bLine ? std::min(o.y1, o.y2) : o.dBoxYMin});
    yMax = std::max({yMax, bLine ? std::max(o.y1, o.y2) : o.dBoxYMax});
  }
  const double width = xMax - xMin, height = yMax - yMin;
  // Finite coordinates can still lie so far apart that their difference overflows to infinity.
  if (!std::isfinite(width) || !std::isfinite(height)) ReaderFailTooLarge("DXF extent");
  for (CDxfReadObj& o : tab) o.Move(-xMin, -yMin);

  // A stable sort keeps equal left ends in drawing order, as repeated neighbour swaps would.
  std::stable_sort(tab.begin(), tab.end(), [](const CDxfReadObj& a, const CDxfReadObj& b) { return a.LeftX() < b.LeftX(); });

  // The count is taken before gap lines are appended, so both passes below see only the sorted,
  // drawn objects.
  const size_t n = tab.size();
  for (size_t i = 0; i + 1 < n; ++i)
    if (tab[i].RightX() < tab[i + 1].LeftX()) {
      // The points are copies, since push_back may move the records. An object ending at x = 2
      // before one starting at 5 gets a straight line between those ends.
      const TDxfPoint a = tab[i].GetRightPoint(), b = tab[i + 1].GetLeftPoint();
      CDxfReadObj gap;
      gap.x1 = a.x, gap.y1 = a.y, gap.x2 = b.x, gap.y2 = b.y;
      tab.push_back(gap);
    }
  // Overlapping lines meet at their crossing: the right end of the first and the left end of the
  // second move there, whichever way each was drawn.
  for (size_t i = 0; i + 1 < n; ++i) {
    CDxfReadObj &a = tab[i], &b = tab[i + 1];
    if (a.kind != 0 || b.kind != 0 || !(a.GetRightPoint().x > b.GetLeftPoint().x)) continue;
    CSegment sa, sb;
    sa.SetFromPoints(CRealPoint(a.x1, a.y1), CRealPoint(a.x2, a.y2));
    sb.SetFromPoints(CRealPoint(b.x1, b.y1), CRealPoint(b.x2, b.y2));
    const CRealPoint p = CSegment::Intersect(sa, sb);
    // The value for no crossing is recognised by its x alone; such lines keep their ends.
    if (p.x == CSegment::NoIntersection().x || !std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    const bool bFirstIsRight = a.x1 > a.x2, bFirstIsLeft = b.x1 < b.x2;
    (bFirstIsRight ? a.x1 : a.x2) = p.x;
    (bFirstIsRight ? a.y1 : a.y2) = p.y;
    (bFirstIsLeft ? b.x1 : b.x2) = p.x;
    (bFirstIsLeft ? b.y1 : b.y2) = p.y;
  }

  // A silent load keeps these spacings and the empty units.
  double xs = 0.1, zs = 0.1;
  CString xUnit, zUnit;
  ILoadQuestions* pQuestions = bSilent ? nullptr : GetLoadQuestions();
  if (pQuestions != nullptr) {
    const int r = pQuestions->AskDxfSampling(width, height, xs, zs, xUnit, zUnit);
    if (r == IDCANCEL) return 2;
    if (r != IDOK && r != -1) return 0;  // -1: it cannot be asked, the silent spacings hold
  }
  CheckPositiveStep(xs, "DXF X spacing");
  CheckPositiveStep(zs, "DXF Z spacing");

  // Compared as a double, before the conversion to int: a width of 25.05 at 0.1 gives 250 points.
  // The negated test also refuses NaN.
  const double points = std::trunc(width / xs);
  if (!(points >= 2)) ReaderFailBadValue("DXF width");
  if (points > double(READER_MAX_SIDE)) ReaderFailTooLarge("DXF points");
  const int nx = SaturatedLong(points);
  CheckGridSize(nx, 1, 0, 0, "DXF profile");
  auto m = std::make_unique<CKXMatrix16>(nx, 1);
  m->SetDefaultAxes();
  m->SetStepUnit(1, xUnit);
  m->SetLengthUnit(1, xUnit);
  m->SetStepUnit(3, zUnit);
  m->SetLengthUnit(3, zUnit);
  m->SetStep(1, xs);
  m->SetStep(3, zs);
  m->SetUnitRatio(1, 1);
  m->SetUnitRatio(3, 1);
  // Points that no object covers stay at the top of the drawing, so this must come before the
  // sampling.
  std::fill(m->GetSamples(), m->GetSamples() + nx, TruncSample(height));
  // Where objects overlap, the later record overwrites the earlier one; gap lines come last.
  for (const CDxfReadObj& o : tab) {
    if (o.kind == 0) SampleLine(o, xs, zs, *m);
    else SampleArc(o, xs, zs, *m);
  }
  FinishMatrix(*m, strPath);
  pProfile = m.release();
  return 1;
}

}  // namespace

int LoadDxfFile(const CString& strPath, CKXMatrix16*& pProfile, BOOL bSilent) {
  pProfile = nullptr;
  int r = 0;
  // The status travels through r, because GuardLoad's own result is not used. A failed load leaves
  // r at 0 and pProfile null.
  GuardLoad("LoadDxfFile", strPath, [&] {
    r = LoadDxf(strPath, pProfile, bSilent);
    return 0;
  });
  return r;
}

// ---- writing ------------------------------------------------------------------------------------------

int SaveDxfFile(const CString& strPath, const CContourAnalysis& analysis) {
  if (analysis.m_Segments.empty() && analysis.m_Arcs.empty()) return 0;
  try {
    // The whole text is built in memory before the file is touched, so running out of memory while
    // building it leaves an existing file as it was.
    std::string t;
    auto line = [&t](const std::string& s) {
      t += s;
      t += '\n';
    };
    auto number = [&](double d) { line(DxfNumber(d)); };
    for (const char* s : {"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009", "  9", "$INSBASE",
                          " 10", "0.0", " 20", "0.0", " 30", "0.0", "  9"})
      line(s);
    // The extents count the segments only.
    double xMin = 32000.0, yMin = 32000.0, xMax = 0, yMax = 0;
    for (const CSegment& s : analysis.m_Segments)
      for (const CRealPoint& p : {s.m_ptStart, s.m_ptEnd}) {
        xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
        yMin = std::min(yMin, p.y), yMax = std::max(yMax, p.y);
      }
    line("$EXTMIN");
    line(" 10"), number(xMin * 101.1), line(" 20"), number(yMin * 101.1), line(" 30"), line("0.0");
    line("  9"), line("$EXTMAX");
    line(" 10"), number(xMax * 101.1), line(" 20"), number(yMax * 101.1), line(" 30"), line("0.0");
    for (const char* s : {"  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES", "  0"}) line(s);
    // Each entity ends by writing the "  0" that introduces whatever follows, be it the next name
    // or ENDSEC; the first one comes from the list above.
    for (const CSegment& s : analysis.m_Segments) {
      line("LINE"), line("  8"), line("0");
      line(" 10"), number(s.m_ptStart.x * 100), line(" 20"), number(s.m_ptStart.y * 100), line(" 30"), line("0.0");
      line(" 11"), number(s.m_ptEnd.x * 100), line(" 21"), number(s.m_ptEnd.y * 100), line(" 31"), line("0.0");
      line("  0");
    }
    for (const CArc& a : analysis.m_Arcs) {
      const TDxfPoint c{a.m_ptCentre.x * 100, a.m_ptCentre.y * 100};
      const TDxfPoint p1{a.m_ptStart.x * 100, a.m_ptStart.y * 100}, p2{a.m_ptEnd.x * 100, a.m_ptEnd.y * 100};
      double second = DxfVectorAngle(c, p2) * 180 / PI, first = DxfVectorAngle(c, p1) * 180 / PI;
      // A DXF arc runs counter-clockwise from code 50 to code 51. Around (0, 0), a start at (-1,
      // 0) and an end at (1, 0) give 0 to 180, the upper half. With the centre above the ends, a
      // start at 225 degrees and an end at 315 are swapped to run from 225 to 315, the lower arc.
      if (c.y > (p1.y + p2.y) / 2) std::swap(second, first);
      line("ARC"), line("  8"), line("0");
      line(" 10"), number(c.x), line(" 20"), number(c.y), line(" 30"), line("0.0");
      line(" 40"), number(a.m_dRadius * 100), line(" 50"), number(second), line(" 51"), number(first);
      line("  0");
    }
    line("ENDSEC"), line("  0"), line("EOF");
    return WriteFileReplacing(strPath, t) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
