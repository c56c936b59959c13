// The base of the drivers with user port settings: opening the port and its failures, the stored
// settings, the traverse length's bounds, and reading what waits on the line.
#include <gtest/gtest.h>

#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CommPort.h"
#include "InstrumentInterfaceObjectType4.h"
#include "ProfileAccess.h"
#include "SpyLog.h"

namespace {

// Gives the base a section name, under which its port settings are stored, and a traverse range of
// 0.5 to 12.0 with a current length of 1.0.
class CTestType4 : public CInstrumentInterfaceObjectType4 {
 public:
  explicit CTestType4(const CString& strSection) {
    m_strSection = strSection;
    m_dMinTraverseLength = 0.5;
    m_dMaxTraverseLength = 12.0;
    m_dTraverseLength = 1.0;
  }
  CKXObject* ReturnProfileSeries() override { return nullptr; }
};

std::string Type4LogText() {
  std::ifstream log(GetSpyLogPath().ToUtf8());
  return std::string((std::istreambuf_iterator<char>(log)), {});
}

// A raw pseudo-terminal whose terminal side is COM<n>.
struct TPty {
  // -1 means not opened: the constructor returns early when openpty fails, and the destructor
  // closes only descriptors that are 0 or above.
  int nMaster = -1, nSlave = -1;
  // nCom is the COM number, which is one more than the driver's m_nComPort: TPty(4) serves a
  // driver whose index is 3.
  explicit TPty(int nCom) {
    char path[256] = {};
    if (openpty(&nMaster, &nSlave, path, nullptr, nullptr) != 0) return;
    termios t{};
    tcgetattr(nSlave, &t);
    // Without raw mode the terminal would treat some bytes as line ends, control keys or echo, and
    // the binary pattern of Send would arrive altered.
    cfmakeraw(&t);
    tcsetattr(nSlave, TCSANOW, &t);
    setenv(("QUORLANDS_COM" + std::to_string(nCom)).c_str(), path, 1);
  }
  ~TPty() {
    if (nMaster >= 0) close(nMaster);
    if (nSlave >= 0) close(nSlave);
  }
  // Byte i is i * 7 cut to 8 bits, so neighbouring bytes differ and a lost or shifted block shows
  // at the end. The pause lets the bytes reach the terminal side before the caller reads.
  void Send(size_t n) {
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    ASSERT_EQ(write(nMaster, bytes.data(), n), static_cast<ssize_t>(n));
    usleep(50000);
  }
};

}  // namespace

TEST(Type4Port, InitComPortFailuresLeaveThePortClosedWithTheirLogLine) {
  // COM3 gets a holder below and COM4 stays free, so the cases with bad line settings get past the
  // opening and fail at the settings.
  TPty taken(3), free(4);
  ASSERT_GE(taken.nMaster, 0);
  setenv("QUORLANDS_COM7", "/tmp/quorlands-no-such-tty", 1);
  // Held open through the whole loop: this is what makes index 2 fail with code 5, access denied.
  HANDLE holder = OpenCommPort(u"COM3");
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  struct Case {
    const char* what;
    int nPort;
    int nBitsData;
    char cParity;
    const char* line;
  };
  const Case cases[] = {
      {"no such port", 6, 7, 'E', "InitComPort : CreateFile failed! (2)"},
      {"taken port", 2, 7, 'E', "InitComPort : CreateFile failed! (5)"},
      {"nine data bits", 3, 9, 'E',
       "InitComPort : BuildCommDCB failed! (error code 87, dcbString:COM4: baud=9600 parity=E data=9 stop=1)"},
      {"unknown parity", 3, 8, '%',
       "InitComPort : BuildCommDCB failed! (error code 87, dcbString:COM4: baud=9600 parity=% data=8 stop=1)"},
  };
  for (const Case& c : cases) {
    CTestType4 driver(u"Profilers\\Type4 test");
    driver.m_nComPort = c.nPort;
    driver.m_nComBitsData = c.nBitsData;
    driver.m_cComParity = c.cParity;
    EXPECT_FALSE(driver.InitComPort()) << c.what;
    EXPECT_FALSE(driver.IsPortOpen()) << c.what;
    EXPECT_NE(Type4LogText().find(c.line), std::string::npos) << c.what;
  }
  CloseCommPort(holder);
  // The same driver with possible settings opens the port, and a second opening replaces the first.
  CTestType4 driver(u"Profilers\\Type4 test");
  driver.m_nComPort = 3;
  EXPECT_TRUE(driver.InitComPort());
  // The taken-port case shows that a held port can't be opened again, so this succeeds only if the
  // driver lets go of its own handle first.
  EXPECT_TRUE(driver.InitComPort());
  EXPECT_TRUE(driver.IsPortOpen());
  driver.ClosePort();
  EXPECT_FALSE(driver.IsPortOpen());
}

TEST(Type4Port, StoredSettingsAndDefaults) {
  CTestType4 fresh(u"Profilers\\Type4 fresh");
  fresh.LoadPortSettings();
  EXPECT_EQ(fresh.GetComSpeed(), 9600);
  EXPECT_EQ(fresh.GetComParity(), 'E');
  EXPECT_EQ(fresh.GetComBitsData(), 7);
  EXPECT_EQ(fresh.GetComBitsStop(), 1);
  // The fallback passed is -5, yet 0 is expected: the result is not just the fallback handed back.
  EXPECT_EQ(ShellGetProfileInt(u"Profilers\\Type4 fresh", u"ComPort", -5), 0u);

  CTestType4 a(u"Profilers\\Type4 kept");
  a.m_nComPort = 2;
  a.SetComSpeed(4800);
  a.SetComParity('O');
  a.SetComBitsData(8);
  a.SetComBitsStop(2);
  a.SavePortSettings();
  // A second object on the same section can get these values only from the store, and the four
  // line settings all differ from the defaults checked above.
  CTestType4 b(u"Profilers\\Type4 kept");
  b.LoadPortSettings();
  EXPECT_EQ(b.GetComPort(), 2);
  EXPECT_EQ(b.GetComSpeed(), 4800);
  EXPECT_EQ(b.GetComParity(), 'O');
  EXPECT_EQ(b.GetComBitsData(), 8);
  EXPECT_EQ(b.GetComBitsStop(), 2);
}

TEST(Type4Port, TraverseLengthBounds) {
  CTestType4 driver(u"Profilers\\Type4 test");
  const struct {
    double value;
    // Both bounds belong to the range: 0.5 and 12.0 are accepted, 0.4999 and 12.0001 are not.
    bool accepted;
  } cases[] = {{0.5, true}, {12.0, true}, {3.25, true}, {0.4999, false}, {12.0001, false}, {-1.0, false}};
  for (const auto& c : cases) {
    // Reset in each round, so that a refused value can be seen to leave the old length in place.
    driver.m_dTraverseLength = 1.0;
    EXPECT_EQ(driver.SetTraverseLength(c.value) != FALSE, c.accepted) << c.value;
    EXPECT_EQ(driver.GetTraverseLength(), c.accepted ? c.value : 1.0) << c.value;
  }
}

TEST(Type4Port, ReadAllPendingTakesWhatWaitsInChunks) {
  TPty line(5);
  CTestType4 driver(u"Profilers\\Type4 test");
  driver.m_nComPort = 4;
  ASSERT_TRUE(driver.InitComPort());
  BYTE one[16];
  // With nothing waiting the read returns 0 instead of blocking.
  EXPECT_EQ(driver.ReadPort(one, sizeof one), 0);
  for (size_t n : {size_t{1024}, size_t{1500}, size_t{3000}}) {
    line.Send(n);
    // The byte already in the vector must survive: ReadAllPending appends, so n bytes read give a
    // size of n + 1 and the last one sits at index n.
    std::vector<BYTE> data = {0xAA};
    const unsigned long long before = driver.GetBytesRead();
    EXPECT_EQ(driver.ReadAllPending(data), static_cast<int>(n));
    ASSERT_EQ(data.size(), n + 1);
    EXPECT_EQ(data[0], 0xAA);
    // For n = 1024 the last byte is 1023 * 7 = 7161, which leaves 249 in 8 bits.
    EXPECT_EQ(data[n], static_cast<BYTE>((n - 1) * 7));
    // The count runs on from one read to the next, so only the difference belongs to this round.
    EXPECT_EQ(driver.GetBytesRead() - before, n);
  }
  const char hello[] = "ping";
  EXPECT_EQ(driver.WritePort(hello, 4), 4);
  char echoed[8] = {};
  usleep(20000);
  EXPECT_EQ(read(line.nMaster, echoed, sizeof echoed), 4);
  driver.ClosePort();
  EXPECT_EQ(driver.WritePort(hello, 4), 0);
}
