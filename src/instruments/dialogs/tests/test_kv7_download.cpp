// The portable profiler's stored profiles, through the driver as the download command opens them,
// against its simulator with a memory: the list, a download into the document's bank (timer fired by
// id), refresh, the memory reset with its question, a failed download and the dialog's looks.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <thread>

#include "BankItem.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "IIDownloadKorvaneKV7.h"
#include "IIKorvaneKV7.h"
#include "InstrumentDialogsRegistry.h"
#include "KV7Sim.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "Units.h"
#include "resource.h"

using instrument_sims::CKV7Sim;
using instrument_sims::EKV7Fault;
using instrument_sims::TKV7Options;

namespace {

CIIDownloadKorvaneKV7* Download(CDialog* p) { return static_cast<CIIDownloadKorvaneKV7*>(p); }

std::vector<CString> Listed(CDialog* p) {
  std::vector<CString> out;
  CListBox& list = Download(p)->m_lstProfiles;
  for (int i = 0; i < list.GetCount(); ++i) {
    CString t;
    list.GetText(i, t);
    out.push_back(t);
  }
  return out;
}

std::vector<int> Selected(CDialog* p) {
  std::vector<int> out;
  CListBox& list = Download(p)->m_lstProfiles;
  for (int i = 0; i < list.GetCount(); ++i)
    if (list.GetSel(i) > 0) out.push_back(i);
  return out;
}

void Select(CDialog* p, std::initializer_list<int> rows) {
  for (int i : rows) Download(p)->m_lstProfiles.SetSel(i, TRUE);
  Download(p)->OnSelChange();
}

// Fires the download timer as the dialog's clock would until the buttons come back; the progress
// values shown on the way.
std::vector<int> PollDownload(CDialog* p, int nMs = 8000) {
  std::vector<int> shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
  while (!Download(p)->m_btnOK.IsWindowEnabled() && std::chrono::steady_clock::now() < deadline) {
    Download(p)->OnTimer(IDT_KV7_DOWNLOAD);
    shown.push_back(Download(p)->m_ctlProgress.GetPos());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return shown;
}

std::string FirstLooksProblem(const std::vector<std::string>& problems) { return problems.empty() ? std::string() : problems.front(); }

class KV7Download : public testing::Test {
 protected:
  void SetUp() override {
    RegisterInstruments();
    ShellWriteProfileInt(u"Profilers\\Korvane KV-7", u"Stylus", 1);
    CIIKorvaneKV7::s_bInStep = FALSE;
  }
  void StartSim(TKV7Options options) {
    m_sim.reset();
    m_sim = std::make_unique<CKV7Sim>(options);
    ASSERT_TRUE(m_sim->Start());
    setenv("QUORLANDS_COM5", m_sim->DevicePath().c_str(), 1);
  }
  std::vector<double> BankLengths() {
    std::vector<double> out;
    for (POSITION pos = m_doc.m_Bank.GetHeadPosition(); pos;) {
      auto* p = dynamic_cast<CKXMatrix16*>(m_doc.m_Bank.GetNext(pos)->m_pStudiable);
      out.push_back(p ? p->GetStep(AXIS_X) * (p->GetNx() - 1) * UnitToMillimetreFactor(p->GetStepUnit(AXIS_X)) : -1.0);
    }
    return out;
  }
  std::unique_ptr<CKV7Sim> m_sim;
  CKXDocument m_doc;
};

}  // namespace

TEST_F(KV7Download, SelectedProfilesGoIntoTheBank) {
  StartSim({.nPoints = 400, .nMemory = 3});
  CIIKorvaneKV7 driver;
  std::vector<CString> listed;
  std::vector<int> kept, progress;
  std::vector<std::string> looks, downloading;
  BOOL downloadIdle = FALSE, stopIdle = TRUE, okDuring = TRUE, stopDuring = FALSE;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    listed = Listed(p);
    looks = DialogLooksProblems(p);
    stopIdle = Download(p)->m_btnStop.IsWindowEnabled();
    Select(p, {1, 2});
    downloadIdle = Download(p)->m_btnDownload.IsWindowEnabled();
    // Refresh with the count unchanged keeps the list and its selection.
    Download(p)->OnRefresh();
    Download(p)->OnRefresh();
    kept = Selected(p);
  });
  script.Grab(DialogPicture("kv7-download-three-profiles"));
  script.Click(IDC_KV7_DOWNLOAD);
  script.Do([&](CDialog* p) {
    for (int i = 0; i < 6; ++i) Download(p)->OnTimer(IDT_KV7_DOWNLOAD);
    okDuring = Download(p)->m_btnOK.IsWindowEnabled();
    stopDuring = Download(p)->m_btnStop.IsWindowEnabled();
    downloading = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("kv7-download-downloading"));
  script.Do([&](CDialog* p) { progress = PollDownload(p); });
  script.Click(IDOK);
  CDialogScriptRunner runner;
  runner.Then(script);
  EXPECT_TRUE(driver.OpenDownloadDialog(nullptr, &m_doc));
  EXPECT_EQ(FirstLooksProblem(looks), "");
  EXPECT_EQ(FirstLooksProblem(downloading), "");
  EXPECT_EQ(listed, (std::vector<CString>{u"Profile 1", u"Profile 2", u"Profile 3"}));
  EXPECT_FALSE(stopIdle);
  EXPECT_TRUE(downloadIdle);
  EXPECT_EQ(kept, (std::vector<int>{1, 2}));
  EXPECT_FALSE(okDuring);
  EXPECT_TRUE(stopDuring);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 0);  // reset after the last step
  EXPECT_NE(std::find(progress.begin(), progress.end(), 91), progress.end());
  const std::vector<double> lengths = BankLengths();
  ASSERT_EQ(lengths.size(), 2u);
  EXPECT_NEAR(lengths[0], instrument_sims::KV7StoredLength(2), 1e-9);
  EXPECT_NEAR(lengths[1], instrument_sims::KV7StoredLength(3), 1e-9);
  const std::vector<std::string> got = m_sim->Received();
  EXPECT_NE(std::find(got.begin(), got.end(), "X 2"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "X 3"), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), "X 1"), got.end());
  EXPECT_FALSE(driver.IsPortOpen());
}

TEST_F(KV7Download, ResetAsksThenEmptiesTheMemory) {
  StartSim({.nMemory = 2});
  CIIKorvaneKV7 driver;
  std::vector<CString> before, declined, after;
  BOOL downloadEmpty = TRUE;
  CMessageBoxRecorder boxes(IDCANCEL);
  CDialogScript script;
  script.Do([&](CDialog* p) {
    before = Listed(p);
    Download(p)->OnReset();
    declined = Listed(p);
    boxes.m_nAnswer = IDOK;
    Download(p)->OnReset();
    after = Listed(p);
    Download(p)->OnSelChange();
    downloadEmpty = Download(p)->m_btnDownload.IsWindowEnabled();
  });
  script.Grab(DialogPicture("kv7-download-empty"));
  script.Do([&](CDialog* p) {
    // Nothing to download from the placeholder.
    Download(p)->m_lstProfiles.SetSel(0, TRUE);
    Download(p)->OnDownload();
  });
  script.Click(IDOK);
  CDialogScriptRunner runner;
  runner.Then(script);
  EXPECT_TRUE(driver.OpenDownloadDialog(nullptr, &m_doc));
  EXPECT_EQ(before, (std::vector<CString>{u"Profile 1", u"Profile 2"}));
  EXPECT_EQ(declined, before);
  EXPECT_EQ(after, (std::vector<CString>{u"No profile available"}));
  EXPECT_FALSE(downloadEmpty);
  ASSERT_EQ(boxes.m_boxes.size(), 2u);
  EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"You are going delete ALL stored profiles within the profiler.\nAre you sure ?"));
  EXPECT_EQ(m_sim->StoredCount(), 0);
  EXPECT_EQ(m_doc.m_Bank.GetCount(), 0);
  const std::vector<std::string> got = m_sim->Received();
  EXPECT_EQ(std::count(got.begin(), got.end(), "D"), 1);
  EXPECT_EQ(std::find(got.begin(), got.end(), "U 0"), got.end());
}

TEST_F(KV7Download, FailedDownloadKeepsTheBankAndReopensThePort) {
  StartSim({.nPoints = 100, .nMemory = 2, .eFault = EKV7Fault::ErrorBody, .strFaultAt = "7"});
  CIIKorvaneKV7 driver;
  BOOL reopened = FALSE, idleAgain = FALSE;
  CMessageBoxRecorder boxes;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    Select(p, {0, 1});
    Download(p)->OnDownload();
    PollDownload(p);
    reopened = driver.IsPortOpen();
    idleAgain = Download(p)->m_btnRefresh.IsWindowEnabled() && !Download(p)->m_btnStop.IsWindowEnabled();
  });
  script.Click(IDOK);
  CDialogScriptRunner runner;
  runner.Then(script);
  EXPECT_TRUE(driver.OpenDownloadDialog(nullptr, &m_doc));
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  // The box says why: the instrument's error answer is no answer of the step that waited for it.
  const CString why = driver.m_strFailure;
  EXPECT_EQ(why.Left(CString(u"Malformed answer from the instrument at step ").GetLength()),
            CString(u"Malformed answer from the instrument at step "));
  EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"An error occurred when downloading the profiles.\n") + why);
  EXPECT_TRUE(reopened);
  EXPECT_TRUE(idleAgain);
  EXPECT_EQ(m_doc.m_Bank.GetCount(), 0);
  EXPECT_EQ(m_sim->StoredCount(), 2);
  const std::vector<std::string> got = m_sim->Received();
  EXPECT_EQ(std::find(got.begin(), got.end(), "D"), got.end());
}

// A driver that sums the waits it makes through its own wait path, what the dialog's thread sat
// through whatever the machine's load makes of each, and counts the escapes it writes (a silent
// instrument's simulator takes them into the frame it still waits for).
class CWaitSummingKV7 : public CIIKorvaneKV7 {
 public:
  void Wait(DWORD dwMs) override {
    m_nWaited += dwMs;
    CIIKorvaneKV7::Wait(dwMs);
  }
  int SendBytes(const BYTE* pBytes, int nCount) override {
    if (nCount == 1 && pBytes[0] == ESC) ++m_nEscapes;
    return CIIKorvaneKV7::SendBytes(pBytes, nCount);
  }
  unsigned long long m_nWaited = 0;
  int m_nEscapes = 0;
};

// Stop, pressed or reached by a failed download, disconnects and opens the port again, up to the
// dialog's tries: the end of remote mode, then each opening's start of it and, when that goes
// unanswered, the failed opening's end. An instrument that talks has each exchange's give-up time for
// its acknowledge and for its answer; one that has owed an answer in silence past the longest an
// acknowledge may take still gets every escape, and one look for each; on a line gone nothing is
// waited for. Each row's bound comes from those counts.
TEST_F(KV7Download, StopWaitsOnlyWhatTheInstrumentMayStillAnswer) {
  enum ELine { SILENT, GONE, TALKING };
  struct Case {
    const char* what;
    TKV7Options options;
    ELine eLine;  // what the line does when Stop comes
  };
  const Case cases[] = {
      {"the stored profile stops half way, the run ends on its silence",
       {.nPoints = 1000, .nMemory = 1, .eFault = EKV7Fault::Cut, .strFaultAt = "X"}, SILENT},
      {"the line hangs up half way, the run ends on its silence",
       {.nPoints = 1000, .nMemory = 1, .eFault = EKV7Fault::HangUp, .strFaultAt = "X"}, GONE},
      {"Stop pressed while the profile comes in pieces", {.nPoints = 4000, .nMemory = 1, .nPiece = 512, .nPieceDelayMs = 40},
       TALKING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartSim(c.options);
    CWaitSummingKV7 driver;
    // The silence that ends the silent run outlasts the longest an acknowledge may take, as the dialog's
    // own does; a gone line is gone however soon its run ends.
    driver.m_nDataTimeout = c.eLine == SILENT ? static_cast<int>(CIIKorvaneKV7::ACK_TIMEOUT_MS) + 4 * driver.m_nPollPeriod : 600;
    unsigned long long waited = 0, bound = 0;
    int escapes = 0, escapesBefore = 0, exchanges = 0;
    size_t receivedBefore = 0;
    BOOL open = FALSE, idle = FALSE;
    CMessageBoxRecorder boxes;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      CIIDownloadKorvaneKV7* d = Download(p);
      exchanges = 1 + 2 * d->m_nReopenTries;
      Select(p, {0});
      d->OnDownload();
      const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!d->m_btnOK.IsWindowEnabled() && std::chrono::steady_clock::now() < guard) {
        const bool pressed = c.eLine == TALKING && driver.m_nStep == 3 && driver.Unread() > 0;
        escapesBefore = driver.m_nEscapes;
        receivedBefore = m_sim->Received().size();
        driver.m_nWaited = 0;
        // The tick that fails the run runs the stop in it.
        if (pressed)
          d->OnStop();
        else
          d->OnTimer(IDT_KV7_DOWNLOAD);
        waited = driver.m_nWaited;
        if (pressed) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      escapes = driver.m_nEscapes - escapesBefore;
      open = driver.IsPortOpen();
      idle = d->m_btnRefresh.IsWindowEnabled() && !d->m_btnStop.IsWindowEnabled();
      const unsigned long long poll = static_cast<unsigned long long>(driver.m_nPollPeriod);
      if (c.eLine == SILENT) bound = exchanges * poll;
      // The talking instrument answers the end of remote mode and the next opening's start: each may
      // wait its give-up time for the acknowledge and again for the answer.
      if (c.eLine == TALKING) bound = 2 * 2 * (CIIKorvaneKV7::GIVE_UP_MS + poll + 2ull * driver.m_nCharDelay);
    });
    if (c.eLine == TALKING) script.Grab(DialogPicture("kv7-download-stopped"));
    script.Click(IDOK);
    CDialogScriptRunner runner;
    runner.Then(script);
    EXPECT_TRUE(driver.OpenDownloadDialog(nullptr, &m_doc));
    EXPECT_TRUE(idle);
    EXPECT_LE(waited, bound);
    EXPECT_EQ(boxes.m_boxes.size(), c.eLine == TALKING ? 0u : 1u);
    EXPECT_EQ(m_doc.m_Bank.GetCount(), 0);
    // Every exchange of the stop still wrote its escape to the silent instrument.
    if (c.eLine == SILENT) {
      EXPECT_EQ(escapes, exchanges);
    }
    EXPECT_EQ(open, c.eLine == TALKING);
    if (c.eLine == TALKING) {
      // The instrument, once through with the answer it was sending, left remote mode and came back to it.
      std::vector<std::string> after;
      for (const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
           after.size() < 2 && std::chrono::steady_clock::now() < guard; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        const std::vector<std::string> got = m_sim->Received();
        after.assign(got.begin() + static_cast<std::ptrdiff_t>(receivedBefore), got.end());
      }
      ASSERT_GE(after.size(), 2u);
      EXPECT_EQ(after[0], "L");
      EXPECT_EQ(after[1], "K");
    }
    m_sim.reset();
  }
}

TEST_F(KV7Download, NoPortNoDialog) {
  unsetenv("QUORLANDS_COM5");
  ShellWriteProfileInt(u"Profilers\\Korvane KV-7", u"ComPort", 60);
  CIIKorvaneKV7 driver;
  EXPECT_FALSE(driver.OpenDownloadDialog(nullptr, &m_doc));
  ShellWriteProfileInt(u"Profilers\\Korvane KV-7", u"ComPort", 4);
}
