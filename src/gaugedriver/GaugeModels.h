// The device models of the gauge and scanning stage: unit bytes and command codes per model, and the
// fixed single-byte addresses of the two gauges.
#pragma once

#include "WinTypes.h"

constexpr int kGaugeModelCount = 2;
constexpr int kGaugeFrameSize = 17;

// Indices into ModelUnitBytes.
enum EGaugeUnitByte { UNIT_STOP = 0, UNIT_FRAME_ADDRESS = 1, UNIT_ALTITUDE_RANGE1 = 2, UNIT_ALTITUDE_RANGE2 = 3 };

// Indices into ModelCommandCodes.
enum EGaugeCommandIndex {
  CMD_INIT = 0,
  CMD_POSITION = 1,
  CMD_REINIT_POSITION = 2,
  CMD_ALTITUDE = 3,
  CMD_SCAN = 4,
  CMD_Z_SCANNING = 5,
  CMD_X_MOVE = 6,
  CMD_X_MOVE_LONG = 7,
  CMD_Y_MOVE = 8,
  CMD_Y_MOVE_LONG = 9,
  CMD_Z_MOVE = 10,
  CMD_Z_MOVE_LONG = 11,
  CMD_PARAMETERS = 12,
  CMD_Y_SCANNING = 13,
  CMD_MOVE_DB = 14,
  CMD_DISPLAY_TEXT = 15,
};

extern const BYTE ModelUnitBytes[kGaugeModelCount][4];
// 0x00: the model has no such command; its frame goes out with code 0.
extern const BYTE ModelCommandCodes[kGaugeModelCount][16];

// Gauge selection and range stepping, the same in both models.
constexpr BYTE kGauge1Select = 0x15, kGauge1Release = 0x16, kGauge1RangeUp = 0x17, kGauge1RangeDown = 0x18;
constexpr BYTE kGauge2Select = 0x1F, kGauge2Release = 0x20, kGauge2RangeUp = 0x21, kGauge2RangeDown = 0x22;

// Messages posted by the library, besides each command's own.
constexpr UINT kMsgCommandNotConfirmed = 1224;  // to the command's window
constexpr UINT kMsgLinkFailed = 1225;           // to the window of the start call

// The stage's timer: a DB move or scan carries its pace as 65536 less the ticks between two points.
constexpr int kGaugeTimerHz = 921600;

// Why the library gave up a move or scan (wParam of 1224; lParam: the bytes received since the
// command went out) or the link (wParam of 1225). A 1224 with wParam 0 is a command dropped by a stop
// or refused by the device.
constexpr int kGaugeEndTimeOut = 1;       // its time bound passed, or no value came within the silence period
constexpr int kGaugeEndTooManyValues = 2;  // the values ran well past the count the scan asked for
constexpr int kGaugeEndMalformed = 3;      // bytes that are no frame
constexpr int kGaugeEndNoMemory = 4;       // the library could not hold what came
constexpr int kGaugeEndUnasked = 5;        // a stop acknowledged that no stop sent on this link awaited
