// The step-height profiler's instrument controller: an outside process reached over TCP on the
// loopback interface, created by its programmatic name through the class table. Each method is one
// operation of the controller and returns its 32-bit result (0 success; Initialize answers 1 when
// ready). The proxy gives every calling thread a connection of its own, so a poll or a stop from the
// GUI thread passes while a move or a trace blocks a worker thread.
#pragma once

#include "Com.h"

extern const IID IID_IQuantrelController;
extern const CLSID CLSID_QuantrelController;
constexpr const WCHAR* QUANTREL_PROGID = u"Quantrel.InstrumentController";
// The environment value naming the controller's loopback port.
constexpr const char* QUANTREL_ENDPOINT_VARIABLE = "QUORLANDS_QUANTREL";
// A call whose connection failed or whose reply was malformed: a code no table lists.
constexpr LONG QUANTREL_LINK_ERROR = 9001;
// A move or trace whose reply did not come within its bound: a code no table lists either.
constexpr LONG QUANTREL_TIMEOUT_ERROR = 9002;
// The traverse's whole travel.
constexpr double QUANTREL_TRAVEL_MM = 50.0;
// The largest trace the controller hands back.
constexpr LONG QUANTREL_MAX_READINGS = 120000;

class IQuantrelController : public IUnknown {
 public:
  virtual LONG Initialize(SHORT nFlag) = 0;                                  // 1
  virtual LONG MoveAbsolute(double dX, double dSpeed) = 0;                  // 3
  virtual LONG LiftStylus(SHORT nLift) = 0;                                 // 4
  virtual LONG Poll(double* pdX, LONG* pnGauge, LONG* pnStatus) = 0;        // 5
  virtual LONG DefinePosition(double dX) = 0;                               // 6
  virtual LONG Stop() = 0;                                                  // 7
  virtual LONG MoveContinuous(double dSpeed, SHORT nDirection) = 0;         // 8
  virtual LONG SelectRange(SHORT nLow) = 0;                                 // 10
  virtual LONG Trace(LONG nPoints, double dSpacing, double dSpeed) = 0;     // 11
  virtual LONG GetTrace(VARIANT* pTrace) = 0;                               // 12
  virtual LONG PhaseBalance() = 0;                                          // 13
  virtual LONG StaticTrace(LONG nPoints, double dSpacing, double dSpeed) = 0;  // 14
  virtual LONG Keypad(SHORT nOn) = 0;                                       // 15
};

// The bytes of the reply received by this thread's last call that ended with QUANTREL_TIMEOUT_ERROR.
long long QuantrelTimedOutReplyBytes();

// Registers the controller's class and name when the environment names a loopback port; any other
// value registers nothing, so creation fails as with no controller installed. TRUE when registered.
BOOL RegisterQuantrelController();
// The same for an explicit endpoint text ("PORT", "localhost:PORT", "127.0.0.1:PORT"); an empty or
// refused text revokes the registration.
BOOL RegisterQuantrelControllerAt(const CString& strEndpoint);
