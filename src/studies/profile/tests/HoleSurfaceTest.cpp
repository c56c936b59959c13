// The surface of a hole or peak on a profile and the older two-cursor frame it builds on: the four
// reference lines against closed forms, units, the table, the cursors, archives, the replacement of
// the old frame on load, and what the frames draw.
#include <QCoreApplication>
#include <cmath>
#include <limits>

#include "BankItem.h"
#include "DistanceMeasurementReserve.h"
#include "HoleSurface2DReserve.h"
#include "ListText.h"
#include "Mask.h"
#include "NoValue.h"
#include "ParameterTestProfiles.h"
#include "ProfileAccess.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "KXDrawing.h"
#include "StandardColors.h"
#include "archive_bytes.h"
#include "resource.h"
#include "rk_chart_fixture.h"

namespace hole_surface_test {

using frames_test::Bytes;
using profile_study_test::PutDouble;
using profile_study_test::PutInt;
using rk_chart_test::kFrame;
using rk_chart_test::Picture;

// A picture's path beside the test program.
QString Beside(const std::string& name) {
  return QCoreApplication::applicationDirPath() + "/" + QString::fromStdString(name);
}

class HoleSurfaceTest : public rk_chart_test::StudyTest {
 protected:
  // X every dx µm, Z in nm steps.
  CKXMatrix16* AddProfile(int nx, const std::function<double(int)>& f, double dxUm = 1.0) {
    CKXMatrix16* p = MakeTestProfile(nx, dxUm, 1.0, f).release();
    m_doc->AddToBank(nullptr, p, FALSE);
    return p;
  }
  std::unique_ptr<CHoleSurface2DReserve> Study(int nMethod, double c1 = 0.25, double c2 = 0.75) {
    return NewStudy<CHoleSurface2DReserve>([&](CHoleSurface2DReserve& f) {
      f.m_nMethod = nMethod;
      f.m_dCursor1 = c1;
      f.m_dCursor2 = c2;
    });
  }
  // The hole and outside areas in µm².
  static double HoleUm2(const CHoleSurface2DReserve& f) { return f.m_dHoleArea * Factor(f.m_strHoleAreaUnit); }
  static double OutsideUm2(const CHoleSurface2DReserve& f) {
    return f.m_dOutsideArea * Factor(f.m_strOutsideAreaUnit);
  }
  static double Factor(const CString& unit) {
    if (unit == CString(u"µm2")) return 1.0;
    if (unit == CString(u"mm2")) return 1e6;
    if (unit == CString(u"nm2")) return 1e-6;
    ADD_FAILURE() << "unit " << unit.ToUtf8();
    return 0;
  }
};

// A circular segment of radius 200 µm and sagitta 50 µm cut into a flat profile: every method
// measures the segment's area under the line at 0; a sine of amplitude 1 µm and period 200 µm seen
// over three periods has, against its mean line, 3 A P / pi above and below.
TEST_F(HoleSurfaceTest, ReferenceLinesAgainstClosedForms) {
  const double R = 200, s = 50, c = std::sqrt(s * (2 * R - s));
  AddProfile(1001, [&](int i) {
    const double x = i - 500.0;
    return std::fabs(x) < c ? -1000.0 * (std::sqrt(R * R - x * x) - (R - s)) : 0.0;
  });
  const double segment = R * R * std::acos((R - s) / R) - (R - s) * std::sqrt(2 * R * s - s * s);
  for (int method = 0; method < 4; ++method) {
    SCOPED_TRACE(method);
    auto f = Study(method);
    EXPECT_NEAR(segment, HoleUm2(*f), 0.005 * segment);
    EXPECT_NEAR(s, f->m_dMaxDepth, 0.01);
    EXPECT_EQ(CString(u"µm"), f->m_strMaxDepthUnit);
    EXPECT_EQ(method == 0 || method == 3, static_cast<bool>(f->m_bWithPeaks));
    if (f->m_bWithPeaks) EXPECT_EQ(0, f->m_dOutsideArea);
  }
  AddProfile(1001, [](int i) { return 1000.0 * std::sin(2 * M_PI * i / 200); });
  auto f = Study(CHoleSurface2DReserve::METHOD_MEAN_LINE, 0.2, 0.8);
  const double lobes = 3 * 1.0 * 200 / M_PI;  // µm x µm
  EXPECT_NEAR(lobes, HoleUm2(*f), 0.005 * lobes);
  EXPECT_NEAR(lobes, OutsideUm2(*f), 0.005 * lobes);
  EXPECT_NEAR(1.0, f->m_dMaxHeight, 0.01);
  EXPECT_NEAR(1.0, f->m_dMaxDepth, 0.01);
}

// Units by magnitude; a zero keeps "mm" and "mm2"; a stretch wholly under its line has no peak.
TEST_F(HoleSurfaceTest, UnitsOfTheResults) {
  // A pit 350 nm deep, 500 samples 10 µm apart: 350 nm, and an area of 0.00175 mm² shown in µm².
  AddProfile(1000, [](int i) { return i >= 250 && i < 750 ? -350.0 : 0.0; }, 10.0);
  auto pit = Study(CHoleSurface2DReserve::METHOD_WATER_LINE, 0.1, 0.9);
  EXPECT_NEAR(350.0, pit->m_dMaxDepth, 1e-9);
  EXPECT_EQ(CString(u"nm"), pit->m_strMaxDepthUnit);
  // 400 nm over 500 samples of 10 µm: 0.002 mm², shown as 2000 µm2.
  AddProfile(1000, [](int i) { return i >= 250 && i < 750 ? -400.0 : 0.0; }, 10.0);
  auto area = Study(CHoleSurface2DReserve::METHOD_WATER_LINE, 0.1, 0.9);
  EXPECT_NEAR(2000.0, area->m_dHoleArea, 1e-6);
  EXPECT_EQ(CString(u"µm2"), area->m_strHoleAreaUnit);
  // A V between the bars, all of it below the straight line joining the bars' points.
  AddProfile(101, [](int i) { return -10.0 * (50 - std::abs(i - 50)); });
  auto v = Study(CHoleSurface2DReserve::METHOD_BETWEEN_BARS, 0.0, 1.0);
  EXPECT_EQ(0, v->m_dMaxHeight);
  EXPECT_EQ(CString(u"mm"), v->m_strMaxHeightUnit);
  EXPECT_EQ(CString(u"mm2"), v->m_strOutsideAreaUnit);
  EXPECT_GT(v->m_dHoleArea, 0);
}

// The table: two values a row, rows 2 and 3 only with the methods that see peaks, a single value on
// two columns; what is shown is registered under its label and " : ".
TEST_F(HoleSurfaceTest, ResultsTable) {
  AddProfile(201, [](int i) { return 100.0 * std::sin(2 * M_PI * i / 50); });
  auto f = Study(CHoleSurface2DReserve::METHOD_MEAN_LINE);
  const CListText& list = *f->m_pListText;
  ASSERT_EQ(2, list.GetLineCount());
  EXPECT_EQ(CString(u"Maximum depth : "), list.GetCellText(0, 0));
  EXPECT_EQ(CString(u"Area of the hole : "), list.GetCellText(0, 2));
  EXPECT_EQ(CString(u"Maximum height : "), list.GetCellText(1, 0));
  EXPECT_EQ(CString(u"Area outside : "), list.GetCellText(1, 2));
  ASSERT_TRUE(m_doc->m_pResultManager->FindResultByName(f->m_nReserveId, u"Area outside : "));
  EXPECT_TRUE(f->OnCommand(ID_HOLE_WATER_LINE));
  EXPECT_FALSE(f->OnCommand(ID_HOLE_WATER_LINE));  // the current method: nothing
  EXPECT_EQ(1, f->m_pListText->GetLineCount());
  EXPECT_EQ(4, f->m_pListText->GetColumnCount());
  EXPECT_EQ(nullptr, m_doc->m_pResultManager->FindResultByName(f->m_nReserveId, u"Area outside : "));
  f->m_Descriptors[CHoleSurface2DReserve::VALUE_MAX_DEPTH]->m_bVisible = FALSE;
  f->ComputeMeasures();
  EXPECT_EQ(2, f->m_pListText->GetColumnCount());
  EXPECT_EQ(CString(u"Area of the hole : "), f->m_pListText->GetCellText(0, 0));
  // Colour picks: the current one and entry 7 change nothing.
  f->m_nPendingFillInCommand = ID_HOLE_COLOR;
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 32));
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 7));
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 12));
  EXPECT_EQ(12, f->m_HoleColor);
}

// Cursors over non-measured points only give "*****"; dragging cursor 1 past cursor 2 exchanges
// them, the dragged line following the mouse as cursor 2.
TEST_F(HoleSurfaceTest, NonMeasuredStretchAndCursorExchange) {
  CKXMatrix16* p = AddProfile(101, [](int i) { return 10.0 * i; });
  auto mask = std::make_unique<CMask>(101, 1);
  mask->Fill(MASK_MEASURED);
  for (int i = 20; i <= 80; ++i) mask->Cell(i, 0) = MASK_NOT_MEASURED;
  p->SetMask(mask.release());
  auto f = Study(CHoleSurface2DReserve::METHOD_MEAN_LINE, 0.3, 0.6);
  EXPECT_EQ(NO_VALUE, f->m_dHoleArea);
  EXPECT_EQ(CString(u"*****"), f->m_pListText->GetCellText(0, 1));
  const CRect graph = f->GraphArea();
  const int x1 = CMeasurement2DReserve::CursorX(graph, f->m_dCursor1);
  const int y = (graph.top + graph.bottom) / 2;
  f->OnLButtonDown(MK_LBUTTON, x1, y);
  ASSERT_TRUE(f->m_bDragging);
  EXPECT_EQ(1, f->m_nGrabbedCursor);
  const int beyond = CMeasurement2DReserve::CursorX(graph, 0.8);
  f->OnMouseMove(MK_LBUTTON, beyond, y);
  EXPECT_EQ(2, f->m_nGrabbedCursor);
  EXPECT_NEAR(0.6, f->m_dCursor1, 1e-12);
  EXPECT_NEAR(0.8, f->m_dCursor2, 2.0 / graph.Width());
  f->OnMouseMove(MK_LBUTTON, graph.right + 500, y);  // held at the graph's edge
  EXPECT_NEAR(1.0, f->m_dCursor2, 1e-12);
  f->OnLButtonUp(0, graph.right, y);
  EXPECT_FALSE(f->m_bDragging);
  EXPECT_EQ(0, f->m_nGrabbedCursor);
}

// Archives: the two-cursor frame's schemas 1 to 3 and the hole frame's 1 to 10, stored again byte for
// byte; cursors that are no number refuse the document, others are brought onto 0..1.
TEST_F(HoleSurfaceTest, Archives) {
  AddProfile(201, [](int i) { return 100.0 * std::sin(2 * M_PI * i / 50); });
  auto old = NewStudy<CMeasurement2DReserve>();
  old->m_dCursor1 = 0.125;
  old->m_dCursor2 = 0.5;
  const Bytes oldStored = Store(old.get());
  const Bytes oldHead(oldStored.begin(), oldStored.end() - 80);
  auto cursors = [](double a, double b) {
    Bytes t;
    PutDouble(t, a);
    PutDouble(t, b);
    return t;
  };
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  auto withSchema = [](Bytes b, UINT schema) {
    b[2] = static_cast<BYTE>(schema);
    return b;
  };
  EXPECT_EQ(join({oldHead, cursors(0.125, 0.5), Bytes(64, 0)}), oldStored);
  for (UINT schema : {1u, 2u, 3u}) {
    SCOPED_TRACE(schema);
    const Bytes body = schema == 1 ? join({Bytes(32, 0), cursors(0.125, 0.5)})
                                   : schema == 2 ? cursors(0.125, 0.5) : join({cursors(0.125, 0.5), Bytes(64, 0)});
    auto g = Load<CMeasurement2DReserve>(withSchema(join({oldHead, body}), schema));
    ASSERT_TRUE(g);
    EXPECT_EQ(0.5, g->m_dCursor2);
    const Bytes again = Store(g.get());
    EXPECT_EQ(again, Store(Load<CMeasurement2DReserve>(again).get()));
  }
  EXPECT_NE(-1, LoadCause(join({oldHead, cursors(std::numeric_limits<double>::infinity(), 0.5), Bytes(64, 0)})));
  auto clamped = Load<CMeasurement2DReserve>(join({oldHead, cursors(-3, 7), Bytes(64, 0)}));
  ASSERT_TRUE(clamped);
  EXPECT_EQ(0.0, clamped->m_dCursor1);
  EXPECT_EQ(1.0, clamped->m_dCursor2);

  auto f = Study(CHoleSurface2DReserve::METHOD_PEAKS_LINE);
  f->m_HoleColor = 21;
  const Bytes stored = Store(f.get());
  Bytes tail;
  PutDouble(tail, f->m_dHoleStart);
  PutDouble(tail, f->m_dHoleEnd);
  for (int v : {2, 0}) PutInt(tail, v);
  const size_t own = 16 + 8 + 8 + 8 + 64;
  const Bytes head(stored.begin(), stored.end() - static_cast<long>(own));
  Bytes shows, colours;
  for (int v : {1, 1}) PutInt(shows, v);
  for (int v : {21, 17}) PutInt(colours, v);
  EXPECT_EQ(join({head, tail, shows, colours, Bytes(64, 0)}), stored);
  Bytes drawParam;
  PutInt(drawParam, 77);
  const Bytes param = {0xFF, 0xFF, 1, 0, 16, 0, 'C', 'D', 'e', 'f', 'i', 'n', 'e', 'D', 'r', 'a', 'w', 'P', 'a',
                       'r', 'a', 'm', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    UINT schema;
    Bytes body;
    BOOL showHeight;
  } cases[] = {
      {10, join({tail, shows, colours, Bytes(64, 0)}), TRUE},
      {9, join({tail, colours, Bytes(64, 0)}), TRUE},
      {4, join({tail, colours, Bytes(64, 0)}), TRUE},
      {3, join({tail, colours, drawParam, param, Bytes(64, 0)}), TRUE},
      {2, join({tail, colours, drawParam, param}), TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    auto g = Load<CHoleSurface2DReserve>(withSchema(join({head, c.body}), c.schema));
    ASSERT_TRUE(g);
    EXPECT_EQ(CHoleSurface2DReserve::METHOD_PEAKS_LINE, g->m_nMethod);
    EXPECT_EQ(21, g->m_HoleColor);
    EXPECT_EQ(c.showHeight, g->m_bShowMaxHeight);
    const Bytes again = Store(g.get());
    EXPECT_EQ(again, Store(Load<CHoleSurface2DReserve>(again).get()));
  }
  Bytes badColour = join({tail, shows});
  for (int v : {99, 17}) PutInt(badColour, v);
  EXPECT_NE(-1, LoadCause(join({head, badColour, Bytes(64, 0)})));
  EXPECT_NE(-1, LoadCause(join({head, tail, shows, colours, Bytes(20, 0)})));
}

// On load the exact two-cursor frame gives way to the distance measurement; the hole frame stays.
TEST_F(HoleSurfaceTest, ReplacementOfTheOldFrame) {
  AddProfile(201, [](int i) { return 100.0 * std::sin(2 * M_PI * i / 50); });
  auto old = NewStudy<CMeasurement2DReserve>();
  std::unique_ptr<CReserve> fresh(old->CreateReplacementReserve(kFrame, old->m_nBankPosition, nullptr));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(RUNTIME_CLASS(C2DDistanceMeasurementReserve), fresh->GetRuntimeClass());
  auto hole = Study(0);
  EXPECT_EQ(nullptr, hole->CreateReplacementReserve(kFrame, hole->m_nBankPosition, nullptr));
}

// Pictures of the four methods on a profile with a hole between two banks and a run of non-measured
// points, and of the old frame; the fills pixel-exact against the reference line and the curve.
TEST_F(HoleSurfaceTest, Pictures) {
  CKXMatrix16* p = AddProfile(401, [](int i) {
    const double x = (i - 200) / 60.0;
    return 2000.0 * std::exp(-x * x) * (std::fabs(x) < 1.2 ? -1 : 0.4) + 300.0 * std::sin(i / 9.0) + 600.0 * (i > 260);
  });
  const char* names[4] = {"mean_line", "water_line", "peaks_line", "between_bars"};
  for (int method = 0; method < 4; ++method) {
    SCOPED_TRACE(method);
    auto f = Study(method, 0.2, 0.8);
    Picture pic;
    f->DoDrawings(&pic.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    pic.img.save(Beside(std::string("hole_surface_") + names[method] + ".png"));
    // Under the deepest point of the hole, between the reference line and the curve: hole colour.
    const CRect graph = f->GraphArea();
    const int x = CMeasurement2DReserve::CursorX(graph, 200.0 / 400);
    const QRgb hole = pic.img.pixel(x, graph.top + graph.Height() * 47 / 100);
    EXPECT_EQ(GetStandardColor(f->m_HoleColor) & 0xFFFFFF, RGB(qRed(hole), qGreen(hole), qBlue(hole)));
    // The cursor lines in the colour that contrasts with the graph background.
    const QRgb line = pic.img.pixel(CMeasurement2DReserve::CursorX(graph, f->m_dCursor1), graph.top + 3);
    EXPECT_EQ(GetStandardColor(GetContrastColourIndex(f->m_GraphBkColor)) & 0xFFFFFF, RGB(qRed(line), qGreen(line), qBlue(line)));
  }
  auto mask = std::make_unique<CMask>(401, 1);
  mask->Fill(MASK_MEASURED);
  for (int i = 150; i < 170; ++i) mask->Cell(i, 0) = MASK_NOT_MEASURED;
  p->SetMask(mask.release());
  auto f = Study(CHoleSurface2DReserve::METHOD_BETWEEN_BARS, 0.2, 0.8);
  Picture runs;
  f->DoDrawings(&runs.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  runs.img.save(Beside("hole_surface_non_measured.png"));
  auto old = NewStudy<CMeasurement2DReserve>();
  Picture two;
  old->DoDrawings(&two.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  two.img.save(Beside("measurement2d_frame.png"));
}

// A recomputed bank entry: the frame measures the new profile between the same cursors.
TEST_F(HoleSurfaceTest, ReplacedProfileRecomputes) {
  AddProfile(201, [](int i) { return i >= 80 && i < 120 ? -100.0 : 0.0; });
  auto f = Study(CHoleSurface2DReserve::METHOD_WATER_LINE);
  const double before = f->m_dMaxDepth;
  CBankItem* item = m_doc->m_Bank.GetItemAt(f->m_nBankPosition);
  CKXMatrix16* deeper = AddProfile(201, [](int i) { return i >= 80 && i < 120 ? -300.0 : 0.0; });
  CBankItem* other = m_doc->m_Bank.GetItemAt(static_cast<int>(m_doc->m_Bank.GetCount()) - 1);
  CStudiableRef change;
  change.m_pOld = item->m_pStudiable;
  change.m_pNew = deeper;
  std::swap(item->m_pStudiable, other->m_pStudiable);
  f->OnStudiableReplaced(&change, change.m_pNew);
  EXPECT_NEAR(3 * before, f->m_dMaxDepth, 1e-9);
}

}  // namespace hole_surface_test
