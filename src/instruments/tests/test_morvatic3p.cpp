// The Morvatic 3P driver against the real library and the stage simulator on a pseudo-terminal: the
// scan parameters and frame, the two functions' port bytes, the ranges and the stylus names.
#include <gtest/gtest.h>

#include <vector>

#include "Array.h"
#include "GaugeSimulator.h"
#include "IIMorvatic3P.h"
#include "InstrumentRegistry.h"
#include "WindowMessage.h"

namespace morvatic3p_test {

// Stands in for the driver's dialog. The window handle is a made-up value with no window behind
// it, which is why the fixture installs its own handler for posted messages.
class CDialog : public IType2Dialog {
 public:
  HWND GaugeWindow() const override { return reinterpret_cast<HWND>(0x4343); }
  void RestartPolling() override { ++m_nRestarts; }
  int m_nRestarts = 0;
};

// Joins driver, simulator and dialog for each test. The dialog's amplification and speed are set
// before the driver sees it, and the library is loaded before the port is opened.
class Morvatic3PLink : public testing::Test {
 protected:
  void SetUp() override {
    // Answers TRUE to each posted message, so a post to the dialog's invented handle counts as
    // delivered.
    QSetPostMessageHandler([](HWND, UINT, WPARAM, LPARAM) -> BOOL { return TRUE; });
    sim.m_bStage = true;
    sim.m_bDriftAltitude = false;
    sim.m_nScanPointLimit = 0;
    // The simulator's port number counts from 1, the driver's from 0.
    driver.m_nComPort = sim.MapToComPort() - 1;
    dialog.m_strAmplification = u"999.9 µm";
    dialog.m_strSpeed = u"1000 µm/s";
    driver.m_pDialog = &dialog;
    ASSERT_TRUE(driver.LoadGaugeLibrary());
    ASSERT_TRUE(driver.InitComPort());
  }
  void TearDown() override {
    // The measurement stops while the handler is still in place, so that a late message does not
    // go to the invented window.
    driver.StopMeasurement();
    QSetPostMessageHandler(nullptr);
  }
  // Gives copies of the frames whose byte 16 is nCode, from command nFrom on. A test notes the
  // command count before it acts and passes it here, which leaves out the frames of earlier cases.
  // Commands without a frame are skipped before byte 16 is read.
  std::vector<std::vector<BYTE>> Frames(BYTE nCode, std::size_t nFrom) {
    std::vector<std::vector<BYTE>> out;
    const std::vector<TSimCommand> all = sim.Commands();
    for (std::size_t i = nFrom; i < all.size(); ++i)
      if (!all[i].frame.empty() && all[i].frame[16] == nCode) out.push_back(all[i].frame);
    return out;
  }

  CGaugeSimulator sim{1};
  CIIMorvatic3P driver;
  CDialog dialog;
};

// Puts three bytes together, the lowest first: 7E 3E 00 gives 0x3E7E, that is 15998.
int Word24(const std::vector<BYTE>& f, int i0, int i1, int i2) { return f[i0] | f[i1] << 8 | f[i2] << 16; }

}  // namespace morvatic3p_test

using morvatic3p_test::Word24;
using morvatic3p_test::Morvatic3PLink;

// Checks the values the driver works out, then the same values in the frame that reached the
// simulator.
TEST_F(Morvatic3PLink, ScanParametersAndTheFrameSent) {
  struct Case {
    double dLengthMm;
    double dDeadUm;
    double dStep;
    int nWord;
    int nPoints;
    int nDead;
  };
  // The step changes between 7.999 and 8.0 mm, from 0.5 to 1 µm. Points are length over step: 7999
  // / 0.5 = 15998, and 8000 / 1 = 8000. The dead distance follows the same rule: 50 / 0.5 = 100.
  // The speed words are -460 and -921 in 16 bits.
  for (const Case& c : {Case{7.999, 0, 0.5, 65536 - 460, 15998, 0}, Case{8.0, 0, 1.0, 65536 - 921, 8000, 0},
                        Case{1.0, 50, 0.5, 65536 - 460, 2000, 100}, Case{12.0, 30, 1.0, 65536 - 921, 12000, 30}}) {
    const std::size_t from = sim.Commands().size();
    dialog.m_dLength = c.dLengthMm;
    dialog.m_dDeadDistance = c.dDeadUm;
    ASSERT_TRUE(driver.StartMeasurement()) << c.dLengthMm;
    EXPECT_DOUBLE_EQ(driver.m_dStep, c.dStep);
    EXPECT_EQ(driver.m_nSpeedWord, c.nWord);
    EXPECT_EQ(driver.m_nPointCount, c.nPoints);
    EXPECT_EQ(driver.GetTotalTravel(), c.nPoints + c.nDead);
    // The frame arrives on the simulator's side some time after StartMeasurement returns, so it is
    // waited for before it is read.
    ASSERT_TRUE(WaitUntil([&] { return !Frames(0x52, from).empty(); }));
    const std::vector<BYTE> f = Frames(0x52, from).front();
    EXPECT_EQ(Word24(f, 7, 8, 9), c.nPoints);
    // The low byte comes first: 65536 - 460 = 65076 = 0xFE34 travels as 34 FE.
    EXPECT_EQ(f[10] | f[11] << 8, c.nWord);
    EXPECT_EQ(Word24(f, 4, 5, 6), c.nDead);
    // These are the bytes that GetScan sends by itself in the next test.
    EXPECT_EQ(std::vector<BYTE>(f.begin() + 12, f.begin() + 16), (std::vector<BYTE>{0xF7, 0xF7, 0xFF, 0xC9}));
    // Ends this scan before the next row starts another with the same driver.
    ASSERT_TRUE(driver.AbortMeasure());
  }
}

TEST_F(Morvatic3PLink, PortBytesOfTheTwoFunctions) {
  struct Case {
    const char16_t* function;
    std::vector<BYTE> bytes;  // empty: refused, nothing sent
  };
  for (const Case& c : {Case{u"GetStop", {0xFF, 0xFB, 0xFF, 0xC9}}, Case{u"GetScan", {0xF7, 0xF7, 0xFF, 0xC9}},
                        Case{u"GetMoveEst", {}}}) {
    const std::size_t from = sim.Commands().size();
    EXPECT_EQ(driver.GetInfoForWrite(c.function), c.bytes.empty() ? FALSE : TRUE) << CString(c.function).ToUtf8();
    // A refused name sends nothing, so there is no frame to wait for.
    if (c.bytes.empty()) continue;
    ASSERT_TRUE(WaitUntil([&] { return !Frames(0x51, from).empty(); })) << CString(c.function).ToUtf8();
    const std::vector<BYTE> f = Frames(0x51, from).front();
    EXPECT_EQ(std::vector<BYTE>(f.begin() + 12, f.begin() + 16), c.bytes) << CString(c.function).ToUtf8();
  }
  // Polling reads the ports and leaves the poll stopped.
  driver.GetInfo();
  EXPECT_EQ(dialog.m_nRestarts, 0);
}

// Needs neither library nor port: these answers come from the driver and the dialog's
// amplification text.
TEST(Morvatic3P, RangesStylusesAndRegistration) {
  morvatic3p_test::CDialog dialog;
  CIIMorvatic3P driver;
  driver.m_pDialog = &dialog;
  CString name;
  EXPECT_EQ(driver.GetStylusName(name, 1), CString(u"112 / 1502"));
  EXPECT_EQ(driver.GetStylusName(name, 3), CString(u"Stylus #3"));
  for (int n : {1, 2, 7}) EXPECT_EQ(driver.GetStylusSkidDefault(n), 1);
  CStringArray neighbours;
  int countMinusOne = 0;
  driver.GetNeighbourMagnifications(u"999.9 µm", neighbours, &countMinusOne);
  EXPECT_EQ(countMinusOne, 1);
  ASSERT_EQ(neighbours.GetSize(), 1);
  EXPECT_EQ(neighbours[0], CString(u"99.99 µm"));
  struct Case {
    const char16_t* label;
    double dResolution;
  };
  // The base value is 1000 / 65536. The µm labels multiply it by 1000 and 100, so 999.9 µm gives
  // 15.2587890625; a label without µm leaves it as it is.
  for (const Case& c : {Case{u"999.9 µm", 1000 * 0.0152587890625}, Case{u"99.99 µm", 100 * 0.0152587890625},
                        Case{u"x 10", 0.0152587890625}}) {
    dialog.m_strAmplification = c.label;
    EXPECT_DOUBLE_EQ(driver.GetZResolution(), c.dResolution);
  }
  RegisterInstrumentDrivers();
  ASSERT_NE(ProfilerServices().m_aConstructors[12], nullptr);
  // The slot's function is given the id and makes a driver that the caller owns.
  std::unique_ptr<CInstrumentInterfaceObject> made(ProfilerServices().m_aConstructors[12](12));
  EXPECT_EQ(made->GetInstrumentId(), 12);
}
