// The gauge's serial port on its own: baud rates, the parity switched per write, closed ports.
#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BrovellaApp.h"
#include "BrovellaTestSupport.h"
#include "GaugeSerialPort.h"
#include "GaugeSimulator.h"

TEST(GaugeSerialPort, SnapsUnknownBaudRates) {
  const std::pair<DWORD, DWORD> cases[] = {{9601, 115200}, {57600, 57600}, {14400, 14400},
                                           {256000, 256000}, {0, 115200},     {230400, 115200}};
  for (const auto& [in, out] : cases) EXPECT_EQ(CGaugeSerialPort::SnapBaudRate(in), out) << in;
}

TEST(GaugeSerialPort, WritesUnderTheirParityAndReturnToSpace) {
  CGaugeSimulator sim(1);
  sim.m_bAutoAck = false;
  const SHORT port = sim.MapToComPort();
  CGaugeSerialPort serial;
  EXPECT_EQ(serial.BytesWaiting(), 0u);
  ASSERT_TRUE(serial.Open(port));
  EXPECT_TRUE(serial.Open(port));  // already open
  auto lineFlags = [&] { return sim.LineFlags() & (CMSPAR | PARODD); };
  EXPECT_EQ(lineFlags(), tcflag_t(CMSPAR));
  ASSERT_TRUE(serial.SetParity('M'));
  EXPECT_EQ(lineFlags(), tcflag_t(CMSPAR | PARODD));
  const BYTE bytes[] = {0x1E, 0x15};
  ASSERT_TRUE(serial.Write(bytes, 2, 'M', false));
  EXPECT_EQ(lineFlags(), tcflag_t(CMSPAR));
  ASSERT_TRUE(sim.WaitForRaw(2));
  EXPECT_EQ(sim.Raw(), (std::vector<BYTE>{0x1E, 0x15}));

  sim.Send({10, 0x78, 0, 12});
  ASSERT_TRUE(WaitUntil([&] { return serial.BytesWaiting() == 4; }));
  BYTE got[4];
  ASSERT_TRUE(serial.Read(got, 4));
  EXPECT_EQ(got[1], 0x78);
  serial.Close();
  EXPECT_FALSE(serial.IsOpen());
  EXPECT_FALSE(serial.Write(bytes, 1, 0, false));
  EXPECT_FALSE(serial.SetParity('M'));
}

TEST(GaugeSerialPort, EmptyFramesAndZeroAddressesSendNothing) {
  CBrovellaApp app;
  app.InitInstance();  // an unopened port
  const BYTE zeros[17] = {};
  EXPECT_TRUE(app.SendFrame(zeros, 'S', FALSE));
  EXPECT_TRUE(app.SendAddressByte(0));
  EXPECT_FALSE(app.SendAddressByte(0x0A));
  EXPECT_EQ(app.FinishCom(), 0);
  app.ExitInstance();
}

// A caller may write as soon as the start call returns (a DA10 scan's first frame goes out at once)
// and the device may answer at once: the reader's start-up purge must be behind us by then, however
// late the reader runs. Here the reader is held until the start call waits for it, or else until the
// device has sent a period frame (which a purge after it would throw away).
TEST(GaugeSerialPort, WhatComesAfterTheStartIsNotPurged) {
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  setenv("QUORLANDS_COM171", name, 1);
  std::mutex m;
  std::condition_variable cv;
  bool startWaits = false, sent = false;
  CBrovellaApp app;
  app.InitInstance();
  app.m_fnReaderStarting = [&] {
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return startWaits || sent; });
  };
  app.m_fnStartWaiting = [&] {
    std::lock_guard<std::mutex> lk(m);
    startWaits = true;
    cv.notify_all();
  };
  ASSERT_TRUE(app.StartCom(1, 171, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
  const BYTE period[] = {12, 0x34, 0x12};
  ASSERT_EQ(write(master, period, sizeof period), static_cast<ssize_t>(sizeof period));
  {
    std::lock_guard<std::mutex> lk(m);
    sent = true;
    cv.notify_all();
  }
  EXPECT_TRUE(WaitUntil([&] { return app.Period() == 0x1234; }));
  app.FinishCom();
  app.ExitInstance();
  close(master);
  close(slave);
  unsetenv("QUORLANDS_COM171");
}

// A stop called while the reader writes the one queued command (the caller's thread runs between the
// write and the command's taking its place in flight): the command is discarded with 1224, the stop
// goes out next, and the command's late confirmation finds nothing to confirm. The stop command, made
// as the queued one is freed, may take its place in memory: it is not the command just written.
TEST(BrovellaReader, AStopWhileTheOnlyQueuedCommandGoesOutIsSentNext) {
  CGaugeSimulator sim(1);
  sim.m_bAutoAck = false;
  const SHORT port = sim.MapToComPort();
  CBrovellaApp app;
  app.InitInstance();
  bool stopped = false;
  app.m_fnCommandWritten = [&] {
    if (!stopped) app.StopAllProcess();
    stopped = true;
  };
  ASSERT_TRUE(app.StartCom(1, port, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
  CPostRecorder::Clear();
  const HWND wnd = Window(0x3000);
  BYTE frame[kGaugeFrameSize] = {};
  frame[16] = app.Code(CMD_POSITION);
  app.AddTail(CGaugeCommand(app.UnitByte(UNIT_FRAME_ADDRESS), frame[16], 'S', 1, wnd, 1036, frame,
                            CGaugeCommand::kNoLimit));
  EXPECT_TRUE(sim.WaitForCommands(2));
  const std::vector<TSimCommand> sent = sim.Commands();
  ASSERT_GE(sent.size(), 1u);
  EXPECT_EQ(sent[0].frame.size(), 17u);
  if (sent.size() >= 2) {
    EXPECT_EQ(sent[1].nAddress, 0xEE);
  }
  EXPECT_EQ(CPostRecorder::Count(wnd, kNotConfirmed), 1);
  // The key frame after the confirmation shows when it was read.
  sim.Send({10, frame[16], 0, 15, 0x5A, 0});
  EXPECT_TRUE(WaitUntil([&] { return app.RemoteKey() == 0x5A; }));
  EXPECT_EQ(CPostRecorder::Count(wnd, 1036), 0);
  app.FinishCom();
  app.ExitInstance();
}

// Every command of the models' table, sent waiting for its answer to a device that answers nothing,
// ends within its time limit: its count-down where it has one, the silence period where it has none.
// Its window hears 1224, and the request queued behind it is answered once the device speaks again.
// Each row is a link of its own, all at once.
TEST(BrovellaReader, EveryCommandInFlightEndsWithinItsTimeLimit) {
  struct TRow {
    int nModel;
    int nIndex;
    SHORT nCountdown;
    HWND hWnd;
    HWND hAfter;
    std::unique_ptr<CGaugeSimulator> pSim;
    std::unique_ptr<CBrovellaApp> pApp;
  };
  std::vector<TRow> rows;
  std::uintptr_t window = 0x7000;
  for (int model = 0; model < kGaugeModelCount; ++model)
    for (int index = 0; index < static_cast<int>(std::size(ModelCommandCodes[model])); ++index)
      for (SHORT countdown : {CGaugeCommand::kDefaultCountdown, CGaugeCommand::kNoLimit}) {
        rows.push_back({model, index, countdown, Window(window), Window(window + 1), nullptr, nullptr});
        window += 2;
      }
  CPostRecorder::Clear();
  for (TRow& r : rows) {
    r.pSim = std::make_unique<CGaugeSimulator>(r.nModel);
    const SHORT port = r.pSim->MapToComPort();
    r.pApp = std::make_unique<CBrovellaApp>();
    r.pApp->InitInstance();
    ASSERT_TRUE(r.pApp->StartCom(r.nModel, port, 0, 0, 0, 0, 0, 0, 0, 0, Window(0x6000)));
    r.pSim->m_bSilent = true;
    BYTE frame[kGaugeFrameSize] = {};
    frame[0] = 1;  // a frame that goes out whatever its code
    frame[16] = r.pApp->Code(r.nIndex);
    r.pApp->AddTail(CGaugeCommand(r.pApp->UnitByte(UNIT_FRAME_ADDRESS), frame[16], 'S', 1, r.hWnd, 1099, frame,
                                  r.nCountdown));
  }
  const auto name = [](const TRow& r) {
    return "model " + std::to_string(r.nModel) + " command " + std::to_string(r.nIndex) +
           (r.nCountdown == CGaugeCommand::kNoLimit ? " without a count-down" : " with its count-down");
  };
  // One guard for all rows, which run at once; it only keeps a command that never ends from hanging
  // the suite.
  const auto all = [&](HWND TRow::*which, UINT nMsg) {
    WaitUntil([&] {
      return std::all_of(rows.begin(), rows.end(), [&](const TRow& r) { return CPostRecorder::Count(r.*which, nMsg) > 0; });
    }, 4 * CBrovellaApp::kSilenceMs);
  };
  all(&TRow::hWnd, kNotConfirmed);
  for (TRow& r : rows) {
    EXPECT_EQ(CPostRecorder::Count(r.hWnd, kNotConfirmed), 1) << name(r);
    EXPECT_EQ(CPostRecorder::Count(r.hWnd, 1099), 0) << name(r);
  }
  for (TRow& r : rows) {
    r.pSim->m_bSilent = false;
    BYTE frame[kGaugeFrameSize] = {};
    frame[16] = r.pApp->Code(CMD_POSITION);
    r.pApp->AddTail(CGaugeCommand(r.pApp->UnitByte(UNIT_FRAME_ADDRESS), frame[16], 'S', 1, r.hAfter, 1036, frame,
                                  CGaugeCommand::kDefaultCountdown));
  }
  all(&TRow::hAfter, 1036);
  for (TRow& r : rows) EXPECT_EQ(CPostRecorder::Count(r.hAfter, 1036), 1) << name(r);
  for (TRow& r : rows) {
    r.pApp->FinishCom();
    r.pApp->ExitInstance();
  }
}
