// The Brovella shared library: its one application object and the exported functions, which build
// the device's commands and queue them for the reader thread. The version script beside this file
// keeps every other symbol local.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "BrovellaApp.h"
#include "Brovella.h"
#include "Saturated.h"

namespace {

// Created when the library is loaded, finished when it is unloaded.
struct TBrovellaModule {
  // Declared as a plain member, so it is fully built before the constructor body calls
  // InitInstance and still whole when the destructor calls ExitInstance.
  CBrovellaApp app;
  TBrovellaModule() { app.InitInstance(); }
  ~TBrovellaModule() { app.ExitInstance(); }
};
TBrovellaModule theModule;

CBrovellaApp& App() { return theModule.app; }

// Bytes of a value: quotients and remainders truncate toward zero. 64 bits, so that the magnitude of
// the most negative amount is a value and not an overflow.
using TAmount = long long;
// The cast keeps the value modulo 256. For 70000, Lo gives 112, Mid gives 17 (remainder 4464 over
// 256) and Hi gives 1: 112 + 17 * 256 + 65536 = 70000. A negative amount is not split in two's
// complement: -1 gives 255, 0, 0. Callers whose frame has a sign byte therefore pass the
// magnitude.
BYTE Lo(TAmount v) { return static_cast<BYTE>(v); }
BYTE Mid(TAmount v) { return static_cast<BYTE>((v % 65536) / 256); }
BYTE Hi(TAmount v) { return static_cast<BYTE>(v / 65536); }
// Gives the same byte as Mid without taking the remainder first: the multiples of 65536 add
// multiples of 256 to the quotient, which the cast drops. 70000 / 256 is 273, and 273 - 256 is 17.
BYTE Hi2(TAmount v) { return static_cast<BYTE>(v / 256); }

// The indexes come in the order low, middle, high. They are separate arguments because several
// frames do not keep the three bytes together: the X amount, for example, has its high byte in 4
// and the others in 7 and 8.
void Put3(BYTE* frame, int i0, int i1, int i2, TAmount v) {
  frame[i0] = Lo(v);
  frame[i1] = Mid(v);
  frame[i2] = Hi(v);
}

// A frame command at the frame address, sent under space parity.
CGaugeCommand FrameCommand(int nCodeIndex, int bWait, HWND hWnd, int nMessage, const BYTE* frame, SHORT nCountdown) {
  // The command's own code comes from nCodeIndex, while byte 16 of the frame must already have
  // been filled by the caller. The two may differ: the long moves in MoveGauge put the long code
  // in the frame and the short one in the command.
  CBrovellaApp& app = App();
  return CGaugeCommand(app.UnitByte(UNIT_FRAME_ADDRESS), app.Code(nCodeIndex), 'S', bWait, hWnd, nMessage, frame,
                       nCountdown);
}

// A move or scan: confirmed by its code, no count-down.
BOOL QueueMotion(int nCodeIndex, HWND hWnd, int nMessage, BYTE* frame) {
  // Byte 16 holds the command code and is written before the frame is handed on. Neither a time
  // bound nor a value count is set here, unlike in QueueBoundedMotion.
  frame[16] = App().Code(nCodeIndex);
  App().AddTail(FrameCommand(nCodeIndex, 1, hWnd, nMessage, frame, CGaugeCommand::kNoLimit));
  return TRUE;
}

// A DB move or scan, whose frame gives its pace: it is bounded in time (twice its travel and the
// silence period) and a scan by the values it streams, so that a stage that keeps talking without
// ending it never holds the caller for ever.
BOOL QueueBoundedMotion(int nCodeIndex, HWND hWnd, int nMessage, BYTE* frame, int nWord, TAmount nLead,
                        TAmount nPoints, bool bValues) {
  frame[16] = App().Code(nCodeIndex);
  CGaugeCommand cmd = FrameCommand(nCodeIndex, 1, hWnd, nMessage, frame, CGaugeCommand::kNoLimit);
  // The word is read as the start of a 16-bit count up to 65536, so a larger word means a faster
  // pace: 64536 leaves 1000 timer ticks per step, and 0 leaves the full 65536. The mask keeps the
  // difference at 1 or more, so the time per step is never zero or negative.
  const double tickMs = (65536 - (nWord & 0xFFFF)) * 1000.0 / kGaugeTimerHz;
  // Lead and points count by magnitude, since travel in either direction takes time.
  const double leadMs = static_cast<double>(std::llabs(nLead)) * tickMs;
  const double runMs = static_cast<double>(std::llabs(nPoints)) * tickMs;
  const double boundMs = 2.0 * (leadMs + runMs) + CBrovellaApp::kSilenceMs;
  // The cap of 2.0e9 fits a signed 32-bit number; a slow pace over a long travel would otherwise
  // go far beyond it.
  cmd.m_nBoundMs = SaturatedLong(std::min(boundMs, 2.0e9));
  // A run of n steps has n + 1 values, both ends included: nPoints of 10 or -10 gives 11, and 0
  // gives 1. The addition is done in 64 bits and the result capped before it is narrowed to int.
  if (bValues) cmd.m_nValues = static_cast<int>(std::min<TAmount>(std::llabs(nPoints) + 1, 0x3FFFFFFF));
  App().AddTail(cmd);
  return TRUE;
}

// One byte under mark parity.
CGaugeCommand SingleByte(BYTE nAddress) { return CGaugeCommand(nAddress, 0, 'M', 0); }

// Frames of the DB forms: value A in bytes 10 and 11, position B in bytes 7 to 9, four bytes from 12.
void PutDB(BYTE* frame, int nA, const BYTE (&tail)[4]) {
  // Byte 16 and the position bytes are left to the caller, because the DB forms differ in which
  // amounts they send and under which code.
  frame[10] = Lo(nA);
  frame[11] = Hi2(nA);
  std::memcpy(frame + 12, tail, 4);
}

}  // namespace

// The bodies of the exported functions; the exports below run them so that nothing thrown (a memory
// exception) ever leaves the library: the caller gets the failure value instead.
namespace exports {


// ---- link ----------------------------------------------------------------------------------------

BOOL StartCom(int nModel, SHORT nPort, SHORT n3, BYTE n4, BYTE n5, BYTE n6, BYTE n7, BYTE n8, BYTE n9, BOOL b10,
              HWND hNotify) {
  return App().StartCom(nModel, nPort, n3, n4, n5, n6, n7, n8, n9, b10, hNotify);
}

BOOL FinishCom() { return App().FinishCom(); }

BOOL StopAllProcess() { return App().StopAllProcess(); }

// ---- requests ------------------------------------------------------------------------------------

BOOL AskForGaugePosition(HWND hWnd, int nMessage) {
  CBrovellaApp& app = App();
  // Held until the return, so that the test for a request in flight and the queuing of the new one
  // are a single step for other code that takes this lock.
  auto lock = app.LockState();
  // The answer to the one in flight has not come yet: the caller asks again later.
  if (app.CurrentCodeIs(app.Code(CMD_POSITION))) return FALSE;
  BYTE frame[kGaugeFrameSize] = {};
  frame[16] = app.Code(CMD_POSITION);
  // Unlike the moves, this request has a count-down, so waiting for its answer is limited.
  app.AddTail(FrameCommand(CMD_POSITION, 1, hWnd, nMessage, frame, CGaugeCommand::kDefaultCountdown));
  return TRUE;
}

// A range other than 1 or 2 is refused before anything is locked or queued.
BOOL AskForGaugeAltitude(HWND hWnd, int nMessage, SHORT nRange) {
  if (nRange != 1 && nRange != 2) return FALSE;
  CBrovellaApp& app = App();
  auto lock = app.LockState();
  if (app.CurrentCodeIs(app.Code(CMD_ALTITUDE))) return FALSE;
  const BYTE address = app.UnitByte(nRange == 1 ? UNIT_ALTITUDE_RANGE1 : UNIT_ALTITUDE_RANGE2);
  // No frame goes with this request: the address byte alone, under mark parity, tells the device
  // which range to measure. The command still carries the altitude code, which the test above
  // compares with.
  app.AddTail(CGaugeCommand(address, app.Code(CMD_ALTITUDE), 'M', 1, hWnd, nMessage));
  return TRUE;
}

// Sent without waiting and without a window, so the caller gets no message when it is done.
BOOL ReInitPosition() {
  BYTE frame[kGaugeFrameSize] = {};
  frame[16] = App().Code(CMD_REINIT_POSITION);
  App().AddTail(FrameCommand(CMD_REINIT_POSITION, 0, nullptr, 0, frame, CGaugeCommand::kNoLimit));
  return TRUE;
}

// ---- moves and scans -----------------------------------------------------------------------------

BOOL MoveGauge(HWND hWnd, int nMessage, int nX, int nY, int nZ, int nLongForm, int nXByte12, int nXBase, int nXSplit,
               int nXByte15, int bAtHead) {
  // Queues one command for each axis with a non-zero amount. At the tail they run in the order Z,
  // X, Y, and just the last of them carries the window and message, so that a move over several
  // axes is reported once. The axes share the pattern of sign byte, magnitude and optional long
  // form, but differ in byte positions.
  CBrovellaApp& app = App();
  auto lock = app.LockState();
  if (app.CurrentCodeIs(app.Code(CMD_X_MOVE)) || app.CurrentCodeIs(app.Code(CMD_Y_MOVE)) ||
      app.CurrentCodeIs(app.Code(CMD_Z_MOVE))) {
    return FALSE;
  }
  // With no travel there is no command whose end could send the message, so it is posted at once;
  // a caller waiting for it would otherwise wait in vain.
  if (nX == 0 && nY == 0 && nZ == 0) {
    CBrovellaApp::Post(hWnd, static_cast<UINT>(nMessage));
    return TRUE;
  }
  auto queue = [&](const CGaugeCommand& cmd) {
    if (bAtHead)
      app.AddHead(cmd);
    else
      app.AddTail(cmd);
  };
  if (nZ != 0) {
    BYTE frame[kGaugeFrameSize] = {};
    TAmount a = nZ;
    if (a < 0) {
      // The direction is a flag apart from the amount: byte 0 is 4 for a negative Z and 8 for a
      // negative Y, while X uses 0xFF in byte 13.
      frame[0] = 4;
      a = -a;
    }
    // The long form needs both an amount above 64 and nLongForm above 0. An nZ of 100 is then sent
    // as 36 under the long code, and 64 itself still goes in the short form.
    const bool longForm = a > 64 && nLongForm > 0;
    if (longForm) a -= 64;
    Put3(frame, 4, 5, 1, a);
    frame[6] = 1;
    frame[16] = app.Code(longForm ? CMD_Z_MOVE_LONG : CMD_Z_MOVE);
    // Z carries the message just when neither X nor Y follows it.
    const bool carries = nX == 0 && nY == 0;
    // Queued under CMD_Z_MOVE even when byte 16 holds the long code, so the test for a running
    // move at the top needs to know the short codes alone. X and Y do the same.
    queue(FrameCommand(CMD_Z_MOVE, 1, carries ? hWnd : nullptr, carries ? nMessage : 0, frame,
                       CGaugeCommand::kNoLimit));
  }
  if (nX != 0) {
    BYTE frame[kGaugeFrameSize] = {};
    TAmount a = nX;
    if (a < 0) {
      frame[13] = 0xFF;
      a = -a;
    }
    frame[10] = 1;
    frame[11] = Lo(TAmount{nXBase} + 40);
    frame[12] = static_cast<BYTE>(nXByte12);
    frame[15] = static_cast<BYTE>(nXByte15);
    // For X the limit is 20 times nXSplit, and nLongForm plays no part. With nXSplit 5, an nX of
    // 250 exceeds 100 and is sent as 150, with 5 in byte 14 and nXBase + 9 in byte 11 instead of
    // nXBase + 40. With nXSplit 0 every X move takes the long form and nothing is subtracted. The
    // LL keeps the product in 64 bits.
    const bool longForm = a > 20LL * nXSplit;
    if (longForm) {
      a -= 20LL * nXSplit;
      frame[14] = static_cast<BYTE>(nXSplit);
      frame[11] = Lo(TAmount{nXBase} + 9);
    }
    Put3(frame, 7, 8, 4, a);
    frame[16] = app.Code(longForm ? CMD_X_MOVE_LONG : CMD_X_MOVE);
    const bool carries = nY == 0;
    queue(FrameCommand(CMD_X_MOVE, 1, carries ? hWnd : nullptr, carries ? nMessage : 0, frame,
                       CGaugeCommand::kNoLimit));
  }
  if (nY != 0) {
    BYTE frame[kGaugeFrameSize] = {};
    TAmount a = nY;
    if (a < 0) {
      frame[0] = 8;
      a = -a;
    }
    const bool longForm = a > 64 && nLongForm > 0;
    if (longForm) a -= 64;
    frame[1] = Lo(a);
    frame[2] = Mid(a);
    // Here the high byte depends on the form: the short form leaves byte 5 at 0, whereas the Z and
    // X frames fill their high byte in both forms.
    frame[5] = longForm ? Hi(a) : 0;
    frame[3] = 1;
    frame[16] = app.Code(longForm ? CMD_Y_MOVE_LONG : CMD_Y_MOVE);
    // Y is queued last, so it carries the message without any test.
    queue(FrameCommand(CMD_Y_MOVE, 1, hWnd, nMessage, frame, CGaugeCommand::kNoLimit));
  }
  return TRUE;
}

// nA has two uses: it goes into the frame as the pace and gives the time bound. With nA 64536 and
// nB 500 the travel is 500 * 1000 ticks, so the bound is twice that plus the silence period. There
// is no lead and no value count, as a move streams nothing.
BOOL MoveGaugeDB(HWND hWnd, int nMessage, int nA, int nB, BYTE nC, BYTE nD, BYTE nE, BYTE nF) {
  BYTE frame[kGaugeFrameSize] = {};
  Put3(frame, 4, 5, 6, nB);
  PutDB(frame, nA, {nC, nD, nE, nF});
  return QueueBoundedMotion(CMD_MOVE_DB, hWnd, nMessage, frame, nA, 0, nB, false);
}

BOOL Scan(HWND hWnd, int nMessage, int nX, BYTE nG, int nY, int /*nUnused*/, BYTE nH, BYTE nI, int nJ, BYTE nK,
          BYTE nL) {
  BYTE frame[kGaugeFrameSize] = {};
  // Model 0 alone gets its parameters in this frame; for another model the arguments are ignored
  // and all bytes but the code stay 0.
  if (App().Model() == 0) {
    // An amount of 0 takes the negative sign byte.
    TAmount x = nX;
    if (x <= 0) {
      frame[13] = 0xFF;
      x = -x;
    }
    Put3(frame, 7, 8, 4, x);
    TAmount y = nY;
    if (y <= 0) {
      frame[0] = 8;
      y = -y;
    }
    Put3(frame, 1, 2, 5, y);
    // Tests nY and not y, so a scan with no Y amount has 0 here even though its sign byte was set
    // above.
    frame[3] = nY == 0 ? 0 : 1;
    frame[9] = nH;
    frame[10] = nG;
    frame[11] = Lo(TAmount{nJ} + 9);
    frame[12] = nI;
    frame[14] = nK;
    frame[15] = nL;
  }
  return QueueMotion(CMD_SCAN, hWnd, nMessage, frame);
}

BOOL ScanDB(HWND hWnd, int nMessage, int nA, int nB, int nC, BYTE nD, BYTE nE, BYTE nF, BYTE nG) {
  BYTE frame[kGaugeFrameSize] = {};
  Put3(frame, 4, 5, 6, nC);
  Put3(frame, 7, 8, 9, nB);
  PutDB(frame, nA, {nD, nE, nF, nG});
  // nC is the lead travelled before the values and nB the scanned length, so both count for the
  // time but just nB for the values: an nB of -200 ends after 201 of them.
  return QueueBoundedMotion(CMD_SCAN, hWnd, nMessage, frame, nA, nC, nB, true);
}

// Sends a parameter frame directly and then queues the scan itself. Both frames share nA and nB,
// but the first has nP1 to nP4 in its tail and leaves out nC, and the second has nP5 to nP8.
BOOL ScanDBTS10(HWND hWnd, int nMessage, int nA, int nB, int nC, BYTE nP1, BYTE nP2, BYTE nP3, BYTE nP4, BYTE nP5,
                BYTE nP6, BYTE nP7, BYTE nP8) {
  CBrovellaApp& app = App();
  // The first frame goes out at once, ahead of the queue.
  BYTE first[kGaugeFrameSize] = {};
  Put3(first, 7, 8, 9, nB);
  PutDB(first, nA, {nP1, nP2, nP3, nP4});
  first[16] = app.Code(CMD_PARAMETERS);
  // When the direct send fails the scan is not queued, since it would run without its parameters.
  if (!app.SendCommandBytes(app.UnitByte(UNIT_FRAME_ADDRESS), first, 'S', FALSE)) return FALSE;
  // Blocks the calling thread for 300 ms between the two frames; no state lock is taken in this
  // function, so none is held meanwhile.
  Sleep(300);
  BYTE second[kGaugeFrameSize] = {};
  Put3(second, 4, 5, 6, nC);
  Put3(second, 7, 8, 9, nB);
  PutDB(second, nA, {nP5, nP6, nP7, nP8});
  return QueueBoundedMotion(CMD_SCAN, hWnd, nMessage, second, nA, nC, nB, true);
}

// Uses the amount bytes of the Z move, with nS in byte 6 where the move writes 1. There is no long
// form, and an amount of 0 counts as negative, as in Scan.
BOOL ZScanning(HWND hWnd, int nMessage, int nAmount, BYTE nS) {
  BYTE frame[kGaugeFrameSize] = {};
  TAmount a = nAmount;
  if (a <= 0) {
    frame[0] = 4;
    a = -a;
  }
  Put3(frame, 4, 5, 1, a);
  frame[6] = nS;
  return QueueMotion(CMD_Z_SCANNING, hWnd, nMessage, frame);
}

// The Y counterpart: the sign is 8, the amount lies in bytes 1, 2 and 5, and nS takes byte 3.
BOOL YScanning(HWND hWnd, int nMessage, int nAmount, BYTE nS) {
  BYTE frame[kGaugeFrameSize] = {};
  TAmount a = nAmount;
  if (a <= 0) {
    frame[0] = 8;
    a = -a;
  }
  Put3(frame, 1, 2, 5, a);
  frame[3] = nS;
  return QueueMotion(CMD_Y_SCANNING, hWnd, nMessage, frame);
}

// ---- settings and raw commands -------------------------------------------------------------------

BOOL InitParam(int nA, int nB, BYTE nC, BYTE nD, BYTE nE, BYTE nF) {
  BYTE frame[kGaugeFrameSize] = {};
  Put3(frame, 7, 8, 9, nB);
  PutDB(frame, nA, {nC, nD, nE, nF});
  frame[16] = App().Code(CMD_PARAMETERS);
  App().AddTail(FrameCommand(CMD_PARAMETERS, 0, nullptr, 0, frame, CGaugeCommand::kNoLimit));
  return TRUE;
}

BOOL SendTextToLCD(const char* pszText) {
  if (pszText == nullptr) return FALSE;
  BYTE frame[kGaugeFrameSize];
  // Fills the 16 text bytes alone, so byte 16 is undefined until the code is stored below. Shorter
  // text is padded with spaces, longer text is cut, and an empty text blanks the line.
  std::memset(frame, ' ', 16);
  for (int i = 0; i < 16 && pszText[i] != 0; ++i) {
    const BYTE c = static_cast<BYTE>(pszText[i]);
    // Characters outside 32 to 122 are sent as 0: 'z' (122) passes, '{' (123) does not. The cast
    // to BYTE above makes bytes from 128 up compare as large numbers and not as negative ones.
    frame[i] = (c >= 32 && c <= 122) ? c : 0;
  }
  frame[16] = App().Code(CMD_DISPLAY_TEXT);
  App().AddTail(FrameCommand(CMD_DISPLAY_TEXT, 1, nullptr, 0, frame, CGaugeCommand::kNoLimit));
  return TRUE;
}

BOOL ChangeCurrentGauge(SHORT nGauge, BYTE nExtraAddress) {
  if (nGauge != 1 && nGauge != 2) return FALSE;
  CBrovellaApp& app = App();
  auto lock = app.LockState();
  // The select byte goes out first, then the other gauge's release.
  app.AddHead(SingleByte(nGauge == 1 ? kGauge2Release : kGauge1Release));
  app.AddHead(SingleByte(nGauge == 1 ? kGauge1Select : kGauge2Select));
  if (nExtraAddress != 0) app.AddTail(SingleByte(nExtraAddress));
  return TRUE;
}

BOOL ChangeCurrentGamme(SHORT nGauge, SHORT nSteps) {
  // Tested before the gauge number, so zero steps succeed for any nGauge.
  if (nSteps == 0) return TRUE;
  if (nGauge != 1 && nGauge != 2) return FALSE;
  const BYTE up = nGauge == 1 ? kGauge1RangeUp : kGauge2RangeUp;
  const BYTE down = nGauge == 1 ? kGauge1RangeDown : kGauge2RangeDown;
  CBrovellaApp& app = App();
  auto lock = app.LockState();
  // The range is changed by relative steps, one byte each: nSteps of -3 queues three "down" bytes.
  // Widening to int first lets -32768 have a magnitude.
  for (int i = 0; i < std::abs(static_cast<int>(nSteps)); ++i) app.AddTail(SingleByte(nSteps > 0 ? up : down));
  return TRUE;
}

BOOL SendSpecificCommand(BYTE nAddress, const BYTE* pFrames) {
  if (pFrames == nullptr) return FALSE;
  // The upper four bits of the first byte give the number of frames less one: 0x20 means 3 frames,
  // and the count runs from 1 to 16. The caller's buffer must hold that many whole frames, as no
  // length is passed. The byte is also sent as part of the first frame.
  const int count = (pFrames[0] >> 4) + 1;
  CBrovellaApp& app = App();
  auto lock = app.LockState();
  app.AddTail(SingleByte(nAddress));
  for (int j = 0; j < count; ++j) {
    // Address and code are 0 because the address byte queued before the loop already names the
    // receiver. The lock keeps other users of it from queuing between that byte and its frames.
    app.AddTail(CGaugeCommand(0, 0, 'S', 0, nullptr, 0, pFrames + kGaugeFrameSize * j,
                              CGaugeCommand::kDefaultCountdown));
  }
  return TRUE;
}

void SetGaugeIdentifier(SHORT nIdentifier) { App().SetGaugeIdentifier(nIdentifier); }

// ---- reported values -----------------------------------------------------------------------------

int GetPositionX() { return App().PositionX(); }
int GetPositionY() { return App().PositionY(); }
int GetPositionZ() { return App().PositionZ(); }
int GetAltitude() { return App().TakeAltitude(); }
int GetButtees() { return App().Stops(); }
int GetRemoteKeyPressed() { return App().RemoteKey(); }
int GetPeriode() { return App().Period(); }
// The argument is an index and not the port number: ports 1, 3, 4, 5 and 6 are stored at 0 to 4.
BYTE GetPort1() { return App().Port(0); }
BYTE GetPort3() { return App().Port(1); }
BYTE GetPort4() { return App().Port(2); }
BYTE GetPort5() { return App().Port(3); }
BYTE GetPort6() { return App().Port(4); }
int GetValues(int* pBuffer, int nLimit, int nSkip) { return App().GetValues(pBuffer, nLimit, nSkip); }

}  // namespace exports

namespace {

// Runs the body and turns any exception into the given failure value. Naming R at the call matters
// where the literal's type differs from the export's result type.
template <typename R, typename F>
R Guarded(R failed, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failed;
  }
}

}  // namespace

extern "C" {

// The exports:: prefix is needed in each of these wrappers: the plain name would find the wrapper
// itself and call it without end.
BOOL StartCom(int nModel, SHORT nPort, SHORT n3, BYTE n4, BYTE n5, BYTE n6, BYTE n7, BYTE n8, BYTE n9, BOOL b10,
              HWND hNotify) {
  return Guarded<BOOL>(FALSE,
                       [&] { return exports::StartCom(nModel, nPort, n3, n4, n5, n6, n7, n8, n9, b10, hNotify); });
}
BOOL FinishCom() {
  return Guarded<BOOL>(FALSE, [&] { return exports::FinishCom(); });
}
BOOL StopAllProcess() {
  return Guarded<BOOL>(FALSE, [&] { return exports::StopAllProcess(); });
}
BOOL AskForGaugePosition(HWND hWnd, int nMessage) {
  return Guarded<BOOL>(FALSE, [&] { return exports::AskForGaugePosition(hWnd, nMessage); });
}
BOOL AskForGaugeAltitude(HWND hWnd, int nMessage, SHORT nRange) {
  return Guarded<BOOL>(FALSE, [&] { return exports::AskForGaugeAltitude(hWnd, nMessage, nRange); });
}
BOOL ReInitPosition() {
  return Guarded<BOOL>(FALSE, [&] { return exports::ReInitPosition(); });
}
BOOL MoveGauge(HWND hWnd, int nMessage, int nX, int nY, int nZ, int nLongForm, int nXByte12, int nXBase, int nXSplit,
               int nXByte15, int bAtHead) {
  return Guarded<BOOL>(FALSE, [&] {
    return exports::MoveGauge(hWnd, nMessage, nX, nY, nZ, nLongForm, nXByte12, nXBase, nXSplit, nXByte15, bAtHead);
  });
}
BOOL MoveGaugeDB(HWND hWnd, int nMessage, int nA, int nB, BYTE nC, BYTE nD, BYTE nE, BYTE nF) {
  return Guarded<BOOL>(FALSE, [&] { return exports::MoveGaugeDB(hWnd, nMessage, nA, nB, nC, nD, nE, nF); });
}
// nUnused keeps its place in the exported signature, so that the later arguments line up for
// callers; the body ignores it.
BOOL Scan(HWND hWnd, int nMessage, int nX, BYTE nG, int nY, int nUnused, BYTE nH, BYTE nI, int nJ, BYTE nK, BYTE nL) {
  return Guarded<BOOL>(FALSE, [&] { return exports::Scan(hWnd, nMessage, nX, nG, nY, nUnused, nH, nI, nJ, nK, nL); });
}
BOOL ScanDB(HWND hWnd, int nMessage, int nA, int nB, int nC, BYTE nD, BYTE nE, BYTE nF, BYTE nG) {
  return Guarded<BOOL>(FALSE, [&] { return exports::ScanDB(hWnd, nMessage, nA, nB, nC, nD, nE, nF, nG); });
}
BOOL ScanDBTS10(HWND hWnd, int nMessage, int nA, int nB, int nC, BYTE nP1, BYTE nP2, BYTE nP3, BYTE nP4, BYTE nP5,
                BYTE nP6, BYTE nP7, BYTE nP8) {
  return Guarded<BOOL>(
      FALSE, [&] { return exports::ScanDBTS10(hWnd, nMessage, nA, nB, nC, nP1, nP2, nP3, nP4, nP5, nP6, nP7, nP8); });
}
BOOL ZScanning(HWND hWnd, int nMessage, int nAmount, BYTE nS) {
  return Guarded<BOOL>(FALSE, [&] { return exports::ZScanning(hWnd, nMessage, nAmount, nS); });
}
BOOL YScanning(HWND hWnd, int nMessage, int nAmount, BYTE nS) {
  return Guarded<BOOL>(FALSE, [&] { return exports::YScanning(hWnd, nMessage, nAmount, nS); });
}
BOOL InitParam(int nA, int nB, BYTE nC, BYTE nD, BYTE nE, BYTE nF) {
  return Guarded<BOOL>(FALSE, [&] { return exports::InitParam(nA, nB, nC, nD, nE, nF); });
}
BOOL SendTextToLCD(const char* pszText) {
  return Guarded<BOOL>(FALSE, [&] { return exports::SendTextToLCD(pszText); });
}
BOOL ChangeCurrentGauge(SHORT nGauge, BYTE nExtraAddress) {
  return Guarded<BOOL>(FALSE, [&] { return exports::ChangeCurrentGauge(nGauge, nExtraAddress); });
}
BOOL ChangeCurrentGamme(SHORT nGauge, SHORT nSteps) {
  return Guarded<BOOL>(FALSE, [&] { return exports::ChangeCurrentGamme(nGauge, nSteps); });
}
BOOL SendSpecificCommand(BYTE nAddress, const BYTE* pFrames) {
  return Guarded<BOOL>(FALSE, [&] { return exports::SendSpecificCommand(nAddress, pFrames); });
}
// Guarded needs a result, so the body returns a 0 that is dropped. A failure here is not reported
// to the caller.
void SetGaugeIdentifier(SHORT nIdentifier) {
  Guarded(0, [&] {
    exports::SetGaugeIdentifier(nIdentifier);
    return 0;
  });
}
// For the reading functions the failure value is 0, which a caller cannot tell from a real reading
// of 0.
int GetPositionX() {
  return Guarded<int>(0, [&] { return exports::GetPositionX(); });
}
int GetPositionY() {
  return Guarded<int>(0, [&] { return exports::GetPositionY(); });
}
int GetPositionZ() {
  return Guarded<int>(0, [&] { return exports::GetPositionZ(); });
}
int GetAltitude() {
  return Guarded<int>(0, [&] { return exports::GetAltitude(); });
}
int GetButtees() {
  return Guarded<int>(0, [&] { return exports::GetButtees(); });
}
int GetRemoteKeyPressed() {
  return Guarded<int>(0, [&] { return exports::GetRemoteKeyPressed(); });
}
int GetPeriode() {
  return Guarded<int>(0, [&] { return exports::GetPeriode(); });
}
BYTE GetPort1() {
  return Guarded<BYTE>(BYTE{0}, [&] { return exports::GetPort1(); });
}
BYTE GetPort3() {
  return Guarded<BYTE>(BYTE{0}, [&] { return exports::GetPort3(); });
}
BYTE GetPort4() {
  return Guarded<BYTE>(BYTE{0}, [&] { return exports::GetPort4(); });
}
BYTE GetPort5() {
  return Guarded<BYTE>(BYTE{0}, [&] { return exports::GetPort5(); });
}
BYTE GetPort6() {
  return Guarded<BYTE>(BYTE{0}, [&] { return exports::GetPort6(); });
}
int GetValues(int* pBuffer, int nLimit, int nSkip) {
  return Guarded<int>(0, [&] { return exports::GetValues(pBuffer, nLimit, nSkip); });
}

}  // extern "C"
