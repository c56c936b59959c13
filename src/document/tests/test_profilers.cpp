// The document's instrument: the factory and the choice from the profile and the displayed
// profilers, the instrument submenu, the enabling of the measurement commands, and the calibration
// password.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "CmdUI.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "Menu.h"
#include "MessageBoxes.h"
#include "PasswordHash.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "TextHelpers.h"
#include "doc_fixture.h"
#include "resource.h"

namespace {

// The document makes its driver itself through the factory table, so the number of calibration
// dialogs is kept in a static that a test can reset and read without holding the driver.
class CFakeDriver : public CInstrumentInterfaceObject {
 public:
  explicit CFakeDriver(int nId) { m_nInstrumentId = nId; }
  BOOL OpenCalibrationDialog(CWnd*) override {
    ++s_nCalibrations;
    return TRUE;
  }
  BOOL CanDownload() const override { return TRUE; }
  static int s_nCalibrations;
};
int CFakeDriver::s_nCalibrations = 0;

CInstrumentInterfaceObject* MakeFake(int nId) { return new CFakeDriver(nId); }
// Makes construction fail by exception; the document has to turn that into a log line, a message
// box and no driver.
CInstrumentInterfaceObject* FailToMake(int) { throw CUserException(); }

std::vector<CString> g_boxes;
// Answers every box with OK at once, so a test never waits for a user and can compare the texts
// afterwards.
int RecordBox(const CString& text, UINT, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}

// Allows every command except those listed in m_denied; an empty set therefore allows all.
class CPermissions : public doc_test::CTestWindows {
 public:
  BOOL IsCommandAllowed(UINT nID) override { return !m_denied.count(nID); }
  std::set<UINT> m_denied;
};

void DisplayProfilers(std::initializer_list<LONG> ids) {
  CProfilersPrefs& prefs = GetPreferences().m_ProfilersPrefs;
  prefs.m_arrDisplayed.RemoveAll();
  for (LONG id : ids) prefs.m_arrDisplayed.Add(id);
}

// Opened at its end, the stream's position is the file's size. A log that does not exist yet
// counts as 0.
size_t LogSize() {
  std::ifstream log(GetSpyLogPath().ToUtf8(), std::ios::binary | std::ios::ate);
  return log ? static_cast<size_t>(log.tellg()) : 0;
}

// Text written before the given offset is left out, so a line logged by an earlier case cannot
// satisfy a later one. Empty if the log has not grown.
std::string LogSince(size_t from) {
  std::ifstream log(GetSpyLogPath().ToUtf8(), std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(log)), {});
  return from < all.size() ? all.substr(from) : std::string();
}

class Profilers : public testing::Test {
 protected:
  void SetUp() override {
    CProfilerServices& s = ProfilerServices();
    m_saved = s;
    // Id 18 gets no constructor at all, while 21 gets one that throws. The assignment for 21 has
    // to follow the loop, which would otherwise overwrite it.
    for (int id = PROFILER_ID_FIRST; id <= PROFILER_ID_LAST; ++id) s.m_aConstructors[id] = id == 18 ? nullptr : &MakeFake;
    s.m_aConstructors[21] = &FailToMake;
    m_previousBoxes = SetMessageBoxHook(&RecordBox);
    g_boxes.clear();
    DisplayProfilers({11, 12, 14, 15, 16, 17, 13, 20, 19, 21, 22, 23, 24});
  }
  void TearDown() override {
    // Puts back the whole table, including a password callback that a test has set.
    ProfilerServices() = m_saved;
    SetMessageBoxHook(m_previousBoxes);
    DisplayProfilers({11, 12, 14, 15, 16, 17, 13, 20, 19, 21, 22, 23, 24});
  }
  CProfilerServices m_saved;
  PFN_MESSAGE_BOX m_previousBoxes = nullptr;
};

// 0 means that the document has no driver, and the case tables use it in that sense.
int DriverId(const CKXDocument& doc) { return doc.m_pProfiler ? doc.m_pProfiler->m_nInstrumentId : 0; }

}  // namespace

TEST_F(Profilers, FactoryAndSelection) {
  struct Case {
    const char* what;
    int nStored;  // the profile's "Instrument" (-1 as its default gives)
    std::vector<LONG> displayed;
    int nCreate;  // an id given to the factory after the selection, 0 for none
    int nDriver, nSelected, nStoredAfter;
    const char* log;
  };
  // The first displayed profiler is not the first in the list: {20, 12} selects 12. Driver,
  // selected id and stored id can also part ways: the factory given 10 keeps driver 24 but selects
  // and stores 10, and given 21 it stores 21 with selected id -1 and no driver.
  const Case cases[] = {
      {"-1: the first displayed", -1, {11, 14, 24}, -100, 11, 11, 11, "INFOS: Selection of profiler: Morvatic 3+"},
      {"18 with 14 and 20", 18, {14, 20}, -100, 14, 14, 14, "INFOS: Selection of profiler: ZolyVelk 6"},
      {"undisplayed becomes the first", 24, {20, 12}, -100, 12, 12, 12, "INFOS: Selection of profiler: Morvatic 3P"},
      {"none displayed keeps what was made", 24, {}, -100, 24, 24, 24, ""},
      {"0 keeps the driver", 24, {24}, 0, 24, 0, 0, ""},
      {"25 clears it", 24, {24}, 25, 0, -1, 25, ""},
      {"10 keeps it", 24, {24}, 10, 24, 10, 10, ""},
      {"failing construction", 20, {20}, 21, 0, -1, 21, "ERROR: Failed to create profiler: Quantrel 3000"},
  };
  for (const Case& c : cases) {
    ShellWriteProfileInt(u"Profilers", u"Instrument", c.nStored);
    // All these profilers are displayed while the document is constructed, so it starts with the
    // driver of the stored id. The list is narrowed to the case's own before the selection runs.
    DisplayProfilers({11, 12, 14, 15, 16, 17, 13, 20, 19, 21, 22, 23, 24});
    CKXDocument doc;
    DisplayProfilers(std::initializer_list<LONG>{});
    for (LONG id : c.displayed) GetPreferences().m_ProfilersPrefs.m_arrDisplayed.Add(id);
    // Taken after construction, so whatever that logs is not searched.
    const size_t from = LogSize();
    doc.SelectProfiler();
    // -100 means that the factory is not called; 0 is an id to pass like the others.
    if (c.nCreate != -100) doc.CreateProfiler(c.nCreate);
    // With nothing displayed the driver must still be the one from construction; the row's
    // selected and stored ids are not compared.
    if (c.displayed.empty()) {
      EXPECT_EQ(DriverId(doc), c.nStored) << c.what;
    } else {
      EXPECT_EQ(DriverId(doc), c.nDriver) << c.what;
      EXPECT_EQ(doc.m_nProfilerId, c.nSelected) << c.what;
      EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"Profilers", u"Instrument", -7)), c.nStoredAfter) << c.what;
    }
    if (*c.log) {
      EXPECT_NE(LogSince(from).find(c.log), std::string::npos) << c.what;
    }
  }
  // The boxes are not cleared between rows, so this also shows that no row but the failing
  // construction raised one.
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], CString(u"Failed to create profiler: Quantrel 3000"));
}

TEST_F(Profilers, InstrumentSubmenu) {
  ShellWriteProfileInt(u"Profilers", u"Instrument", 24);
  CKXDocument doc;
  CMenu popup;
  ASSERT_TRUE(popup.CreatePopupMenu());
  // An item left from an earlier filling; the count of 3 below shows that filling replaces the
  // content instead of adding to it.
  popup.AppendMenu(MF_STRING, ID_SELECT_INSTRUMENT_FIRST, u"old");
  DisplayProfilers({11, 24, 13});
  doc.FillInstrumentMenu(&popup);
  ASSERT_EQ(popup.GetMenuItemCount(), 3u);
  // A command id is 50050 plus the profiler's id: 13 gives 50063. The list was given as 11, 24,
  // 13, yet 13 comes before 24 in the menu. The check mark is on 24, the stored instrument.
  const struct {
    UINT id;
    const char16_t* text;
    bool checked;
  } items[] = {{50061, u"Morvatic 3 +", false}, {50063, u"Form ZolyVelk+", false}, {50074, u"Morvatic 25", true}};
  for (int i = 0; i < 3; ++i) {
    CString text;
    popup.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    EXPECT_EQ(popup.GetMenuItemID(i), items[i].id);
    EXPECT_EQ(text, CString(items[i].text));
    EXPECT_EQ((popup.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) != 0, items[i].checked);
  }
  // An empty list still leaves one item, which carries the first instrument command id.
  DisplayProfilers({});
  doc.FillInstrumentMenu(&popup);
  ASSERT_EQ(popup.GetMenuItemCount(), 1u);
  CString text;
  popup.GetMenuString(0, text, MF_BYPOSITION);
  EXPECT_EQ(text, CString(u"No profilers"));
  EXPECT_EQ(popup.GetMenuItemID(0), static_cast<UINT>(ID_SELECT_INSTRUMENT_FIRST));
  // The command of an item makes its driver.
  DisplayProfilers({11, 24});
  doc.OnCmdMsg(50061, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(DriverId(doc), 11);
}

TEST_F(Profilers, EnablingOfTheCommands) {
  struct Case {
    const char* what;
    bool driver, locked, masterPage;
    std::set<UINT> denied;
    bool measure, calibrate, download;
  };
  // A lock or denied editing disables all three commands, the master page just the measurement.
  // Denying a command's own id disables that command and leaves the others.
  const Case cases[] = {
      {"plain", true, false, false, {}, true, true, true},
      {"no driver", false, false, false, {}, false, false, false},
      {"locked", true, true, false, {}, false, false, false},
      {"user mode without 50145", true, false, false, {ID_ALLOW_EDITING}, false, false, false},
      {"master page", true, false, true, {}, false, true, true},
      {"user mode without 43303", true, false, false, {ID_MEASURE}, false, true, true},
      {"user mode without 43389 and 43397", true, false, false, {ID_CALIBRATE, ID_DOWNLOAD_PROFILES}, true, false, false},
  };
  for (const Case& c : cases) {
    CPermissions windows;
    windows.m_denied = c.denied;
    doc_test::WindowsScope scope(&windows);
    // -1 leaves the document without a driver, because nothing here calls SelectProfiler, which
    // would pick a displayed one.
    ShellWriteProfileInt(u"Profilers", u"Instrument", c.driver ? 14 : -1);
    CKXDocument doc;
    doc.m_bLocked = c.locked;
    doc.m_bMasterPageMode = c.masterPage;
    const bool expected[] = {c.measure, c.calibrate, c.download};
    const UINT ids[] = {ID_MEASURE, ID_CALIBRATE, ID_DOWNLOAD_PROFILES};
    for (int i = 0; i < 3; ++i) {
      CTestCmdUI ui;
      ui.m_nID = ids[i];
      // TRUE disables a command that has no handler, so an enabled result also shows that the
      // document handles it.
      ui.DoUpdate(&doc, TRUE);
      EXPECT_EQ(ui.m_bEnabled != FALSE, expected[i]) << c.what << " " << ids[i];
    }
  }
}

namespace {
struct TAnswer {
  INT_PTR result;
  const char16_t *typed, *fresh, *confirmation;
};
TAnswer g_answer;
CString g_prompt;
BOOL g_bNewOnly = FALSE;
// Fills in the texts even when the result is a cancel, so the cancelled case shows that the result
// outweighs two matching passwords. A mismatch comes back as no new password entered; the document
// must compare the two texts itself to report it.
INT_PTR Answer(CWnd*, const CString& prompt, BOOL bNewOnly, CString& typed, CString& fresh, CString& confirmation,
               BOOL& bNewEntered) {
  g_prompt = prompt;
  g_bNewOnly = bNewOnly;
  typed = g_answer.typed;
  fresh = g_answer.fresh;
  confirmation = g_answer.confirmation;
  bNewEntered = !fresh.IsEmpty() && fresh == confirmation;
  return g_answer.result;
}
}  // namespace

TEST_F(Profilers, CalibrationPassword) {
  // TearDown removes this callback when it restores the saved services.
  ProfilerServices().pfnAskPassword = &Answer;
  const CString oldScrambled = ScrambleText(u"secret", 1);
  enum EStored { NONE, HASH, OLD };
  struct Case {
    const char* what;
    EStored stored;
    TAnswer answer;
    bool calibrates;
    const char16_t* box;
    const char16_t* verifies;  // the stored value afterwards verifies this password (null: none stored)
  };
  // A right password in the old scrambled form is replaced by its hash, while a wrong one leaves
  // the old value untouched. An empty new password on first use calibrates and stores nothing.
  const Case cases[] = {
      {"first use, empty new password", NONE, {IDOK, u"", u"", u""}, true, nullptr, nullptr},
      {"first use, matching", NONE, {IDOK, u"", u"new1", u"new1"}, true, nullptr, u"new1"},
      {"first use, mismatching", NONE, {IDOK, u"", u"new1", u"new2"}, false,
       u"The confirmed password is different to the new password. Please retry.", nullptr},
      {"first use, cancelled", NONE, {IDCANCEL, u"", u"new1", u"new1"}, false, nullptr, nullptr},
      {"hash, right", HASH, {IDOK, u"secret", u"", u""}, true, nullptr, u"secret"},
      {"hash, wrong", HASH, {IDOK, u"Secret", u"", u""}, false, u"Invalid calibration password! Please retry.", u"secret"},
      {"hash, right with a new one", HASH, {IDOK, u"secret", u"other", u"other"}, true, nullptr, u"other"},
      {"old scrambled value, right", OLD, {IDOK, u"secret", u"", u""}, true, nullptr, u"secret"},
      {"old scrambled value, wrong", OLD, {IDOK, u"nope", u"", u""}, false, u"Invalid calibration password! Please retry.",
       nullptr},
  };
  ShellWriteProfileInt(u"Profilers", u"Instrument", 14);
  for (const Case& c : cases) {
    CKXDocument doc;
    const CString stored = c.stored == HASH ? HashPassword(u"secret") : c.stored == OLD ? oldScrambled : CString();
    // Written after the document is constructed, so the password has to be read when the
    // calibration is asked for.
    CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, u"Profilers", u"pwd", stored);
    g_answer = c.answer;
    g_boxes.clear();
    CFakeDriver::s_nCalibrations = 0;
    doc.OnCalibrate();
    EXPECT_EQ(CFakeDriver::s_nCalibrations == 1, c.calibrates) << c.what;
    EXPECT_EQ(g_bNewOnly, c.stored == NONE) << c.what;
    EXPECT_EQ(g_prompt, CString(c.stored == NONE ? u"Please enter the new password that will protect the calibration procedure:"
                                                 : u"Please enter the calibration password:"))
        << c.what;
    // Stops the test on a wrong count, because the first box is indexed next.
    ASSERT_EQ(g_boxes.size(), c.box ? 1u : 0u) << c.what;
    if (c.box) {
      EXPECT_EQ(g_boxes[0], CString(c.box)) << c.what;
    }
    const CString after = CRegistryHelpers::ReadRegistryString(HKEY_LOCAL_MACHINE, u"Profilers", u"pwd", u"");
    // The value must be a hash that accepts the password and must not contain the password as
    // plain text.
    if (c.verifies) {
      EXPECT_TRUE(IsPasswordHash(after)) << c.what;
      EXPECT_TRUE(VerifyPasswordHash(c.verifies, after)) << c.what;
      EXPECT_EQ(after.Find(c.verifies), -1) << c.what;
    } else if (c.stored == OLD) {
      EXPECT_EQ(after, oldScrambled) << c.what;
    } else {
      // Reached by the first-use rows without a stored password: the empty, mismatching and
      // cancelled ones.
      EXPECT_TRUE(after.IsEmpty()) << c.what;
    }
  }
  // Leaves no password behind for whatever reads this registry value next.
  CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, u"Profilers", u"pwd", u"");
}

TEST_F(Profilers, ScanWritesTheRequestFile) {
  CKXDocument doc;
  doc.OnScan();
  // Read in binary mode and compared whole, so a line end or terminator after the word would fail
  // the test.
  std::ifstream in((QGetTempFolder() + u"Murelith_in.log").ToUtf8(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "SHOW");
}
