// The Form ZolyVelk+ in the Type1 dialog (start disabled, "Wait for a profile...") and the
// Perthometer S4P in its own dialog (fixed settings, the speed taken at start, STOP) against their
// simulators, timers fired by id; the Type3 dialog's own settings. Pictures of each are left for
// looking at.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "Controls.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocWindows.h"
#include "IIMeasurementType3Dlg.h"
#include "IIPerthometerS4P.h"
#include "IIPerthometerS4PDlg.h"
#include "IIZolyVelkPlus.h"
#include "KXMatrix16.h"
#include "PrfFile.h"
#include "PrfS4PSims.h"
#include "ProfileAccess.h"
#include "ScratchFolder.h"
#include "resource.h"

namespace fs = std::filesystem;

namespace {

// Records the commands that would otherwise be carried out, so a test can check what the dialog
// asked for. Lines are appended in the order given, and nothing clears them between calls, so a
// count of one means a single command over the whole test.
class CQueuedScript : public IDocumentWindows {
 public:
  void QueueCommands(const CStringList& lines) override {
    for (POSITION pos = lines.GetHeadPosition(); pos;) m_lines.push_back(lines.GetNext(pos));
  }
  std::vector<CString> m_lines;
};

struct QueuedScriptScope {
  explicit QueuedScriptScope(IDocumentWindows* p) : m_pPrevious(SetDocumentWindows(p)) {}
  ~QueuedScriptScope() { SetDocumentWindows(m_pPrevious); }
  IDocumentWindows* m_pPrevious;
};

// Calls the timer handler directly every 10 ms until the measuring flag drops or the limit passes.
// It returns in silence either way, so callers judge the outcome from what they read afterwards.
// The cast is unchecked: the dialog passed in must derive from CIIMeasurementType1Dlg.
void PollExchangeToEnd(CDialog* p, int nMs = 5000) {
  auto* dlg = static_cast<CIIMeasurementType1Dlg*>(p);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
  while (dlg->m_bMeasuring && std::chrono::steady_clock::now() < deadline) {
    dlg->OnTimer(IDT_GET_DATA);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Reads from the live window, so call it from a script step while the dialog is up, not after
// RunScripted has returned.
CString ItemText(CDialog* p, UINT nID) {
  CString s;
  p->GetDlgItemText(static_cast<int>(nID), s);
  return s;
}

BOOL ItemEnabled(CDialog* p, UINT nID) { return p->GetDlgItem(static_cast<int>(nID))->IsWindowEnabled(); }

// The texts of a combo's entries, with the selected one marked by a star.
std::string ComboEntries(CDialog* p, UINT nID) {
  // With entries None, Even and Odd and Even selected, the result is "None,Even*,Odd". When
  // nothing is selected GetCurSel gives -1, which matches no index, and no star appears.
  auto* combo = static_cast<CComboBox*>(p->GetDlgItem(static_cast<int>(nID)));
  std::string out;
  for (int i = 0; i < combo->GetCount(); ++i) {
    CString t;
    combo->GetLBText(i, t);
    out += (i ? "," : "") + t.ToUtf8() + (combo->GetCurSel() == i ? "*" : "");
  }
  return out;
}

class InstrumentDialogs : public testing::Test {
 protected:
  void SetUp() override {
    // The directory is stored with its trailing slash, so the file name can follow it directly.
    ShellWriteProfileString(u"Profilers", u"Directory", (CString::FromUtf8(m_dir.Path().string()) + u"/").GetString());
    ShellWriteProfileString(u"Profilers", u"Filename", u"Profile");
    ShellWriteProfileInt(u"Profilers", u"IncrementMode", 0);
    ShellWriteProfileInt(u"Profilers", u"PostTreatment", 0);
    // The port number counts from zero: 0 here goes with QUORLANDS_COM1 in the tests, and 1 for
    // the Perthometer goes with QUORLANDS_COM2.
    ShellWriteProfileInt(u"Profilers\\Form ZolyVelk+", u"ComPort", 0);
    ShellWriteProfileInt(u"Profilers\\Phertometer S4P", u"ComPort", 1);
  }
  QScratchFolder m_dir{"type3-dialogs"};
  CQueuedScript m_windows;
  // Must stay below m_windows. Members are destroyed in reverse order, so the earlier windows
  // object is restored before the recorder it replaced goes away.
  QueuedScriptScope m_scope{&m_windows};
};

}  // namespace

TEST_F(InstrumentDialogs, ZolyVelkPlusWaitsForTheProfile) {
  CKXMatrix16 m(240, 1);
  // A sawtooth of six teeth, 40 points each, running from -500 to 475 in raw units.
  for (int i = 0; i < 240; ++i) m.GetSamples()[i] = (i % 40) * 25 - 500;
  m.SetStep(AXIS_X, 1.0);
  m.SetStepUnit(AXIS_X, u"um");
  m.SetLengthUnit(AXIS_X, u"um");
  m.SetStep(AXIS_Z, 2.0);
  m.SetStepUnit(AXIS_Z, u"nm");
  m.SetLengthUnit(AXIS_Z, u"nm");
  // The samples were written straight through the pointer, so the range is worked out from them
  // before the matrix is saved.
  m.RecomputeZRange();
  const fs::path source = m_dir / "sent.prf";
  ASSERT_TRUE(SavePrfFile(CString::FromUtf8(source.string()), &m));
  std::ifstream in(source, std::ios::binary);
  // The simulator is given the exact bytes of a file saved by the program's own writer, read in
  // binary mode so that line ends stay as written.
  instrument_sims::CZolyVelkPlusSim sim({.content = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
  ASSERT_TRUE(sim.Start());
  setenv("QUORLANDS_COM1", sim.DevicePath().c_str(), 1);

  // The driver owns its dialog, as when the program opens it, and names the file through it.
  CIIZolyVelkPlus driver;
  auto* owned = new CIIMeasurementType1Dlg(IDD_MEASUREMENT_TYPE1, nullptr);
  // From here the driver owns the dialog and deletes it, so the test keeps just a reference and
  // must not delete it itself.
  driver.m_pMeasurementDialog.reset(owned);
  CIIMeasurementType1Dlg& dlg = *owned;
  dlg.m_pDriver = &driver;
  dlg.m_nSettleMs = 0;
  // These start at the opposite of what is expected, so a script step that did not run shows up as
  // a failure.
  BOOL startIdle = TRUE, waitIdle = FALSE, okAfter = FALSE;
  int points = 0;
  std::vector<std::string> problems;
  CDialogScript script;
  // The steps are queued here and run inside RunScripted. They capture locals by reference, and
  // those hold their results once it returns.
  script.Do([&](CDialog* p) {
    startIdle = ItemEnabled(p, IDC_MEAS_START);
    waitIdle = ItemEnabled(p, IDC_MEAS_WAIT);
    problems = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("zolyvelkplus-idle"));
  script.Click(IDC_MEAS_WAIT);
  script.Do([&](CDialog* p) {
    // The driver writes where the dialog's identity says; the instrument sends once armed.
    auto* d = static_cast<CIIMeasurementType1Dlg*>(p);
    // Sending comes after the click on the wait button, and polling begins once the simulator
    // reports the file sent.
    sim.Send();
    while (!sim.Sent()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PollExchangeToEnd(p);
    okAfter = ItemEnabled(p, IDOK);
    // Without a profile the count stays 0, and the check below fails instead of the test crashing
    // on a null pointer.
    if (d->GetProfile()) points = d->GetProfile()->GetNx();
  });
  script.Grab(DialogPicture("zolyvelkplus-profile"));
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  // The streamed message is evaluated when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_FALSE(startIdle);
  EXPECT_TRUE(waitIdle);
  EXPECT_TRUE(okAfter);
  EXPECT_EQ(points, 240);
  // Validation loads the file the instrument sent; nothing else is written.
  const CString path = CString::FromUtf8(m_dir.Path().string()) + u"/Profile.prf";
  ASSERT_EQ(m_windows.m_lines.size(), 1u);
  EXPECT_EQ(m_windows.m_lines[0], u"LOAD_STUDIABLE " + path);
  EXPECT_FALSE(fs::exists(m_dir / "Profile.pro"));
  std::unique_ptr<CKXMatrix16> back(LoadAsciiPrfProfile(path));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetNx(), 240);
}

TEST_F(InstrumentDialogs, PerthometerTakesTheSpeedAtStart) {
  instrument_sims::CS4PSim sim({.nPoints = 600, .nBlock = 300});
  ASSERT_TRUE(sim.Start());
  setenv("QUORLANDS_COM2", sim.DevicePath().c_str(), 1);
  CIIPerthometerS4P driver;
  // Whatever was stored, the dialog speaks what the instrument does.
  driver.m_cComParity = 'E';
  driver.m_nComBitsData = 7;
  driver.m_nComBitsStop = 2;
  // Declared after the driver, so it is destroyed first and its two driver pointers do not outlive
  // their target. Both pointers must name the same object.
  CIIPerthometerS4PDlg dlg(IDD_MEASUREMENT_TYPE3, nullptr);
  dlg.m_pDriver = &driver;
  dlg.m_pType3Driver = &driver;
  dlg.m_nSettleMs = 0;
  std::string speeds, parity, bits, stop;
  BOOL fixedEnabled = TRUE, speedEnabled = FALSE, waitVisible = TRUE, okAfter = FALSE, speedWhileMeasuring = TRUE;
  int speedBeforeStart = 0;
  CString idleCaption, measuringCaption;
  std::vector<std::string> idleProblems, profileProblems;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    speeds = ComboEntries(p, IDC_MEAS_SPEED);
    parity = ComboEntries(p, IDC_MEAS_PARITY);
    bits = ComboEntries(p, IDC_MEAS_DATA_BITS);
    stop = ComboEntries(p, IDC_MEAS_STOP_BITS);
    // Joined with "or", so the later EXPECT_FALSE holds only if all three boxes are disabled.
    fixedEnabled = ItemEnabled(p, IDC_MEAS_PARITY) || ItemEnabled(p, IDC_MEAS_DATA_BITS) || ItemEnabled(p, IDC_MEAS_STOP_BITS);
    speedEnabled = ItemEnabled(p, IDC_MEAS_SPEED);
    waitVisible = p->GetDlgItem(IDC_MEAS_WAIT)->IsWindowVisible();
    idleCaption = ItemText(p, IDC_MEAS_START);
    idleProblems = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("perthometer-s4p-idle"));
  // Index 4 counts from zero in 300, 600, 1200, 2400, 4800, 9600, and so selects 4800.
  script.Pick(IDC_MEAS_SPEED, 4);
  // Read between the choice and the start: the driver still holds 9600 here and has 4800 after the
  // run.
  script.Do([&](CDialog*) { speedBeforeStart = driver.m_nComSpeed; });
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) {
    // Caption and speed box are read before polling, because polling carries the measurement to
    // its end.
    measuringCaption = ItemText(p, IDC_MEAS_START);
    speedWhileMeasuring = ItemEnabled(p, IDC_MEAS_SPEED);
    PollExchangeToEnd(p);
    okAfter = ItemEnabled(p, IDOK);
    profileProblems = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("perthometer-s4p-profile"));
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  EXPECT_EQ(speeds, "300,600,1200,2400,4800,9600*");
  EXPECT_EQ(parity, "None*");
  EXPECT_EQ(bits, "8*");
  EXPECT_EQ(stop, "1*");
  EXPECT_FALSE(fixedEnabled);
  EXPECT_TRUE(speedEnabled);
  EXPECT_FALSE(waitVisible);
  EXPECT_EQ(idleCaption, CString(u"Start"));
  EXPECT_EQ(measuringCaption, CString(u"STOP"));
  EXPECT_FALSE(speedWhileMeasuring);
  EXPECT_TRUE(idleProblems.empty()) << idleProblems.front();
  EXPECT_TRUE(profileProblems.empty()) << profileProblems.front();
  EXPECT_EQ(speedBeforeStart, 9600);
  EXPECT_EQ(driver.m_nComSpeed, 4800);
  // The driver began with E, 7 and 2, so N, 8 and 1 show that the stored values were replaced.
  EXPECT_EQ(driver.m_cComParity, 'N');
  EXPECT_EQ(driver.m_nComBitsData, 8);
  EXPECT_EQ(driver.m_nComBitsStop, 1);
  EXPECT_TRUE(okAfter);
  const std::vector<uint8_t> wrote = sim.Received();
  ASSERT_GE(wrote.size(), 7u);
  // The literal is split because E is a hex digit: joined up, "\x03E" would be read as one escape.
  // The seven bytes are the 0x03, the five characters of "EXT 7" and the carriage return.
  EXPECT_EQ(std::string(wrote.begin(), wrote.begin() + 7), std::string("\x03" "EXT 7\r"));
  ASSERT_EQ(m_windows.m_lines.size(), 1u);
  EXPECT_TRUE(fs::exists(m_dir / "Profile.pro"));
}

TEST_F(InstrumentDialogs, PerthometerStopSendsTheWakeByteAndClosesThePort) {
  instrument_sims::CS4PSim sim({.eFault = instrument_sims::ES4PFault::Silence});
  ASSERT_TRUE(sim.Start());
  setenv("QUORLANDS_COM2", sim.DevicePath().c_str(), 1);
  CIIPerthometerS4P driver;
  CIIPerthometerS4PDlg dlg(IDD_MEASUREMENT_TYPE3, nullptr);
  dlg.m_pDriver = &driver;
  dlg.m_pType3Driver = &driver;
  dlg.m_nSettleMs = 0;
  int phase = -1;
  BOOL portOpen = FALSE;
  CString caption;
  CDialogScript script;
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) {
    // The simulator stays silent, so a short limit of 400 ms ends the polling while the
    // measurement is still running.
    PollExchangeToEnd(p, 400);
    phase = driver.m_nPhase;
    // Sampled before the second click. Together with the null handle checked after the run, it
    // shows that the port had been open and was then closed.
    portOpen = driver.m_hPort != nullptr;
  });
  // The same button stops a running measurement, and its caption then returns to Start.
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) { caption = ItemText(p, IDC_MEAS_START); });
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
  EXPECT_EQ(phase, 8);
  EXPECT_TRUE(portOpen);
  EXPECT_EQ(driver.m_hPort, nullptr);
  EXPECT_EQ(caption, CString(u"Start"));
  // The simulator reads what the driver wrote on a thread of its own; the end byte comes last. Only a
  // fault reaches the limit.
  std::vector<uint8_t> wrote = sim.Received();
  // The step expression fetches a fresh copy of the received bytes on each round, and the empty
  // test comes first because back() needs at least one element.
  for (const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       (wrote.empty() || wrote.back() != 0x03) && std::chrono::steady_clock::now() < limit; wrote = sim.Received())
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_FALSE(wrote.empty());
  EXPECT_EQ(wrote.back(), 0x03);
}

namespace {
// A driver with port settings of its own that is no Perthometer.
class CPlainType3 : public CInstrumentInterfaceObjectType3 {
 public:
  // Sets the identity but no port settings, so the starting choices of 9600, Even, 7 and 1 do not
  // come from this class.
  CPlainType3() {
    m_nInstrumentId = 18;
    m_strName = u"Plain";
    m_strSection = u"Profilers\\Plain";
  }
};
}  // namespace

TEST_F(InstrumentDialogs, Type3SettingsReachTheDriverAtOnce) {
  CPlainType3 driver;
  CIIMeasurementType3Dlg dlg(IDD_MEASUREMENT_TYPE3, nullptr);
  dlg.m_pDriver = &driver;
  dlg.m_pType3Driver = &driver;
  std::string speeds, parity, bits, stop;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    speeds = ComboEntries(p, IDC_MEAS_SPEED);
    parity = ComboEntries(p, IDC_MEAS_PARITY);
    bits = ComboEntries(p, IDC_MEAS_DATA_BITS);
    stop = ComboEntries(p, IDC_MEAS_STOP_BITS);
  });
  script.Grab(DialogPicture("measurement-type3-idle"));
  // Each choice differs from the starting one: index 2 is Odd, then 2 stop bits, 300 baud and 8
  // data bits.
  script.Pick(IDC_MEAS_PARITY, 2);
  script.Pick(IDC_MEAS_STOP_BITS, 1);
  script.Pick(IDC_MEAS_SPEED, 0);
  script.Pick(IDC_MEAS_DATA_BITS, 1);
  // Leaving by Cancel shows that the choices had already reached the driver without OK or a start.
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
  EXPECT_EQ(dlg.m_nDataTimeout, 0);
  EXPECT_EQ(speeds, "300,600,1200,2400,4800,9600*");
  EXPECT_EQ(parity, "None,Even*,Odd");
  EXPECT_EQ(bits, "7*,8");
  // A line has one or two stop bits: no 0 to choose.
  EXPECT_EQ(stop, "1*,2");
  EXPECT_EQ(driver.m_cComParity, 'O');
  EXPECT_EQ(driver.m_nComBitsStop, 2);
  EXPECT_EQ(driver.m_nComSpeed, 300);
  EXPECT_EQ(driver.m_nComBitsData, 8);
}

TEST_F(InstrumentDialogs, ZolyVelkPlusFileNoReaderTakesShowsTheFailure) {
  // The transfer itself succeeds here; the content is what cannot be read as a profile.
  const std::string junk = "1 2\r\nno profile in here\r\n";
  instrument_sims::CZolyVelkPlusSim sim({.content = std::vector<uint8_t>(junk.begin(), junk.end())});
  ASSERT_TRUE(sim.Start());
  setenv("QUORLANDS_COM1", sim.DevicePath().c_str(), 1);
  CIIZolyVelkPlus driver;
  auto* owned = new CIIMeasurementType1Dlg(IDD_MEASUREMENT_TYPE1, nullptr);
  driver.m_pMeasurementDialog.reset(owned);
  owned->m_pDriver = &driver;
  owned->m_nSettleMs = 0;
  CString status;
  BOOL held = TRUE, ok = TRUE;
  CDialogScript script;
  script.Click(IDC_MEAS_WAIT);
  script.Do([&](CDialog* p) {
    sim.Send();
    while (!sim.Sent()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PollExchangeToEnd(p);
    status = ItemText(p, IDC_MEAS_STATUS);
    held = static_cast<CIIMeasurementType1Dlg*>(p)->GetProfile() != nullptr;
    ok = ItemEnabled(p, IDOK);
  });
  // OK is disabled after the failure, so the dialog is left by Cancel, and no load command may
  // have been queued.
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(*owned, script), IDCANCEL);
  EXPECT_EQ(status, CString(u"An error occurred during the measurement"));
  EXPECT_FALSE(held);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(m_windows.m_lines.empty());
}
