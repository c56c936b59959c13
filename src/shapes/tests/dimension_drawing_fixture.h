// Dimensions on a small contour, drawn into a recording context whose records the tests read back:
// lines, polygons, arcs and texts in device pixels with the text settings in force.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ContourAnalysis.h"
#include "ContourQuotation.h"
#include "DC.h"
#include "QuotationGeometry.h"
#include "registry_fixture.h"

// POINT is a global type, so this operator and PrintTo stand outside the namespace, where
// argument-dependent lookup from inside GoogleTest and the standard library finds them.
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
inline void PrintTo(const POINT& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace dimension_test {

struct TLine {
  POINT a, b;
  COLORREF colour;
  LONG width;
};
// Alignment, background mode and font are copied from the state in force when the text was drawn.
// Escapement is in tenths of a degree, as in LOGFONT: 900 is a quarter turn.
struct TText {
  POINT pt;
  CString text;
  UINT align;
  int bkMode;
  LONG height, escapement;
};
// As in the Arc call, start and end give the directions from the centre at which the arc begins
// and stops; they need not lie on the curve.
struct TArc {
  RECT box;  // right and bottom included
  POINT start, end;
};
// Each list keeps the drawing order of its own kind; the order between kinds, such as a text
// before a line, is lost.
struct TRecording {
  std::vector<TLine> lines;
  std::vector<std::vector<POINT>> polygons;
  std::vector<std::vector<POINT>> polylines;
  std::vector<TArc> arcs;
  std::vector<TText> texts;
  bool Empty() const { return lines.empty() && polygons.empty() && polylines.empty() && arcs.empty() && texts.empty(); }
};

// The records of what draw did, read field by field.
inline TRecording Record(const std::function<void(CDC*)>& draw) {
  CMetaFileDC mf;
  EXPECT_TRUE(mf.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
  draw(&mf);
  HENHMETAFILE h = mf.CloseEnhanced();
  // The first call, with no buffer, returns the size in bytes, and the second copies the records.
  // After that the metafile handle is no longer needed and can be deleted.
  std::vector<BYTE> rec(GetEnhMetaFileBits(h, 0, nullptr));
  GetEnhMetaFileBits(h, static_cast<UINT>(rec.size()), rec.data());
  DeleteEnhMetaFile(h);
  // Copying the four bytes avoids reading a DWORD through a cast pointer into a byte buffer.
  auto u32 = [&](size_t at) {
    DWORD v;
    std::memcpy(&v, &rec[at], 4);
    return v;
  };
  auto i32 = [&](size_t at) { return static_cast<LONG>(u32(at)); };
  TRecording out;
  struct TPen {
    COLORREF colour;
    LONG width;
  };
  struct TFont {
    LONG height, escapement;
  };
  // A create record names its object by an index and a later select record refers to that index,
  // so pens and fonts are kept until they are selected.
  std::map<DWORD, TPen> pens;
  std::map<DWORD, TFont> fonts;
  // These are the settings of a fresh device context: a black pen one unit wide, left and top
  // alignment, an opaque background and the current point at the origin.
  TPen pen{0, 1};
  TFont font{0, 0};
  UINT align = 0;
  int bkMode = OPAQUE;
  POINT cur{0, 0};
  for (size_t at = 0; at + 8 <= rec.size();) {
    const DWORD type = u32(at), size = u32(at + 4);
    // A size of 0 would keep the loop at the same record for good, and a size past the end would
    // read outside the buffer.
    if (size < 8 || at + size > rec.size()) break;
    switch (type) {
      case 38: pens[u32(at + 8)] = TPen{u32(at + 24), i32(at + 16)}; break;  // CREATEPEN
      case 82: fonts[u32(at + 8)] = TFont{i32(at + 12), i32(at + 20)}; break;  // font
      case 37: {                                                                   // SELECTOBJECT
        const DWORD ih = u32(at + 8);
        // The high bit marks a stock object, whose number is in the low byte. A null pen is kept
        // as width 0, so a test can tell its lines from visible ones. Stock objects other than the
        // two pens change nothing here.
        if (ih & 0x80000000u) {
          if ((ih & 0xFF) == 8) pen = TPen{0, 0};  // NULL_PEN
          else if ((ih & 0xFF) == 7) pen = TPen{0, 1};
        } else if (pens.count(ih)) {
          pen = pens[ih];
        } else if (fonts.count(ih)) {
          font = fonts[ih];
        }
        break;
      }
      case 22: align = u32(at + 8); break;  // SETTEXTALIGN
      case 18: bkMode = i32(at + 8); break;  // SETBKMODE
      case 27: cur = POINT{i32(at + 8), i32(at + 12)}; break;
      case 54: {
        const POINT p{i32(at + 8), i32(at + 12)};
        // A line record holds only its end. It starts at the current point and then moves that
        // point, so a move to A and lines to B and C give A-B and B-C.
        out.lines.push_back(TLine{cur, p, pen.colour, pen.width});
        cur = p;
        break;
      }
      case 4: {  // POLYLINE
        std::vector<POINT> pts;
        // The bounds take bytes 8 to 23 and the count is at 24, so points of eight bytes each
        // start at 28; the second has x at 36 and y at 40.
        for (DWORD k = 0; k < u32(at + 24); ++k) pts.push_back(POINT{i32(at + 28 + 8 * k), i32(at + 32 + 8 * k)});
        out.polylines.push_back(pts);
        break;
      }
      case 8: {  // POLYPOLYGON: one polygon
        std::vector<POINT> pts;
        // The number of polygons is at 24, the total of points at 28, and one count per polygon
        // follows from 32. With a single polygon the points therefore start at 36.
        const DWORD n = u32(at + 28);
        for (DWORD k = 0; k < n; ++k) pts.push_back(POINT{i32(at + 36 + 8 * k), i32(at + 40 + 8 * k)});
        out.polygons.push_back(pts);
        break;
      }
      case 45:
        out.arcs.push_back(TArc{RECT{i32(at + 8), i32(at + 12), i32(at + 16), i32(at + 20)},
                                POINT{i32(at + 24), i32(at + 28)}, POINT{i32(at + 32), i32(at + 36)}});
        break;
      case 84: {  // EXTTEXTOUTW
        CString s;
        const DWORD n = u32(at + 44), off = u32(at + 48);
        // The offset counts from the start of the record, hence the added at. Characters are
        // UTF-16 with the low byte first: bytes 0x31 0x00 give "1".
        for (DWORD k = 0; k < n; ++k) s += static_cast<WCHAR>(rec[at + off + 2 * k] | rec[at + off + 2 * k + 1] << 8);
        out.texts.push_back(TText{POINT{i32(at + 36), i32(at + 40)}, s, align, bkMode, font.height, font.escapement});
        break;
      }
      default: break;
    }
    at += size;
  }
  return out;
}

class DimensionDrawing : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    m_pProfile = std::make_unique<CKXMatrix16>(20, 1);
    m_pAnalysis = std::make_unique<CContourAnalysis>(m_pProfile.get());
    // 10 x 7.5 mm of profile over 400 x 300 pixels: 40 pixels a millimetre
    m_view.ptCentre = CRealPoint(5, 0);
    m_view.dVisibleWidth = 10;
    m_view.dVisibleHeight = 7.5;
    m_view.rcClient = RECT{0, 0, 400, 300};
    m_view.bIsotropic = TRUE;
  }
  void TearDown() override {
    // The analysis was built on a raw pointer to the profile, so it goes first, while the profile
    // and the registry fixture still stand.
    m_pAnalysis.reset();
    RegistryTest::TearDown();
  }
  int AddPoint(double x, double y) {
    CContourPoint p;
    p.m_ptStart = p.m_ptEnd = CRealPoint(x, y);
    p.m_nID = m_pAnalysis->GetNextID();
    m_pAnalysis->m_ContourPoints.push_back(p);
    return p.m_nID;
  }
  int AddSegment(CRealPoint a, CRealPoint b) {
    CSegment s;
    s.SetFromPoints(a, b);
    s.m_strUnit = u"mm";
    s.m_nID = m_pAnalysis->GetNextID();
    m_pAnalysis->m_Segments.push_back(s);
    return s.m_nID;
  }
  // From start to end counter-clockwise about the centre.
  int AddArc(CRealPoint centre, double r, double a0, double a1) {
    // Angles are in radians: radius 2 about the origin from 0 to pi / 2 runs from (2, 0) to (0,
    // 2). No orientation is set, so the direction rests on the value a new CArc starts with.
    CArc a;
    a.m_ptCentre = centre;
    a.m_dRadius = r;
    a.m_ptStart = CRealPoint(centre.x + r * std::cos(a0), centre.y + r * std::sin(a0));
    a.m_ptEnd = CRealPoint(centre.x + r * std::cos(a1), centre.y + r * std::sin(a1));
    a.m_strUnit = u"mm";
    a.m_nID = m_pAnalysis->GetNextID();
    m_pAnalysis->m_Arcs.push_back(a);
    return a.m_nID;
  }
  std::unique_ptr<CContourQuotation> Dimension(int nKind, int nFirst, int nSecond = 0) {
    auto q = std::make_unique<CContourQuotation>();
    q->SetAnalysis(m_pAnalysis.get());
    q->m_nKind = nKind;
    q->SetElement(1, m_pAnalysis->FindElementByID(nFirst));
    // 0 means no second element.
    if (nSecond) q->SetElement(2, m_pAnalysis->FindElementByID(nSecond));
    return q;
  }
  // The view as a recording context (the screen's size at 96 dpi) sees it.
  TQuotationView DeviceView() const {
    TQuotationView v = m_view;
    // A screen's size is reported in whole millimetres, so the two factors differ slightly: 508 /
    // 1920 is 0.26458, but 286 / 1080 is 0.26481.
    v.dMmPerPixelX = 508.0 / 1920;
    v.dMmPerPixelY = 286.0 / 1080;
    return v;
  }
  // Takes millimetres on the device, not on the profile; Px(Mm(p)) gives the pixel of a profile
  // point.
  POINT Px(const CRealPoint& mm) const { return DeviceMmToPixel(DeviceView(), mm); }
  CRealPoint Mm(const CRealPoint& profile) const { return ProfileToDeviceMm(DeviceView(), profile); }

  std::unique_ptr<CKXMatrix16> m_pProfile;
  std::unique_ptr<CContourAnalysis> m_pAnalysis;
  TQuotationView m_view;
};

}  // namespace dimension_test
