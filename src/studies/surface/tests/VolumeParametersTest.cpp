// The volume parameters frame: closed forms on a ramp, its results and units, the limits dragged and
// typed, the zones as drawn, its settings and archive.
#include <QCoreApplication>
#include <cmath>

#include "Archive.h"
#include "Axis.h"
#include "ShellState.h"
#include "Utilities.h"
#include "DialogTestKit.h"
#include "DocWindows.h"
#include "ListText.h"
#include "NumbersPrefs.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "StandardColors.h"
#include "VolumeParametersLimitsDlg.h"
#include "VolumeParametersReserve.h"
#include "resource.h"
#include "surface_fixture.h"

namespace surface_test {
namespace volume_frame {

using frames_test::Bytes;

// Checks a frame that splits the area around a bearing-ratio curve into four volumes by two
// limits, p and q, in percent. Most tests use a linear ramp, whose curve is a straight diagonal,
// so volumes, zone pixels and dragged positions can all be worked out by simple arithmetic.
// ComputeResults turns the limits into volumes, registered results and table cells; a test that
// sets a limit or a visibility flag directly has to call it before reading them. The limits dialog
// is tested first by itself and then through the frame's page button.
COLORREF Plain(COLORREF c) { return c & 0xFFFFFF; }

// Writes each integer low byte first, by shifting, so the fixture does not depend on the host's
// byte order.
Bytes Ints(std::initializer_list<int32_t> values) {
  Bytes b;
  for (int32_t v : values)
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<BYTE>(static_cast<uint32_t>(v) >> (8 * k)));
  return b;
}
Bytes Doubles(std::initializer_list<double> values) {
  Bytes b;
  for (double d : values) {
    BYTE raw[8];
    // Copies the double exactly as the host holds it in memory, NaN included.
    std::memcpy(raw, &d, 8);
    b.insert(b.end(), raw, raw + 8);
  }
  return b;
}
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class VolumeParametersTest : public SurfaceStudyTest {
 protected:
  // Heights evenly spread over 10 µm.
  void AddRamp() {
    // 1001 columns in steps of 10 run from 0 to 10000, which is 10 µm. Every height occurs equally
    // often, so the bearing ratio is linear in height.
    AddSurface(1001, 10, [](int i, int) { return 10.0 * i; });
  }
  std::unique_ptr<CVolumeParametersReserve> NewVolume() { return NewFrame<CVolumeParametersReserve>(LastPosition()); }
};

TEST_F(VolumeParametersTest, RampGivesTheClosedForms) {
  AddRamp();
  // One millilitre spread over a square metre is a layer 1 µm thick, so heights in µm and volumes
  // in ml/m2 share the same numbers.
  const double R = 10.0;  // µm: values in ml/m2
  // An ordinary pair, two equal limits, which leave no core, and the full width, where Vmp and Vvv
  // vanish and the two core volumes are 5 each.
  const struct {
    double p, q;
  } cases[] = {{10, 80}, {30, 30}, {0, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.q);
    auto f = NewVolume();
    f->m_dInfLimit = c.p;
    f->m_dSupLimit = c.q;
    f->ComputeResults();
    // Limits become fractions. The tolerance is 2 * 10 / 1000 = 0.02, two thousandths of the
    // height range.
    const double p = c.p / 100, q = c.q / 100, cls = 2 * R / 1000;
    // At ratio r the ramp's height is R * (1 - r), so each volume is a triangle or the difference
    // of two. For 10 and 80: Vmp = 10 * 0.01 / 2 = 0.05, Vmc = 10 * (0.64 - 0.01) / 2 = 3.15, Vvc
    // = 10 * (0.81 - 0.04) / 2 = 3.85 and Vvv = 10 * 0.04 / 2 = 0.2.
    EXPECT_NEAR(R * p * p / 2, f->m_dVmp, cls);
    EXPECT_NEAR(R * (q * q - p * p) / 2, f->m_dVmc, cls);
    EXPECT_NEAR(R * ((1 - p) * (1 - p) - (1 - q) * (1 - q)) / 2, f->m_dVvc, cls);
    EXPECT_NEAR(R * (1 - q) * (1 - q) / 2, f->m_dVvv, cls);
    // With equal limits the core volumes must be exactly zero, not merely within the tolerance.
    if (c.p == c.q) {
      EXPECT_EQ(0.0, f->m_dVmc);
      EXPECT_EQ(0.0, f->m_dVvc);
    }
  }
}

TEST_F(VolumeParametersTest, ResultsNamesUnitsAndTable) {
  AddRamp();
  auto f = NewVolume();
  CResultManager& results = *m_doc->m_pResultManager;
  const char16_t* names[] = {u"Vmp", u"Vmc", u"Vvc", u"Vvv"};
  const double values[] = {f->m_dVmp, f->m_dVmc, f->m_dVvc, f->m_dVvv};
  for (int k = 0; k < 4; ++k) {
    const CResultHolder* h = results.FindResultByName(f->m_nReserveId, names[k]);
    ASSERT_TRUE(h) << k;
    // Compared exactly: the registered value is the member's own, not one rounded for display.
    EXPECT_EQ(values[k], h->m_dValue);
    EXPECT_EQ(CString(u"ml/m2"), h->m_strUnit);
  }
  int columns = 0, rows = 0;
  f->GetResultsTableSize(columns, rows);
  EXPECT_EQ(2, columns);
  EXPECT_EQ(2, rows);
  ASSERT_TRUE(f->m_pListText);
  // Results fill the table two to a row, the first with its text in cell 1 and the second in cell
  // 4, so the fourth result is at row 1, cell 4.
  EXPECT_EQ(CString(u"Vmp = ") + FormatDisplayValue(f->m_dVmp) + u" ml/m2", f->m_pListText->GetCellText(0, 1));
  EXPECT_EQ(CString(u"Vvv = ") + FormatDisplayValue(f->m_dVvv) + u" ml/m2", f->m_pListText->GetCellText(1, 4));

  // Hidden, Vmc is neither shown nor registered.
  f->m_Descriptors[1]->m_bVisible = FALSE;
  // The flag takes effect when the results are computed again. The remaining values close up: Vvc
  // moves into Vmc's old place at row 0, cell 4, and three values still need two rows of two.
  f->ComputeResults();
  EXPECT_FALSE(results.FindResultByName(f->m_nReserveId, u"Vmc"));
  EXPECT_TRUE(results.FindResultByName(f->m_nReserveId, u"Vvc"));
  f->GetResultsTableSize(columns, rows);
  EXPECT_EQ(2, columns);
  EXPECT_EQ(2, rows);
  EXPECT_EQ(CString(u"Vvc = ") + FormatDisplayValue(f->m_dVvc) + u" ml/m2", f->m_pListText->GetCellText(0, 4));

  // The imperial unit system: the range in inches.
  const double metric = f->m_dVvv;
  // The preference is global, so it is put back right after the computation, before any check can
  // end the test.
  GetNumbersPrefs().m_bMetricSystem = FALSE;
  f->ComputeResults();
  GetNumbersPrefs().m_bMetricSystem = TRUE;
  // A volume per area is a length, and an inch is 25400 µm, so the same divisor serves for
  // in3/in2.
  EXPECT_NEAR(metric / 25400.0, f->m_dVvv, 1e-12);
  EXPECT_EQ(CString(u"in3/in2"), results.FindResultByName(f->m_nReserveId, u"Vvv")->m_strUnit);
}

TEST_F(VolumeParametersTest, FlatSurfaceShowsNoValue) {
  AddSurface(20, 20, [](int, int) { return 5.0; });
  auto f = NewVolume();
  EXPECT_FALSE(f->m_pAbbottCurve);
  // With no height range there is no curve, and -8888 marks a value that could not be computed. It
  // is registered as it is, while the table prints asterisks.
  EXPECT_EQ(-8888.0, f->m_dVvv);
  ASSERT_TRUE(f->m_pListText);
  EXPECT_EQ(CString(u"Vvv = *****"), f->m_pListText->GetCellText(1, 4));
  EXPECT_EQ(-8888.0, m_doc->m_pResultManager->FindResultByName(f->m_nReserveId, u"Vvv")->m_dValue);
  Picture pic;
  // Drawing must also cope with the absent curve.
  f->DoDrawings(&pic.dc, 20, 20, 420, 380);
  pic.Save("volume_flat.png");
}

TEST_F(VolumeParametersTest, ZonesAndLimitLinesAsDrawn) {
  AddRamp();
  const struct {
    const char* name;
    double p, q;
    int language;
  } cases[] = {{"volume_default", 10, 80, 1}, {"volume_middle", 30, 60, 1}, {"volume_japanese", 25, 85, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The interface language is global. It is restored as soon as the picture is made, so that a
    // failing check cannot leave it changed for other tests.
    const int savedLanguage = g_nInterfaceLanguage;
    g_nInterfaceLanguage = c.language;
    auto f = NewVolume();
    f->m_dInfLimit = c.p;
    f->m_dSupLimit = c.q;
    f->ComputeResults();
    Picture pic;
    f->DoDrawings(&pic.dc, 20, 20, 420, 380);
    pic.Save(std::string(c.name) + ".png");
    g_nInterfaceLanguage = savedLanguage;
    const CRect g = f->GetGraphRect(TRUE);
    const int yp = f->RatioToCurveY(c.p, g.top, g.bottom), yq = f->RatioToCurveY(c.q, g.top, g.bottom);
    const int xp = RoundToLong(g.left + g.Width() * c.p * 0.01), xq = RoundToLong(g.left + g.Width() * c.q * 0.01);
    // A point of each zone: left of the curve (material) above p and between the limits, right of it
    // (void) between the limits and below q.
    auto curveX = [&](int y) { return g.left + (y - g.top) * g.Width() / g.Height(); };
    // Sample rows halfway down each band: above p, between the limits, and below q. The curve is
    // the graph's diagonal, so 12 pixels to its left is material and 12 to its right is void.
    const int yA = (g.top + yp) / 2, yB = (yp + yq) / 2, yC = (yq + g.bottom) / 2;
    // Plain drops the top byte, leaving only red, green and blue to compare.
    EXPECT_EQ(Plain(GetStandardColor(f->m_VmpZoneColor)), pic.At(g.left + 2, yA + 1));
    EXPECT_EQ(Plain(GetStandardColor(f->m_VmcZoneColor)), pic.At(curveX(yB) - 12, yB + 3));
    EXPECT_EQ(Plain(GetStandardColor(f->m_VvcZoneColor)), pic.At(curveX(yB) + 12, yB + 3));
    EXPECT_EQ(Plain(GetStandardColor(f->m_VvvZoneColor)), pic.At(g.right - 2, yC + 1));
    // Solid limit levels across the graph; dotted verticals: some axis pixels along each.
    const COLORREF axis = Plain(GetStandardColor(f->m_nAxisColor));
    for (int x : {g.left + 5, g.right - 5}) {
      EXPECT_EQ(axis, pic.At(x, yp));
      EXPECT_EQ(axis, pic.At(x, yq));
    }
    for (int x : {xp, xq}) {
      // A dotted line must show the axis colour on more than a fifth of the rows but not on all of
      // them, which would make it solid.
      int dots = 0;
      for (int y = g.top + 1; y < g.bottom; ++y) dots += pic.At(x, y) == axis;
      EXPECT_GT(dots, g.Height() / 5) << x;
      EXPECT_LT(dots, g.Height()) << x;
    }
  }
}

TEST_F(VolumeParametersTest, DraggedLimitsStopAndRecomputeAtRelease) {
  AddRamp();
  auto f = NewVolume();
  const CRect g = f->GetGraphRect(TRUE);
  const int mid = (g.top + g.bottom) / 2;
  // Turns a percentage into a pixel column of the graph, so that the mouse can be placed on a
  // limit.
  auto x = [&](double r) { return static_cast<int>(std::lround(g.left + g.Width() * r * 0.01)); };
  // The cursor's clip rectangle belongs to the whole desktop. It is noted here to check that each
  // drag leaves it as it was.
  RECT before{};
  ::GetClipCursor(&before);
  // A limit stops at the other one or at the edge of the range, even when the mouse goes on past
  // the graph. In the last row the lines are so close that the press could mean either, and the
  // first is taken.
  const struct {
    const char* name;
    double p, q;
    int from, to;
    double pAfter, qAfter;
  } cases[] = {
      {"first stops at the second", 10, 80, x(10), x(95), 80, 80},
      {"second stops at 100", 10, 80, x(80), g.right + 30, 10, 100},
      {"second stops at the first", 40, 80, x(80), x(5), 40, 40},
      {"lines within 3 pixels: the first", 50, 50.5, x(50) + 1, x(30), 30, 50.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f->m_dInfLimit = c.p;
    f->m_dSupLimit = c.q;
    f->ComputeResults();
    const double vmc = f->m_dVmc;
    // The move without a button marks the limit under the mouse; the press that follows then
    // starts the drag.
    f->OnMouseMove(0, c.from, mid);
    ASSERT_TRUE(f->m_bOverFirstLimit || f->m_bOverSecondLimit);
    f->OnLButtonDown(MK_LBUTTON, c.from, mid);
    ASSERT_TRUE(f->m_bDragging);
    // Four equal steps, the last of which lands exactly on the target.
    for (int k = 1; k <= 4; ++k) f->OnMouseMove(MK_LBUTTON, c.from + (c.to - c.from) * k / 4, mid);
    // Values follow at the release only.
    EXPECT_EQ(vmc, f->m_dVmc);
    f->OnLButtonUp(0, c.to, mid);
    EXPECT_FALSE(f->m_bDragging);
    // Half a percent leaves room for the rounding of positions to whole pixels.
    EXPECT_NEAR(c.pAfter, f->m_dInfLimit, 0.5);
    EXPECT_NEAR(c.qAfter, f->m_dSupLimit, 0.5);
    // The limits are percentages here, so the divisor is 2 * 100 * 100. After the second case this
    // gives 10 * (10000 - 100) / 20000 = 4.95, and 0 where the limits meet.
    EXPECT_NEAR(10.0 * (f->m_dSupLimit * f->m_dSupLimit - f->m_dInfLimit * f->m_dInfLimit) / 20000, f->m_dVmc, 0.03);
    RECT after{};
    ::GetClipCursor(&after);
    EXPECT_EQ(CRect(before), CRect(after));
  }
}

TEST_F(VolumeParametersTest, StoredLimitsOutOfOrderAreDrawnInOrder) {
  AddRamp();
  auto f = NewVolume();
  f->m_dInfLimit = 90;
  f->m_dSupLimit = 20;
  double p = 0, q = 0;
  // Limits in the wrong order are not swapped: the first keeps its 90 and the second is raised to
  // it.
  f->DrawnLimits(p, q);
  EXPECT_EQ(90.0, p);
  EXPECT_EQ(90.0, q);
  f->m_dInfLimit = -5;
  f->m_dSupLimit = 150;
  // Each limit is held to 0..100 on the way out, in the caller's variables only.
  f->DrawnLimits(p, q);
  EXPECT_EQ(0.0, p);
  EXPECT_EQ(100.0, q);
  Picture pic;
  f->DoDrawings(&pic.dc, 20, 20, 420, 380);
  // What was stored stays.
  EXPECT_EQ(-5.0, f->m_dInfLimit);
  EXPECT_EQ(150.0, f->m_dSupLimit);
}

TEST_F(VolumeParametersTest, SettingsComeBack) {
  AddRamp();
  auto f = NewVolume();
  f->m_VmpZoneColor = 12;
  f->m_dInfLimit = 15;
  f->m_dSupLimit = 70;
  f->m_Descriptors[2]->m_bVisible = FALSE;
  f->SaveSettings(FALSE, u"Memo");
  // A second frame starts from the defaults, so the values below can only have come through the
  // registry.
  auto back = NewVolume();
  ASSERT_TRUE(back->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(12, back->m_VmpZoneColor);
  EXPECT_EQ(15.0, back->m_dInfLimit);
  EXPECT_EQ(70.0, back->m_dSupLimit);
  EXPECT_FALSE(back->m_Descriptors[2]->m_bVisible);
  // Saved memos are found again by this text, so a change to it would lose the existing ones.
  EXPECT_EQ(CString(u"VolumeParametersReserve\\Memo"), back->GetSettingsKey(FALSE, u"Memo"));
}

TEST_F(VolumeParametersTest, ArchiveSchemasAndVersions) {
  AddRamp();
  auto f = NewVolume();
  f->m_dInfLimit = 12.5;
  f->m_dSupLimit = 77;
  f->m_VvvZoneColor = 30;
  // The head is cut afresh for each version, and the same version is used to store and to load.
  for (int version : {3, 42}) {
    SCOPED_TRACE(version);
    const Bytes stored = Store(f.get(), version);
    // The 96 bytes are two limits (16), four zone colours (16) and 64 zero bytes.
    const Bytes head(stored.begin(), stored.end() - 96);
    const Bytes limits = Doubles({12.5, 77});
    const Bytes zones = Ints({35, 27, 26, 30});
    auto two = Load<CVolumeParametersReserve>(Join({head, limits, zones, Bytes(64, 0)}), version);
    ASSERT_TRUE(two);
    EXPECT_EQ(30, two->m_VvvZoneColor);
    EXPECT_EQ(77.0, two->m_dSupLimit);
    // Schema 1 has four more colours between the limits and the zones: background, axis, text and
    // curve, in that order.
    Bytes old = Join({head, limits, Ints({3, 5, 9, 18}), zones, Bytes(64, 0)});
    old[2] = 1;  // the schema in the new-class record
    auto one = Load<CVolumeParametersReserve>(old, version);
    ASSERT_TRUE(one);
    EXPECT_EQ(3, one->m_BkColor);
    EXPECT_EQ(5, one->m_nAxisColor);
    // The old axis colour has to reach the axis object as well as the frame's own field.
    EXPECT_EQ(5, one->m_pRatioAxis->m_nAxisColor);
    EXPECT_EQ(9, one->m_nTextColor);
    EXPECT_EQ(18, one->m_CurveColor);
    EXPECT_EQ(30, one->m_VvvZoneColor);
    for (CVolumeParametersReserve* loaded : {two.get(), one.get()}) {
      ExpectStoresStably(*loaded);
    }
    // A limit that is not a number is refused; it could not be held in a range by comparisons.
    EXPECT_EQ(CArchiveException::badIndex,
              LoadCause(Join({head, Doubles({std::nan(""), 77}), zones, Bytes(64, 0)}), version));
    EXPECT_EQ(CArchiveException::endOfFile, LoadCause(Join({head, limits, zones, Bytes(20, 0)}), version));
  }
}

TEST(VolumeParametersLimitsDlg, TypedLimitsAreHeldInTheirRanges) {
  // The dialog opens with 10 and 80. An entry out of range is replaced in the edit by the nearest
  // bound, so 95 shows as 80, but the limit handed back keeps its earlier value. Unreadable text
  // brings the old number back.
  const struct {
    const char* name;
    UINT edit;
    const char16_t* typed;
    const char16_t* shown;
    double first, second;
  } cases[] = {
      {"first taken", IDC_VOLUME_FIRST_LIMIT, u"25", u"25", 25, 80},
      {"first above the second", IDC_VOLUME_FIRST_LIMIT, u"95", u"80", 10, 80},
      {"first below 0", IDC_VOLUME_FIRST_LIMIT, u"-3", u"0", 10, 80},
      {"second above 100", IDC_VOLUME_SECOND_LIMIT, u"120", u"100", 10, 80},
      {"second below the first", IDC_VOLUME_SECOND_LIMIT, u"5", u"10", 10, 80},
      {"unreadable", IDC_VOLUME_SECOND_LIMIT, u"abc", u"80", 10, 80},
      {"second taken", IDC_VOLUME_SECOND_LIMIT, u"60", u"60", 10, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CVolumeParametersLimitsDlg dlg;
    CString shown;
    std::string looks;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      const std::vector<std::string> problems = DialogLooksProblems(p);
      looks = problems.empty() ? std::string() : problems[0];
    });
    if (c.edit == IDC_VOLUME_FIRST_LIMIT && c.first == 25)
      script.Grab((QCoreApplication::applicationDirPath() + "/volume_limits_dialog.png").toStdString());
    script.Type(c.edit, c.typed);
    // The edit tells the dialog once typing has paused; the first case waits for it, the others
    // send its notice at once.
    if (&c == &cases[0]) script.Wait(2300);
    else script.Do([&](CDialog* p) { p->SendMessage(WM_CUSTOM_EDIT_CHANGED, 0, static_cast<LPARAM>(c.edit)); });
    // The text is read before OK, while the dialog still has its controls.
    script.Do([&](CDialog* p) { p->GetDlgItemText(static_cast<int>(c.edit), shown); });
    script.Click(IDOK);
    EXPECT_EQ(IDOK, RunScripted(dlg, script));
    EXPECT_EQ(CString(c.shown), shown);
    EXPECT_EQ(c.first, dlg.m_dFirstLimit);
    EXPECT_EQ(c.second, dlg.m_dSecondLimit);
    EXPECT_EQ("", looks);
  }
  // "Set to default" puts both back.
  CVolumeParametersLimitsDlg dlg;
  // Neither number is a default, so both have to change.
  dlg.m_dFirstLimit = 33;
  dlg.m_dSecondLimit = 44;
  CDialogScript script;
  script.Click(IDC_VOLUME_DEFAULTS);
  script.Click(IDOK);
  EXPECT_EQ(IDOK, RunScripted(dlg, script));
  EXPECT_EQ(10.0, dlg.m_dFirstLimit);
  EXPECT_EQ(80.0, dlg.m_dSecondLimit);
}

}  // namespace volume_frame
}  // namespace surface_test

namespace surface_test {
namespace volume_frame {

// Goes the whole way from the page button through the dialog to new results. The button opens the
// dialog itself, so the script is queued first.
TEST_F(VolumeParametersTest, PageButtonTypesTheLimits) {
  AddRamp();
  auto f = NewVolume();
  CDialogScript script;
  script.Type(IDC_VOLUME_SECOND_LIMIT, u"60");
  script.Do([](CDialog* p) { p->SendMessage(WM_CUSTOM_EDIT_CHANGED, 0, static_cast<LPARAM>(IDC_VOLUME_SECOND_LIMIT)); });
  script.Click(IDOK);
  CDialogScriptRunner runner;
  runner.Then(script);
  ASSERT_TRUE(f->RunButtonAction(0));
  EXPECT_EQ(60.0, f->m_dSupLimit);
  // With the second limit at 60 the void left below it is 10 * 0.4 * 0.4 / 2 = 0.8, against 0.2 at
  // 80, so this also shows that closing the dialog computed the results again.
  EXPECT_NEAR(10.0 * 0.4 * 0.4 / 2, f->m_dVvv, 0.02);
}

}  // namespace volume_frame
}  // namespace surface_test
