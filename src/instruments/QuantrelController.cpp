/*
 * Turns controller calls into request frames over loopback TCP and the replies into result codes.
 * CRequest builds the bytes, Call sends them and waits within a time bound, and Simple wraps Call
 * for operations whose reply is just a code. A failed exchange drops the calling thread's
 * connection through Broken, and that thread's next call opens a new one. Threads using the same
 * proxy share its last known traverse position, from which a move's time bound is worked out.
 * Registration puts a factory for the proxy into the class table and ties the programmatic name to
 * it.
 */
#include "QuantrelController.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "LoopbackClient.h"
#include "SpyLog.h"
#include "Saturated.h"

const IID IID_IQuantrelController = {0x5b0e7c61, 0x2f3a, 0x4d8e, {0x9a, 0x41, 0x6c, 0x12, 0x7e, 0x30, 0xb8, 0x05}};
const CLSID CLSID_QuantrelController = {0x5b0e7c62, 0x2f3a, 0x4d8e, {0x9a, 0x41, 0x6c, 0x12, 0x7e, 0x30, 0xb8, 0x05}};

namespace {

// Replies to polls and settings come at once; moves and traces take as long as the traverse needs.
constexpr int kQuickReplyMs = 10000;

// Set by Call whenever a reply times out, quick calls included. It is per thread because several
// threads can be inside the same proxy at once.
thread_local long long t_nTimedOutReplyBytes = 0;
// Tells Simple that the failed Call was a timeout and not another failure. Call only ever sets it,
// so Simple clears it before calling.
thread_local bool t_bTimedOut = false;

// A move or trace of that length at that speed: twice its travel time and a quick reply's bound, from
// the call on. A speed the controller refuses gets its refusal within the quick bound.
int LongReplyMs(double dMm, double dSpeed) {
  // The negated comparison also catches a NaN speed, which a plain "dSpeed <= 0" would let through
  // to the division.
  if (!(dSpeed > 0) || !std::isfinite(dSpeed) || !std::isfinite(dMm)) return kQuickReplyMs;
  // With millimetres and millimetres per second, 10 mm at 0.5 gives 2000 * 10 / 0.5 + 10000 =
  // 50000 ms.
  const double ms = 2000.0 * std::fabs(dMm) / dSpeed + kQuickReplyMs;
  // The cap keeps a very slow speed within a 32-bit int, whose largest value is 2147483647.
  return SaturatedLong(std::min(ms, 2.0e9));
}
// Above the 4 and 20 bytes that fixed replies have, so a reply of a slightly wrong size is still
// read and reported by Malformed with its operation.
constexpr DWORD kFixedReplyMax = 64;

// The body of one request: the operation number in 4 bytes, then the arguments in the order of the
// chained calls, without padding. A MoveAbsolute is 4 + 8 + 8 = 20 bytes.
class CRequest {
 public:
  explicit CRequest(DWORD dwOperation) : m_dwOperation(dwOperation) { U(dwOperation, 4); }
  CRequest& I16(SHORT n) { return U(static_cast<WORD>(n), 2); }
  CRequest& I32(LONG n) { return U(static_cast<DWORD>(n), 4); }
  CRequest& F64(double d) {
    unsigned long long v;
    std::memcpy(&v, &d, 8);
    return U(v, 8);
  }
  std::vector<BYTE> m_body;
  DWORD m_dwOperation;

 private:
  // Lowest byte first whatever the host's byte order: operation 3 becomes 03 00 00 00. GetU32 and
  // GetF64 read replies the same way.
  CRequest& U(unsigned long long v, int n) {
    for (int i = 0; i < n; ++i) m_body.push_back(static_cast<BYTE>(v >> (8 * i)));
    return *this;
  }
};

// Reads 4 bytes without a length check; callers compare the reply's size first.
DWORD GetU32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

double GetF64(const BYTE* p) {
  unsigned long long v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<unsigned long long>(p[i]) << (8 * i);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

std::atomic<unsigned long long> g_nNextProxy{1};

// Reference-counted proxy for the controller. It starts with one reference, which belongs to its
// creator, and the private destructor leaves Release as the way to end it.
class CQuantrelProxy : public IQuantrelController {
 public:
  explicit CQuantrelProxy(const ipc::TLoopbackEndpoint& endpoint) : m_Endpoint(endpoint) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(riid == IID_IUnknown) && !(riid == IID_IQuantrelController)) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IQuantrelController*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++m_nRefs; }
  ULONG Release() override {
    const ULONG n = --m_nRefs;
    if (n == 0) delete this;
    return n;
  }

  LONG Initialize(SHORT nFlag) override { return Simple(CRequest(1).I16(nFlag), kQuickReplyMs); }
  LONG MoveAbsolute(double dX, double dSpeed) override {
    const double from = KnownX();
    // From a known 10 mm to 30 mm the travel is 20 mm; from an unknown position the whole 50 mm is
    // assumed, so the bound is never too short for lack of a position.
    const double travel = std::isnan(from) ? QUANTREL_TRAVEL_MM : std::min(std::fabs(dX - from), QUANTREL_TRAVEL_MM);
    const LONG code = Simple(CRequest(3).F64(dX).F64(dSpeed), LongReplyMs(travel, dSpeed), true);
    // After a refusal or a broken link the traverse may stand anywhere, so the position becomes
    // unknown.
    SetKnownX(code == 0 ? dX : std::nan(""));
    return code;
  }
  LONG LiftStylus(SHORT nLift) override { return Simple(CRequest(4).I16(nLift), kQuickReplyMs); }
  LONG Poll(double* pdX, LONG* pnGauge, LONG* pnStatus) override {
    std::vector<BYTE> reply;
    if (!Call(CRequest(5), reply, kFixedReplyMax, kQuickReplyMs)) return Broken();
    // The layout is fixed: result at byte 0, position at 4, gauge at 12, status at 16, 20 bytes in
    // all. The size check must come before these reads.
    if (reply.size() != 20) return Malformed(5, reply.size());
    // Remembered even when the caller passes no pdX, so a poll from another thread also refines
    // the next move's bound.
    SetKnownX(GetF64(&reply[4]));
    if (pdX) *pdX = GetF64(&reply[4]);
    if (pnGauge) *pnGauge = static_cast<LONG>(GetU32(&reply[12]));
    if (pnStatus) *pnStatus = static_cast<LONG>(GetU32(&reply[16]));
    return static_cast<LONG>(GetU32(&reply[0]));
  }
  LONG DefinePosition(double dX) override {
    const LONG code = Simple(CRequest(6).F64(dX), kQuickReplyMs);
    SetKnownX(code == 0 ? dX : std::nan(""));
    return code;
  }
  LONG Stop() override { return Simple(CRequest(7), kQuickReplyMs); }
  LONG MoveContinuous(double dSpeed, SHORT nDirection) override {
    // It ends on a stop or at the end of the travel.
    SetKnownX(std::nan(""));
    return Simple(CRequest(8).F64(dSpeed).I16(nDirection), LongReplyMs(QUANTREL_TRAVEL_MM, dSpeed), true);
  }
  LONG SelectRange(SHORT nLow) override { return Simple(CRequest(10).I16(nLow), kQuickReplyMs); }
  LONG Trace(LONG nPoints, double dSpacing, double dSpeed) override {
    const double from = KnownX();
    // While the trace runs its start is no longer the position; a failed trace leaves it unknown.
    SetKnownX(std::nan(""));
    const double length = static_cast<double>(nPoints) * dSpacing;
    const LONG code = Simple(CRequest(11).I32(nPoints).F64(dSpacing).F64(dSpeed), LongReplyMs(length, dSpeed), true);
    // The last point lies one spacing short of the full length: 1000 points at 0.001 mm end 0.999
    // mm past the start. An unknown start stays unknown, since NaN carries through the sum.
    if (code == 0 && nPoints > 0) SetKnownX(from + (nPoints - 1) * dSpacing);
    return code;
  }
  LONG GetTrace(VARIANT* pTrace) override {
    if (!pTrace) return QUANTREL_LINK_ERROR;
    // Leaves the variant empty on every failure below; it is filled only once the array is
    // complete.
    VariantInit(pTrace);
    std::vector<BYTE> reply;
    const DWORD max = 8 + 4 * static_cast<DWORD>(QUANTREL_MAX_READINGS);
    if (!Call(CRequest(12), reply, max, kQuickReplyMs)) return Broken();
    if (reply.size() < 8) return Malformed(12, reply.size());
    const DWORD count = GetU32(&reply[4]);
    // The count is bounded before it sizes anything, and it must account for the reply's exact
    // length: 3 readings need 8 + 4 * 3 = 20 bytes.
    if (count > static_cast<DWORD>(QUANTREL_MAX_READINGS) || reply.size() != 8 + 4 * static_cast<size_t>(count))
      return Malformed(12, reply.size());
    const LONG code = static_cast<LONG>(GetU32(&reply[0]));
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, count);
    if (!psa) return Broken();
    void* data = nullptr;
    SafeArrayAccessData(psa, &data);
    for (DWORD i = 0; i < count; ++i) static_cast<LONG*>(data)[i] = static_cast<LONG>(GetU32(&reply[8 + 4 * i]));
    SafeArrayUnaccessData(psa);
    // The array now belongs to the caller's variant, whose clearing frees it. It is handed over
    // whatever the result code is.
    pTrace->vt = VT_ARRAY | VT_I4;
    pTrace->parray = psa;
    return code;
  }
  LONG PhaseBalance() override { return Simple(CRequest(13), kQuickReplyMs); }
  LONG StaticTrace(LONG nPoints, double dSpacing, double dSpeed) override {
    // Readings in place, for as long as the trace would take.
    return Simple(CRequest(14).I32(nPoints).F64(dSpacing).F64(dSpeed),
                  LongReplyMs(static_cast<double>(nPoints) * dSpacing, dSpeed), true);
  }
  LONG Keypad(SHORT nOn) override { return Simple(CRequest(15).I16(nOn), kQuickReplyMs); }

 private:
  // Closes only the releasing thread's connection; those of other threads stay in their own maps
  // until the threads end.
  ~CQuantrelProxy() { Connections().erase(m_nSerial); }

  // This thread's connections, one per proxy; they close when the thread ends.
  static std::map<unsigned long long, std::unique_ptr<ipc::CLoopbackClient>>& Connections() {
    thread_local std::map<unsigned long long, std::unique_ptr<ipc::CLoopbackClient>> map;
    return map;
  }

  // Must follow every failed Call. Dropping the connection keeps a late reply from being read as
  // the answer to the next request.
  LONG Broken() {
    Connections().erase(m_nSerial);
    return QUANTREL_LINK_ERROR;
  }

  // Where the traverse was last seen (a poll, a definition, a move or trace ended), NaN when unknown:
  // a move's bound is its travel from there, the whole travel from nowhere known.
  double KnownX() const { return m_dKnownX.load(); }
  // Infinite values become NaN too, so MoveAbsolute needs only its NaN test.
  void SetKnownX(double dX) { m_dKnownX.store(std::isfinite(dX) ? dX : std::nan("")); }

  LONG Malformed(DWORD dwOperation, size_t nSize) {
    SpyLogPrintf(u"ERROR: Quantrel controller: a reply of %u bytes does not fit operation %u, the connection dropped.\n",
                 static_cast<unsigned>(nSize), static_cast<unsigned>(dwOperation));
    return Broken();
  }

  // One exchange on this thread's connection, made or reopened when needed. On FALSE the cause is
  // logged but the connection is still in the map; the caller removes it through Broken.
  BOOL Call(const CRequest& request, std::vector<BYTE>& reply, DWORD dwMax, int nTimeoutMs) {
    auto& connection = Connections()[m_nSerial];
    if (!connection) connection = std::make_unique<ipc::CLoopbackClient>();
    if (!connection->IsConnected() && !connection->Connect(m_Endpoint)) {
      SpyLogPrintf(u"ERROR: Quantrel controller: no answer on port %d.\n", m_Endpoint.nPort);
      return FALSE;
    }
    if (!connection->SendFrame(request.m_body)) {
      SpyLogPrintf(u"ERROR: Quantrel controller: operation %u could not be sent.\n", static_cast<unsigned>(request.m_dwOperation));
      return FALSE;
    }
    if (connection->ReceiveFrame(reply, dwMax, nTimeoutMs)) return TRUE;
    if (connection->LastFailure() == ipc::ELoopbackFailure::TimedOut) {
      t_bTimedOut = true;
      // Taken here because the caller's Broken destroys the connection and its count with it.
      t_nTimedOutReplyBytes = static_cast<long long>(connection->ReceivedLength());
    }
    // Every way a reply fails ends the call at once, and says so: the caller only sees a broken link.
    const unsigned op = request.m_dwOperation;
    switch (connection->LastFailure()) {
      case ipc::ELoopbackFailure::TimedOut:
        SpyLogPrintf(u"ERROR: Quantrel controller: no reply to operation %u within %d ms, the connection dropped. Bytes received: %u.\n",
                     op, nTimeoutMs, static_cast<unsigned>(connection->ReceivedLength()));
        break;
      case ipc::ELoopbackFailure::TooLong:
        SpyLogPrintf(u"ERROR: Quantrel controller: a reply of %u bytes to operation %u, past the %u it may be, the connection dropped.\n",
                     static_cast<unsigned>(connection->AnnouncedLength()), op, static_cast<unsigned>(dwMax));
        break;
      default:
        SpyLogPrintf(u"ERROR: Quantrel controller: the connection closed inside the reply to operation %u.\n", op);
        break;
    }
    return FALSE;
  }

  // Sends a request whose reply is exactly a 4-byte result. With bLong a timeout gives
  // QUANTREL_TIMEOUT_ERROR; other failures, and timeouts of quick calls, give QUANTREL_LINK_ERROR.
  LONG Simple(const CRequest& request, int nTimeoutMs, bool bLong = false) {
    std::vector<BYTE> reply;
    t_bTimedOut = false;
    if (!Call(request, reply, kFixedReplyMax, nTimeoutMs)) {
      Broken();
      // A move or trace that overran its bound says so; a quick call's silence is a broken link.
      return t_bTimedOut && bLong ? QUANTREL_TIMEOUT_ERROR : QUANTREL_LINK_ERROR;
    }
    if (reply.size() != 4) return Malformed(request.m_dwOperation, reply.size());
    return static_cast<LONG>(GetU32(&reply[0]));
  }

  ipc::TLoopbackEndpoint m_Endpoint;
  std::atomic<ULONG> m_nRefs{1};
  std::atomic<double> m_dKnownX{std::nan("")};
  // Keys the per-thread maps. Unlike the proxy's address it is not reused, so a new proxy cannot
  // pick up a connection left in some thread by a destroyed one.
  const unsigned long long m_nSerial = g_nNextProxy++;
};

}  // namespace

long long QuantrelTimedOutReplyBytes() { return t_nTimedOutReplyBytes; }

BOOL RegisterQuantrelControllerAt(const CString& strEndpoint) {
  ipc::TLoopbackEndpoint endpoint;
  if (strEndpoint.IsEmpty() || !ipc::ParseLoopbackEndpoint(strEndpoint, endpoint)) {
    if (!strEndpoint.IsEmpty())
      SpyLogPrintf(u"ERROR: Quantrel controller: \"%s\" is not a port of the loopback interface.\n", strEndpoint.GetString());
    // Also reached for an empty text, so an earlier registration does not outlive a cleared
    // setting.
    CoRevokeProgIdInTable(QUANTREL_PROGID);
    CoRevokeClassInTable(CLSID_QuantrelController);
    return FALSE;
  }
  // The endpoint is captured by value because the factory runs after this function's local is
  // gone.
  CoRegisterClassInTable(CLSID_QuantrelController, [endpoint]() -> IUnknown* { return new CQuantrelProxy(endpoint); });
  CoRegisterProgIdInTable(QUANTREL_PROGID, CLSID_QuantrelController);
  return TRUE;
}

BOOL RegisterQuantrelController() {
  const char* value = std::getenv(QUANTREL_ENDPOINT_VARIABLE);
  // An unset variable becomes an empty text, which revokes without logging an error.
  return RegisterQuantrelControllerAt(value ? CString::FromUtf8(value) : CString());
}
