// The frames each export puts on the line, their order, and the message that confirms them.
#include <climits>
#include <initializer_list>
#include <utility>

#include "BrovellaTestSupport.h"

namespace {

// A 17-byte frame from (index, value) pairs; other bytes 0.
std::vector<BYTE> F(std::initializer_list<std::pair<int, int>> bytes) {
  std::vector<BYTE> frame(17, 0);
  for (const auto& [i, v] : bytes) frame[i] = static_cast<BYTE>(v);
  return frame;
}

}  // namespace

TEST_F(BrovellaLink, MoveGaugeBuildsOneFramePerAxisAndOneMessage) {
  Start(0);
  // Z only, long form: 100 - 64.
  ASSERT_EQ(lib.MoveGauge(wnd, 1035, 0, 0, 100, 1, 0, 0, 0, 0, 0), 1);
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, 1035));
  std::vector<TSimCommand> f = Frames(1);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].frame, F({{4, 36}, {6, 1}, {16, 0x75}}));

  // X negative with split count 0 (long form), then Y, which carries the message.
  CPostRecorder::Clear();
  ASSERT_EQ(lib.MoveGauge(wnd, 1035, -5, 3, 0, 0, 0x12, 0x20, 0, 0x15, 0), 1);
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, 1035));
  f = Frames(2);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].frame, F({{13, 0xFF}, {7, 5}, {10, 1}, {11, 0x29}, {12, 0x12}, {15, 0x15}, {16, 0x71}}));
  EXPECT_EQ(f[1].frame, F({{1, 3}, {3, 1}, {16, 0x72}}));
  EXPECT_EQ(CPostRecorder::Count(wnd, 1035), 1);

  // Short forms: X within the split, Y and Z without the long-form switch; Y negative, 24-bit amounts.
  CPostRecorder::Clear();
  ASSERT_EQ(lib.MoveGauge(wnd, 1035, 30, -70000, 200, 0, 1, 2, 2, 3, 0), 1);
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, 1035));
  f = Frames(4);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].frame, F({{4, 200}, {6, 1}, {16, 0x74}}));
  EXPECT_EQ(f[1].frame, F({{7, 30}, {10, 1}, {11, 42}, {12, 1}, {15, 3}, {16, 0x70}}));
  EXPECT_EQ(f[2].frame, F({{0, 8}, {1, 0x70}, {2, 0x11}, {3, 1}, {16, 0x72}}));
  EXPECT_EQ(CPostRecorder::Count(wnd, 1035), 1);

  // Nothing to move: the message comes at once and nothing is sent.
  CPostRecorder::Clear();
  ASSERT_EQ(lib.MoveGauge(wnd, 1099, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(CPostRecorder::Count(wnd, 1099), 1);
}

// Every signed amount of a move or scan goes out as a sign byte and the three low bytes of its magnitude;
// the magnitude of the most negative int is 2^31, not an overflow.
TEST_F(BrovellaLink, ExtremeAmountsOfMovesAndScans) {
  Start(0);
  struct TBytes {
    long long m;
    int lo, mid, hi;
  };
  auto bytes = [](long long m) { return TBytes{m, int(m & 0xFF), int((m % 65536) / 256), int((m / 65536) & 0xFF)}; };
  const int amounts[] = {INT_MIN, INT_MIN + 1, -16777217, -1, 1, 16777216, INT_MAX};
  std::size_t next = 1;
  UINT msg = 1100;
  constexpr int kPatientMs = 30000;  // a busy machine answers late, not wrongly
  // A move is refused while another is out: each waits for its message.
  auto move = [&](int nX, int nY, int nZ, int nSplit) {
    ++msg;
    if (lib.MoveGauge(wnd, msg, nX, nY, nZ, 1, 0x12, 0x20, nSplit, 0x15, 0) != 1) return false;
    return CPostRecorder::WaitFor(wnd, msg, 1, kPatientMs);
  };
  for (const int amount : amounts) {
    SCOPED_TRACE(amount);
    const bool neg = amount < 0;
    const long long mag = neg ? -static_cast<long long>(amount) : amount;
    std::vector<std::vector<BYTE>> want;
    // Z move with the long-form switch: beyond 64 the long form carries the amount less 64.
    ASSERT_TRUE(move(0, 0, amount, 0));
    TBytes z = bytes(mag > 64 ? mag - 64 : mag);
    want.push_back(F({{0, neg ? 4 : 0}, {4, z.lo}, {5, z.mid}, {1, z.hi}, {6, 1}, {16, mag > 64 ? 0x75 : 0x74}}));
    // X move, split count 0 (always the long form) and the largest split (never).
    for (const int split : {0, INT_MAX}) {
      ASSERT_TRUE(move(amount, 0, 0, split));
      const bool lf = mag > 20LL * split;
      TBytes x = bytes(lf ? mag - 20LL * split : mag);
      want.push_back(F({{13, neg ? 0xFF : 0}, {7, x.lo}, {8, x.mid}, {4, x.hi}, {10, 1}, {11, lf ? 0x29 : 0x48},
                        {12, 0x12}, {14, lf ? split & 0xFF : 0}, {15, 0x15}, {16, lf ? 0x71 : 0x70}}));
    }
    // Y move with the long-form switch: the high byte only in the long form.
    ASSERT_TRUE(move(0, amount, 0, 0));
    TBytes y = bytes(mag > 64 ? mag - 64 : mag);
    want.push_back(F({{0, neg ? 8 : 0}, {1, y.lo}, {2, y.mid}, {5, mag > 64 ? y.hi : 0}, {3, 1},
                      {16, mag > 64 ? 0x73 : 0x72}}));
    // The scans: no long form.
    ++msg;
    const TBytes s = bytes(mag);
    ASSERT_EQ(lib.ZScanning(wnd, msg, amount, 0x33), 1);
    want.push_back(F({{0, neg ? 4 : 0}, {4, s.lo}, {5, s.mid}, {1, s.hi}, {6, 0x33}, {16, 0x79}}));
    ASSERT_EQ(lib.YScanning(wnd, msg, amount, 0x34), 1);
    want.push_back(F({{0, neg ? 8 : 0}, {1, s.lo}, {2, s.mid}, {5, s.hi}, {3, 0x34}, {16, 0x77}}));
    ASSERT_EQ(lib.Scan(wnd, msg, amount, 0x47, amount, 0, 0x48, 0x49, 0x10, 0x4B, 0x4C), 1);
    want.push_back(F({{13, neg ? 0xFF : 0}, {7, s.lo}, {8, s.mid}, {4, s.hi}, {0, neg ? 8 : 0}, {1, s.lo},
                      {2, s.mid}, {5, s.hi}, {3, 1}, {9, 0x48}, {10, 0x47}, {11, 0x19}, {12, 0x49}, {14, 0x4B},
                      {15, 0x4C}, {16, 0x52}}));
    ASSERT_TRUE(CPostRecorder::WaitFor(wnd, msg, 3, kPatientMs));
    const std::vector<TSimCommand> f = Frames(next);
    ASSERT_EQ(f.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(f[i].frame, want[i]) << "frame " << i;
    next += want.size();
  }

  // Arguments that go out as a byte after an offset, at their extremes: only the low byte is sent.
  msg += 1;
  ASSERT_EQ(lib.MoveGauge(wnd, msg, 1, 0, 0, 0, 0, INT_MAX, INT_MAX, 0, 0), 1);  // short form: base + 40
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, msg, 1, kPatientMs));
  msg += 1;
  ASSERT_EQ(lib.MoveGauge(wnd, msg, 5, 0, 0, 0, 0, INT_MIN, 0, 0, 0), 1);  // long form: base + 9
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, msg, 1, kPatientMs));
  msg += 1;
  ASSERT_EQ(lib.Scan(wnd, msg, 1, 0, 1, 0, 0, 0, INT_MAX, 0, 0), 1);  // J + 9
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, msg, 1, kPatientMs));
  const std::vector<TSimCommand> f = Frames(next);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].frame[11], static_cast<BYTE>((INT_MAX + 40LL) & 0xFF));
  EXPECT_EQ(f[1].frame[11], static_cast<BYTE>((INT_MIN + 9LL) & 0xFF));
  EXPECT_EQ(f[2].frame[11], static_cast<BYTE>((INT_MAX + 9LL) & 0xFF));
}

TEST_F(BrovellaLink, MovesAtTheHeadGoOutBeforeQueuedCommands) {
  Start(0);
  sim->m_bAutoAck = false;
  ASSERT_EQ(lib.AskForGaugePosition(wnd, 1036), 1);
  ASSERT_TRUE(sim->WaitForCommands(2));
  ASSERT_EQ(lib.ZScanning(wnd, 1040, 5, 2), 1);
  ASSERT_EQ(lib.MoveGauge(wnd, 1035, 1, 1, 1, 0, 0, 0, 0, 0, 1), 1);
  sim->m_bAutoAck = true;
  sim->Send({10, 0x78, 0});
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, 1040));
  const std::vector<TSimCommand> f = Frames(2);
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].frame[16], 0x72);  // Y
  EXPECT_EQ(f[1].frame[16], 0x71);  // X (split count 0: long form)
  EXPECT_EQ(f[2].frame[16], 0x74);  // Z
  EXPECT_EQ(f[3].frame[16], 0x79);  // the Z scanning queued before
  EXPECT_EQ(CPostRecorder::Count(wnd, 1035), 1);
}

TEST_F(BrovellaLink, ScansAndSettingsOfModel0) {
  Start(0);
  ASSERT_EQ(lib.Scan(wnd, 1035, -300, 0x47, 0, 999, 0x48, 0x49, 0x10, 0x4B, 0x4C), 1);
  ASSERT_EQ(lib.ZScanning(wnd, 1041, -2, 0x33), 1);
  ASSERT_EQ(lib.YScanning(wnd, 1042, 70000, 0x34), 1);
  ASSERT_EQ(lib.ReInitPosition(), 1);
  ASSERT_EQ(lib.SendTextToLCD("ab{"), 1);
  ASSERT_TRUE(sim->WaitForCommands(6));
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, 1042));
  EXPECT_EQ(CPostRecorder::Count(wnd, 1035), 1);
  EXPECT_EQ(CPostRecorder::Count(wnd, 1041), 1);
  const std::vector<TSimCommand> f = Frames(1);
  ASSERT_EQ(f.size(), 5u);
  // A Y amount of 0 takes the negative sign byte and no Y flag.
  EXPECT_EQ(f[0].frame, F({{13, 0xFF}, {7, 0x2C}, {8, 0x01}, {0, 8}, {3, 0}, {9, 0x48}, {10, 0x47}, {11, 0x19},
                           {12, 0x49}, {14, 0x4B}, {15, 0x4C}, {16, 0x52}}));
  EXPECT_EQ(f[1].frame, F({{0, 4}, {4, 2}, {6, 0x33}, {16, 0x79}}));
  EXPECT_EQ(f[2].frame, F({{1, 0x70}, {2, 0x11}, {5, 0x01}, {3, 0x34}, {16, 0x77}}));
  EXPECT_EQ(f[3].frame, F({{16, 0x50}}));
  std::vector<BYTE> text(17, ' ');
  text[0] = 'a';
  text[1] = 'b';
  text[2] = 0;
  text[16] = 0x90;
  EXPECT_EQ(f[4].frame, text);
}

TEST_F(BrovellaLink, DBFormsOfModel1) {
  Start(1);
  ASSERT_EQ(lib.MoveGaugeDB(wnd, 1035, 300, 70000, 1, 2, 3, 4), 1);
  ASSERT_EQ(lib.ScanDB(wnd, 1036, 0x1234, -1, 0x050607, 5, 6, 7, 8), 1);
  ASSERT_EQ(lib.InitParam(2, 3, 9, 10, 11, 12), 1);
  ASSERT_EQ(lib.Scan(wnd, 1037, 5, 1, 5, 0, 1, 1, 1, 1, 1), 1);
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, 1037));
  EXPECT_EQ(CPostRecorder::Count(wnd, 1035), 1);
  EXPECT_EQ(CPostRecorder::Count(wnd, 1036), 1);
  std::vector<TSimCommand> f = Frames();
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].frame, F({{4, 0x70}, {5, 0x11}, {6, 0x01}, {10, 0x2C}, {11, 0x01}, {12, 1}, {13, 2}, {14, 3},
                           {15, 4}, {16, 0x53}}));
  EXPECT_EQ(f[1].frame, F({{4, 7}, {5, 6}, {6, 5}, {7, 0xFF}, {10, 0x34}, {11, 0x12}, {12, 5}, {13, 6}, {14, 7},
                           {15, 8}, {16, 0x52}}));
  EXPECT_EQ(f[2].frame, F({{7, 3}, {10, 2}, {12, 9}, {13, 10}, {14, 11}, {15, 12}, {16, 0x51}}));
  EXPECT_EQ(f[3].frame, F({{16, 0x52}}));  // model 1 sends the code alone

  // The DA10 scan: the first frame at once, the second through the queue.
  CPostRecorder::Clear();
  ASSERT_EQ(lib.ScanDBTS10(wnd, 1038, 1, 2, 3, 11, 12, 13, 14, 15, 16, 17, 18), 1);
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, 1038));
  f = Frames(4);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].frame, F({{7, 2}, {10, 1}, {12, 11}, {13, 12}, {14, 13}, {15, 14}, {16, 0x51}}));
  EXPECT_EQ(f[1].frame, F({{4, 3}, {7, 2}, {10, 1}, {12, 15}, {13, 16}, {14, 17}, {15, 18}, {16, 0x52}}));
}

TEST_F(BrovellaLink, SingleBytesForGaugesRangesAndRawFrames) {
  Start(1);
  ASSERT_EQ(lib.ChangeCurrentGamme(1, -3), 1);
  ASSERT_EQ(lib.ChangeCurrentGamme(2, 2), 1);
  ASSERT_EQ(lib.ChangeCurrentGamme(1, 0), 1);
  ASSERT_TRUE(sim->WaitForRaw(5));
  ASSERT_EQ(lib.ChangeCurrentGauge(2, 0x33), 1);
  ASSERT_TRUE(sim->WaitForRaw(8));
  EXPECT_EQ(sim->Raw(), (std::vector<BYTE>{0x18, 0x18, 0x18, 0x21, 0x21, 0x1F, 0x16, 0x33}));

  // Raw frames without an address byte, a byte at a time: the frame count is the high nibble + 1.
  std::vector<BYTE> frames(17, 0x41);
  frames[0] = 0x0F;
  ASSERT_EQ(lib.SendSpecificCommand(0x31, frames.data()), 1);
  ASSERT_TRUE(sim->WaitForRaw(8 + 1 + 17, 5000));
  const std::vector<BYTE> raw = sim->Raw();
  ASSERT_EQ(raw.size(), 8u + 1 + 17);
  EXPECT_EQ(raw[8], 0x31);
  EXPECT_EQ(std::vector<BYTE>(raw.begin() + 9, raw.end()), frames);
}

TEST_F(BrovellaLink, AltitudeRequestIsConfirmedByTheAltitude) {
  Start(0);
  lib.SetGaugeIdentifier(5);
  sim->m_nAltitudeRaw = 0x1000;
  ASSERT_EQ(lib.AskForGaugeAltitude(wnd, 1037, 2), 1);
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, 1037));
  EXPECT_EQ(sim->Commands().back().nAddress, 0x1E);
  EXPECT_EQ(lib.GetAltitude(), 0xF000);
  ASSERT_EQ(lib.AskForGaugeAltitude(wnd, 1037, 1), 1);
  ASSERT_TRUE(CPostRecorder::WaitFor(wnd, 1037, 2));
  EXPECT_EQ(sim->Commands().back().nAddress, 0x14);
  lib.SetGaugeIdentifier(0);
}

TEST_F(BrovellaLink, StopAllProcessDiscardsTheQueueAndSendsTheStopCode) {
  Start(0);
  // The stage acknowledges the stop code alone, as it reads it: the stop command's count-down runs in
  // the library's cycles, and a stop answered after it would end the next command in its place.
  sim->m_bAutoAck = false;
  sim->m_bAckStop = true;
  // A command in flight without a count-down, so that the two after it stay queued however late this
  // thread queues them.
  ASSERT_EQ(lib.ZScanning(wnd, 1036, 1, 1), 1);
  ASSERT_TRUE(sim->WaitForCommands(2));
  const HWND other = Window(0x2001);
  ASSERT_EQ(lib.ZScanning(other, 1040, 1, 1), 1);
  ASSERT_EQ(lib.YScanning(other, 1041, 1, 1), 1);
  EXPECT_EQ(lib.StopAllProcess(), 1);
  EXPECT_EQ(CPostRecorder::Count(other, kNotConfirmed), 2);
  ASSERT_TRUE(sim->WaitForCommands(3));
  EXPECT_EQ(sim->Commands()[2].nAddress, 0xEE);
  // After the stop's acknowledgement the link goes on.
  sim->m_bAutoAck = true;
  ASSERT_EQ(lib.AskForGaugePosition(wnd, 1037), 1);
  EXPECT_TRUE(CPostRecorder::WaitFor(wnd, 1037));
  // The command in flight was dropped unconfirmed; the stop's acknowledgement ended the stop only.
  EXPECT_EQ(CPostRecorder::Count(wnd, 1036), 0);
  EXPECT_EQ(sim->Commands().size(), 4u);
}
