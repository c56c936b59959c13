// The portable profiler's calibration: the factors of each type from the typed and measured values
// (the log's lines, refusals), a measurement of the standard through the simulator, the reference
// levelling and the bars, the lamp, and the dialog's looks for each type.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "CalibrationLightControl.h"
#include "DC.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "GdiObject.h"
#include "IICalibrationKorvaneKV7Dlg.h"
#include "IIMeasurementKorvaneKV7Dlg.h"
#include "IIProfilersCalibrationDlg.h"
#include "IIKorvaneKV7.h"
#include "IIMeasurementType1Dlg.h"
#include "InstrumentDialogsRegistry.h"
#include "KV7Sim.h"
#include "KXMatrix16.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "WinGdi.h"
#include "resource.h"

using instrument_sims::CKV7Sim;
using instrument_sims::TKV7Options;

namespace {

// The factors are kept one level below this section, in a subkey for each stylus, "\\Roughness"
// and "\\Contour". The choice of stylus and the last length sit in the section itself.
const CString kKv7cSection = u"Profilers\\Korvane KV-7";

CIICalibrationKorvaneKV7Dlg* Calib(CDialog* p) { return static_cast<CIICalibrationKorvaneKV7Dlg*>(p); }

// Nothing is trimmed here, so the log is expected to end without a line break; a trailing one
// would make the result empty.
CString LastLogLine(CDialog* p) {
  CString log;
  p->GetDlgItemText(IDC_KV7C_LOG, log);
  const int at = log.ReverseFind(u'\n');
  return at < 0 ? log : log.Mid(at + 1);
}

// Text that does not begin with a number reads as 0, so the callers treat 0 as no measured value.
double MeasuredValue(CDialog* p) {
  CString s;
  p->GetDlgItemText(IDC_KV7C_MEASURED, s);
  return std::strtod(s.ToUtf8().c_str(), nullptr);
}

// The two distance cursors at both ends of the profile.
void SpanDistance(CDialog* p) {
  CDistanceMeasurementProfileView& view = Calib(p)->m_viewDistance;
  // The two cursors may be in either group of bars, so the group that holds exactly two is taken.
  // Positions are fractions of the profile's width, 0 at its start and 1 at its end.
  std::vector<CMeasureBar>& bars = view.m_arrBars1.size() == 2 ? view.m_arrBars1 : view.m_arrBars2;
  ASSERT_EQ(bars.size(), 2u);
  bars[0].m_dPosition = 0.0;
  bars[1].m_dPosition = 1.0;
}

// Looks the type up by the number attached to the item, not by its place in the list. SetCurSel
// does not notify the dialog, so the handler is called by hand. If no item carries the number, the
// selection stays as it was and the handler still runs.
void PickType(CDialog* p, int nType) {
  CComboBox& combo = Calib(p)->m_comboType;
  for (int i = 0; i < combo.GetCount(); ++i)
    if (static_cast<int>(combo.GetItemData(i)) == nType) combo.SetCurSel(i);
  Calib(p)->OnTypeChange();
}

// Works like PickType. The tests choose the stylus first and the type second.
void PickStylus(CDialog* p, int nStylus) {
  CComboBox& combo = Calib(p)->m_comboStylus;
  for (int i = 0; i < combo.GetCount(); ++i)
    if (static_cast<int>(combo.GetItemData(i)) == nStylus) combo.SetCurSel(i);
  Calib(p)->OnStylusChange();
}

// A profile of nx points every dStepMm, in micrometres: a tilt, and a step of dStepUm at the middle.
CKXMatrix16* StepProfile(int nx, double dStepMm, double dTiltUm, double dStepUm) {
  // The caller owns the returned profile; the tests hand it to m_pMeasured.
  auto* p = new CKXMatrix16(nx, 1);
  p->SetStep(AXIS_X, dStepMm);
  p->SetStepUnit(AXIS_X, u"mm");
  p->SetLengthUnit(AXIS_X, u"mm");
  // One count in Z is 0.001 um, which is why the heights are multiplied by 1000 when they are
  // stored.
  p->SetStep(AXIS_Z, 0.001);
  p->SetStepUnit(AXIS_Z, u"um");
  p->SetLengthUnit(AXIS_Z, u"um");
  // The tilt is a double, so tilt * i / nx does not lose its fraction. With 1000 points, a tilt of
  // 40 and a step of 10, point 500 is at 20 um (20000 counts) and point 501 at 20.04 + 10 = 30.04
  // um (30040 counts).
  for (int i = 0; i < nx; ++i)
    p->GetSamples()[i] = static_cast<LONG>(std::lround((dTiltUm * i / nx + (i > nx / 2 ? dStepUm : 0.0)) * 1000.0));
  // The samples were written straight into the buffer, so the Z range has to be worked out again
  // afterwards.
  p->RecomputeZRange();
  return p;
}

class KV7Calibration : public testing::Test {
 protected:
  void SetUp() override {
    RegisterInstruments();
    CIIKorvaneKV7::s_bInStep = FALSE;
    // Both factors of both styluses are reset, since they are stored for the machine and would
    // pass from one test to the next. The second name must keep the spelling under which it is
    // stored.
    for (const WCHAR* stylus : {u"\\Roughness", u"\\Contour"})
      for (const WCHAR* name : {u"RaCalibration", u"SmCalibartion"})
        CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, kKv7cSection + stylus, name, u"");
  }
  void StartSim(TKV7Options options) {
    // The former simulator goes away before its successor is created, so that two never run side
    // by side.
    m_sim.reset();
    m_sim = std::make_unique<CKV7Sim>(options);
    ASSERT_TRUE(m_sim->Start());
    setenv("QUORLANDS_COM5", m_sim->DevicePath().c_str(), 1);
  }
  std::unique_ptr<CKV7Sim> m_sim;
};

}  // namespace

TEST_F(KV7Calibration, FactorsOfEachTypeAndTheirLogLines) {
  struct Case {
    int nStylus, nType;
    const char16_t* pszExpected;
    const char16_t* pszMeasured;  // typed into the measured value; null: the distance view's 10.05 mm
    const char16_t* pszLine;
    double dFactor;  // 0: nothing stored
  };
  // The factor is expected over measured: 2.97 / 3.00 = 0.99 gives -1.00 %, and 10000 um over
  // 10.05 mm gives 0.99502, shown as -0.50 %. Types 1 and 4 set the height factor, types 3 and 5
  // the length factor.
  const Case cases[] = {
      {1, 1, u"2.97", u"3.00", u"Calibration with Ra : success / amplification: -1.00 %", 0.99},
      {1, 3, u"101", u"100", u"Calibration with Sm : success / speed : +1.00 %", 1.01},
      {2, 4, u"19800", u"20000", u"Calibration with Step Height : success / amplification: -1.00 %", 0.99},
      {2, 5, u"10000", nullptr, u"Calibration with a measured distance : success / speed : -0.50 %", 10.0 / 10.05},
      {1, 1, u"1600", u"3.00", u"Calibration with Ra : failure", 0.0},
      {1, 1, u"2.97", u"0", u"Calibration with Ra : failure", 0.0},
      {2, 5, u"0.5", nullptr, u"Calibration with a measured distance : failure", 0.0},
  };
  CIIKorvaneKV7 driver;
  CMessageBoxRecorder boxes;
  std::vector<CString> lines;
  std::vector<double> factors;
  std::vector<BOOL> used;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    for (const Case& c : cases) {
      PickStylus(p, c.nStylus);
      PickType(p, c.nType);
      const BOOL z = c.nType == 1 || c.nType == 4;
      // Only the in-use flag is cleared, and before each row. A TRUE left by an earlier success
      // would otherwise hide that a refused row turned nothing on.
      if (z) driver.m_bZFactor = FALSE; else driver.m_bLengthFactor = FALSE;
      if (!c.pszMeasured) {
        // 1006 points make 1005 intervals of 0.01 mm, which is the 10.05 mm between the first and
        // the last point.
        Calib(p)->m_pMeasured.reset(StepProfile(1006, 0.01, 0.0, 1.0));
        Calib(p)->UpdateMeasuredValue();
        // The cursors are moved after the value was updated, and nothing refreshes it here, so
        // validation has to notice their new place by itself.
        SpanDistance(p);
      } else {
        p->SetDlgItemText(IDC_KV7C_MEASURED, c.pszMeasured);
      }
      p->SetDlgItemText(IDC_KV7C_EXPECTED, c.pszExpected);
      Calib(p)->OnValidate();
      lines.push_back(LastLogLine(p));
      factors.push_back(z ? driver.m_dZFactor : driver.m_dLengthFactor);
      used.push_back(z ? driver.m_bZFactor : driver.m_bLengthFactor);
    }
  });
  script.Click(IDCANCEL);
  CIICalibrationKorvaneKV7Dlg dlg(TRUE, &driver, nullptr);
  dlg.m_nGaugePeriod = 0;
  RunScripted(dlg, script);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], CString(cases[i].pszLine)) << i;
    EXPECT_EQ(used[i] != FALSE, cases[i].dFactor > 0.0) << i;
    // The factor is compared only where one was accepted; a refused row is judged by its log line
    // and its flag.
    if (cases[i].dFactor > 0.0) EXPECT_NEAR(factors[i], cases[i].dFactor, 1e-9) << i;
  }
  // The refused range asked the user; the measured 0 and the short distance store nothing.
  EXPECT_FALSE(boxes.m_boxes.empty());
  // A second driver knows nothing but what was stored. Its contour factors must be those of the
  // third and fourth rows, which also shows that the refused distance of the last row did not
  // overwrite the good one.
  CIIKorvaneKV7 reloaded;
  reloaded.SetStylus(CIIKorvaneKV7::STYLUS_CONTOUR);
  reloaded.ApplyStylus();
  EXPECT_NEAR(reloaded.m_dLengthFactor, 10.0 / 10.05, 1e-12);
  EXPECT_NEAR(reloaded.m_dZFactor, 0.99, 1e-12);
}

TEST_F(KV7Calibration, ReferenceLevellingAndBarsChangeTheStepHeight) {
  CIIKorvaneKV7 driver;
  driver.SetStylus(CIIKorvaneKV7::STYLUS_CONTOUR);
  double plain = 0, levelled = 0, moved = 0;
  int lampBefore = 0, lampAfter = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    PickStylus(p, CIIKorvaneKV7::STYLUS_CONTOUR);
    PickType(p, 4);
    // The lamp is recognised by comparing its icon with the shared one: 1 means calibrated and 2
    // any other state.
    lampBefore = Calib(p)->m_Lamp.GetIcon() == LoadSharedIcon(IDI_LAMP_CALIBRATED) ? 1 : 2;
    // Over 5 mm the profile climbs 40 um besides its step of 10 um, so the tilt weighs heavily on
    // the plain reading and levelling has something to remove.
    Calib(p)->m_pMeasured.reset(StepProfile(1000, 0.005, 40.0, 10.0));
    Calib(p)->UpdateMeasuredValue();
    plain = MeasuredValue(p);
    p->CheckDlgButton(IDC_KV7C_REFERENCE, BST_CHECKED);
    // Checking the box from code does not raise the click notification, so the handler that
    // recomputes the value is called directly.
    Calib(p)->OnReferenceLevelling();
    levelled = MeasuredValue(p);
    // The first group's last bar goes to 99 % of the width, far past the step at the middle, so
    // the group takes in other points and the height changes.
    Calib(p)->m_viewStep.m_arrBars1[3].m_dPosition = 0.99;
    Calib(p)->UpdateMeasuredValue();
    moved = MeasuredValue(p);
    // Both factors of the tracer in use: the lamp shows it calibrated.
    p->SetDlgItemText(IDC_KV7C_EXPECTED, u"10");
    Calib(p)->OnValidate();
    // The step height set the height factor only. The distance supplies the length factor, and the
    // lamp is expected to change once both are in use.
    PickType(p, 5);
    SpanDistance(p);
    p->SetDlgItemText(IDC_KV7C_EXPECTED, u"5000");
    Calib(p)->OnValidate();
    lampAfter = Calib(p)->m_Lamp.GetIcon() == LoadSharedIcon(IDI_LAMP_CALIBRATED) ? 1 : 2;
  });
  script.Click(IDCANCEL);
  CIICalibrationKorvaneKV7Dlg dlg(TRUE, &driver, nullptr);
  dlg.m_nGaugePeriod = 0;
  RunScripted(dlg, script);
  EXPECT_GT(plain, 0.0);
  EXPECT_GT(std::fabs(levelled - plain), 0.5) << plain << " " << levelled;
  EXPECT_GT(std::fabs(moved - levelled), 0.01);
  EXPECT_EQ(lampBefore, 2);
  EXPECT_EQ(lampAfter, 1);
}

TEST_F(KV7Calibration, StandardMeasuredThroughTheCalibrationCommand) {
  StartSim({.nPoints = 2000, .nResolution = 20});
  CIIKorvaneKV7 driver;
  ShellWriteProfileInt(kKv7cSection, u"Stylus", 1);
  // Stylus 1 is the roughness one, so this 1.2 is the factor that the run below must leave out.
  CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, kKv7cSection + u"\\Roughness", u"RaCalibration", 1.2);
  double measured = 0;
  CString stop;
  std::vector<std::string> looks;
  CDialogScript script;
  script.Do([&](CDialog* p) { Calib(p)->m_nSettleMs = 0; });
  script.Grab(DialogPicture("kv7-calibration-ra"));
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) {
    stop = [&] { CString s; p->GetDlgItemText(IDC_MEAS_START, s); return s; }();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    // The timer handler is called by hand until the acquisition ends. The limit of 8 seconds keeps
    // a stuck run from blocking the script.
    while (Calib(p)->m_bMeasuring && std::chrono::steady_clock::now() < deadline) {
      Calib(p)->OnTimer(IDT_GET_DATA);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    measured = MeasuredValue(p);
    looks = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("kv7-calibration-ra-profile"));
  // From here on no new measurement is made; the remaining types are selected only to have their
  // pictures taken.
  script.Do([&](CDialog* p) {
    PickType(p, 3);
  });
  script.Grab(DialogPicture("kv7-calibration-sm"));
  script.Do([&](CDialog* p) {
    PickStylus(p, 2);
    PickType(p, 4);
  });
  script.Grab(DialogPicture("kv7-calibration-step-height"));
  script.Do([&](CDialog* p) { PickType(p, 5); });
  script.Grab(DialogPicture("kv7-calibration-distance"));
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(script);
  EXPECT_TRUE(driver.OpenCalibrationDialog(nullptr));
  EXPECT_EQ(stop, CString(u"STOP"));
  EXPECT_EQ(looks.empty() ? std::string() : looks.front(), "");
  // Ra of the simulated standard's roughness, in micrometres.
  EXPECT_GT(measured, 0.1);
  EXPECT_LT(measured, 10.0);
  // The factor under calibration was left out of the measurement.
  const std::vector<std::string> got = m_sim->Received();
  EXPECT_NE(std::find(got.begin(), got.end(), "<"), got.end());
  // After the dialog, measurements apply every factor again.
  EXPECT_EQ(driver.m_nCalibrationMode, 0);
}

TEST(KV7CalibrationLamp, EllipseOfTheStateColour) {
  struct Case {
    int nState;
    COLORREF colour;
  };
  const Case cases[] = {{0, RGB(255, 0, 0)}, {1, RGB(255, 0, 0)}, {2, RGB(0, 210, 0)}, {3, RGB(164, 164, 164)}};
  for (const Case& c : cases) {
    // Draws either the lamp or a plain ellipse of the expected colour on bitmaps of the same size,
    // so the two can be compared pixel by pixel without a stored picture.
    auto draw = [&](bool bLamp) {
      CDC dc;
      dc.CreateCompatibleDC(nullptr);
      CBitmap bmp;
      HDC screen = ::GetDC(nullptr);
      // The bitmap is made compatible with the screen. A new memory DC holds a monochrome bitmap,
      // and one made compatible with that would lose the colours.
      bmp.CreateCompatibleBitmap(CDC::FromHandle(screen), 24, 20);
      ::ReleaseDC(nullptr, screen);
      CBitmap* old = dc.SelectObject(&bmp);
      dc.FillSolidRect(0, 0, 24, 20, RGB(255, 255, 255));
      if (bLamp) {
        CCalibrationLightControl lamp;
        lamp.SetState(c.nState, FALSE);
        lamp.Draw(&dc, CRect(0, 0, 24, 20));
      } else {
        CBrush brush;
        brush.CreateSolidBrush(c.colour);
        CBrush* oldBrush = dc.SelectObject(&brush);
        CGdiObject* oldPen = dc.SelectStockObject(BLACK_PEN);
        dc.Ellipse(0, 0, 24, 20);
        // The brush is local to this block and is destroyed at its end, so the old objects go back
        // into the DC first.
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
      }
      std::vector<COLORREF> pixels;
      // Pixels are gathered row by row, so the one at x, y has index y * 24 + x. The mask keeps
      // the three colour bytes only.
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) pixels.push_back(dc.GetPixel(x, y) & 0xFFFFFF);
      // The bitmap is destroyed before the DC, being declared after it, so it must not be selected
      // any more when the function ends.
      dc.SelectObject(old);
      return pixels;
    };
    const std::vector<COLORREF> lamp = draw(true);
    EXPECT_EQ(lamp, draw(false)) << c.nState;
    // Index 10 * 24 + 12 is the pixel at the centre. Two drawings left blank would match each
    // other, but this check would refuse them.
    EXPECT_EQ(lamp[10 * 24 + 12], c.colour) << c.nState;
  }
}

TEST_F(KV7Calibration, DraggingABarWithTheMouseRecomputesTheValue) {
  CIIKorvaneKV7 driver;
  driver.SetStylus(CIIKorvaneKV7::STYLUS_CONTOUR);
  double before = 0, after = 0, position = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    PickStylus(p, CIIKorvaneKV7::STYLUS_CONTOUR);
    PickType(p, 4);
    Calib(p)->m_pMeasured.reset(StepProfile(1000, 0.005, 40.0, 10.0));
    Calib(p)->UpdateMeasuredValue();
    before = MeasuredValue(p);
    // The last bar of the first group pressed, dragged right and released, in the dialog's coordinates.
    CStepHeightMeasurementProfileView& view = Calib(p)->m_viewStep;
    const CRect plot = view.GetPlotRect();
    CRect rc;
    view.GetWindowRect(&rc);
    p->ScreenToClient(&rc);
    // Adds up the view's place in the dialog, the plot's place in the view and the bar's share of
    // the plot's width. With 100, 10 and a plot 400 wide, a bar at 0.5 gives 100 + 10 + 200 = 310.
    const int x = rc.left + plot.left + static_cast<int>(std::lround((plot.right - plot.left) * view.m_arrBars1[3].m_dPosition));
    const int y = rc.top + plot.top + plot.Height() / 2;
    // The messages go to the dialog and not to the view, hence the dialog's coordinates.
    // SendMessage returns only when the message has been handled, so the position and the value
    // can be read straight after the release.
    p->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    // The drag passes a tenth of the width on its way to a fifth, as a real mouse would send
    // intermediate moves.
    p->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + plot.Width() / 10, y));
    p->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + plot.Width() / 5, y));
    p->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x + plot.Width() / 5, y));
    position = view.m_arrBars1[3].m_dPosition;
    after = MeasuredValue(p);
  });
  script.Click(IDCANCEL);
  CIICalibrationKorvaneKV7Dlg dlg(TRUE, &driver, nullptr);
  dlg.m_nGaugePeriod = 0;
  RunScripted(dlg, script);
  EXPECT_GT(position, 0.7);
  EXPECT_GT(std::fabs(after - before), 0.01) << before << " " << after;
}

// A calibration and a measurement share one scale: the standard traced in the calibration dialog, a
// certified Ra a tenth above what it reads typed and validated, then the standard measured: the
// measurement reads the certified value within 1 %.
TEST_F(KV7Calibration, ACalibrationRoundTripReadsTheCertifiedRa) {
  StartSim({.nPoints = 2000, .nResolution = 20});
  CIIKorvaneKV7 driver;
  ShellWriteProfileInt(kKv7cSection, u"Stylus", 1);
  double known = 0, lengthMm = 0;
  CDialogScript calibration;
  calibration.Do([&](CDialog* p) { Calib(p)->m_nSettleMs = 0; });
  calibration.Click(IDC_MEAS_START);
  calibration.Do([&](CDialog* p) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (Calib(p)->m_bMeasuring && std::chrono::steady_clock::now() < deadline) {
      Calib(p)->OnTimer(IDT_GET_DATA);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    known = 1.1 * MeasuredValue(p);
    // Step times number of points is the length really traced. It is read while the dialog is open
    // and used further down so that the measurement covers the same stretch.
    if (CKXMatrix16* standard = Calib(p)->GetMeasured()) lengthMm = standard->GetStepMm(AXIS_X) * standard->GetNx();
    CString typed;
    // The value is typed with six decimals, so its rounding has no weight against the final
    // tolerance of 1 %.
    typed.Format(u"%.6f", known);
    p->SetDlgItemText(IDC_KV7C_EXPECTED, typed);
    Calib(p)->OnValidate();
  });
  calibration.Click(IDCANCEL);
  {
    // The inner block ends the first runner's life before the second one is given its script.
    CDialogScriptRunner runner;
    runner.Then(calibration);
    EXPECT_TRUE(driver.OpenCalibrationDialog(nullptr));
  }
  // A missing reading would leave known at 0, and a measurement that also failed would then match
  // it, so the test stops here.
  ASSERT_GT(known, 0.0);
  // The same standard over the same length.
  CRegistryHelpers::WriteUserRegistryDouble(kKv7cSection, u"Last Measurement Length", lengthMm);
  double ra = 0;
  CDialogScript measurement;
  measurement.Do([&](CDialog* p) {
    auto* dlg = static_cast<CIIMeasurementKorvaneKV7Dlg*>(p);
    dlg->m_nSettleMs = 0;
    dlg->m_pDriver->m_nGaugeSettle = 200;
  });
  measurement.Click(IDC_MEAS_START);
  measurement.Do([&](CDialog* p) {
    auto* dlg = static_cast<CIIMeasurementKorvaneKV7Dlg*>(p);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (dlg->m_bMeasuring && std::chrono::steady_clock::now() < deadline) {
      dlg->OnTimer(IDT_GET_DATA);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // If the run left no profile, ra keeps its 0 and the comparison below fails.
    if (CKXMatrix16* profile = dlg->GetProfile()) CIIProfilersCalibrationDlg::MeasureRa(profile, 0.8, ra);
  });
  measurement.Click(IDCANCEL);
  {
    CDialogScriptRunner runner;
    runner.Then(measurement);
    driver.OpenMeasurementDialog(nullptr);
  }
  // For a reading of 2 the target is 2.2 ± 0.022, so a measurement that ignored the new factor
  // would miss it by far.
  EXPECT_NEAR(ra, known, 0.01 * known);
}
