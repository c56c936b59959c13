// What the reader thread makes of the device's frames: positions, stops, keys, period, ports, altitude
// and its samples; count-downs, requests to send again, unknown codes, garbage and cut frames.
#include <climits>
#include <thread>

#include "BrovellaTestSupport.h"

namespace {

// Sends the frames, then a remote key frame, and waits until the key arrived: everything before it
// has been decoded.
void SendAndSettle(const TBrovella& lib, CGaugeSimulator& sim, std::vector<BYTE> bytes, BYTE key) {
  bytes.insert(bytes.end(), {15, key, 0x80});
  sim.Send(bytes);
  ASSERT_TRUE(WaitUntil([&] { return lib.GetRemoteKeyPressed() == key; }));
}

}  // namespace

TEST_F(BrovellaLink, PositionsStopsAndKeysOfModel0) {
  // Model 1 clears the high parts: 16-bit positions follow.
  Start(1);
  SendAndSettle(lib, *sim, {11, 0, 0, 16, 0, 0}, 1);
  ASSERT_EQ(lib.FinishCom(), 1);
  started = false;

  Start(0);
  SendAndSettle(lib, *sim, {12, 0x00, 0x80, 13, 0xFF, 0x7F, 14, 0x02, 0x00}, 2);
  EXPECT_EQ(lib.GetPositionX(), -32768);
  EXPECT_EQ(lib.GetPositionY(), 32767);
  EXPECT_EQ(lib.GetPositionZ(), 2);
  // High parts make 24-bit counts and stay in force.
  SendAndSettle(lib, *sim, {11, 0x01, 0xFF, 16, 0x80, 0, 12, 0x00, 0x80, 13, 0xFF, 0xFF, 14, 0, 0}, 3);
  EXPECT_EQ(lib.GetPositionX(), 98304);
  EXPECT_EQ(lib.GetPositionY(), -1);
  EXPECT_EQ(lib.GetPositionZ(), -8388608);
  SendAndSettle(lib, *sim, {12, 0x01, 0x00}, 4);
  EXPECT_EQ(lib.GetPositionX(), 65537);

  // Stops: bit 7 of the byte is inverted, bits 6 cleared.
  sim->Send({15, 0x07, 0x85});
  ASSERT_TRUE(WaitUntil([&] { return lib.GetRemoteKeyPressed() == 7; }));
  EXPECT_EQ(lib.GetButtees(), 0x05);
  sim->Send({15, 0x08, 0x45});
  ASSERT_TRUE(WaitUntil([&] { return lib.GetRemoteKeyPressed() == 8; }));
  EXPECT_EQ(lib.GetButtees(), 0x85);

  // A position request is answered by the simulator's values.
  sim->m_nX = 0x123456;
  sim->m_nY = -5 & 0xFFFFFF;
  sim->m_nZ = 7;
  sim->m_nKey = 9;
  sim->m_nStopsByte = 0x81;
  ASSERT_EQ(lib.AskForGaugePosition(wnd, 1036), 1);
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, 1036));
  EXPECT_EQ(lib.GetPositionX(), 0x123456);
  EXPECT_EQ(lib.GetPositionY(), -5);
  EXPECT_EQ(lib.GetPositionZ(), 7);
  EXPECT_EQ(lib.GetRemoteKeyPressed(), 9);
  EXPECT_EQ(lib.GetButtees(), 0x01);
}

TEST_F(BrovellaLink, PeriodAndInputPortsOfModel1) {
  Start(1);
  sim->m_nPeriod = 1234;
  sim->m_nPorts[0] = 1;
  sim->m_nPorts[1] = 3;
  sim->m_nPorts[2] = 4;
  sim->m_nPorts[3] = 5;
  sim->m_nKey = 6;
  ASSERT_EQ(lib.AskForGaugePosition(wnd, 1036), 1);
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, 1036));
  EXPECT_EQ(lib.GetPeriode(), 1234);
  EXPECT_EQ(lib.GetPort1(), 1);
  EXPECT_EQ(lib.GetPort3(), 3);
  EXPECT_EQ(lib.GetPort4(), 4);
  EXPECT_EQ(lib.GetPort5(), 5);
  EXPECT_EQ(lib.GetPort6(), 6);
  EXPECT_EQ(lib.GetRemoteKeyPressed(), 6);
  EXPECT_EQ(lib.GetButtees(), 0);
  EXPECT_EQ(lib.GetPositionX(), 0);
  EXPECT_EQ(lib.GetPositionY(), 0);
  EXPECT_EQ(lib.GetPositionZ(), 0);
}

TEST_F(BrovellaLink, AltitudeConversionsAndSamples) {
  Start(0);
  struct Case {
    SHORT id;
    int raw;
    int altitude;
  };
  const Case cases[] = {{0, 0x8000, 0}, {0, 0x0000, 0x8000}, {0, 0x7FFF, 0xFFFF}, {2, 0, 0},
                        {2, 0x1000, 0x7000}, {5, 0x1000, 0xF000}};
  BYTE key = 20;
  for (const Case& c : cases) {
    lib.SetGaugeIdentifier(c.id);
    SendAndSettle(lib, *sim, {20, static_cast<BYTE>(c.raw), static_cast<BYTE>(c.raw >> 8)}, ++key);
    EXPECT_EQ(lib.GetAltitude(), c.altitude) << c.id << " " << c.raw;
  }
  lib.SetGaugeIdentifier(0);

  // Five samples, limit 3, skip 1: the second and third.
  int values[8] = {};
  SendAndSettle(lib, *sim, {20, 1, 0x80, 30, 2, 0x80, 20, 3, 0x80, 20, 4, 0x80, 20, 5, 0x80}, ++key);
  EXPECT_EQ(lib.GetValues(values, 3, 1), 2);
  EXPECT_EQ(values[0], 2);
  EXPECT_EQ(values[1], 3);
  EXPECT_EQ(lib.GetValues(values, 3, 0), 0);  // emptied
  SendAndSettle(lib, *sim, {20, 1, 0x80, 20, 2, 0x80}, ++key);
  EXPECT_EQ(lib.GetValues(values, 8, 6), 0);  // fewer than skip: emptied
  EXPECT_EQ(lib.GetValues(values, 8, 0), 0);
  SendAndSettle(lib, *sim, {20, 1, 0x80, 20, 2, 0x80}, ++key);
  EXPECT_EQ(lib.GetAltitude(), 2);
  EXPECT_EQ(lib.GetValues(values, 8, 0), 0);  // the altitude getter empties them too
  // The most negative limit with a skip copies nothing (the room left is negative, not an overflow).
  SendAndSettle(lib, *sim, {20, 1, 0x80, 20, 2, 0x80}, ++key);
  EXPECT_EQ(lib.GetValues(values, INT_MIN, 1), 0);
  EXPECT_EQ(lib.GetValues(values, 8, 0), 0);
}

TEST_F(BrovellaLink, UnansweredCommandsEndWith1224) {
  Start(0);
  sim->m_bAutoAck = false;
  ASSERT_EQ(lib.AskForGaugePosition(wnd, 1036), 1);
  ASSERT_TRUE(sim->WaitForCommands(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // In flight: a second request is refused.
  EXPECT_EQ(lib.AskForGaugePosition(wnd, 1036), 0);
  EXPECT_TRUE(CPostRecorder::WaitFor(wnd, kNotConfirmed, 1, 3000));
  EXPECT_EQ(CPostRecorder::Count(wnd, 1036), 0);
  // Dropped in the next cycle: requests are accepted again.
  EXPECT_TRUE(WaitUntil([&] { return lib.AskForGaugePosition(wnd, 1036) == 1; }));
}

TEST_F(BrovellaLink, TheDeviceMayAskForACommandAgainABoundedNumberOfTimes) {
  Start(0);
  sim->m_nNaks = 1;
  ASSERT_EQ(lib.ZScanning(wnd, 1040, 3, 1), 1);
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, 1040));
  std::vector<TSimCommand> f = Frames(1);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].frame, f[1].frame);

  // A device that always asks again: the command ends unconfirmed after its resends.
  sim->m_nNaks = 1000;
  ASSERT_EQ(lib.ZScanning(wnd, 1041, 3, 1), 1);
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, kNotConfirmed, 1, 5000));
  EXPECT_EQ(CPostRecorder::Count(wnd, 1041), 0);
  EXPECT_EQ(Frames(3).size(), 26u);
  sim->m_nNaks = 0;
  ASSERT_EQ(lib.ZScanning(wnd, 1042, 3, 1), 1);
  EXPECT_TRUE(CPostRecorder::WaitFor(wnd, 1042));
}

TEST_F(BrovellaLink, AnUnknownFrameCodeStopsEverything) {
  Start(0);
  sim->m_bAutoAck = false;
  ASSERT_EQ(lib.AskForGaugePosition(wnd, 1036), 1);
  ASSERT_TRUE(sim->WaitForCommands(2));
  const HWND w2 = Window(0x2002), w3 = Window(0x2003);
  ASSERT_EQ(lib.ZScanning(w2, 1040, 1, 1), 1);
  ASSERT_EQ(lib.YScanning(w3, 1041, 1, 1), 1);
  sim->Send({17, 0, 0});
  ASSERT_TRUE(CPostRecorder::WaitFor(notify, kLinkFailed));
  EXPECT_EQ(CPostRecorder::Count(w2, kNotConfirmed), 1);
  EXPECT_EQ(CPostRecorder::Count(w3, kNotConfirmed), 1);
  ASSERT_TRUE(sim->WaitForCommands(3));
  EXPECT_EQ(sim->Commands()[2].nAddress, 0xEE);
}

TEST_F(BrovellaLink, GarbageAndCutFramesDoNotMisalignLaterFrames) {
  Start(0);
  // The protocol error sends the stop code; its acknowledgement would mix with the bytes below.
  sim->m_bAutoAck = false;
  // Stray bytes ahead of good frames: one protocol error, then the frames are read in step.
  SendAndSettle(lib, *sim, {0x55, 0x66, 0x00, 11, 0, 0, 12, 0x10, 0x00}, 0x21);
  EXPECT_EQ(lib.GetPositionX(), 16);
  EXPECT_EQ(CPostRecorder::Count(notify, kLinkFailed), 1);

  // The start of a frame whose rest never came, then good frames after a whole poll cycle without
  // bytes: read behind a key frame in one write, then two commands sent a cycle apart, so that the
  // cycle of the first one read nothing.
  sim->Send({15, 0x2A, 0x80, 12, 0x34});
  ASSERT_TRUE(WaitUntil([&] { return lib.GetRemoteKeyPressed() == 0x2A && sim->Unread() == 0; }));
  const std::size_t before = sim->Commands().size();
  ASSERT_EQ(lib.ReInitPosition(), 1);
  ASSERT_EQ(lib.ReInitPosition(), 1);
  ASSERT_TRUE(sim->WaitForCommands(before + 2, 10000));
  SendAndSettle(lib, *sim, {12, 0x20, 0x00}, 0x22);
  EXPECT_EQ(lib.GetPositionX(), 32);
  EXPECT_EQ(CPostRecorder::Count(notify, kLinkFailed), 1);

  // Frames split over several reads are joined: the library's thread waits in the confirmation read
  // with each piece until the next piece is there, so no poll cycle between two pieces reads nothing.
  const std::size_t sent = sim->Commands().size();
  ASSERT_EQ(lib.ZScanning(wnd, 1050, 1, 1), 1);
  ASSERT_EQ(lib.ZScanning(wnd, 1051, 1, 1), 1);
  ASSERT_TRUE(sim->WaitForCommands(sent + 1, 10000));
  CPostRecorder::Hold(wnd, 1050);
  sim->Send({10, 0x79, 0, 13, 0x05});
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, 1050, 1, 10000));
  // The second scan goes out in the next cycle, ahead of its read: its confirmation may come first.
  sim->Send({0x00, 10, 0x79, 0, 14});
  ASSERT_TRUE(WaitUntil([&] { return sim->Unread() == 5; }));
  CPostRecorder::Hold(wnd, 1051);
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, 1051, 1, 10000));
  sim->Send({0x06, 0x00});
  ASSERT_TRUE(WaitUntil([&] { return sim->Unread() == 2; }));
  CPostRecorder::Release();
  SendAndSettle(lib, *sim, {}, 0x23);
  EXPECT_EQ(lib.GetPositionY(), 5);
  EXPECT_EQ(lib.GetPositionZ(), 6);
  EXPECT_EQ(CPostRecorder::Count(notify, kLinkFailed), 1);
}
