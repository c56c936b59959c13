// The orders for motion, stylus and gauge handling, status polling, program control, the front
// panel and aborting. The fields are public: the client program and the service read and write them.
#pragma once

#include "DeviceRequest.h"

// Without named values, but the fixed LONG type makes every 32-bit value valid, and CFieldArchive
// sends it as a 32-bit integer.
enum ACCURACY : LONG {};
// Only the positive direction has a name; CDiContact treats every other value as negative.
enum DIRECTION : LONG { DIRECTION_POSITIVE = 1 };

class KELLANT_API CDiProgramControlRequest : public CDeviceRequest {
  // The macro ends in a public section, so the members that follow it are public without a label
  // of their own.
  Q_DEVICE_REQUEST(CDiProgramControlRequest)
  enum Subtype : LONG { RESET = 2 };
  // The default argument also gives the archive the default constructor it needs to create the
  // object before loading; the stored subtype then replaces RESET.
  explicit CDiProgramControlRequest(Subtype s = RESET) : CDeviceRequest(s) {}
};

class KELLANT_API CDiReset : public CDiProgramControlRequest {
  Q_DEVICE_REQUEST(CDiReset)
  CDiReset() : CDiProgramControlRequest(RESET) {}
};

// Starts with subtype 0, not with the RESET its base would choose, so a default poll does not
// carry the reset's subtype.
class KELLANT_API CDiDiagnosticFastPoll : public CDiProgramControlRequest {
  Q_DEVICE_REQUEST(CDiDiagnosticFastPoll)
  explicit CDiDiagnosticFastPoll(Subtype s = Subtype(0)) : CDiProgramControlRequest(s) {}
};

class KELLANT_API CDiTableHome : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiTableHome)
  CDiTableHome() : CDeviceRequest(0) {}
};

class KELLANT_API CDiErrorRecoveryRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiErrorRecoveryRequest)
  enum Subtype : LONG {};
  explicit CDiErrorRecoveryRequest(Subtype s = Subtype(0)) : CDeviceRequest(s) {}
};

class KELLANT_API CDiPanelControlRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiPanelControlRequest)
  enum PANEL_MODE : LONG {};
  CDiPanelControlRequest() : CDeviceRequest(0) {}
  // The mode has no field: it is stored as the subtype and travels in the base image.
  explicit CDiPanelControlRequest(PANEL_MODE m) : CDeviceRequest(m) {}
};

// Common fields of the continuous move, stop and clamp orders. Those classes all leave the subtype
// at 0, so it does not distinguish them.
class KELLANT_API CDiSpeedStopRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiSpeedStopRequest)
  enum Subtype : LONG {};
  explicit CDiSpeedStopRequest(Subtype s = Subtype(0)) : CDeviceRequest(s) {}
  double m_dValue1 = 0.0;
  LONG m_nInt1 = 1;
  LONG m_nInt2 = 0;
};

class KELLANT_API CDiMoveContinuous : public CDiSpeedStopRequest {
  Q_DEVICE_REQUEST(CDiMoveContinuous)
  CDiMoveContinuous() = default;
  // The direction travels in m_nInt1, whose default of 1 equals DIRECTION_POSITIVE.
  CDiMoveContinuous(DIRECTION d, double v) {
    m_dValue1 = v;
    m_nInt1 = d;
    m_nInt2 = 0;
  }
};

// Its field values equal those of CDiMoveContinuous(DIRECTION_POSITIVE, 0.0); what differs is the
// run-time class.
class KELLANT_API CDiStop : public CDiSpeedStopRequest {
  Q_DEVICE_REQUEST(CDiStop)
  CDiStop() = default;
};

class KELLANT_API CDiClamp : public CDiSpeedStopRequest {
  // Setting m_nInt2 to 1 is the one difference in field values from a default stop order.
  Q_DEVICE_REQUEST(CDiClamp)
  CDiClamp() { m_nInt2 = 1; }
};

class KELLANT_API CDiMoveRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiMoveRequest)
  enum Subtype : LONG {};
  explicit CDiMoveRequest(Subtype s = Subtype(0)) : CDeviceRequest(s) {}
  double m_dValue1 = 1.0;
  double m_dValue2 = 0.0;
  ACCURACY m_eAccuracy = ACCURACY(0);
  LONG m_nFurther = 0;  // set only by a contact order
};

class KELLANT_API CDiMoveAbsolute : public CDiMoveRequest {
  Q_DEVICE_REQUEST(CDiMoveAbsolute)
  CDiMoveAbsolute() = default;
  // The first argument goes to m_dValue2 and the second to m_dValue1: passing 10.0 and 2.0 gives
  // m_dValue1 = 2.0 and m_dValue2 = 10.0. The subtype stays 0.
  CDiMoveAbsolute(double a, double b, ACCURACY c, DIRECTION d) : m_eDirection(d) {
    m_dValue2 = a;
    m_dValue1 = b;
    m_eAccuracy = c;
  }
  DIRECTION m_eDirection = DIRECTION(0);
};

class KELLANT_API CDiMoveRelative : public CDiMoveRequest {
  Q_DEVICE_REQUEST(CDiMoveRelative)
  CDiMoveRelative() = default;
  // Crosses the two values as CDiMoveAbsolute does, and marks the order with subtype 1. The
  // default constructor leaves subtype 0 until a load replaces it.
  CDiMoveRelative(double a, double b, ACCURACY c) : CDiMoveRequest(Subtype(1)) {
    m_dValue2 = a;
    m_dValue1 = b;
    m_eAccuracy = c;
  }
};

class KELLANT_API CDiContact : public CDiMoveRequest {
  Q_DEVICE_REQUEST(CDiContact)
  CDiContact() = default;
  // Here m_dValue2 holds only the sign of the direction: DIRECTION_POSITIVE gives 1.0, anything
  // else, 0 included, gives -1.0. The value itself goes to m_dValue1.
  CDiContact(DIRECTION d, ACCURACY c, double v, int n) : CDiMoveRequest(Subtype(2)) {
    m_dValue1 = v;
    m_dValue2 = d == DIRECTION_POSITIVE ? 1.0 : -1.0;
    m_eAccuracy = c;
    m_nFurther = n;
  }
};

// Not a CDiMoveRequest in C++, though its run-time record names that class as base. A positive
// IsKindOf for the move request therefore does not justify a cast to it; the fields lie
// differently.
class KELLANT_API CDiMoveTableRelative : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiMoveTableRelative)
  CDiMoveTableRelative() = default;
  // Arguments 1.0, 2.0 and 3.0 give m_dValue1 = 2.0, m_dValue2 = 1.0 and m_dValue3 = 3.0, so the
  // first two are crossed here as well.
  CDiMoveTableRelative(double a, double b, double c, ACCURACY e)
      : m_dValue1(b), m_dValue2(a), m_dValue3(c), m_eAccuracy(e) {}
  double m_dValue1 = 0.0;
  double m_dValue2 = 0.0;
  double m_dValue3 = 0.0;
  ACCURACY m_eAccuracy = ACCURACY(0);
};

class KELLANT_API CDiStylusMenuRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiStylusMenuRequest)
  enum Subtype : LONG {};
  // The default subtype 2 is the one CDiGaugeProtection relies on; changing it would change that
  // order.
  explicit CDiStylusMenuRequest(Subtype s = Subtype(2)) : CDeviceRequest(s) {}
  double m_dValue = 0.0;
  LONG m_nValue = 0;
};

class KELLANT_API CDiMarkPoint : public CDiStylusMenuRequest {
  Q_DEVICE_REQUEST(CDiMarkPoint)
  CDiMarkPoint() : CDiStylusMenuRequest(Subtype(1)) {}
};

class KELLANT_API CDiStylusArmLengthRatio : public CDiStylusMenuRequest {
  Q_DEVICE_REQUEST(CDiStylusArmLengthRatio)
  CDiStylusArmLengthRatio() = default;
  // The ratio travels in m_dValue under subtype 3, while a default-constructed object has subtype
  // 2 until it is loaded or set.
  explicit CDiStylusArmLengthRatio(double r) : CDiStylusMenuRequest(Subtype(3)) { m_dValue = r; }
};

class KELLANT_API CDiGaugeProtection : public CDiStylusMenuRequest {
  Q_DEVICE_REQUEST(CDiGaugeProtection)
  CDiGaugeProtection() = default;
  // Names no subtype and so takes 2 from the base; the argument travels in m_nValue.
  explicit CDiGaugeProtection(int n) { m_nValue = n; }
};

class KELLANT_API CDiLogicLine : public CDiStylusMenuRequest {
  Q_DEVICE_REQUEST(CDiLogicLine)
  CDiLogicLine() = default;
  // Calls that differ only in the second argument make identical orders: (5, 0) and (5, 9) both
  // give m_nValue = 5.
  CDiLogicLine(int a, int /*b: no field*/) : CDiStylusMenuRequest(Subtype(4)) { m_nValue = a; }
};

class KELLANT_API CDiResetSlaves : public CDiStylusMenuRequest {
  Q_DEVICE_REQUEST(CDiResetSlaves)
  CDiResetSlaves() : CDiStylusMenuRequest(Subtype(5)) {}
};

class KELLANT_API CDiPollAxisRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiPollAxisRequest)
  CDiPollAxisRequest() = default;
  double m_dValue = -1.0;
  SHORT m_nShort = 0;
};

class KELLANT_API CDiGaugeReadingRequest : public CDeviceRequest {
  // m_nInt1 needs no initialiser of its own, since this constructor sets it whether or not an
  // argument is given.
  Q_DEVICE_REQUEST(CDiGaugeReadingRequest)
  explicit CDiGaugeReadingRequest(int n = 1) : m_nInt1(n) {}
  LONG m_nInt1;
  LONG m_nInt2 = -1;
  SHORT m_nShort = 0;
  BYTE m_b1 = 0, m_b2 = 0, m_b3 = 0;
};

class KELLANT_API CDiGaugeControlRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiGaugeControlRequest)
  enum Subtype : LONG {};
  // The first argument is the kept number, not the subtype: CDiGaugeControlRequest(3) has m_nKept
  // = 3 and subtype 0. The number does not reach the receiver; the subtype and the three shorts
  // do.
  explicit CDiGaugeControlRequest(int k = 1, Subtype s = Subtype(0), SHORT x = 0, SHORT y = 0, SHORT z = 0)
      : CDeviceRequest(s), m_nKept(k), m_nShort1(x), m_nShort2(y), m_nShort3(z) {}
  int m_nKept;  // held by the object only, not in the image
  SHORT m_nShort1, m_nShort2, m_nShort3;
};

class KELLANT_API CDiGaugeDCOffsetRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiGaugeDCOffsetRequest)
  enum DCOffsetMode : LONG {};
  // The subtype is fixed at 13; the mode is a separate field and does not replace it.
  explicit CDiGaugeDCOffsetRequest(double v = 0.0, DCOffsetMode m = DCOffsetMode(0), int n = 1)
      : CDeviceRequest(13), m_dValue(v), m_eMode(m), m_nKept(n) {}
  double m_dValue;
  DCOffsetMode m_eMode;
  int m_nKept;  // held by the object only, not in the image
};

class KELLANT_API CDiSlaveConfigRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiSlaveConfigRequest)
  CDiSlaveConfigRequest() : CDeviceRequest(2) {}
  BYTE m_Bytes[16] = {};
};

class KELLANT_API CDiPollStatus : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiPollStatus)
  CDiPollStatus() : CDeviceRequest(3) {}
  BYTE m_bStatus = 0;
};

class KELLANT_API CDiCalibrateRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiCalibrateRequest)
  enum Subtype : LONG {};
  CDiCalibrateRequest() = default;
  // Takes the value before the subtype, which goes to the base.
  CDiCalibrateRequest(double v, Subtype s) : CDeviceRequest(s), m_dValue(v) {}
  double m_dValue = 0.0;
};

class KELLANT_API CDiAbortRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiAbortRequest)
  enum Subtype : LONG {};
  explicit CDiAbortRequest(Subtype s = Subtype(0)) : CDeviceRequest(s) {}
  // Both lengths are part of the serial image, so both ends must be built with the same 18.
  LONG m_First[18] = {};
  LONG m_Second[18] = {};
};

class KELLANT_API CDiAbortAll : public CDiAbortRequest {
  // Distinguished by subtype 1; both arrays stay zero but are still written in full.
  Q_DEVICE_REQUEST(CDiAbortAll)
  CDiAbortAll() : CDiAbortRequest(Subtype(1)) {}
};

class KELLANT_API CDiPanelStatusRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiPanelStatusRequest)
  enum Subtype : LONG {};
  explicit CDiPanelStatusRequest(Subtype s = Subtype(0)) : CDeviceRequest(s) {}
  // Serialize sends exactly these five values without a count, so resizing the array changes the
  // image.
  LONG m_Values[5] = {};
};
