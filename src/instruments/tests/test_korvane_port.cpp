// The Korvane instruments' port, opened the same way for both: the log line of a port that cannot be
// opened (the KV-7 adds the system's words), and the KV-7's remote mode refused by a silent line.
#include <gtest/gtest.h>

#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "FedKorvane.h"
#include "IIKorvaneKV6.h"
#include "IIKorvaneKV7.h"
#include "SpyLog.h"

namespace {

std::string KorvanePortLog() {
  std::ifstream log(GetSpyLogPath().ToUtf8());
  return std::string((std::istreambuf_iterator<char>(log)), {});
}

}  // namespace

TEST(KorvanePort, OpeningFailuresLeaveThePortClosedWithTheirLogLine) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  setenv("QUORLANDS_COM9", name, 1);
  setenv("QUORLANDS_COM10", "/tmp/quorlands-no-such-tty", 1);
  struct Case {
    const char* what;
    bool bKV7;
    int nPort;  // 0-based
    bool bOpened;
    const char* line;  // the log line, before the system's words that the KV-7 adds
  };
  const Case cases[] = {
      {"KV-6, no such port", false, 9, false, "InitComPort : CreateFile failed! (2)"},
      {"KV-7, no such port", true, 9, false, "InitComPort : CreateFile failed! (2)"},
      {"KV-6, a line", false, 8, true, ""},
      {"KV-7, a silent line", true, 8, false, "InitComPort : SendCommand(KV7_SetMeasurementExtern) failed"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CIIKorvaneInstrument> driver;
    if (c.bKV7)
      driver = std::make_unique<CFedKorvane<CIIKorvaneKV7>>();
    else
      driver = std::make_unique<CFedKorvane<CIIKorvaneKV6>>();
    driver->SetComPort(c.nPort);
    const size_t before = KorvanePortLog().size();
    EXPECT_EQ(driver->InitComPort() != FALSE, c.bOpened) << c.what;
    EXPECT_EQ(driver->IsPortOpen() != FALSE, c.bOpened) << c.what;
    const std::string log = KorvanePortLog().substr(before);
    if (c.bOpened) {
      EXPECT_EQ(log.find("InitComPort :"), std::string::npos) << c.what;
    } else {
      EXPECT_NE(log.find(c.line), std::string::npos) << c.what << ": " << log;
      EXPECT_EQ(log.find(std::string(c.line) + " (") != std::string::npos, c.bKV7) << c.what << ": " << log;
    }
    driver->AbortMeasure();
    EXPECT_FALSE(driver->IsPortOpen()) << c.what;
  }
  unsetenv("QUORLANDS_COM9");
  unsetenv("QUORLANDS_COM10");
  close(master);
  close(slave);
}
