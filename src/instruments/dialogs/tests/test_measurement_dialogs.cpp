// The measurement dialog with the simulated Morvatic on a pseudo-terminal (timers fired by id), the
// validation that saves the profile and queues its script, Close with a profile, and the identity
// and post-treatment dialogs. Pictures of each are left for looking at.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocWindows.h"
#include "IIIdentityDlg.h"
#include "IIMeasurementType1Dlg.h"
#include "IIMorvatic3Plus.h"
#include "IIPostTreatmentsDlg.h"
#include "InstrumentSims.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "ScratchFolder.h"
#include "resource.h"

namespace fs = std::filesystem;
using instrument_sims::CMorvaticSim;
using instrument_sims::EFault;

namespace {

// Takes the place of the document windows for a test and keeps the queued lines in order of
// arrival. Nothing clears m_lines, so in a test that runs several dialogs it holds the lines of
// all of them.
class CQueueWindows : public IDocumentWindows {
 public:
  void QueueCommands(const CStringList& lines) override {
    for (POSITION pos = lines.GetHeadPosition(); pos;) m_lines.push_back(lines.GetNext(pos));
  }
  std::vector<CString> m_lines;
};

// Installs p as the current document windows and puts the previous ones back on destruction. The
// pointer is borrowed: the object behind p must outlive this scope.
struct WindowsScope {
  explicit WindowsScope(IDocumentWindows* p) : m_pPrevious(SetDocumentWindows(p)) {}
  ~WindowsScope() { SetDocumentWindows(m_pPrevious); }
  IDocumentWindows* m_pPrevious;
};

// Fires the poll timer as the dialog's clock would until the acquisition ends or the time is up.
void PollUntilEnd(CDialog* p, int nMs = 3000) {
  auto* dlg = static_cast<CIIMeasurementType1Dlg*>(p);
  // A steady clock, so that a change of the system time can neither shorten nor stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
  // The loop does not report which condition ended it. A caller that needs the acquisition to be
  // complete must check the dialog's state afterwards; the silent and cut cases count on reaching
  // the deadline.
  while (dlg->m_bMeasuring && std::chrono::steady_clock::now() < deadline) {
    dlg->OnTimer(IDT_GET_DATA);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

CString Text(CDialog* p, UINT nID) {
  CString s;
  p->GetDlgItemText(static_cast<int>(nID), s);
  return s;
}

BOOL Enabled(CDialog* p, UINT nID) { return p->GetDlgItem(static_cast<int>(nID))->IsWindowEnabled(); }

class MeasurementDialog : public testing::Test {
 protected:
  // Profile settings outlive a test, so the ones these tests depend on are set anew before each.
  // The directory ends with a slash because the file name is appended directly: directory plus
  // "Profile" must give ".../Profile.pro".
  void SetUp() override {
    ShellWriteProfileString(u"Profilers", u"Directory", (CString::FromUtf8(m_dir.Path().string()) + u"/").GetString());
    ShellWriteProfileString(u"Profilers", u"Filename", u"Profile");
    ShellWriteProfileInt(u"Profilers", u"IncrementMode", 0);
    ShellWriteProfileInt(u"Profilers", u"PostTreatment", 0);
    // The stored port counts from 0 while the environment name counts from 1: ComPort 0 here
    // belongs to QUORLANDS_COM1 in StartSim.
    ShellWriteProfileInt(u"Profilers\\Morvatic 3+", u"ComPort", 0);
  }
  void StartSim(instrument_sims::TMorvaticOptions options) {
    m_sim = std::make_unique<CMorvaticSim>(options);
    ASSERT_TRUE(m_sim->Start());
    // The last argument overwrites an earlier value. A test that starts several simulators in turn
    // needs this, or the next driver would look for the device of a simulator already gone.
    setenv("QUORLANDS_COM1", m_sim->DevicePath().c_str(), 1);
  }
  QScratchFolder m_dir{"measurement-dialog"};
  std::unique_ptr<CMorvaticSim> m_sim;
  // Declared before m_scope on purpose: members are destroyed in reverse order, so the previous
  // windows are back in place before this object goes.
  CQueueWindows m_windows;
  WindowsScope m_scope{&m_windows};
};

}  // namespace

TEST_F(MeasurementDialog, StartValidateSavesAndQueuesTheScript) {
  StartSim({.nPoints = 400, .nDensity = 2});
  CIIMorvatic3Plus driver(11);
  CIIMeasurementType1Dlg dlg(IDD_MEASUREMENT_TYPE1, nullptr);
  dlg.m_pDriver = &driver;
  dlg.m_nSettleMs = 0;
  std::vector<std::string> idleProblems, measuringProblems, profileProblems;
  CString idleStart, measuringStart, finalStatus;
  // Each flag starts at the opposite of what is expected below, so a script step that never ran
  // makes the test fail instead of passing unnoticed.
  BOOL okIdle = TRUE, okAfter = FALSE, waitWhileMeasuring = TRUE;
  CDialogScript script;
  // The steps run later, inside RunScripted, and write to locals captured by reference.
  // Expectations on those locals therefore stand after the run.
  script.Do([&](CDialog* p) {
    idleProblems = DialogLooksProblems(p);
    idleStart = Text(p, IDC_MEAS_START);
    okIdle = Enabled(p, IDOK);
  });
  script.Grab(DialogPicture("measurement-type1-idle"));
  script.Type(IDC_MEAS_COMMENT, u"batch 7");
  script.Click(IDC_MEAS_START);
  script.Do([&](CDialog* p) {
    measuringProblems = DialogLooksProblems(p);
    measuringStart = Text(p, IDC_MEAS_START);
    waitWhileMeasuring = Enabled(p, IDC_MEAS_WAIT);
  });
  script.Grab(DialogPicture("measurement-type1-measuring"));
  script.Do([&](CDialog* p) {
    PollUntilEnd(p);
    okAfter = Enabled(p, IDOK);
    finalStatus = Text(p, IDC_MEAS_STATUS);
    profileProblems = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("measurement-type1-profile"));
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  // The text after << is evaluated only when the expectation fails, so front() is never called on
  // an empty vector.
  EXPECT_TRUE(idleProblems.empty()) << idleProblems.front();
  EXPECT_TRUE(measuringProblems.empty()) << measuringProblems.front();
  EXPECT_TRUE(profileProblems.empty()) << profileProblems.front();
  EXPECT_EQ(idleStart, CString(u"Start a profile measurement..."));
  EXPECT_EQ(measuringStart, CString(u"STOP"));
  EXPECT_FALSE(okIdle);
  EXPECT_FALSE(waitWhileMeasuring);
  EXPECT_TRUE(okAfter);
  EXPECT_TRUE(finalStatus.IsEmpty());
  const fs::path file = m_dir / "Profile.pro";
  EXPECT_TRUE(fs::exists(file));
  const CString path = CString::FromUtf8(m_dir.Path().string()) + u"/Profile.pro";
  ASSERT_EQ(m_windows.m_lines.size(), 1u);
  EXPECT_EQ(m_windows.m_lines[0], u"LOAD_STUDIABLE " + path);
  EXPECT_EQ(m_sim->WakeUps(), 1);
}

TEST_F(MeasurementDialog, WaitTimeOutAndClose) {
  struct Case {
    const char* what;
    EFault fault;
    bool byWait;
    // With 0 the block itself ends the measurement and no timer is fired by hand.
    UINT endBy;  // the timer that ends it when the block does not
    // nullptr means that the text depends on the number of bytes received and is computed in the
    // loop.
    const char16_t* status;
    bool profile;
  };
  const Case cases[] = {
      {"wait for a profile", EFault::None, true, 0, u"", true},
      {"silence then time-out", EFault::Silence, false, IDT_DATA_TIMEOUT, u"Time-out reached! Instrument not responding!", false},
      // The bytes of the cut block came: the time-out says how many.
      {"cut block then time-out", EFault::CutBlock, false, IDT_DATA_TIMEOUT, nullptr, false},
      {"silence then stop", EFault::Silence, false, IDT_USER_ABORT, u"Measurement aborted by the user!", false},
  };
  for (const Case& c : cases) {
    StartSim({.nPoints = 60, .eFault = c.fault});
    CIIMorvatic3Plus driver(11);
    CIIMeasurementType1Dlg dlg(IDD_MEASUREMENT_TYPE1, nullptr);
    dlg.m_pDriver = &driver;
    dlg.m_nSettleMs = 0;
    CString status;
    bool held = false;
    CDialogScript script;
    script.Click(c.byWait ? IDC_MEAS_WAIT : IDC_MEAS_START);
    script.Do([&](CDialog* p) {
      // Sent after the click on the wait button, so the dialog is already waiting when the block
      // comes.
      if (c.byWait) m_sim->SendBlock();
      // The faulty cases cannot end by polling, so 400 ms is enough to take in whatever bytes
      // arrive; then the handler of the ending timer is called directly instead of waiting for its
      // real delay.
      PollUntilEnd(p, c.endBy ? 400 : 3000);
      if (c.endBy) static_cast<CIIMeasurementType1Dlg*>(p)->OnTimer(c.endBy);
      status = Text(p, IDC_MEAS_STATUS);
      held = static_cast<CIIMeasurementType1Dlg*>(p)->GetProfile() != nullptr;
    });
    script.Click(IDCANCEL);
    CMessageBoxRecorder boxes(IDNO);
    const INT_PTR result = RunScripted(dlg, script);
    // The byte count comes from the reply built with the same options as the simulator's, so the
    // expected text follows any change of the block's format.
    const CString expected = c.status ? CString(c.status)
                                      : FormatStringById(IDS_MEASURE_FAIL_TIMEOUT,
                                                         static_cast<int>(instrument_sims::MorvaticReply({.nPoints = 60, .eFault = c.fault}).size()));
    EXPECT_EQ(status, expected) << c.what;
    EXPECT_EQ(held, c.profile) << c.what;
    // Close with a profile asks first; No keeps the dialog (the kit then cancels it as left open).
    ASSERT_EQ(boxes.m_boxes.size(), c.profile ? 1u : 0u) << c.what;
    if (c.profile) {
      EXPECT_EQ(boxes.m_boxes[0].strText.Left(39), CString(u"This will close the dialogue and delete"));
    }
    EXPECT_EQ(result, IDCANCEL) << c.what;
    EXPECT_TRUE(m_windows.m_lines.empty()) << c.what;
  }
}

TEST(IdentityDialogs, IdentityAndPostTreatments) {
  CIIIdentityDlg identity(nullptr);
  identity.m_strDirectory = u"/data/profiles/";
  identity.m_strBaseName = u"Profile";
  identity.m_strExtension = u".pro";
  identity.m_nIncrement = 1;
  identity.m_nIncrementMode = 0;
  std::vector<std::string> problems;
  CDialogScript script;
  script.Do([&](CDialog* p) { problems = DialogLooksProblems(p); });
  script.Grab(DialogPicture("profile-identity"));
  script.Type(IDC_IDENT_BASENAME, u"Part");
  script.ClickRadio(IDC_IDENT_NUMBERED);
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(identity, script), IDOK);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(identity.m_strBaseName, CString(u"Part"));
  EXPECT_EQ(identity.m_nIncrementMode, 1);

  CIIPostTreatmentsDlg post(nullptr);
  // No action chosen must come back as -1 and not as the first choice.
  post.m_nAction = -1;
  post.m_bLevelAllowed = FALSE;
  // Ticked but not allowed: the box is shown disabled, and OK must still hand back TRUE, so
  // disabling it does not lose the setting.
  post.m_bLevel = TRUE;
  BOOL levelEnabled = TRUE;
  CDialogScript second;
  second.Do([&](CDialog* p) {
    problems = DialogLooksProblems(p);
    levelEnabled = Enabled(p, IDC_POST_LEVEL);
  });
  second.Grab(DialogPicture("post-treatments"));
  second.Click(IDOK);
  ASSERT_EQ(RunScripted(post, second), IDOK);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_FALSE(levelEnabled);
  EXPECT_EQ(post.m_nAction, -1);
  EXPECT_TRUE(post.m_bLevel);
}
