// The profile frame measured between bars: bars added and removed by double clicks, re-sorted and
// relabelled, dragged alone or in pairs, walked with Tab and moved with the arrows, the cursor
// snapped to samples, what it draws, and its archive.
#include <QDir>
#include <QImage>

#include <unistd.h>

#include <cmath>

#include "Axis.h"
#include "DC.h"
#include "GdiQt.h"
#include "Mask.h"
#include "ProfileMeasureReserve.h"
#include "frames_fixture.h"

namespace profile_measure_test {

using frames_test::Bytes;

class ProfileMeasure : public frames_test::FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    auto* p = new CKXMatrix16(201, 1);
    for (int i = 0; i < 201; ++i) p->At(i, 0) = static_cast<LONG>(300 * std::sin(i / 15.0) + i);
    p->SetStep(AXIS_X, 0.01);
    p->SetStep(AXIS_Z, 0.001);
    p->RecomputeZRange();
    m_doc->AddToBank(nullptr, p, FALSE);
    m_pProfile = p;
  }
  std::unique_ptr<CProfileMeasureReserve> Frame() {
    auto f = std::make_unique<CProfileMeasureReserve>();
    f->m_pDocument = m_doc.get();
    f->m_nBankPosition = 1;
    f->SetRect(CRect(20, 20, 520, 320));
    EXPECT_TRUE(f->InitReserve());
    m_graph = f->GetGraphArea();
    return f;
  }
  // The page point at a fraction of the graph's width, half way down.
  CPoint At(double f) const {
    return CPoint(m_graph.left + static_cast<int>(std::lround(f * m_graph.Width())), m_graph.CenterPoint().y);
  }
  void DoubleClick(CProfileMeasureReserve& f, double x) { f.OnLButtonDblClk(0, At(x).x, At(x).y); }
  void Drag(CProfileMeasureReserve& f, CPoint from, CPoint to) {
    f.OnLButtonDown(0, from.x, from.y);
    f.OnMouseMove(MK_LBUTTON, to.x, to.y);
    f.OnLButtonUp(0, to.x, to.y);
  }
  static int ActiveCount(const CProfileMeasureReserve& f) {
    int n = 0;
    for (const CMeasureBar& b : f.m_Bars) n += b.m_bActive ? 1 : 0;
    return n;
  }
  CKXMatrix16* m_pProfile = nullptr;
  CRect m_graph;
};

TEST_F(ProfileMeasure, DoubleClicksAddUpToTheMostBarsAndRemoveThem) {
  auto f = Frame();
  ASSERT_EQ(f->m_Bars.size(), 20u);
  ASSERT_EQ(f->m_BarMovers.size(), 10u);
  EXPECT_EQ(f->m_nMaxBars, 20);
  EXPECT_EQ(ActiveCount(*f), 0);
  EXPECT_EQ(f->m_BarMovers[3].m_pBar1, &f->m_Bars[6]);
  // Right to left, so that every new bar sorts to the front and the labels follow.
  for (int k = 0; k < 21; ++k) DoubleClick(*f, 0.975 - k * 0.045);
  EXPECT_EQ(ActiveCount(*f), 20) << "the 21st double click adds nothing";
  for (int i = 0; i < 20; ++i) {
    CString label;
    label.Format(u"%d", i);
    EXPECT_EQ(f->m_Bars[i].m_strLabel, label) << i;
    if (i) {
      EXPECT_LT(f->m_Bars[i - 1].m_dPosition, f->m_Bars[i].m_dPosition) << i;
    }
    EXPECT_EQ(f->m_BarMovers[i / 2].m_pBar1, &f->m_Bars[i / 2 * 2]);
  }
  // A double click on a bar removes it; the others close up.
  const double second = f->m_Bars[1].m_dPosition;
  DoubleClick(*f, second);
  EXPECT_EQ(ActiveCount(*f), 19);
  EXPECT_GT(f->m_Bars[1].m_dPosition, second);
  f->SetMaxBarCount(19);
  DoubleClick(*f, 0.99);
  EXPECT_EQ(ActiveCount(*f), 19) << "no more than the most bars";
}

TEST_F(ProfileMeasure, DraggedBarsSortAndRelabelUnlessKept) {
  for (BOOL keep : {FALSE, TRUE}) {
    auto f = Frame();
    f->m_bKeepBarLabels = keep;
    DoubleClick(*f, 0.2);
    DoubleClick(*f, 0.4);
    ASSERT_EQ(f->m_Bars[0].m_strLabel, CString(u"0"));
    Drag(*f, At(0.2), At(0.6));
    EXPECT_NEAR(f->m_Bars[0].m_dPosition, 0.4, 0.005);
    EXPECT_NEAR(f->m_Bars[1].m_dPosition, 0.6, 0.005);
    EXPECT_EQ(f->m_Bars[0].m_strLabel, CString(keep ? u"1" : u"0")) << keep;
    EXPECT_EQ(f->m_Bars[1].m_strLabel, CString(keep ? u"0" : u"1")) << keep;
  }
}

TEST_F(ProfileMeasure, MoverKeepsTheGapAtTheEnds) {
  auto f = Frame();
  DoubleClick(*f, 0.3);
  DoubleClick(*f, 0.5);
  f->m_BarMovers[0].m_bActive = TRUE;
  f->m_BarMovers[0].m_bSelected = TRUE;  // shown, and so hit
  const double gap = f->m_Bars[1].m_dPosition - f->m_Bars[0].m_dPosition;
  struct Case {
    double to, first, second;
  } cases[] = {{-2.0, 0.0, gap}, {3.0, 1.0 - gap, 1.0}, {0.5, 0.5 - gap / 2, 0.5 + gap / 2}};
  for (const Case& c : cases) {
    const double mid = (f->m_Bars[0].m_dPosition + f->m_Bars[1].m_dPosition) / 2;
    f->OnLButtonDown(0, At(mid).x, At(mid).y);
    ASSERT_EQ(f->m_nDragState, 2) << c.to;
    f->OnMouseMove(MK_LBUTTON, At(c.to).x, At(c.to).y);
    f->OnLButtonUp(0, 0, 0);
    EXPECT_NEAR(f->m_Bars[0].m_dPosition, c.first, 0.005) << c.to;
    EXPECT_NEAR(f->m_Bars[1].m_dPosition, c.second, 0.005) << c.to;
    EXPECT_NEAR(f->m_Bars[1].m_dPosition - f->m_Bars[0].m_dPosition, gap, 1e-12) << c.to;
    f->m_BarMovers[0].m_bSelected = TRUE;
  }
}

TEST_F(ProfileMeasure, TabOrderAndArrowKeysAtTheEnds) {
  auto f = Frame();
  for (double x : {0.1, 0.3, 0.5}) DoubleClick(*f, x);  // b0 b1 b2 active, b3 not
  CMeasureBar* b = f->m_Bars.data();
  CBarMover* m = f->m_BarMovers.data();
  struct Case {
    CMeasureBar* from;
    CMeasureBar* next;
    CMeasureBar* previous;
  } cases[] = {{&b[0], &m[0], &b[2]}, {&m[0], &b[1], &b[0]}, {&b[1], &b[2], &m[0]},
               {&b[2], &m[1], &b[1]}, {&m[1], &b[3], &b[2]}, {&b[3], &b[0], &m[1]}};
  for (const Case& c : cases) {
    EXPECT_EQ(f->GetNextMeasureElement(c.from), c.next);
    EXPECT_EQ(f->GetPreviousMeasureElement(c.from), c.previous);
  }
  // Tab walks the same order through the keyboard.
  for (CMeasureBar& bar : f->m_Bars) bar.m_bSelected = FALSE;
  b[0].m_bSelected = TRUE;
  f->OnKeyDown(VK_TAB, 1, 0);
  EXPECT_TRUE(m[0].m_bSelected);
  EXPECT_FALSE(b[0].m_bSelected);
  f->OnKeyDown(VK_TAB, 1, 0);
  EXPECT_TRUE(b[1].m_bSelected);
  // Left at position 0 stays there, and the sample is the first one.
  m[0].m_bSelected = FALSE;
  b[1].m_bSelected = FALSE;
  b[0].m_bSelected = TRUE;
  b[0].SetPosition(0.0);
  f->OnKeyDown(VK_LEFT, 1, 0);
  EXPECT_EQ(f->m_Bars[0].m_dPosition, 0.0);
  EXPECT_EQ(f->GetBarSample(0, FALSE), m_pProfile->At(0, 0));
  f->OnKeyDown(VK_RIGHT, 1, 0);
  EXPECT_NEAR(f->m_Bars[0].m_dPosition, 1.0 / 201, 1e-12);
  EXPECT_THROW(f->GetBarSample(20, FALSE), CInvalidArgException);
}

TEST_F(ProfileMeasure, BarValueUsesTheBarsOwnIndex) {
  auto f = Frame();
  f->m_Bars[0].SetPosition(0.0049);  // 0.98 of a step: the nearest sample is 1, not 0
  EXPECT_EQ(f->GetBarSample(0, FALSE), m_pProfile->At(1, 0));
  EXPECT_EQ(f->GetBarSample(0, TRUE), m_pProfile->At(1, 0) - m_pProfile->GetZMin());
  EXPECT_DOUBLE_EQ(f->GetBarHeight(0, FALSE), m_pProfile->At(1, 0) * 0.001 / m_pProfile->GetUnitRatio(AXIS_Z));
  f->m_Bars[1].m_bActive = FALSE;
  EXPECT_EQ(f->GetBarSample(1, FALSE), 0);
}

TEST_F(ProfileMeasure, CursorSnapsToSamples) {
  auto f = Frame();
  f->m_bCursorMode = TRUE;
  const CPoint c = At(0.5);
  f->OnLButtonDown(0, c.x, c.y);
  ASSERT_EQ(f->m_nDragState, 1);
  f->OnMouseMove(MK_LBUTTON, c.x + 37, c.y);
  f->OnLButtonUp(0, 0, 0);
  const double k = f->m_dCursorPos * 200;
  EXPECT_NEAR(k, std::round(k), 1e-9);
  EXPECT_GT(f->m_dCursorPos, 0.5);
  // Away from the cursor line nothing is dragged.
  f->OnLButtonDown(0, At(0.1).x, c.y);
  EXPECT_EQ(f->m_nDragState, 0);
  f->OnLButtonUp(0, 0, 0);
}

// The frame drawn on white, its picture kept beside the test binary.
QImage Paint(CProfileMeasureReserve& f, const char* name) {
  QImage img(540, 340, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  EXPECT_TRUE(dc.CreateOnImage(&img));
  f.DoDrawings(&dc, 20, 20, 520, 320);
  dc.DeleteDC();
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  const QString folder = n > 0 ? QFileInfo(QString::fromUtf8(buf, static_cast<int>(n))).absolutePath() : QDir::tempPath();
  EXPECT_TRUE(img.save(folder + u'/' + QString::fromUtf8(name)));
  return img;
}

TEST_F(ProfileMeasure, DrawsBarsMoversSegmentsAndTheCursor) {
  auto f = Frame();
  for (int k = 0; k < 20; ++k) DoubleClick(*f, 0.02 + k * 0.05);
  for (CBarMover& m : f->m_BarMovers) m.m_bActive = m.m_bSelected = TRUE;
  // Points 100..110 not measured: the segment of the pair across them is left out.
  auto* mask = new CMask(201, 1);
  mask->Fill(MASK_MEASURED);
  for (int i = 100; i <= 110; ++i) mask->Cell(i, 0) = MASK_NOT_MEASURED;
  m_pProfile->SetMask(mask);
  Paint(*f, "frames_profile_measure_bars.png");
  auto cursor = Frame();
  cursor->m_bCursorMode = TRUE;
  cursor->m_bDisplayExtremums = TRUE;
  cursor->m_ExtremumPoints.Compute(m_pProfile);
  cursor->m_dCursorPos = 0.25;
  const QImage img2 = Paint(*cursor, "frames_profile_measure_cursor.png");
  // The cursor line stands at a quarter of the graph.
  const CRect g = cursor->GetGraphArea();
  const int x = g.left + static_cast<int>(std::lround(g.Width() * 0.25));
  int dark = 0;
  for (int y = g.top + 2; y < g.bottom - 2; ++y) dark += qGray(img2.pixel(x, y)) < 100 ? 1 : 0;
  EXPECT_GT(dark, g.Height() / 2);
}

TEST_F(ProfileMeasure, ArchiveRoundTripSchemasAndDamage) {
  auto f = Frame();
  for (double x : {0.1, 0.3, 0.7}) DoubleClick(*f, x);
  f->m_bKeepBarLabels = TRUE;
  f->m_dCursorPos = 0.75;
  f->m_bDisplayExtremums = TRUE;
  f->SetMaxBarCount(12);
  const Bytes stored = Store(f.get());
  auto back = Load<CProfileMeasureReserve>(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(Store(back.get()), stored) << "store, load, store is byte-identical";
  EXPECT_EQ(back->m_Bars.size(), 20u);
  EXPECT_EQ(back->m_BarMovers[1].m_pBar2, &back->m_Bars[3]);
  EXPECT_NEAR(back->m_Bars[2].m_dPosition, f->m_Bars[2].m_dPosition, 0);
  EXPECT_EQ(back->m_dCursorPos, 0.75);
  EXPECT_EQ(back->m_nMaxBars, 12);
  EXPECT_TRUE(back->m_bKeepBarLabels);
  // A copy owns movers linked to its own bars.
  std::unique_ptr<CReserve> copy(back->Clone());
  auto* c = dynamic_cast<CProfileMeasureReserve*>(copy.get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->m_BarMovers[0].m_pBar1, &c->m_Bars[0]);

  // Schemas other than 3 and 20..23 are refused; a hostile bar count is an archive error.
  auto setSchema = [](Bytes& b, WORD schema) {
    const std::string name("CProfileMeasureReserve");
    auto it = std::search(b.begin(), b.end(), name.begin(), name.end());
    ASSERT_NE(it, b.end());
    const size_t at = static_cast<size_t>(it - b.begin()) - 4;
    b[at] = static_cast<BYTE>(schema);
    b[at + 1] = static_cast<BYTE>(schema >> 8);
  };
  for (WORD s : {1, 2, 4, 19, 24}) {
    Bytes b = stored;
    setSchema(b, s);
    EXPECT_EQ(LoadCause(b), CArchiveException::badSchema) << s;
  }
  // The count sits right after the six integers that follow the axes; find it as the value 20
  // followed by the first bar's class record.
  Bytes hostile = stored;
  const std::string bar("CMeasureBar");
  auto it = std::search(hostile.begin(), hostile.end(), bar.begin(), bar.end());
  ASSERT_NE(it, hostile.end());
  const size_t countAt = static_cast<size_t>(it - hostile.begin()) - 6 - 4;  // tag, schema, name length
  ASSERT_EQ(hostile[countAt], 20);
  hostile[countAt + 3] = 0x10;  // 268435476 bars
  EXPECT_NE(LoadCause(hostile), -1);
  hostile[countAt + 3] = 0x80;  // negative
  EXPECT_EQ(LoadCause(hostile), CArchiveException::badIndex);
}

TEST_F(ProfileMeasure, OlderSchemasRead) {
  auto f = Frame();
  for (double x : {0.1, 0.3, 0.7}) DoubleClick(*f, x);
  f->SetMaxBarCount(10);
  const Bytes stored = Store(f.get());
  // This class's part: the flag, the four axes, six integers, the count, bars, movers, the cursor,
  // the extremum flag and 64 bytes.
  const Bytes axes = StoreWith([&](CArchive& ar) {
    for (CAxis* a : {f->m_pXAxis.get(), f->m_pZAxis.get(), f->m_pXFrameAxis.get(), f->m_pZFrameAxis.get()})
      ar.WriteObject(a);
  });
  auto find = [&](const char* name) {
    const std::string n(name);
    return static_cast<size_t>(std::search(stored.begin(), stored.end(), n.begin(), n.end()) - stored.begin()) - 6;
  };
  const size_t bars = find("CMeasureBar"), cursor = stored.size() - 64 - 12;
  const size_t ints = bars - 7 * 4, flag = ints - axes.size() - 4;
  auto part = [&](size_t from, size_t to) { return Bytes(stored.begin() + static_cast<long>(from), stored.begin() + static_cast<long>(to)); };
  auto put = [](Bytes& b, LONG v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<BYTE>(static_cast<DWORD>(v) >> (8 * k)));
  };
  // The n bars of schema 3 are always ten; the next ten bars' bytes start where the eleventh does.
  size_t eleventh = bars;
  {
    auto back = Load<CProfileMeasureReserve>(stored);
    ASSERT_TRUE(back);
    const Bytes ten = StoreWith([&](CArchive& ar) {
      for (int i = 0; i < 10; ++i) ar.WriteObject(&back->m_Bars[i]);
    });
    eleventh = bars + ten.size();
  }
  for (WORD schema : {22, 21, 20, 3}) {
    SCOPED_TRACE(schema);
    Bytes b = part(0, flag);
    const std::string name("CProfileMeasureReserve");
    const size_t at = static_cast<size_t>(std::search(b.begin(), b.end(), name.begin(), name.end()) - b.begin()) - 4;
    b[at] = static_cast<BYTE>(schema);
    b[at + 1] = 0;
    put(b, -1);  // no background
    put(b, 14);  // curve colour
    const Bytes head = part(flag, ints + 4);  // the flag, the axes, the ignored integer
    b.insert(b.end(), head.begin(), head.end());
    if (schema > 20) put(b, 1);  // keep the labels
    const Bytes flags = part(ints + 8, ints + 24);  // remove, add, most bars, stored flag
    b.insert(b.end(), flags.begin(), flags.end());
    if (schema > 3) {
      put(b, 20);
      const Bytes rest = part(bars, schema > 21 ? cursor + 12 : cursor);
      b.insert(b.end(), rest.begin(), rest.end());
    } else {
      const Bytes ten = part(bars, eleventh);
      b.insert(b.end(), ten.begin(), ten.end());
    }
    b.insert(b.end(), 64, 0);
    put(b, 0x12345678);
    DWORD after = 0;
    auto old = Load<CProfileMeasureReserve>(b, 42, &after);
    ASSERT_TRUE(old);
    EXPECT_EQ(after, 0x12345678u) << "read to the end of its part";
    EXPECT_EQ(old->m_Bars.size(), schema > 3 ? 20u : 10u);
    EXPECT_EQ(old->m_BarMovers.size(), schema > 3 ? 10u : 5u);
    EXPECT_EQ(old->m_BarMovers[1].m_pBar1, &old->m_Bars[2]);
    EXPECT_NEAR(old->m_Bars[2].m_dPosition, f->m_Bars[2].m_dPosition, 0);
    EXPECT_EQ(old->m_bKeepBarLabels, schema > 20);
    EXPECT_EQ(old->m_nMaxBars, 10);
    EXPECT_EQ(old->m_CurveColor, 14);
    EXPECT_EQ(old->m_BkColor, 7);
    EXPECT_EQ(old->m_dCursorPos, 0.5);
    // Written back in the current form, it reads again as it was.
    auto again = Load<CProfileMeasureReserve>(Store(old.get()));
    ASSERT_TRUE(again);
    EXPECT_EQ(Store(again.get()), Store(old.get()));
  }
}

}  // namespace profile_measure_test
