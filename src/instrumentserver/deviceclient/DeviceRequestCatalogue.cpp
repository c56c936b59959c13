/*
 * Registers the order classes with the archive and defines the byte image of each. A Serialize
 * method first runs its base's, so an image opens with the subtype, status, error and translated
 * error of CDeviceRequest, and then passes its own fields through CFieldArchive. The same
 * statement stores and loads, so the order of the fields in it is the format. Reordering, adding
 * or retyping a field therefore changes what both ends of the connection must agree on.
 */
#include "DeviceRequestCatalogue.h"

IMPLEMENT_SERIAL(CDiProgramControlRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiReset, CDiProgramControlRequest, 1)
IMPLEMENT_SERIAL(CDiDiagnosticFastPoll, CDiProgramControlRequest, 1)
IMPLEMENT_SERIAL(CDiTableHome, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiErrorRecoveryRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiPanelControlRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiSpeedStopRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiMoveContinuous, CDiSpeedStopRequest, 1)
IMPLEMENT_SERIAL(CDiStop, CDiSpeedStopRequest, 1)
IMPLEMENT_SERIAL(CDiClamp, CDiSpeedStopRequest, 1)
IMPLEMENT_SERIAL(CDiMoveRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiMoveAbsolute, CDiMoveRequest, 1)
IMPLEMENT_SERIAL(CDiMoveRelative, CDiMoveRequest, 1)
IMPLEMENT_SERIAL(CDiContact, CDiMoveRequest, 1)
IMPLEMENT_SERIAL(CDiMoveTableRelative, CDiMoveRequest, 1)  // the record names the move request as base
IMPLEMENT_SERIAL(CDiStylusMenuRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiMarkPoint, CDiStylusMenuRequest, 1)
IMPLEMENT_SERIAL(CDiStylusArmLengthRatio, CDiStylusMenuRequest, 1)
IMPLEMENT_SERIAL(CDiGaugeProtection, CDiStylusMenuRequest, 1)
IMPLEMENT_SERIAL(CDiLogicLine, CDiStylusMenuRequest, 1)
IMPLEMENT_SERIAL(CDiResetSlaves, CDiStylusMenuRequest, 1)
IMPLEMENT_SERIAL(CDiPollAxisRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiGaugeReadingRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiGaugeControlRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiGaugeDCOffsetRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiSlaveConfigRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiPollStatus, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiCalibrateRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiAbortRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiAbortAll, CDiAbortRequest, 1)
IMPLEMENT_SERIAL(CDiPanelStatusRequest, CDeviceRequest, 1)

// Classes without fields of their own add nothing to their base's image.
#define Q_NO_FIELDS(Class, Base) \
  void Class::Serialize(CArchive& ar) { Base::Serialize(ar); }

Q_NO_FIELDS(CDiProgramControlRequest, CDeviceRequest)
Q_NO_FIELDS(CDiReset, CDiProgramControlRequest)
Q_NO_FIELDS(CDiDiagnosticFastPoll, CDiProgramControlRequest)
Q_NO_FIELDS(CDiTableHome, CDeviceRequest)
Q_NO_FIELDS(CDiErrorRecoveryRequest, CDeviceRequest)
Q_NO_FIELDS(CDiPanelControlRequest, CDeviceRequest)
Q_NO_FIELDS(CDiMoveContinuous, CDiSpeedStopRequest)
Q_NO_FIELDS(CDiStop, CDiSpeedStopRequest)
Q_NO_FIELDS(CDiClamp, CDiSpeedStopRequest)
Q_NO_FIELDS(CDiMoveRelative, CDiMoveRequest)
Q_NO_FIELDS(CDiContact, CDiMoveRequest)
Q_NO_FIELDS(CDiMarkPoint, CDiStylusMenuRequest)
Q_NO_FIELDS(CDiStylusArmLengthRatio, CDiStylusMenuRequest)
Q_NO_FIELDS(CDiGaugeProtection, CDiStylusMenuRequest)
Q_NO_FIELDS(CDiLogicLine, CDiStylusMenuRequest)
Q_NO_FIELDS(CDiResetSlaves, CDiStylusMenuRequest)
Q_NO_FIELDS(CDiAbortAll, CDiAbortRequest)

void CDiSpeedStopRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  // Adds 16 bytes: a double and two 32-bit integers. The continuous move, stop and clamp orders
  // share this layout unchanged.
  CFieldArchive(ar) & m_dValue1 & m_nInt1 & m_nInt2;
}

void CDiMoveRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  // m_nFurther travels for every order built on this class, not just for a contact, so the reader
  // need not know the subtype to find the end of the image.
  CFieldArchive(ar) & m_dValue1 & m_dValue2 & m_eAccuracy & m_nFurther;
}

void CDiMoveAbsolute::Serialize(CArchive& ar) {
  CDiMoveRequest::Serialize(ar);
  // The direction comes after the complete move image, m_nFurther included.
  CFieldArchive(ar) & m_eDirection;
}

// Calls CDeviceRequest directly because that is the C++ base, although the run-time record names
// CDiMoveRequest. The layout differs from a move request's: three doubles, then the accuracy, and
// no m_nFurther.
void CDiMoveTableRelative::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  CFieldArchive(ar) & m_dValue1 & m_dValue2 & m_dValue3 & m_eAccuracy;
}

void CDiStylusMenuRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  // Both values are written whichever one the order uses; the subtype in the base image tells the
  // orders apart.
  CFieldArchive(ar) & m_dValue & m_nValue;
}

void CDiPollAxisRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  CFieldArchive(ar) & m_dValue & m_nShort;
}

void CDiGaugeReadingRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  // Fields go one at a time at their own width, without padding: 4 + 4 + 2 + 1 + 1 + 1 = 13 bytes.
  CFieldArchive(ar) & m_nInt1 & m_nInt2 & m_nShort & m_b1 & m_b2 & m_b3;
}

void CDiGaugeControlRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  // Loading leaves m_nKept as it was, so an object the archive has just created keeps the default
  // of 1.
  CFieldArchive(ar) & m_nShort1 & m_nShort2 & m_nShort3;
}

void CDiGaugeDCOffsetRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  CFieldArchive(ar) & m_dValue & m_eMode;
}

void CDiSlaveConfigRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  CFieldArchive f(ar);
  // Sixteen single bytes with no count before them; the array's size is itself part of the format.
  for (BYTE& b : m_Bytes) f & b;
}

void CDiPollStatus::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  CFieldArchive(ar) & m_bStatus;
}

void CDiCalibrateRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  CFieldArchive(ar) & m_dValue;
}

void CDiAbortRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  CFieldArchive f(ar);
  // The whole first array precedes the second, 36 values of 32 bits or 144 bytes, with no counts.
  for (LONG& l : m_First) f & l;
  for (LONG& l : m_Second) f & l;
}

void CDiPanelStatusRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  CFieldArchive f(ar);
  for (LONG& l : m_Values) f & l;
}
