// The step-height profiler's driver against its controller simulator on a loopback port: the error
// and status texts, the proxy's frames and its bounds on replies, the settings it accepts, the
// length-to-points rule, and measurements run on the driver's thread.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "Exceptions.h"
#include "FaultTable.h"
#include "IIQuantrel3000.h"
#include "KXMatrix16.h"
#include "LoopbackClient.h"
#include "ProfileAccess.h"
#include "QuantrelController.h"
#include "QuantrelSim.h"
#include "RegistryHelpers.h"
#include "HostileLine.h"
#include "SpyLog.h"
#include "Units.h"

using instrument_sims::CQuantrelSim;
using instrument_sims::EQuantrelFault;
using instrument_sims::TQuantrelOptions;

// Named, not anonymous: the folder's tests compile in one unity batch.
namespace quantrel_test {

const CString kQuantrelSection = u"Profilers\\Quantrel 3000";

CString Port(int n) { return CString::FromUtf8(std::to_string(n)); }

// Tests the condition before the deadline, so one that already holds succeeds even with no time
// left. The condition runs again every 2 ms on the test's thread, and several tests rely on that:
// their lambda calls FetchData or records states on each round.
template <class F>
bool WaitFor(F done, int nMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Holds the simulator and its registration. A test calls Start before Driver or Proxy, because
// both find the controller through the registered port; TearDown takes the registration away while
// the simulator still exists.
class Quantrel : public testing::Test {
 protected:
  // Time runs 200 times faster unless a test needs the traverse at its own pace.
  static TQuantrelOptions Fast() {
    TQuantrelOptions options;
    options.dSpeedUp = 200.0;
    return options;
  }
  // A failed assertion here leaves Start but not the calling test, which then goes on to its next
  // line.
  void Start(TQuantrelOptions options = Fast()) {
    m_sim = std::make_unique<CQuantrelSim>(options);
    ASSERT_TRUE(m_sim->Start());
    // The port is known once the simulator has started, so the registration comes after it.
    ASSERT_TRUE(RegisterQuantrelControllerAt(Port(m_sim->Port())));
  }
  // The settle time is set to 0 so that calibration runs do not wait. A later
  // LoadMeasurementSettings replaces it with the stored value or the default.
  std::unique_ptr<CIIQuantrel3000> Driver() {
    auto driver = std::make_unique<CIIQuantrel3000>();
    driver->m_nPositionCalibrationSleep = 0;
    return driver;
  }
  // The caller owns the reference and must Release it. If the class is not registered the
  // expectations fail and the result is null.
  IQuantrelController* Proxy() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(QUANTREL_PROGID, &clsid), S_OK);
    IQuantrelController* p = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IQuantrelController, reinterpret_cast<void**>(&p)), S_OK);
    return p;
  }
  // An empty address removes the registration, so no later test reaches this test's port.
  void TearDown() override { RegisterQuantrelControllerAt(CString()); }
  std::unique_ptr<CQuantrelSim> m_sim;
};


// The code is padded to five digits: 1004 gives "Software warning  01004 (End stop detected)". A
// code without a text of its own, the link error among them, reads "unknown error".
TEST(QuantrelTexts, ErrorTextsFollowTheControllerTable) {
  struct Case {
    LONG nCode;
    const char16_t* pszText;
  } cases[] = {{0, u"S_OK"},
               {1004, u"End stop detected"},
               {1065, u"Gauge over range detected"},
               {1100, u"Measurement aborted or Over-Range"},
               {1033, u"Software error in MC"},
               {5007, u"Software error in comms."},
               {4242, u"unknown error"},
               {QUANTREL_LINK_ERROR, u"unknown error"}};
  for (const Case& c : cases) {
    CString expected;
    expected.Format(u"Software warning  %05d (%s)", static_cast<int>(c.nCode), c.pszText);
    EXPECT_EQ(CIIQuantrel3000::GetControllerErrorText(c.nCode), expected) << c.nCode;
  }
}

TEST(QuantrelEndpoint, OnlyLoopbackPortsAreAccepted) {
  struct Case {
    const char16_t* pszText;
    bool bAccepted;
    int nPort;
  } cases[] = {{u"4000", true, 4000},          {u"localhost:4001", true, 4001}, {u"127.0.0.1:65535", true, 65535},
               {u"127.2.3.4:80", true, 80},     {u"10.0.0.1:4000", false, 0},     {u"example.com:4000", false, 0},
               {u"0.0.0.0:4000", false, 0},     {u"0", false, 0},                 {u"70000", false, 0},
               {u"127.0.0.1:", false, 0},       {u"4000x", false, 0},             {u"", false, 0}};
  for (const Case& c : cases) {
    ipc::TLoopbackEndpoint endpoint;
    EXPECT_EQ(ipc::ParseLoopbackEndpoint(c.pszText, endpoint) != FALSE, c.bAccepted) << CString(c.pszText).ToUtf8();
    // A refused text promises nothing about the endpoint's fields, so the port is compared for
    // accepted rows alone.
    if (c.bAccepted) {
      EXPECT_EQ(endpoint.nPort, c.nPort);
    }
  }
  // A refused endpoint registers nothing: the class cannot be created by its name.
  EXPECT_FALSE(RegisterQuantrelControllerAt(u"192.168.1.2:4000"));
  CLSID clsid{};
  // This holds as long as no registration remains from before; the fixture's tests remove theirs
  // in TearDown.
  EXPECT_EQ(CLSIDFromProgID(QUANTREL_PROGID, &clsid), CO_E_CLASSSTRING);
}

TEST_F(Quantrel, WithoutAConfiguredControllerTheDriverIsNotMade) {
  RegisterQuantrelControllerAt(CString());
  EXPECT_THROW(CIIQuantrel3000 driver, CUserException);
  // A controller that is not ready fails the construction too.
  TQuantrelOptions options = Fast();
  // The map goes from operation to error code. Operation 1 is Initialize, so the controller is
  // reachable but answers the first call with 1010.
  options.mapErrors[1] = 1010;
  Start(options);
  EXPECT_THROW(CIIQuantrel3000 driver, CUserException);
}

// The keypad is on for as long as a driver object lives: the constructor switches it on and the
// destructor off.
TEST_F(Quantrel, ConstructionActivatesTheKeypadAndDestructionReleasesIt) {
  Start();
  {
    auto driver = Driver();
    EXPECT_TRUE(m_sim->Keypad());
    EXPECT_EQ(driver->m_nInstrumentId, 21);
    EXPECT_EQ(driver->GetSection(), kQuantrelSection);
    // The driver talks over a socket, and -1 says that it has no serial port.
    EXPECT_EQ(driver->GetComPort(), -1);
  }
  // The inner block has ended the driver by now, while the simulator is still there to be asked.
  EXPECT_FALSE(m_sim->Keypad());
}

// One frame per call: the operation and its arguments in their widths, little-endian.
TEST_F(Quantrel, ProxyFramesCarryTheOperationAndItsArguments) {
  // A plain socket takes the simulator's place, so the test sees the bytes exactly as the proxy
  // sends them.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  // The bind above left the port at 0, which lets the system choose one; this call reads the
  // chosen port back for the registration.
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len), 0);
  ASSERT_TRUE(RegisterQuantrelControllerAt(Port(ntohs(at.sin_port))));
  std::vector<std::vector<uint8_t>> frames;
  // Serves one connection and four calls, one for each proxy call below. A short read ends the
  // loop early, and the frame count checked later then shows it.
  std::thread server([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    for (int i = 0; i < 4; ++i) {
      uint8_t head[4];
      if (::recv(fd, head, 4, MSG_WAITALL) != 4) break;
      // The length is four bytes, of which the low two are enough here: the longest body, Trace,
      // has 4 + 4 + 8 + 8 = 24 bytes.
      std::vector<uint8_t> body(head[0] | head[1] << 8);
      if (::recv(fd, body.data(), body.size(), MSG_WAITALL) != static_cast<ssize_t>(body.size())) break;
      frames.push_back(body);
      // A length of 4 and then the value 0x2A, which is the 42 that each call must return.
      const uint8_t reply[] = {4, 0, 0, 0, 0x2A, 0, 0, 0};
      ::send(fd, reply, sizeof reply, MSG_NOSIGNAL);
    }
    ::close(fd);
  });
  IQuantrelController* p = Proxy();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Initialize(1), 42);
  EXPECT_EQ(p->MoveAbsolute(1.5, 0.25), 42);
  EXPECT_EQ(p->Trace(20001, 0.00005, 0.1), 42);
  EXPECT_EQ(p->MoveContinuous(2.0, 1), 42);
  p->Release();
  // The server thread fills frames without a lock, so they are read after the join.
  server.join();
  ::close(listener);
  // Gives the double's bytes as they lie in memory, which matches the frame's little-endian order
  // on a little-endian machine.
  auto f64 = [](double d) {
    uint8_t b[8];
    std::memcpy(b, &d, 8);
    return std::vector<uint8_t>(b, b + 8);
  };
  auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  ASSERT_EQ(frames.size(), 4u);
  // The operation takes four bytes and the flag two, six in all.
  EXPECT_EQ(frames[0], (std::vector<uint8_t>{1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(frames[1], cat(cat({3, 0, 0, 0}, f64(1.5)), f64(0.25)));
  // 20001 is 0x4E21, so the point count travels as 21 4E 00 00, before the spacing and the speed.
  EXPECT_EQ(frames[2], cat(cat({11, 0, 0, 0, 0x21, 0x4E, 0, 0}, f64(0.00005)), f64(0.1)));
  EXPECT_EQ(frames[3], cat(cat({8, 0, 0, 0}, f64(2.0)), {1, 0}));
}

// Each call is checked by its return value and, where the simulator shows the effect, by the
// simulator's own state.
TEST_F(Quantrel, ProxyOperationsReachTheController) {
  Start();
  IQuantrelController* p = Proxy();
  // Initialize reports success with 1, unlike the other operations here, whose success is 0.
  EXPECT_EQ(p->Initialize(0), 1);
  EXPECT_EQ(p->LiftStylus(1), 0);
  EXPECT_TRUE(m_sim->Raised());
  // The outputs start at -1, so one that Poll left untouched would show.
  double x = -1;
  LONG gauge = -1, status = -1;
  EXPECT_EQ(p->Poll(&x, &gauge, &status), 0);
  // 5.0 is where the simulated stage stands at the start; other tests use it to tell that a
  // traverse has begun.
  EXPECT_DOUBLE_EQ(x, 5.0);
  EXPECT_EQ(status, 0x02);
  EXPECT_EQ(p->LiftStylus(0), 0);
  EXPECT_EQ(p->DefinePosition(7.25), 0);
  EXPECT_DOUBLE_EQ(m_sim->X(), 7.25);
  EXPECT_EQ(p->MoveAbsolute(8.0, 1.0), 0);
  EXPECT_DOUBLE_EQ(m_sim->X(), 8.0);
  EXPECT_EQ(p->SelectRange(1), 0);
  EXPECT_TRUE(m_sim->LowRange());
  EXPECT_EQ(p->PhaseBalance(), 0);
  EXPECT_EQ(p->Keypad(1), 0);
  EXPECT_TRUE(m_sim->Keypad());
  EXPECT_EQ(p->Trace(50, 0.001, 0.5), 0);
  VARIANT trace;
  EXPECT_EQ(p->GetTrace(&trace), 0);
  ASSERT_EQ(trace.vt, VT_ARRAY | VT_I4);
  LONG upper = 0;
  ASSERT_EQ(SafeArrayGetUBound(trace.parray, 1, &upper), S_OK);
  // Fifty points asked for, counted from 0, end at index 49.
  EXPECT_EQ(upper, 49);
  void* data = nullptr;
  SafeArrayAccessData(trace.parray, &data);
  const std::vector<int32_t> sent = m_sim->LastTrace();
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), static_cast<const LONG*>(data)));
  // Access has to end before the clear: an array still locked cannot be destroyed, and
  // VariantClear would fail.
  SafeArrayUnaccessData(trace.parray);
  // The caller owns the array. Clearing it frees the readings, and it must happen before the
  // variable is handed to the next GetTrace.
  EXPECT_EQ(VariantClear(&trace), S_OK);
  EXPECT_EQ(p->StaticTrace(10, 0.001, 0.5), 0);
  EXPECT_EQ(p->GetTrace(&trace), 0);
  VariantClear(&trace);
  // The controller's own errors come back as they are.
  m_sim->SetError(4, 1009);
  // The error was set for operation 4, which is LiftStylus; the same call returned 0 earlier.
  EXPECT_EQ(p->LiftStylus(1), 1009);
  p->Release();
}

// Runs without the speed-up, so that the move is still under way when the stop arrives.
TEST_F(Quantrel, AStopOnAnotherConnectionEndsAContinuousMove) {
  TQuantrelOptions options;
  Start(options);
  IQuantrelController* p = Proxy();
  LONG moved = -1;
  // MoveContinuous blocks until the move ends, so it needs a thread of its own; the stop is sent
  // through the same proxy from the test's thread.
  std::thread mover([&] { moved = p->MoveContinuous(0.5, 1); });
  // Stop is sent once the stage has left its starting point of 5.0, so that there is a move to
  // end.
  ASSERT_TRUE(WaitFor([&] { return m_sim->X() > 5.0; }));
  EXPECT_EQ(p->Stop(), 0);
  mover.join();
  EXPECT_EQ(moved, 0);
  // Two readings 30 ms apart show that the stage stands still and does not merely slow down.
  const double x = m_sim->X();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_DOUBLE_EQ(m_sim->X(), x);
  EXPECT_LT(x, 10.0);
  p->Release();
}

// Each way a reply fails ends the call with the link error, and the log says which: a reply cut or
// closed inside its frame, one of the wrong size, one whose announced length passes what the call
// takes (a flood is read no further than its first four bytes), and one that never comes, at the
// reply's time limit.
TEST_F(Quantrel, MalformedRepliesAndAClosedPortFailTheCall) {
  // Operation 5 is Poll and operation 12 is GetTrace. The flood rows leave the start of the log
  // line out and look for the part from "bytes" on, so the announced length is not checked there.
  struct Case {
    EQuantrelFault eFault;
    int nOperation;
    const char* logged;
  } cases[] = {{EQuantrelFault::Cut, 5, "the connection closed inside the reply to operation 5."},
               {EQuantrelFault::Short, 5, "a reply of 18 bytes does not fit operation 5, the connection dropped."},
               {EQuantrelFault::Oversize, 12, "a reply of 800008 bytes to operation 12, past the 480008 it may be, the connection dropped."},
               {EQuantrelFault::Cut, 12, "the connection closed inside the reply to operation 12."},
               {EQuantrelFault::Flood, 5, "bytes to operation 5, past the 64 it may be, the connection dropped."},
               {EQuantrelFault::Flood, 12, "bytes to operation 12, past the 480008 it may be, the connection dropped."},
               {EQuantrelFault::Silence, 5, "no reply to operation 5 within 10000 ms, the connection dropped."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.eFault));
    TQuantrelOptions options = Fast();
    options.eFault = c.eFault;
    options.nFaultOperation = c.nOperation;
    Start(options);
    IQuantrelController* p = Proxy();
    // The fault touches the named operation alone, so this trace succeeds, and GetTrace has
    // readings to ask for.
    EXPECT_EQ(p->Trace(10, 0.001, 0.5), 0);
    // Only what is logged after this point is searched; a line from an earlier row cannot satisfy
    // this one.
    const size_t logBefore = SpyLogText().size();
    VARIANT trace;
    LONG code = 0;
    if (c.nOperation == 5) {
      double x = 0;
      code = p->Poll(&x, nullptr, nullptr);
    } else {
      code = p->GetTrace(&trace);
      // On failure the variable is set to empty, although it came in uninitialised, so there is
      // nothing to free.
      EXPECT_EQ(trace.vt, VT_EMPTY);
    }
    EXPECT_EQ(code, QUANTREL_LINK_ERROR);
    EXPECT_NE(SpyLogText().substr(logBefore).find(c.logged), std::string::npos) << SpyLogText().substr(logBefore);
    EXPECT_EQ(CIIQuantrel3000::GetControllerErrorText(code).Find(u"unknown error") >= 0, true);
    // The next call opens a new connection.
    EXPECT_EQ(p->Initialize(0), 1);
    p->Release();
    m_sim.reset();
  }
  // Nobody listening.
  Start();
  const int port = m_sim->Port();
  m_sim.reset();
  // Registering checks the address but does not connect, so it succeeds with nobody listening. The
  // failure appears at the first call.
  ASSERT_TRUE(RegisterQuantrelControllerAt(Port(port)));
  IQuantrelController* p = Proxy();
  EXPECT_EQ(p->Initialize(0), QUANTREL_LINK_ERROR);
  p->Release();
}

// The status text comes from a poll made while the result is reported, so the simulator's extra
// bits are set before each report.
TEST_F(Quantrel, ReportsNameTheStatusBitsOrSayThePollFailed) {
  Start();
  auto driver = Driver();
  // The number in brackets is the status in decimal, eight digits wide: 0x0D is bits 0x04, 0x08
  // and 0x01, shown as three names and 00000013. A bit without a name, 0x40, leaves the names
  // empty and still shows 00000064.
  struct Case {
    uint32_t nBits;
    const char16_t* pszStatus;
  } cases[] = {{0x04, u"Right Hardware Stop (00000004)"},
               {0x08, u"Left Hardware Stop (00000008)"},
               {0x01, u"Stylus Over-Range (00000001)"},
               {0x0D, u"Right Hardware Stop | Left Hardware Stop | Stylus Over-Range (00000013)"},
               {0x40, u" (00000064)"}};
  for (const Case& c : cases) {
    m_sim->SetStatusExtra(c.nBits);
    driver->ReportControllerResult(u"CIIQuantrel3000::Move()", 1004, TRUE);
    EXPECT_EQ(driver->GetStatusMessage(),
              CIIQuantrel3000::GetControllerErrorText(1004) + u" Status: " + CString(c.pszStatus));
  }
  m_sim->SetStatusExtra(0);
  // Operation 5 is the poll itself. When it fails the controller's text is kept, and the status
  // reads "unavailable".
  m_sim->SetError(5, 1050);
  driver->ReportControllerResult(nullptr, 1100, FALSE);
  EXPECT_EQ(driver->GetStatusMessage(), CIIQuantrel3000::GetControllerErrorText(1100) + u" Status: unavailable");
  // Success keeps the message without the clear flag and empties it with the flag.
  driver->ReportControllerResult(nullptr, 0, FALSE);
  EXPECT_FALSE(driver->GetStatusMessage().IsEmpty());
  driver->ReportControllerResult(nullptr, 0, TRUE);
  EXPECT_TRUE(driver->GetStatusMessage().IsEmpty());
}

// Writes one stored value per row, loads it into a new driver and looks at the member it belongs
// to. A value out of bounds must not reach the member.
TEST_F(Quantrel, StoredSettingsAreTakenOnlyWithinTheirBounds) {
  Start();
  auto driver = Driver();
  struct Case {
    const char16_t* pszName;
    double dStored;
    bool bAccepted;
  } cases[] = {
      {u"Spacing", 0.0005, true},       {u"Spacing", 0.0001, false},   {u"Speed", 0.5, true},
      {u"Speed", 1.75, false},          {u"Speed", 0.0, false},        {u"PointsCount", 100, true},
      {u"PointsCount", 0, false},       {u"PointsCount", 120000, false}, {u"HighRange", 0, true},
      {u"HighRange", 2, false},         {u"ReturnOrigin", 1, true},    {u"ReturnOrigin", 2, false},
      {u"StaticMeasurement", 1, true},  {u"StaticMeasurement", -1, false}, {u"StylusColour", 32, true},
      {u"StylusColour", 7, false},
  };
  for (const Case& c : cases) {
    const CString name(c.pszName);
    // A new driver for each row, so that the member does not still hold a value accepted in an
    // earlier one.
    auto fresh = Driver();
    // The settings are stored in three ways, as doubles, as profile integers and as registry
    // integers, and each must be written in the way the driver reads it.
    if (name == u"Spacing" || name == u"Speed")
      CRegistryHelpers::WriteUserRegistryDouble(kQuantrelSection, name, c.dStored);
    else if (name == u"PointsCount" || name == u"StylusColour")
      ShellWriteProfileInt(kQuantrelSection, name, static_cast<int>(c.dStored));
    else
      CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kQuantrelSection, name, static_cast<int>(c.dStored));
    fresh->LoadMeasurementSettings();
    double got = 0;
    // The stored names and the members differ in places: HighRange arrives in m_nRangeIndex and
    // StylusColour in the stylus's colour code.
    if (name == u"Spacing") got = fresh->m_dSpacing;
    if (name == u"Speed") got = fresh->m_dSpeed;
    if (name == u"PointsCount") got = fresh->m_nPointsCount;
    if (name == u"HighRange") got = fresh->m_nRangeIndex;
    if (name == u"ReturnOrigin") got = fresh->m_bReturnOrigin;
    if (name == u"StaticMeasurement") got = fresh->m_bStaticMeasurement;
    if (name == u"StylusColour") got = fresh->m_Stylus.nColourCode;
    if (c.bAccepted)
      EXPECT_DOUBLE_EQ(got, c.dStored) << name.ToUtf8() << " " << c.dStored;
    else
      EXPECT_NE(got, c.dStored) << name.ToUtf8() << " " << c.dStored;
    // Puts ordinary values back after each row. The store is shared by the whole process, so a
    // leftover would change the next row's driver and later tests.
    CRegistryHelpers::WriteUserRegistryDouble(kQuantrelSection, u"Spacing", 0.00005);
    CRegistryHelpers::WriteUserRegistryDouble(kQuantrelSection, u"Speed", 0.1);
    ShellWriteProfileInt(kQuantrelSection, u"PointsCount", 20001);
    ShellWriteProfileInt(kQuantrelSection, u"StylusColour", 24);
    for (const char16_t* flag : {u"HighRange", u"ReturnOrigin", u"StaticMeasurement"})
      CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kQuantrelSection, flag, flag == CString(u"HighRange") ? 1 : 0);
  }
  // The settle time falls back to 3000 outside 0 to 30000; the calibration length to 1 outside 0.1 to 15.
  ShellWriteProfileInt(kQuantrelSection, u"PositionCalibrationSleep", 40000);
  CRegistryHelpers::WriteUserRegistryDouble(kQuantrelSection, u"StepHeightCalibrationLength", 20.0);
  driver->LoadMeasurementSettings();
  EXPECT_EQ(driver->m_nPositionCalibrationSleep, 3000);
  EXPECT_DOUBLE_EQ(driver->m_dStepHeightCalibrationLength, 1.0);
}

// Points are length over spacing, plus one for the starting point: 1.0 / 0.00005 + 1 = 20001. At
// 0.5 mm/s the spacing is 0.0005, which gives 2001. A long trace is coarser even when slow: 50 mm
// at 0.00005 would need 1,000,001 points, at 0.0005 it needs 100,001.
TEST_F(Quantrel, LengthsBecomePointsAtTheSpacingTheSpeedAllows) {
  Start();
  auto driver = Driver();
  struct Case {
    double dSpeed, dLength, dSpacing;
    int nPoints;
  } cases[] = {{0.1, 1.0, 0.00005, 20001}, {0.5, 1.0, 0.0005, 2001}, {0.1, 50.0, 0.0005, 100001},
               {0.1, 7.0, 0.0005, 14001},  {0.5, 50.0, 0.0005, 100001}};
  for (const Case& c : cases) {
    driver->m_dSpeed = c.dSpeed;
    driver->SetMeasurementLength(c.dLength);
    EXPECT_DOUBLE_EQ(driver->m_dSpacing, c.dSpacing) << c.dLength;
    EXPECT_EQ(driver->m_nPointsCount, c.nPoints) << c.dLength;
  }
}

// Compares the profile with the raw readings the simulator sent, once in each range.
TEST_F(Quantrel, AMeasurementGivesTheReadingsReversedAtTheRangeStep) {
  Start();
  auto driver = Driver();
  for (int range : {0, 1}) {
    ASSERT_TRUE(driver->SetHighRange(range));
    driver->m_aRangeCalibration[range] = {};
    // Range 1 gets a calibration of 2.0 against 1.0, with a height step of 6e-7 mm expected below;
    // range 0 stays at the default one, with 3e-8 mm.
    if (range == 1) driver->m_aRangeCalibration[1] = {2.0, 1.0, u"", 0, 0};
    driver->SetMeasurementLength(0.5);
    ASSERT_TRUE(driver->StartMeasurement());
    // Waiting for the failed state too ends the wait at once when the measurement fails, and the
    // next assertion then shows the driver's message.
    ASSERT_TRUE(WaitFor([&] { return driver->FetchData() || driver->m_nState == CIIQuantrel3000::STATE_FAILED; }));
    ASSERT_EQ(driver->m_nState, CIIQuantrel3000::STATE_DONE) << driver->GetStatusMessage().ToUtf8();
    EXPECT_EQ(driver->m_bBusy, 0);
    std::unique_ptr<CKXMatrix16> profile(driver->ReturnProfile());
    ASSERT_NE(profile, nullptr);
    const std::vector<int32_t> readings = m_sim->LastTrace();
    const int n = static_cast<int>(readings.size());
    ASSERT_EQ(profile->GetNx(), n);
    // 0.5 mm at a spacing of 0.00005 mm is 10000 steps, hence 10001 readings.
    ASSERT_EQ(n, 10001);
    // The profile may carry its step in another unit, so it is turned into millimetres before it
    // is compared.
    const double zmm = profile->GetStep(AXIS_Z) * UnitToMillimetreFactor(profile->GetStepUnit(AXIS_Z));
    const double expected = range == 0 ? 3e-8 : 6e-7;
    const LONG* samples = profile->GetSamples();
    for (int i : {1, n / 3 + 7, n / 2, n - 1}) {
      const double height = (samples[i] - samples[0]) * zmm;
      // Sample i is reading n - 1 - i: with 10001 readings, sample 1 is reading 9999 and sample 0
      // is reading 10000. Both sides are taken relative to sample 0, so a constant shift of all
      // heights does not matter.
      const double want = (readings[static_cast<size_t>(n - 1 - i)] - readings[static_cast<size_t>(n - 1)]) * expected;
      EXPECT_NEAR(height, want, 1e-12) << i;
    }
    EXPECT_NEAR(profile->GetStep(AXIS_X) * UnitToMillimetreFactor(profile->GetStepUnit(AXIS_X)), 0.00005, 1e-12);
  }
}

// The point count is set directly, past SetMeasurementLength, to get traces this short.
TEST_F(Quantrel, FewerThanFourReadingsGiveNoProfile) {
  Start();
  auto driver = Driver();
  for (int points : {3, 4}) {
    driver->m_nPointsCount = points;
    ASSERT_TRUE(driver->StartMeasurement());
    // Three readings still end in the done state: the measurement itself succeeds, and it is
    // ReturnProfile that gives null.
    ASSERT_TRUE(WaitFor([&] { return driver->m_nState == CIIQuantrel3000::STATE_DONE; }));
    std::unique_ptr<CKXMatrix16> profile(driver->ReturnProfile());
    if (points < 4) {
      EXPECT_EQ(profile, nullptr);
    } else {
      ASSERT_NE(profile, nullptr);
      EXPECT_EQ(profile->GetNx(), 4);
    }
  }
}

TEST_F(Quantrel, ReturnToTheOriginPassesStateThreeAndEndsWhereItBegan) {
  TQuantrelOptions options = Fast();
  // Slower than the usual 200 times, so that the return lasts long enough to be seen by a poll
  // every 2 ms.
  options.dSpeedUp = 20.0;
  Start(options);
  auto driver = Driver();
  driver->m_bReturnOrigin = 1;
  driver->SetMeasurementLength(1.0);
  std::set<int> states;
  ASSERT_TRUE(driver->StartMeasurement());
  ASSERT_TRUE(WaitFor([&] {
    // Records each state met on the way; the returning state is passed through and can no longer
    // be read at the end.
    states.insert(driver->m_nState);
    return driver->FetchData() || driver->m_nState == CIIQuantrel3000::STATE_FAILED;
  }));
  EXPECT_TRUE(states.count(CIIQuantrel3000::STATE_RETURNING));
  EXPECT_EQ(driver->m_nState, CIIQuantrel3000::STATE_DONE);
  // 5.0 is the simulator's starting position, so the stage has come back over the whole
  // millimetre.
  EXPECT_NEAR(m_sim->X(), 5.0, 1e-9);
}

// Runs at the traverse's own pace, so that the abort falls in the middle of a 5 mm trace.
TEST_F(Quantrel, AbortDuringATraceWaitsForTheMeasurementToEnd) {
  TQuantrelOptions options;
  Start(options);
  auto driver = Driver();
  driver->SetMeasurementLength(5.0);
  ASSERT_TRUE(driver->StartMeasurement());
  // The stage has left its starting point, so the trace is running on the driver's thread and the
  // abort has something to end.
  ASSERT_TRUE(WaitFor([&] { return m_sim->X() > 5.0; }));
  EXPECT_TRUE(driver->HasReceivedData());
  EXPECT_TRUE(driver->AbortMeasure());
  // The lock was free when the abort returned: the measurement has ended, as a failure.
  EXPECT_EQ(driver->m_nState, CIIQuantrel3000::STATE_FAILED);
  EXPECT_EQ(driver->m_bBusy, 0);
  EXPECT_NE(driver->GetStatusMessage().Find(u"Measurement aborted or Over-Range"), -1);
}

// The limit comes from the chosen stylus: 0.1 mm/s is refused here because colour 32 allows 0.025.
TEST_F(Quantrel, SpeedsOfZeroOrBeyondTheStylusAreRefused) {
  Start();
  auto driver = Driver();
  driver->SelectStylusByColour(32);  // 0.025 mm/s at most
  for (double speed : {0.0, -0.1, 0.1}) {
    driver->m_dSpeed = speed;
    EXPECT_FALSE(driver->StartMeasurement()) << speed;
  }
  // Operation 11 is Trace: it was not called, and the state is still idle, so the refusal came
  // before anything was started.
  EXPECT_EQ(m_sim->Calls(11), 0);
  EXPECT_EQ(driver->m_nState, CIIQuantrel3000::STATE_IDLE);
}

// The trace runs normally and its answer, operation 12, is oversized. The failure therefore comes
// after StartMeasurement has returned TRUE, and shows in the state.
TEST_F(Quantrel, AWrongTraceAnswerFailsTheMeasurement) {
  TQuantrelOptions options = Fast();
  options.eFault = EQuantrelFault::Oversize;
  options.nFaultOperation = 12;
  Start(options);
  auto driver = Driver();
  driver->m_nPointsCount = 100;
  ASSERT_TRUE(driver->StartMeasurement());
  ASSERT_TRUE(WaitFor([&] { return driver->m_nState == CIIQuantrel3000::STATE_FAILED; }));
  EXPECT_EQ(driver->m_bBusy, 0);
  EXPECT_EQ(driver->ReturnProfile(), nullptr);
}

// A trace answered in good form but with 100 readings fewer than the trace asked is no measurement:
// no profile, and the reason in the status line and the trace, as every other fault says it.
TEST_F(Quantrel, ATraceAnsweredWithFewerReadingsThanAskedSaysWhy) {
  TQuantrelOptions options = Fast();
  options.eFault = EQuantrelFault::Fewer;
  options.nFaultOperation = 12;
  Start(options);
  auto driver = Driver();
  driver->SetMeasurementLength(0.2);
  const size_t logBefore = SpyLogText().size();
  ASSERT_TRUE(driver->StartMeasurement());
  // FetchData does not turn true for a failed measurement, so the state is watched as well;
  // without it the wait would last the full two minutes.
  const bool finished =
      WaitFor([&] { return driver->FetchData() || driver->m_nState == CIIQuantrel3000::STATE_FAILED; }, 120000);
  std::unique_ptr<CKXMatrix16> profile(driver->ReturnProfile());
  // The last argument says that the port was released. This driver has no serial port to hold, so
  // it is fixed at true.
  ExpectFaultEnd("100 readings fewer", "the trace", {IDS_MEASURE_FAIL_MALFORMED, 12},
                 finished && driver->m_nState == CIIQuantrel3000::STATE_FAILED, profile != nullptr,
                 driver->GetStatusMessage(), SpyLogText().substr(logBefore), true);
}

// A good measurement, then each fault with the same controller: the trace's answer damaged, or the
// controller dropping its connections in the middle of the trace. The measurement fails with a message
// and leaves no profile, the good one's included.
TEST_F(Quantrel, FaultAfterAGoodMeasurementLeavesNoProfile) {
  struct Case {
    const char* what;
    EQuantrelFault eFault;
    bool bDrop;
  };
  const Case cases[] = {
      {"trace answer cut", EQuantrelFault::Cut, false},
      {"trace answer short", EQuantrelFault::Short, false},
      {"trace answer oversized", EQuantrelFault::Oversize, false},
      {"connections dropped mid-trace", EQuantrelFault::None, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQuantrelOptions options = Fast();
    // At 20 times the normal pace a 5 mm trace still lasts long enough for the connections to be
    // dropped in its middle.
    options.dSpeedUp = 20.0;
    Start(options);
    auto driver = Driver();
    driver->SetMeasurementLength(0.2);
    ASSERT_TRUE(driver->StartMeasurement());
    ASSERT_TRUE(WaitFor([&] { return driver->FetchData() || driver->m_nState == CIIQuantrel3000::STATE_FAILED; }));
    ASSERT_EQ(driver->m_nState, CIIQuantrel3000::STATE_DONE);
    // Takes the good profile and frees it at once. It proves that there was one, which the faulty
    // run must not give again.
    ASSERT_TRUE(std::unique_ptr<CKXMatrix16>(driver->ReturnProfile()));
    // The fault is set after the good run, on the same simulator and driver, so whatever the
    // driver kept from that run is still there.
    m_sim->SetFault(c.eFault, 12);
    // The second trace starts where the first one ended, not at 5.0, so its progress is measured
    // from this position.
    const double x = m_sim->X();
    // The dropped connection needs a trace long enough to be caught under way; the damaged answers
    // come at the end, so a short one will do.
    driver->SetMeasurementLength(c.bDrop ? 5.0 : 0.2);
    ASSERT_TRUE(driver->StartMeasurement());
    if (c.bDrop) {
      ASSERT_TRUE(WaitFor([&] { return m_sim->X() > x + 0.05; }));
      m_sim->DropConnections();
    }
    ASSERT_TRUE(WaitFor([&] { return driver->FetchData() || driver->m_nState == CIIQuantrel3000::STATE_FAILED; }));
    EXPECT_EQ(driver->m_nState, CIIQuantrel3000::STATE_FAILED);
    EXPECT_EQ(driver->m_bBusy, 0);
    EXPECT_EQ(std::unique_ptr<CKXMatrix16>(driver->ReturnProfile()), nullptr);
    EXPECT_FALSE(driver->GetStatusMessage().IsEmpty());
  }
}

// A twentieth of 20 mm is 1 mm, so from a start at 5.0 the text may appear once the stage passes
// 6.0. The test looks at 5.05, where it must be empty, and waits past 6.2 before it expects one.
TEST_F(Quantrel, RemainingTimeIsShownOnceATwentiethOfTheTraceIsDone) {
  TQuantrelOptions options;
  Start(options);
  auto driver = Driver();
  driver->m_dSpeed = 0.5;
  driver->SetMeasurementLength(20.0);  // 40 s at 0.5 mm/s
  ASSERT_TRUE(driver->StartMeasurement());
  ASSERT_TRUE(WaitFor([&] { return m_sim->X() > 5.05; }));
  EXPECT_TRUE(driver->GetRemainingTimeText().IsEmpty());
  ASSERT_TRUE(WaitFor([&] { return m_sim->X() > 6.2; }));
  // Elapsed seconds are whole: wait for the first so that the estimate has a start.
  ASSERT_TRUE(WaitFor([&] { return !driver->GetRemainingTimeText().IsEmpty(); }, 4000));
  const CString text = driver->GetRemainingTimeText();
  EXPECT_TRUE(text.Find(u"second(s) left") > 0 || text.Find(u"minute(s) left") > 0) << text.ToUtf8();
  EXPECT_TRUE(driver->AbortMeasure());
  // With the measurement ended there is no time left to show, although the trace had passed its
  // twentieth.
  EXPECT_TRUE(driver->GetRemainingTimeText().IsEmpty());
}


// Runs the calibration once whole and once with operation 6 failing. In the whole run operation 3,
// the absolute move, is called three times and the stage ends at 25.0. In the failing one it is
// called once, and the stage ends at 0.0.
TEST_F(Quantrel, TheCalibrationThreadRunsTheTraverseMovesOrReportsTheFailure) {
  struct Case {
    int nFailingOperation;  // 0: none
    int nState;
    double dEndX;
    const char16_t* pszMessage;
  } cases[] = {
      {0, CIIQuantrel3000::STATE_DONE, 25.0, u"Centering the stylus"},
      {6, CIIQuantrel3000::STATE_FAILED, 0.0, u"An error occurred during the measurement"},
  };
  for (const Case& c : cases) {
    TQuantrelOptions options = Fast();
    if (c.nFailingOperation) options.mapErrors[c.nFailingOperation] = 1001;
    Start(options);
    auto driver = Driver();
    ASSERT_TRUE(driver->StartCalibrationThread(2));
    ASSERT_TRUE(WaitFor([&] {
      // The state is read once for both comparisons, since the driver's thread may change it
      // between two reads.
      const int state = driver->m_nState;
      return state == CIIQuantrel3000::STATE_DONE || state == CIIQuantrel3000::STATE_FAILED;
    }));
    EXPECT_EQ(driver->m_nState, c.nState);
    EXPECT_EQ(driver->m_bBusy, 0);
    EXPECT_EQ(driver->GetStatusMessage(), CString(c.pszMessage));
    EXPECT_NEAR(m_sim->X(), c.dEndX, 1e-9);
    // The stylus must be up at the end of both runs, the failed one included.
    EXPECT_TRUE(m_sim->Raised());
    EXPECT_EQ(m_sim->Calls(6), 1);
    EXPECT_EQ(m_sim->Calls(3), c.nFailingOperation ? 1 : 3);
    // The driver goes before the simulator, because its destructor still calls the controller to
    // release the keypad.
    driver.reset();
    m_sim.reset();
  }
}

}  // namespace quantrel_test

namespace quantrel_test {

// A move or trace whose reply never starts ends on its own bound from the call (twice its travel at
// its speed and a quick reply's bound), with the time-out and its bytes in the status line and the
// trace: a trace so ended leaves no profile, a return after a trace read whole keeps it, and the next
// call finds the controller on a new connection.
// The controller answers a trace once the traverse is done: at the slowest speed offered a trace takes
// its time, and its bound is twice that time plus the quick replies' one. The trace is kept short, yet
// longer than the quick replies' bound, so that a fixed bound would cut it; the traverse runs at its
// own pace.
const CSlowLineRow kQuantrelSlowLine({21}, "Quantrel.ATraceAtTheSlowestSpeedComesWhole");
TEST_F(Quantrel, ATraceAtTheSlowestSpeedComesWhole) {
  // The same 10 s as the limit of 10000 ms that the log names for a poll left unanswered.
  constexpr double kQuickReplyS = 10.0;
  Start(TQuantrelOptions{});
  auto driver = Driver();
  double slowest = kQuantrelSpeeds[0].dMm;
  // Takes the slowest speed from the driver's own table, so the test follows a change of the
  // speeds offered.
  for (const TQuantrelSpeed& s : kQuantrelSpeeds) slowest = std::min(slowest, s.dMm);
  driver->m_dSpeed = slowest;
  driver->SetMeasurementLength(0.03);
  // Makes sure that the traverse outlasts a quick reply's limit by a tenth; a shorter trace would
  // pass even with a fixed bound. A traverse of 12 s, for instance, has a bound of 2 x 12 + 10 =
  // 34 s.
  ASSERT_GT((driver->m_nPointsCount - 1) * driver->m_dSpacing / slowest, 1.1 * kQuickReplyS);
  ASSERT_TRUE(driver->StartMeasurement());
  // The guard only keeps a trace that never ends from hanging the suite.
  ASSERT_TRUE(WaitFor([&] { return driver->FetchData() || driver->m_nState == CIIQuantrel3000::STATE_FAILED; }, 120000));
  ASSERT_EQ(driver->m_nState, CIIQuantrel3000::STATE_DONE) << driver->GetStatusMessage().ToUtf8();
  std::unique_ptr<CKXMatrix16> profile(driver->ReturnProfile());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->GetNx(), driver->m_nPointsCount);
  EXPECT_EQ(static_cast<int>(m_sim->LastTrace().size()), driver->m_nPointsCount);
}

// Silences one operation per row and expects the call to end by itself. The return and the plain
// move are both operation 3: the first is made by the measurement after its trace, the second is
// called directly.
TEST_F(Quantrel, LongOperationsEndWithinTheirBoundsAndSayWhy) {
  enum EKind { kTrace, kStaticTrace, kReturn, kMove, kContinuousMove };
  struct Case {
    const char* where;
    int nOperation;
    EKind eKind;
  };
  const Case cases[] = {{"the trace", 11, kTrace},
                        {"the static trace", 14, kStaticTrace},
                        {"the return to the origin", 3, kReturn},
                        {"a move", 3, kMove},
                        {"a continuous move", 8, kContinuousMove}};
  const CString timedOut = FormatStringById(IDS_MEASURE_FAIL_TIMEOUT, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Start();
    auto driver = Driver();
    driver->m_dSpeed = 0.5;
    // 0.2 mm at 0.5 mm/s takes 0.4 s, so the trace's bound is 2 x 0.4 + 10 = 10.8 s, and most of
    // each row's time is the quick reply's part.
    driver->SetMeasurementLength(0.2);
    driver->m_bStaticMeasurement = c.eKind == kStaticTrace;
    driver->m_bReturnOrigin = c.eKind == kReturn;
    m_sim->SetFault(EQuantrelFault::Silence, c.nOperation);
    const size_t logBefore = SpyLogText().size();
    // Move and StartMoving run on the calling thread and return the failure themselves, so these
    // rows have no state to wait for.
    if (c.eKind == kMove || c.eKind == kContinuousMove) {
      // A move needs no trace: the silence is its own.
      EXPECT_FALSE(c.eKind == kMove ? driver->Move(0.5) : driver->StartMoving(25.0, 1));
      EXPECT_EQ(driver->GetStatusMessage(), timedOut);
    } else {
      ASSERT_TRUE(driver->StartMeasurement());
      // The guard only keeps a call that never ends from hanging the suite.
      const bool finished =
          WaitFor([&] { return driver->FetchData() || driver->m_nState == CIIQuantrel3000::STATE_FAILED; }, 120000);
      std::unique_ptr<CKXMatrix16> profile(driver->ReturnProfile());
      // The trace was read before the return began, so the profile is given although the state is
      // failed, and the log names the return as the part that ended.
      if (c.eKind == kReturn) {
        EXPECT_TRUE(finished);
        EXPECT_EQ(driver->m_nState, CIIQuantrel3000::STATE_FAILED);
        EXPECT_TRUE(profile);
        EXPECT_EQ(driver->GetStatusMessage(), timedOut);
        EXPECT_NE(SpyLogText().substr(logBefore).find("the return after the trace ends: " + timedOut.ToUtf8()), std::string::npos);
      } else {
        ExpectFaultEnd("silence", c.where, {IDS_MEASURE_FAIL_TIMEOUT, 0}, finished && driver->m_nState == CIIQuantrel3000::STATE_FAILED,
                       profile != nullptr, driver->GetStatusMessage(), SpyLogText().substr(logBefore), true);
      }
      EXPECT_EQ(driver->m_bBusy, 0);
    }
    // The connection that timed out is dropped; the next call takes a new one.
    m_sim->SetFault(EQuantrelFault::None, 0);
    IQuantrelController* p = Proxy();
    EXPECT_EQ(p->Initialize(0), 1);
    p->Release();
    // As in the calibration test, the driver is destroyed while the simulator can still answer its
    // last call.
    driver.reset();
    m_sim.reset();
  }
}

}  // namespace quantrel_test
