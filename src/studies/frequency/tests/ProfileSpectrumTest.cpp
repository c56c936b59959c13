/*
 * Checks a profile spectrum frame from the line under its cursor to its menus, archive and
 * exported text. Most tests add a synthetic profile to the fixture's document, build a frame bound
 * to the last position, and then read its fields, its result list or the results it published in
 * the document. The sines have a known number of periods, so the expected line, wavelength and
 * amplitude follow from arithmetic. Tests that move the cursor or change preferences directly must
 * call ComputeResults before reading the results again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Axis.h"
#include "CmdUI.h"
#include "ComplexMatrix.h"
#include "FileDialog.h"
#include "SpectrumComponentExport.h"
#include "KXMenu.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "frequency_fixture.h"
#include "resource.h"

using namespace frequency_test;

namespace {


// Makes exactly `line` periods over n points, which is why the peak is expected at that line
// number. The captures are copies, so the returned function can outlive this call.
std::function<double(int)> Sine(double amplitude, int line, int n) {
  return [=](int i) { return amplitude * std::sin(2 * kPi * line * i / n); };
}

std::string Line(const C2DSpectrumReserve& f, int line) { return f.m_pListText->GetCellText(line, 0).ToUtf8(); }

// The menu's items in order, popups by their text.
int ZoomItems(C2DSpectrumReserve& f) {
  // The caller owns the menu. A null menu counts as zero items, so a frame without zoom levels may
  // return either null or an empty menu.
  std::unique_ptr<CKXMenu> zoom(f.NewZoomMenu());
  return zoom ? zoom->GetItemCount() : 0;
}

}  // namespace

class ProfileSpectrumTest : public FrequencyTest {
 protected:
  // The number preferences are shared by the whole process and one test changes them. The copy in
  // m_savedPrefs is taken when the fixture is constructed, before the test body runs, and is put
  // back here even after a failed assertion.
  void TearDown() override {
    GetNumbersPrefs() = m_savedPrefs;
    FrequencyTest::TearDown();
  }
  std::unique_ptr<C2DSpectrumReserve> SineFrame(int n, int line, double amplitude = 1000) {
    AddProfile(n, Sine(amplitude, line, n));
    return NewFrame<C2DSpectrumReserve>(LastPosition());
  }
  CNumbersPrefs m_savedPrefs = GetNumbersPrefs();
};

TEST_F(ProfileSpectrumTest, SineReadsItsAmplitudeAndWavelength) {
  auto f = SineFrame(1024, 37);
  ASSERT_TRUE(f->m_pSpectrum);
  EXPECT_EQ(512, f->m_pSpectrum->GetNx());
  // A new frame puts the cursor on the largest line.
  EXPECT_EQ(37, f->m_nCursorIndex);
  EXPECT_NEAR(1.0, f->m_dMagnitude, 0.01);  // µm, linear
  TMainWindowPresent main;
  EXPECT_TRUE(f->OnCommand(ID_SPECTRUM_LOG));
  // The decibels are relative to the largest line, and the cursor is on that line, so the value is
  // 0.
  EXPECT_NEAR(0.0, f->m_dMagnitude, 1e-9);  // dBc
  EXPECT_EQ(37, f->m_nCursorIndex);
  // 1024 points one micrometre apart span 1.024 mm; 37 periods in that length give about 0.0277 mm
  // each.
  const double wavelengthMm = 1.024 / 37;
  struct Case {
    BOOL automatic, metric;
    double mm;  // the published value times its unit in mm
  } cases[] = {{FALSE, TRUE, wavelengthMm}, {TRUE, TRUE, wavelengthMm}, {TRUE, FALSE, wavelengthMm}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.automatic << c.metric);
    GetNumbersPrefs().m_bBestUnitXY = c.automatic;
    GetNumbersPrefs().m_bMetricSystem = c.metric;
    f->ComputeResults();
    const CResultHolder* h = Published(*f, u"Wavelength");
    ASSERT_TRUE(h);
    // Converting back to millimetres lets one expected value serve whichever unit the preferences
    // select.
    EXPECT_NEAR(c.mm, h->m_dValue * UnitToMillimetreFactor(h->m_strUnit), 1e-6);
    if (!c.metric) {
      EXPECT_TRUE(IsImperialLengthUnit(h->m_strUnit)) << h->m_strUnit.ToUtf8();
    }
    if (!c.automatic) {
      EXPECT_EQ(CString(u"mm"), h->m_strUnit);
    }
    // The cell shows what is published.
    EXPECT_NE(std::string::npos, Line(*f, 0).find(h->m_strUnit.ToUtf8()));
  }
  // A Hann window keeps the line.
  f->OnCommand(ID_SPECTRUM_WINDOW);
  LONG best = f->m_pSpectrum->GetZMin();
  int at = -1;
  for (int i = 1; i < f->m_pSpectrum->GetNx(); ++i)
    if (f->m_pSpectrum->At(i, 0) > best) best = f->m_pSpectrum->At(i, 0), at = i;
  EXPECT_EQ(37, at);
}

TEST_F(ProfileSpectrumTest, ZoomLevelsFollowTheLength) {
  struct Case {
    // n2 is n rounded up to a power of two, and maxZoom is the number of halvings from n2 down to
    // 64: 1000 gives 1024, and 1024 / 64 = 16 = 2^4, hence 4. At 64 nothing is left to halve.
    int n, n2, maxZoom, items;
  } cases[] = {{1000, 1024, 4, 4}, {100, 128, 1, 1}, {64, 64, 0, 0}, {40, 64, 0, 0}};
  // The settings of a frame that was zoomed three times.
  {
    auto saved = SineFrame(64, 5);
    saved->m_Zoom = 3;
    saved->SaveSettings(FALSE, u"Memo");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    AddProfile(c.n, Sine(1000, 5, c.n));
    // InitReserve is called by hand below, because the settings must be loaded first to show that
    // initialising discards their zoom. It goes back to 0 even for 1000 points, where 3 would be
    // in range.
    auto f = BoundFrame<C2DSpectrumReserve>(LastPosition(), CRect(20, 20, 420, 380));
    ASSERT_TRUE(f->LoadSettings(FALSE, u"Memo"));
    EXPECT_EQ(3, f->m_Zoom);
    ASSERT_TRUE(f->InitReserve());
    ASSERT_TRUE(f->m_pWorkMatrix);
    EXPECT_EQ(c.n2, f->m_pWorkMatrix->GetNx());
    EXPECT_EQ(c.maxZoom, f->m_nMaxZoom);
    EXPECT_EQ(0, f->m_Zoom);
    EXPECT_EQ(c.items, ZoomItems(*f));
    EXPECT_EQ(5, f->m_nCursorIndex);
  }
  // The frame is a temporary destroyed at the end of this statement, so the menu must not depend
  // on it afterwards.
  std::unique_ptr<CKXMenu> zoom(SineFrame(1000, 5)->NewZoomMenu());
  ASSERT_TRUE(zoom);
  const char* texts[] = {"1x", "2x", "4x", "8x"};
  for (int i = 0; i < 4; ++i) {
    CString text;
    zoom->GetItemText(i, text, MF_BYPOSITION);
    EXPECT_EQ(texts[i], text.ToUtf8());
  }
}

TEST_F(ProfileSpectrumTest, ZoomPickNarrowsTheSpectrum) {
  auto f = SineFrame(1024, 37);
  TMainWindowPresent main;
  f->m_nPendingFillInCommand = ID_SPECTRUM_ZOOM;
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 3));
  EXPECT_EQ(3, f->m_Zoom);
  ASSERT_TRUE(f->m_pSpectrum);
  EXPECT_EQ(64, f->m_pSpectrum->GetNx());
  EXPECT_EQ(37, f->m_nCursorIndex);
  CCmdUI ui;
  ui.m_nID = ID_SPECTRUM_ZOOM;
  f->OnUpdateCommandUI(&ui);
}

TEST_F(ProfileSpectrumTest, KeysReachBothEnds) {
  auto f = SineFrame(256, 10);
  const int last = f->m_pSpectrum->GetNx() - 1;
  struct Case {
    int from;
    UINT key;
    int to;
  } cases[] = {{last - 1, VK_RIGHT, last}, {last, VK_RIGHT, last}, {1, VK_LEFT, 0}, {0, VK_LEFT, 0}, {7, 'A', 7}};
  for (const Case& c : cases) {
    // The cursor is stored as a fraction of the last line, so index 7 of 127 is 7/127.
    // ComputeResults turns it back into an index.
    f->m_dCursorPosition = static_cast<double>(c.from) / last;
    f->OnKeyDown(c.key, 1, 0);
    f->ComputeResults();
    EXPECT_EQ(c.to, f->m_nCursorIndex) << c.from;
  }
}

TEST_F(ProfileSpectrumTest, LineZeroHasNoWavelength) {
  auto f = SineFrame(256, 10);
  f->m_dCursorPosition = 0;
  f->ComputeResults();
  EXPECT_EQ("Wavelength # 0 :", Line(*f, 0));
  const CResultHolder* h = Published(*f, u"Wavelength");
  ASSERT_TRUE(h);
  EXPECT_EQ(-8888.0, h->m_dValue);
  EXPECT_EQ(0, Line(*f, 1).rfind("Magnitude : ", 0));
  EXPECT_EQ(0, Line(*f, 2).rfind("Phase : ", 0));
}

// The results are named by what they are: the same names whatever the line under the cursor, one
// result to a name.
TEST_F(ProfileSpectrumTest, ResultNamesHoldNoValues) {
  auto f = SineFrame(512, 12);
  auto names = [&] {
    std::vector<std::string> out;
    for (POSITION pos = m_doc->m_pResultManager->GetHolders().GetHeadPosition(); pos;) {
      const CResultHolder* h = m_doc->m_pResultManager->GetHolders().GetNext(pos);
      if (h->m_nOwnerId == f->m_nReserveId) out.push_back(h->m_strLabel.ToUtf8().c_str());
    }
    return out;
  };
  const std::vector<std::string> first = names();
  // A set drops duplicates, so equal sizes mean that no two results share a name.
  EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), first.size());
  for (const double at : {0.0, 0.1, 0.37}) {
    f->m_dCursorPosition = at;
    f->ComputeResults();
    EXPECT_EQ(first, names()) << at;
  }
  for (const std::string& name : first) EXPECT_EQ(std::string::npos, name.find_first_of("0123456789")) << name;
}

TEST_F(ProfileSpectrumTest, NonMeasuredPointsShowTheMessage) {
  auto* p = AddProfile(200, Sine(500, 5, 200));
  auto* mask = new CMask(200, 1);
  mask->Fill(MASK_MEASURED);
  mask->Cell(50, 0) = MASK_NOT_MEASURED;
  p->SetMask(mask);
  auto f = NewFrame<C2DSpectrumReserve>(LastPosition());
  EXPECT_EQ(LoadStringById(IDS_NMP_STUDY_UNUSABLE), f->GetTitle());
}

TEST_F(ProfileSpectrumTest, ContextMenuOrder) {
  auto f = SineFrame(1000, 5);
  ASSERT_TRUE(f->BuildContextMenu());
  const CKXMenu& menu = *f->m_pMenu;
  for (UINT id : {41014u, 41006u, 41042u, 41045u, 41077u}) EXPECT_LT(menu.FindPosition(id), 0) << id;
  // FindPosition is negative for an absent item, so starting at -1 makes the loop check presence
  // as well as order.
  int previous = -1;
  for (UINT id : {ID_STUDY_LINES, ID_SPECTRUM_LINEAR, ID_SPECTRUM_LOG, ID_SPECTRUM_WINDOW, ID_SPECTRUM_EXPORT,
                  ID_STUDY_PARAMETER_LIST}) {
    const int at = menu.FindPosition(id);
    EXPECT_GT(at, previous) << id;
    previous = at;
  }
  EXPECT_NE(nullptr, menu.GetSubMenuById(ID_SPECTRUM_ZOOM));
}

TEST_F(ProfileSpectrumTest, ArchiveOfEachSchema) {
  auto f = SineFrame(1024, 37);
  f->m_dCursorPosition = 0.25;
  f->m_bUseWindowFunction = TRUE;
  const Bytes stored = Store(f.get());
  auto back = Load<C2DSpectrumReserve>(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(0.25, back->m_dCursorPosition);
  EXPECT_FALSE(back->m_bPeak);
  const Bytes again = Store(back.get());
  ASSERT_EQ(stored.size(), again.size());
  for (size_t i = 0; i < stored.size(); ++i) ASSERT_EQ(stored[i], again[i]) << "byte " << i << " of " << stored.size();
  // Split around the four axes: the base part, three integers, the axes, the tail.
  const std::string name = "CAxis";
  const auto it = std::search(stored.begin(), stored.end(), name.begin(), name.end());
  ASSERT_NE(stored.end(), it);
  // In an MFC archive the first object of a class is preceded by a two-byte new-class tag, a
  // two-byte schema and a two-byte name length, so the object starts 6 bytes before its class
  // name.
  const size_t axesStart = static_cast<size_t>(it - stored.begin()) - 6;
  // The current tail is a double for the cursor, an integer for the window and 64 reserved bytes:
  // 76 in all.
  const size_t tail = stored.size() - 8 - 4 - 64;
  const Bytes base = Slice(stored, 0, axesStart - 12), axes = Slice(stored, axesStart, tail);
  const Bytes ints = Ints({1, 1, 2});
  struct Case {
    // Schema 1 ends after the axes, so its cursor falls back to the peak; later ones store a
    // position. Before schema 6 two more integers come first, the second being the curve colour,
    // 30 here.
    UINT schema;
    Bytes body;
    double position;
    BOOL peak, window;
  } cases[] = {
      {1, Join({Ints({6, 30}), ints, axes}), 0.0, TRUE, FALSE},
      {2, Join({Ints({6, 30}), ints, axes, Doubles({0.5}), Ints({0}), DrawParam()}), 0.5, FALSE, FALSE},
      {3, Join({Ints({6, 30}), ints, axes, Doubles({0.5}), Ints({0}), DrawParam(), Zeros(64)}), 0.5, FALSE, FALSE},
      {5, Join({Ints({6, 30}), ints, axes, Doubles({0.75}), Zeros(64)}), 0.75, FALSE, FALSE},
      {6, Join({ints, axes, Doubles({0.75}), Ints({1}), Zeros(64)}), 0.75, FALSE, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    auto loaded = Load<C2DSpectrumReserve>(WithSchema(Join({base, c.body}), c.schema));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(c.position, loaded->m_dCursorPosition);
    EXPECT_EQ(c.peak, loaded->m_bPeak);
    EXPECT_EQ(c.window, loaded->m_bUseWindowFunction);
    EXPECT_TRUE(loaded->m_bModeLog);
    if (c.schema < 6) {
      EXPECT_EQ(30, loaded->m_CurveColor);
    }
  }
  // A cursor that is not a number is an archive error.
  EXPECT_EQ(CArchiveException::badIndex,
            LoadCause(Join({base, ints, axes, Doubles({std::nan("")}), Ints({0}), Zeros(64)})));
}

TEST_F(ProfileSpectrumTest, ExportWritesTheProfileColumns) {
  auto* profile = AddProfile(300, Sine(800, 12, 300));
  auto f = NewFrame<C2DSpectrumReserve>(LastPosition());
  TMainWindowPresent main;
  {
    TAnsweredDialogs answer;
    answer.s_strPath = CString::FromUtf8((m_root / "profile.txt").c_str());
    // The command returns FALSE although the file is written.
    EXPECT_FALSE(f->OnCommand(ID_SPECTRUM_EXPORT));
  }
  CSpectrumComponentExport table(profile);
  ASSERT_TRUE(table.Compute());
  ASSERT_TRUE(table.Write(CString::FromUtf8((m_root / "expected.txt").c_str()), TRUE));
  const std::string written = FileText(m_root / "profile.txt");
  EXPECT_EQ(FileText(m_root / "expected.txt"), written);
  // Five tabs in the first row mean six columns. This holds the layout independently of the
  // comparison above, where both files come from the export code.
  EXPECT_EQ(5, std::count(written.begin(), written.begin() + written.find('\n'), '\t'));
}
