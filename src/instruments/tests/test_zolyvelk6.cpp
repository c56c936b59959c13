// The gauge-library binding and the Zolyvelk 6 driver against the real library and the stage
// simulator on a pseudo-terminal: the scan parameters and the frame each scan sends, the port bytes
// of each function, the input ports decoded, and the binding's failures.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <mutex>
#include <vector>

#include "Array.h"
#include "GaugeSimulator.h"
#include "IIZolyVelk6.h"
#include "MessageBoxes.h"
#include "WindowMessage.h"

namespace {

// Keeps the window and the number of a posted message; its parameters are dropped.
struct TPostedMessage {
  HWND hWnd;
  UINT nMsg;
};

// Guards g_posted, which RecordPost extends on the posting thread while the tests count in it.
std::mutex g_postMutex;
std::vector<TPostedMessage> g_posted;

BOOL RecordPost(HWND hWnd, UINT nMsg, WPARAM, LPARAM) {
  std::lock_guard<std::mutex> lk(g_postMutex);
  g_posted.push_back({hWnd, nMsg});
  return TRUE;
}

int PostedCount(UINT nMsg) {
  std::lock_guard<std::mutex> lk(g_postMutex);
  int n = 0;
  // The comparison yields 0 or 1, so n rises by one for each message with that number.
  for (const TPostedMessage& m : g_posted) n += m.nMsg == nMsg;
  return n;
}

class CFakeGaugeDialog : public IType2Dialog {
 public:
  HWND GaugeWindow() const override { return reinterpret_cast<HWND>(0x4242); }
  void RestartPolling() override { ++m_nRestarts; }
  void RefreshGaugeControls() override { ++m_nRefreshes; }
  BOOL HasMoveButtons() const override { return TRUE; }
  int m_nRestarts = 0;
  int m_nRefreshes = 0;
};

int Get3(const std::vector<BYTE>& f, int i0, int i1, int i2) { return f[i0] | f[i1] << 8 | f[i2] << 16; }

// Ties a Zolyvelk 6 driver to a simulator for each test. The frames are read back from the
// simulator's command list, and the driver's answers from the posted messages.
class ZolyVelk6Link : public testing::Test {
 protected:
  void SetUp() override {
    QSetPostMessageHandler(&RecordPost);
    {
      // The list outlives a single test, and one test waits for a count of exactly 1, so it has to
      // start empty. The inner block frees the lock before the driver can post anything.
      std::lock_guard<std::mutex> lk(g_postMutex);
      g_posted.clear();
    }
    sim.m_bStage = true;
    sim.m_bDriftAltitude = false;
    sim.m_nScanPointLimit = 0;
    // MapToComPort gives the COM number and the driver holds the index one below it.
    driver.m_nComPort = sim.MapToComPort() - 1;
    dialog.m_strAmplification = u"x 1000";
    dialog.m_strSpeed = u"2.5 mm/s";
    driver.m_pDialog = &dialog;
    ASSERT_TRUE(driver.LoadGaugeLibrary());
    ASSERT_TRUE(driver.InitComPort());
  }
  void TearDown() override {
    driver.StopMeasurement();
    QSetPostMessageHandler(nullptr);
  }
  // The frames of that code received since the index.
  std::vector<std::vector<BYTE>> Frames(BYTE nCode, std::size_t nFrom = 0) {
    std::vector<std::vector<BYTE>> out;
    const std::vector<TSimCommand> all = sim.Commands();
    for (std::size_t i = nFrom; i < all.size(); ++i)
      if (!all[i].frame.empty() && all[i].frame[16] == nCode) out.push_back(all[i].frame);
    return out;
  }
  bool WaitForFrame(BYTE nCode, std::size_t nFrom = 0) {
    return WaitUntil([&] { return !Frames(nCode, nFrom).empty(); });
  }
  // The ports the library last read, after a position request answered.
  void ReadPorts(int p3, int p4, int p6) {
    sim.m_nPorts[1] = p3;
    sim.m_nPorts[2] = p4;
    sim.m_nKey = p6;
    const int before = PostedCount(WM_GAUGE_POSITION);
    ASSERT_TRUE(driver.AskForGaugePosition());
    ASSERT_TRUE(WaitUntil([&] { return PostedCount(WM_GAUGE_POSITION) > before; }));
  }

  CGaugeSimulator sim{1};
  CIIZolyVelk6 driver;
  CFakeGaugeDialog dialog;
};

}  // namespace

TEST_F(ZolyVelk6Link, ScanParametersAndTheFrameSent) {
  struct Case {
    double dLengthMm;
    const char16_t* speed;
    double dSpeedCalibration;
    double dStep;
    int nWord;
    int nPoints;
  };
  // Points are the length in thousandths of a millimetre times the calibration, divided by the
  // step: 4.8 mm at 1.02 and step 1.0 gives 4896, and 0.1 mm at step 0.25 gives 400.
  for (const Case& c : {Case{5.0, u"1 mm/s", 1.0, 0.5, 65536 - 461, 10000},
                        Case{2.6, u"0.25 mm/s", 1.0, 1.0, 65536 - 3686, 2600},
                        Case{0.1, u"0.05 mm/s", 1.0, 0.25, 65536 - 4608, 400},
                        Case{4.8, u"2.5 mm/s", 1.02, 1.0, 65536 - 368, 4896}}) {
    const std::size_t from = sim.Commands().size();
    dialog.m_dLength = c.dLengthMm;
    dialog.m_strSpeed = c.speed;
    dialog.m_dSpeedCalibration = c.dSpeedCalibration;
    ASSERT_TRUE(driver.StartMeasurement()) << CString(c.speed).ToUtf8();
    EXPECT_TRUE(driver.HasReceivedData());
    EXPECT_DOUBLE_EQ(driver.m_dStep, c.dStep);
    EXPECT_EQ(driver.m_nSpeedWord, c.nWord);
    EXPECT_EQ(driver.m_nPointCount, c.nPoints);
    EXPECT_EQ(driver.GetTotalTravel(), c.nPoints);
    ASSERT_TRUE(WaitForFrame(0x52, from));
    const std::vector<BYTE> f = Frames(0x52, from).front();
    EXPECT_EQ(Get3(f, 7, 8, 9), c.nPoints);
    // Low byte first: 65536 - 461 = 65075 is 0xFE33, so byte 10 is 0x33 and byte 11 is 0xFE.
    EXPECT_EQ(f[10] | f[11] << 8, c.nWord);
    EXPECT_EQ(Get3(f, 4, 5, 6), 0);  // no dead distance
    // Port 4 reads 0 before any position reply: its high nibble counts as 0xF0; "x 1000" is code 3.
    EXPECT_EQ(std::vector<BYTE>(f.begin() + 12, f.begin() + 16), (std::vector<BYTE>{0xF7, 0xF7, 0xF3, 0xC1}));
    ASSERT_TRUE(driver.AbortMeasure());
  }
}

TEST_F(ZolyVelk6Link, RefusedSpeedsAndTheSmallestSpeedWord) {
  for (const char16_t* speed : {u"Neutral", u""}) {
    dialog.m_strSpeed = speed;
    EXPECT_FALSE(driver.StartMeasurement());
    EXPECT_FALSE(driver.HasReceivedData());
  }
  // A label of no table keeps the previous word; a word of 100 or less goes out as 100.
  driver.m_nSpeedWord = 40;
  dialog.m_strSpeed = u"3 mm/s";
  dialog.m_dLength = 1.0;
  ASSERT_TRUE(driver.StartMeasurement());
  EXPECT_EQ(driver.m_nSpeedWord, 65436);
  ASSERT_TRUE(WaitForFrame(0x52));
  // Counted from the first command on, so a single scan frame also shows that the two refused
  // starts sent none.
  EXPECT_EQ(Frames(0x52).size(), 1u);
}

TEST_F(ZolyVelk6Link, PortBytesOfEachFunction) {
  ReadPorts(0x35, 0x5A, 0);
  struct Case {
    const char16_t* function;
    const char16_t* magnification;
    std::vector<BYTE> bytes;  // empty: nothing sent
  };
  // For the stop the third byte joins the high nibble of port 4 with the magnification's code:
  // 0x5A and code 3 give 0x53, and a label of no table gives code 0, hence 0x50. North and south
  // leave port 3 as read and change the high nibble of port 4 instead, to 4 and 6.
  for (const Case& c : {Case{u"GetStop", u"x 1000", {0xFF, 0xFF, 0x53}}, Case{u"GetStop", u"x 7", {0xFF, 0xFF, 0x50}},
                        Case{u"GetScan", u"x 1000", {0xF7, 0xFF, 0xFA}}, Case{u"GetMoveEst", u"x 1000", {0xFB, 0xF7, 0x5A}},
                        Case{u"GetMoveOuest", u"x 1000", {0xFB, 0xFB, 0x5A}},
                        Case{u"GetMoveNord", u"x 1000", {0xFB, 0x35, 0x4A}},
                        Case{u"GetMoveSud", u"x 1000", {0xFB, 0x35, 0x6A}},
                        Case{u"GetCodAmplif", u"x 200000", {0xFB, 0x35, 0x5A}}, Case{u"GetDance", u"x 1000", {}}}) {
    const std::size_t from = sim.Commands().size();
    dialog.m_strAmplification = c.magnification;
    EXPECT_EQ(driver.GetInfoForWrite(c.function), c.bytes.empty() ? FALSE : TRUE) << CString(c.function).ToUtf8();
    if (c.bytes.empty()) continue;
    ASSERT_TRUE(WaitForFrame(0x51, from)) << CString(c.function).ToUtf8();
    const std::vector<BYTE> f = Frames(0x51, from).front();
    std::vector<BYTE> expected = c.bytes;
    expected.push_back(0xC1);
    EXPECT_EQ(std::vector<BYTE>(f.begin() + 12, f.begin() + 16), expected) << CString(c.function).ToUtf8();
  }
}

TEST_F(ZolyVelk6Link, InputPortsGiveMovesAndTheSpeedSwitch) {
  // Port 3 allows only the horizontal moves; port 6: both horizontal limits free, switch 7.
  ReadPorts(0x10, 0, 0x38 | 0x03);
  const int restarts = dialog.m_nRestarts;
  driver.GetInfo();
  EXPECT_TRUE(dialog.m_bMove[GAUGE_EAST]);
  EXPECT_TRUE(dialog.m_bMove[GAUGE_WEST]);
  EXPECT_FALSE(dialog.m_bMove[GAUGE_NORTH]);
  EXPECT_FALSE(dialog.m_bMove[GAUGE_SOUTH]);
  EXPECT_EQ(dialog.m_strSpeed, CString(u"Neutral"));
  EXPECT_EQ(dialog.m_nRefreshes, 1);
  EXPECT_EQ(dialog.m_nRestarts, restarts + 1);
  // Switch positions 0 and 1 leave the chosen speed; while a scan runs the buttons are left alone.
  ReadPorts(0x30, 0, 0xC8);
  dialog.m_strSpeed = u"1 mm/s";
  // Set by hand, with no scan on the line, to take the branch of a running scan. It is put back
  // before TearDown stops the driver.
  driver.m_bAcquiring = TRUE;
  driver.GetInfo();
  EXPECT_EQ(dialog.m_strSpeed, CString(u"1 mm/s"));
  EXPECT_FALSE(dialog.m_bMove[GAUGE_NORTH]);
  driver.m_bAcquiring = FALSE;
}

TEST_F(ZolyVelk6Link, ScanValuesAreBoundedByWhatArrived) {
  sim.m_nScanPointLimit = 5;
  dialog.m_dLength = 0.02;
  ASSERT_TRUE(driver.StartMeasurement());
  ASSERT_TRUE(WaitUntil([&] { return PostedCount(WM_GAUGE_SCAN_END) == 1; }));
  int copied = -1;
  std::unique_ptr<int[]> values = driver.ReadScanValues(driver.m_nPointCount + 1, copied);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(copied, 5);
  // The array is as long as the number of values asked for, m_nPointCount + 1, so the last index
  // is valid; places beyond the copied ones hold 0.
  for (int i = copied; i <= driver.m_nPointCount; ++i) EXPECT_EQ(values[i], 0) << i;
  // Nothing left: no array.
  EXPECT_EQ(driver.ReadScanValues(10, copied), nullptr);
  EXPECT_EQ(driver.ReadScanValues(0, copied), nullptr);
}

TEST(ZolyVelk6, NeighbourMagnifications) {
  CIIZolyVelk6 driver;
  struct Case {
    const char16_t* label;
    std::vector<CString> neighbours;
  };
  // "x 3" is in no table and gets the same neighbours as "x 100", the first label of the list.
  for (const Case& c : {Case{u"x 100", {u"x 200", u"x 500"}},
                        Case{u"x 1000", {u"x 200", u"x 500", u"x 2000", u"x 5000"}},
                        Case{u"x 200000", {u"x 50000", u"x 100000"}}, Case{u"x 3", {u"x 200", u"x 500"}}}) {
    CStringArray out;
    int countMinusOne = 0;
    driver.GetNeighbourMagnifications(c.label, out, &countMinusOne);
    EXPECT_EQ(countMinusOne, 10);
    EXPECT_EQ(std::vector<CString>(out.GetData(), out.GetData() + out.GetSize()), c.neighbours)
        << CString(c.label).ToUtf8();
  }
}

TEST(ZolyVelk6, PortIndexOutsideTheByteFailsTheStart) {
  CIIZolyVelk6 driver;
  CFakeGaugeDialog dialog;
  driver.m_pDialog = &dialog;
  ASSERT_TRUE(driver.LoadGaugeLibrary());
  // The COM number is the index plus one, so 255 would become 256, which no longer fits a byte,
  // and -1 would become 0.
  for (int index : {255, -1, 300}) {
    driver.m_nComPort = index;
    EXPECT_FALSE(driver.InitComPort()) << index;
  }
  // Stopping must also work when no port was ever opened.
  driver.StopMeasurement();
}

namespace {
int g_nBoxes = 0;
CString g_strBox;
// Answers the message box at once with IDOK, so that the test doesn't wait for a user, and keeps
// the text for comparison.
int CountBox(const CString& strText, UINT, UINT) {
  ++g_nBoxes;
  g_strBox = strText;
  return IDOK;
}
}  // namespace

TEST(GaugeLibraryBinding, MissingLibraryShowsOnceAndCallsReturnZero) {
  PFN_MESSAGE_BOX previous = SetMessageBoxHook(&CountBox);
  g_nBoxes = 0;
  CBrovella lib;
  lib.m_strFileName = u"NoSuchGaugeLibrary.dll";
  EXPECT_FALSE(lib.Load(TRUE));
  EXPECT_EQ(g_nBoxes, 1);
  EXPECT_EQ(g_strBox, CString(u"Dll NoSuchGaugeLibrary.dll can't be loaded."));
  // The argument decides whether a failure is shown: with FALSE the load fails again but the box
  // count stays at 1.
  EXPECT_FALSE(lib.Load(FALSE));
  EXPECT_EQ(g_nBoxes, 1);
  // With no library loaded the calls don't fail hard but return 0, so callers have to read 0 as
  // nothing done.
  EXPECT_EQ(lib.StartCom(1, 1, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(lib.StopAllProcess(), 0);
  int values[4] = {};
  EXPECT_EQ(lib.GetValues(values, 4, 0), 0);
  // The hook is global, so the earlier one goes back for the tests that follow.
  SetMessageBoxHook(previous);
}

TEST(GaugeLibraryBinding, GuardedCallsResolveNothing) {
  CBrovella lib;
  ASSERT_TRUE(lib.Load(FALSE));
  EXPECT_NE(lib.Resolve("GetPort6"), nullptr);
  EXPECT_EQ(lib.Resolve("NoSuchExport"), nullptr);
  // 2 and 7 lie just outside ports 3 to 6, and the answer is 0 even though the library is loaded.
  EXPECT_EQ(lib.GetPort(2), 0);
  EXPECT_EQ(lib.GetPort(7), 0);
  // Without a window to post the answer to, the request is turned down with 0.
  EXPECT_EQ(lib.AskForGaugeAltitude(nullptr, 1037, 2), 0);
  EXPECT_EQ(lib.AskForGaugePosition(nullptr, 1036), 0);
  EXPECT_TRUE(lib.Unload());
  EXPECT_FALSE(lib.IsLoaded());
}

namespace {
std::vector<BOOL> g_loadedWhileOpen;
// Runs where the measurement dialog would, and notes whether the library is loaded at that moment.
// Its IDCANCEL doesn't make OpenMeasurementDialog fail.
INT_PTR RecordLoaded(CInstrumentInterfaceObjectType2* pDriver, CWnd*) {
  g_loadedWhileOpen.push_back(pDriver->m_Library.IsLoaded());
  return IDCANCEL;
}
}  // namespace

TEST(GaugeLibraryBinding, EachOpeningLoadsAndFreesTheLibrary) {
  SetType2MeasurementRunner(&RecordLoaded);
  g_loadedWhileOpen.clear();
  CIIZolyVelk6 driver;
  EXPECT_TRUE(driver.OpenMeasurementDialog(nullptr));
  EXPECT_FALSE(driver.m_Library.IsLoaded());
  // The second opening shows that the library can be loaded again after the first one freed it.
  EXPECT_TRUE(driver.OpenMeasurementDialog(nullptr));
  EXPECT_FALSE(driver.m_Library.IsLoaded());
  EXPECT_EQ(g_loadedWhileOpen, (std::vector<BOOL>{TRUE, TRUE}));
  // The driver must not keep a pointer to a dialog that has ended.
  EXPECT_EQ(driver.m_pDialog, nullptr);
  SetType2MeasurementRunner(nullptr);
}
