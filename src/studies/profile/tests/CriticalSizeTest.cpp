// The critical size and spacing study: Pa of a sine in closed form at every size, Pq of white noise
// under spacing, the step replacement, the iteration counts, profiles too short for a curve, the
// export read back, the commands, the archive and the pictures of what it draws.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "CmdUI.h"
#include "CriticalSizeReserve.h"
#include "FileDialog.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "NoValue.h"
#include "ParameterTestProfiles.h"
#include "ZAxisDisplayPrefs.h"
#include "archive_bytes.h"
#include "resource.h"
#include "rk_chart_fixture.h"

namespace critical_size_test {
namespace {

using Frame = CCriticalSizeReserve;
using frames_test::Bytes;
using namespace profile_study_test;
using rk_chart_test::kFrame;
using rk_chart_test::Picture;

// Fixture for the critical size frame: tests add a synthetic profile to the document's bank, let a
// frame compute its curve from it, then read back the curve, the step, the export, the commands or
// the stored bytes. The curve holds one point per iteration, and a profile too short for an
// iteration leaves the frame without a curve, so tests that may meet that case check the pointer
// first.
class CriticalSize : public rk_chart_test::StudyTest {
 protected:
  // 1 µm per point, Z in nm; the profile becomes the bank's last entry.
  CKXMatrix16* AddProfile(int nx, const std::function<double(int)>& f) {
    // release() ends the unique_ptr's ownership before the bank receives the raw pointer; tests
    // borrow the returned pointer and must not delete it.
    CKXMatrix16* p = MakeTestProfile(nx, 1.0, 1.0, f).release();
    p->SetName(u"Groove");
    m_doc->AddToBank(nullptr, p, FALSE);
    return p;
  }
  // The curve stores raw samples, so the value of iteration i is the sample times the Z step, in
  // the curve's own Z unit.
  static double Value(const Frame& f, int i) { return f.m_pCurve->At(i, 0) * f.m_pCurve->GetStep(AXIS_Z); }
};

// The mean absolute height of a sine of amplitude A is 2A / pi whatever the length, as long as
// many periods fit in. Here 10000 nm is 10 µm, so each size must give 6.37 µm within 1 %, although
// the profile itself is in nm.
TEST_F(CriticalSize, PaOfASineAtEverySize) {
  // 4 mm, a sine of 40 µm and 10 µm
  AddProfile(4001, [](int i) { return 10000.0 * std::sin(2 * M_PI * i / 40); });
  auto f = NewStudy<Frame>();
  ASSERT_TRUE(f->m_pCurve);
  const int n = f->m_pCurve->GetNx();
  // 400 µm would give 8 iterations: replaced by round(4000 x 0.075 + 1)
  EXPECT_EQ(301.0, f->m_dStep);
  EXPECT_EQ(10, n);
  // The last size is 4000 - 9 x 301 = 1291 µm, or 0.32 of the profile, which lies within 0.1 of
  // the quarter aimed at.
  EXPECT_NEAR(0.25, (4000.0 - (n - 1) * f->m_dStep) / 4000.0, 0.1);
  const double expected = 2.0 * 10.0 / M_PI;
  for (int i = 0; i < n; ++i) EXPECT_NEAR(expected, Value(*f, i), 0.01 * expected) << i;
  EXPECT_EQ(CString(u"\u00B5m"), f->m_pCurve->GetLengthUnit(AXIS_Z));
}

TEST_F(CriticalSize, PqOfWhiteNoiseIsFlatUnderSpacing) {
  // The fixed seed gives the same noise on every run.
  std::mt19937 random(7);
  // A deviation of 1000 nm makes Pq 1 µm. The samples are uncorrelated, so thinning them out
  // leaves the expected Pq unchanged but makes each estimate scatter more, hence the wide
  // tolerance of 0.35.
  std::normal_distribution<double> noise(0.0, 1000.0);
  std::vector<double> z(4000);
  for (double& v : z) v = noise(random);
  AddProfile(4000, [&](int i) { return z[i]; });
  // The callback runs before the curve is computed, so the settings made here already count for
  // the first result.
  auto f = NewStudy<Frame>([](Frame& s) {
    s.m_bCriticalSize = FALSE;
    s.m_nParameter = Frame::PARAMETER_PQ;
  });
  ASSERT_TRUE(f->m_pCurve);
  ASSERT_EQ(Frame::kSpacingIterations, f->m_pCurve->GetNx());
  for (int i = 0; i < Frame::kSpacingIterations; ++i) EXPECT_NEAR(1.0, Value(*f, i), 0.35) << i;
}

// L is (nx - 1) x 1 µm, so 4001 points give 4000 µm. The expected counts agree with 0.75 x L /
// step brought up to a whole number: 3000 / 200 = 15, 3000 / 16 = 187.5 gives 188 and 3000 / 301 =
// 9.97 gives 10. An infinite step takes the fine replacement of 16, like zero or a negative one,
// and not the coarse 301 that a finite 1000 gets.
TEST_F(CriticalSize, StepReplacementAndIterationCounts) {
  const struct {
    const char* name;
    int nx;
    double step;  // µm
    double expectedStep;
    int iterations;
  } cases[] = {
      {"kept", 4001, 200, 200, 15},
      {"more than 200: round(L x 0.00375 + 1)", 4001, 10, 16, 188},
      {"fewer than 10: round(L x 0.075 + 1)", 4001, 1000, 301, 10},
      {"0", 4001, 0, 16, 188},
      {"negative", 4001, -50, 16, 188},
      {"not a number", 4001, std::nan(""), 16, 188},
      {"infinite", 4001, INFINITY, 16, 188},
      {"very short", 3, 400, 1, 2},
      {"a single point: no iteration", 1, 400, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier profiles stay in the bank; the frame of each case works on the one added last.
    AddProfile(c.nx, [](int i) { return 100.0 * (i % 7); });
    auto f = NewStudy<Frame>([&](Frame& s) { s.m_dStep = c.step; });
    EXPECT_EQ(c.expectedStep, f->m_dStep);
    // A missing curve counts as zero iterations, which the single point case relies on.
    EXPECT_EQ(c.iterations, f->m_pCurve ? f->m_pCurve->GetNx() : 0);
  }
}

TEST_F(CriticalSize, SpacingIterationsFollowTheProfileLength) {
  const struct {
    // The counts follow nx / 16 rounded down and capped at 30: 480 / 16 = 30, 470 / 16 = 29.4
    // gives 29, 16 gives 1 and 15 gives none.
    int nx, iterations;
  } cases[] = {{4000, 30}, {480, 30}, {470, 29}, {16, 1}, {15, 0}};
  for (const auto& c : cases) {
    AddProfile(c.nx, [](int i) { return 100.0 * (i % 7); });
    auto f = NewStudy<Frame>([](Frame& s) { s.m_bCriticalSize = FALSE; });
    EXPECT_EQ(c.iterations, f->m_pCurve ? f->m_pCurve->GetNx() : 0) << c.nx;
    // a profile without iterations draws nothing and passes
    Picture p;
    f->DoDrawings(&p.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  }
}

TEST_F(CriticalSize, WithoutAProfileNoCurve) {
  // The frame is set up by hand so that the return value of InitReserve can be checked directly.
  auto f = std::make_unique<Frame>();
  f->m_pDocument = m_doc.get();
  f->m_nBankPosition = 0;  // the fixture's surface
  f->SetRect(kFrame);
  EXPECT_FALSE(f->InitReserve());
  EXPECT_FALSE(f->m_pCurve);
}

TEST_F(CriticalSize, ExportedCurveReadsBack) {
  AddProfile(4001, [](int i) { return 2000.0 * std::sin(2 * M_PI * i / 20) + 10.0 * (i % 13); });
  auto f = NewStudy<Frame>([](Frame& s) { s.m_nParameter = Frame::PARAMETER_PKU; });
  // The default name joins the profile's name and the current mode, so the switch to spacing
  // further down changes it without a new computation.
  EXPECT_EQ(CString(u"Groove - CriticalSize.txt"), f->GetDefaultExportName());
  study_test::TAnsweredDialogs answer;
  answer.s_strPath = CString::FromUtf8((m_root / "curve.txt").c_str());
  EXPECT_FALSE(f->OnCommand(ID_CRITICAL_EXPORT));  // no change to the document
  std::ifstream in(m_root / "curve.txt");
  std::string head;
  // The first line is a heading and is left out of the row count.
  std::getline(in, head);
  int rows = 0;
  for (std::string line; std::getline(in, line); ++rows) {
    // A decimal comma becomes a point, because the stream reads numbers with a point.
    for (char& ch : line)
      if (ch == ',') ch = '.';
    std::istringstream row(line);
    double x = 0, z = 0;
    row >> x >> z;
    // This stops the test before Value would read past the end of the curve.
    ASSERT_LT(rows, f->m_pCurve->GetNx());
    // The first column is the iteration number counted from 0, not a length in µm.
    EXPECT_NEAR(rows, x, 1e-6);
    EXPECT_NEAR(Value(*f, rows), z, 1e-6);
  }
  // The loop alone would accept a file that ends too early; the row count does not.
  EXPECT_EQ(f->m_pCurve->GetNx(), rows);
  EXPECT_TRUE(answer.s_boxes.empty());
  // a file that cannot be written is named in a message
  answer.s_strPath = CString::FromUtf8((m_root / "no such folder" / "curve.txt").c_str());
  EXPECT_FALSE(f->ExportCurve());
  ASSERT_EQ(1u, answer.s_boxes.size());
  EXPECT_NE(std::string::npos, answer.s_boxes[0].find("no such folder/curve.txt"));
  f->m_bCriticalSize = FALSE;
  EXPECT_EQ(CString(u"Groove - CriticalSpacing.txt"), f->GetDefaultExportName());
}

TEST_F(CriticalSize, Commands) {
  AddProfile(4001, [](int i) { return 100.0 * (i % 7); });
  auto f = NewStudy<Frame>();
  auto state = [&](UINT id) {
    CTestCmdUI ui;
    ui.m_nID = id;
    f->OnUpdateCommandUI(&ui);
    return std::pair{ui.m_bEnabled, ui.m_bRadio};
  };
  EXPECT_EQ(std::pair(TRUE, TRUE), state(ID_CRITICAL_SIZE_MODE));
  EXPECT_EQ(std::pair(TRUE, FALSE), state(ID_CRITICAL_SPACING_MODE));
  EXPECT_TRUE(state(ID_CRITICAL_STEP).first);
  // Choosing the mode already active reports no change; the next line switches and recomputes, and
  // 4001 points reach the cap of 30 spacing iterations.
  EXPECT_FALSE(f->OnCommand(ID_CRITICAL_SIZE_MODE));
  EXPECT_TRUE(f->OnCommand(ID_CRITICAL_SPACING_MODE));
  EXPECT_FALSE(f->m_bCriticalSize);
  EXPECT_EQ(30, f->m_pCurve->GetNx());
  EXPECT_EQ(std::pair(TRUE, TRUE), state(ID_CRITICAL_SPACING_MODE));
  // The step belongs to the size mode only: under spacing its command is disabled and also refused
  // when sent directly.
  EXPECT_FALSE(state(ID_CRITICAL_STEP).first);
  EXPECT_FALSE(f->OnCommand(ID_CRITICAL_STEP));
  m_app.m_pMainWnd = nullptr;
  // Without a main window the mode command returns FALSE and the spacing mode stays.
  EXPECT_FALSE(f->OnCommand(ID_CRITICAL_SIZE_MODE));
  EXPECT_FALSE(f->m_bCriticalSize);
}

class CriticalSizeArchive : public CriticalSize {
 protected:
  std::unique_ptr<Frame> Stored() {
    AddProfile(4001, [](int i) { return 100.0 * (i % 7); });
    return NewStudy<Frame>([](Frame& s) {
      s.m_bCriticalSize = FALSE;
      s.m_nParameter = Frame::PARAMETER_PSK;
      // 250 µm gives 3000 / 250 = 12 iterations, inside the accepted range, so the size mode would
      // not replace it either.
      s.m_dStep = 250;
      s.m_dReserved = 3.5;
    });
  }
  static Bytes Head(const Frame& f, const Bytes& all) {
    // The frame's own fields begin with mode, parameter and the reserved double. Searching for
    // these known values finds where the base part ends, without fixing its length here.
    const Bytes key = Join({Ints({f.m_bCriticalSize, f.m_nParameter}), Doubles({f.m_dReserved})});
    return Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(FieldsAt(all, key)));
  }
};

TEST_F(CriticalSizeArchive, StoredLoadedStoredIsTheSame) {
  auto f = Stored();
  auto g = StoreLoadStore<Frame>(*f);
  ASSERT_TRUE(g);
  EXPECT_FALSE(g->m_bCriticalSize);
  EXPECT_EQ(Frame::PARAMETER_PSK, g->m_nParameter);
  EXPECT_EQ(250.0, g->m_dStep);
  EXPECT_EQ(3.5, g->m_dReserved);
}

TEST_F(CriticalSizeArchive, StoredFieldsCheckedOrReplaced) {
  auto f = Stored();
  const Bytes head = Head(*f, Store(f.get()));
  // Builds a record from the stored base part and new own fields, in the order they are read:
  // mode, parameter, reserved double, step, then 64 spare bytes. The order and sizes must match
  // the frame's serialization.
  auto with = [&](UINT schema, int parameter, double step) {
    Bytes b = head;
    // Bytes 2 and 3 hold the schema, low byte first; the schemas tried here fit in the low byte.
    b[2] = static_cast<BYTE>(schema);
    PutInt(b, 1);
    PutInt(b, parameter);
    PutDouble(b, 1.0);
    PutDouble(b, step);
    b.resize(b.size() + 64);
    return b;
  };
  // A cause of -1 means the record was read without an exception. Parameter 3 is the highest
  // accepted, 4 is a bad index, and schemas 0 and 2 on either side of 1 are refused.
  EXPECT_EQ(-1, LoadCause(with(1, 3, 400)));
  EXPECT_EQ(CArchiveException::badSchema, LoadCause(with(2, 0, 400)));
  EXPECT_EQ(CArchiveException::badSchema, LoadCause(with(0, 0, 400)));
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(with(1, 4, 400)));
  Bytes cut = with(1, 0, 400);
  // Taking 30 of the 64 spare bytes leaves every real field whole, yet the load must still fail.
  cut.resize(cut.size() - 30);
  EXPECT_NE(-1, LoadCause(cut));
  // a step that is no length loads and is replaced by the computation
  for (double step : {0.0, -3.0, std::nan("")}) {
    auto g = Load<Frame>(with(1, 0, step));
    ASSERT_TRUE(g);
    // A loaded frame has to be pointed at the profile, the last bank entry, and given a rectangle
    // before it can compute. The bad step then becomes round(4000 x 0.00375 + 1) = 16.
    g->m_nBankPosition = static_cast<int>(m_doc->m_Bank.GetCount()) - 1;
    g->SetRect(kFrame);
    EXPECT_TRUE(g->InitReserve());
    EXPECT_EQ(16.0, g->m_dStep);
  }
}

TEST_F(CriticalSize, PicturesAndTitles) {
  AddProfile(4001, [](int i) { return 2000.0 * std::sin(2 * M_PI * i / 20) + 300.0 * std::sin(2 * M_PI * i / 1500); });
  const struct {
    const char* name;
    BOOL size;
    int parameter;
    const char16_t* title;
  } cases[] = {
      {"size", TRUE, Frame::PARAMETER_PA, u"Critical Size / Step: 301 \u00B5m / Parameter Pa"},
      {"spacing", FALSE, Frame::PARAMETER_PQ, u"Critical Spacing / Parameter Pq"},
      {"size_pku", TRUE, Frame::PARAMETER_PKU, u"Critical Size / Step: 301 \u00B5m / Parameter Pku"},
  };
  for (const auto& c : cases) {
    auto f = NewStudy<Frame>([&](Frame& s) {
      s.m_bCriticalSize = c.size;
      s.m_nParameter = c.parameter;
    });
    // The caption shows the step after replacement, 301, and names no step under spacing.
    EXPECT_EQ(CString(c.title), f->GetCaption()) << c.name;
    EXPECT_GT(f->m_pZDisplay->GetRange(), 0) << c.name;
    Picture p;
    f->DoDrawings(&p.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    EXPECT_TRUE(p.img.save(QCoreApplication::applicationDirPath() + QString("/critical_%1.png").arg(c.name)));
    CFont font;
    font.CreateFont(11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                    FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
    CFont* old = p.dc.SelectObject(&font);
    // The caption has to fit the frame's minimum width, measured in the font selected above.
    EXPECT_LT(p.dc.GetTextExtent(f->GetCaption()).cx, f->GetMinWidth()) << c.name;
    // The old font goes back first, since the local font is destroyed at the end of this pass
    // while the device context still exists.
    p.dc.SelectObject(old);
  }
}

}  // namespace
}  // namespace critical_size_test
