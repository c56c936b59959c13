// A small device service for the tests: serves the device interface on the loopback interface,
// opens the client's callback interface, and answers request lists (at once from a worker thread,
// or held until the test delivers, discards or drops them).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "DeviceServiceIf.h"
#include "File.h"
#include "MeasurementRequests.h"
#include "RpcTransport.h"

// Plays the service's side of the device interface inside the test process. An opening call reads
// the client's cookie and callback address, connects back to the client and keeps that connection
// with its context handle; replies, discards and the close then go out over it. A list the client
// sends is kept as raw bytes, queued for the worker thread, which handles and delivers it, or put
// in `held` for the test. RPC threads, worker and test share this state under `m` and wake each
// other through `cv`.
class CFakeDeviceService : public IRpcInterface {
 public:
  enum EMode { REPLY, HOLD };

  CFakeDeviceService() {
    // Started in the body, once every member exists, because Work() locks `m` and reads the queue
    // at once.
    m_Worker = std::thread([this] { Work(); });
  }
  ~CFakeDeviceService() override {
    {
      // Set under the lock, so a waiter cannot test the old flag and then miss the notify. A call
      // held silent also waits on this flag.
      std::lock_guard<std::mutex> lock(m);
      m_bStop = true;
    }
    cv.notify_all();
    m_Worker.join();
    // Members declared after `server` are destroyed before it, so it is stopped here, before a
    // Dispatch could find them gone.
    server.Stop();
    if (auto p = Callback()) p->Shutdown();
  }
  bool Start() { return server.Listen("ncalrpc", 0, 8, this) == RPC_S_OK; }
  std::string Binding() const { return server.GetStringBinding(); }

  TRpcSyntaxId GetSyntax() const override { return kellant::kDeviceServiceIf; }

  // Calls of that procedure get no answer until the silence is lifted (then they fail), -1 for none.
  void SetSilent(int nOpnum) {
    std::lock_guard<std::mutex> lock(m);
    // Moving the silence to another procedure also releases the calls held on the first one.
    m_nSilentOn = nOpnum;
    cv.notify_all();
  }

  void Dispatch(CRpcServerCall& call, WORD wOpnum, CNdrReader& in, CNdrWriter& out) override {
    using namespace kellant;
    {
      std::unique_lock<std::mutex> lock(m);
      // wOpnum widens to 0 to 65535, so -1 matches no procedure.
      if (m_nSilentOn == wOpnum) {
        cv.wait(lock, [&] { return m_bStop || m_nSilentOn != wOpnum; });
        RpcThrow(RPC_S_CALL_FAILED, "silent");
      }
    }
    if (wOpnum == PROC_OPEN_BIND) {
      std::vector<BYTE> stub(in.Begin(), in.Begin() + in.Size());
      const DWORD dwCookie = in.U32();
      const std::u16string service = in.WideString(kMaxRpcText);
      const std::u16string callback = in.WideString(kMaxRpcText);
      const std::u16string slave = in.WideString(kMaxRpcText);
      in.ExpectEnd();
      TRpcContextHandle cbContext;
      std::shared_ptr<CRpcClientBinding> pCallback;
      TRpcStringBinding sb;
      if (RpcParseStringBinding(std::string(callback.begin(), callback.end()), sb) == RPC_S_OK) {
        pCallback = std::make_shared<CRpcClientBinding>(sb, kCallbackIf);
        // The client is still waiting for its own opening call here. `m` is not held during the
        // call back, so other threads are not blocked by it.
        try {
          CNdrWriter w;
          w.U32(dwCookie);
          const auto reply = pCallback->Call(PROC_OPEN_CALLBACK, w.Data());
          cbContext = CNdrReader(reply).ContextHandle();
        } catch (const CRpcException&) {
          pCallback.reset();
        }
      }
      {
        std::lock_guard<std::mutex> lock(m);
        openStub = stub;
        cookie = dwCookie;
        strService = service;
        strCallback = callback;
        strSlave = slave;
        m_pCallback = pCallback;
        m_CallbackContext = cbContext;
        ++nOpens;
      }
      out.ContextHandle(call.NewContext(dwCookie));
      // Without a callback connection the result is 0 whatever openResult says; with one, a test
      // can still refuse by setting openResult to 0.
      out.U32(pCallback ? static_cast<DWORD>(openResult.load()) : 0);
      return;
    }
    const TRpcContextHandle h = in.ContextHandle();
    DWORD dwValue;
    if (!call.LookupContext(h, dwValue)) RpcThrow(NCA_S_FAULT_CONTEXT_MISMATCH, "no binding");
    if (wOpnum == PROC_SEND_REQUEST_LIST) {
      const DWORD n = in.U32();
      auto bytes = in.ConformantBytes(n);
      in.ExpectEnd();
      // Fails before the list is counted or stored, so a refused send leaves no trace in nSends or
      // `held`.
      if (failSends) RpcThrow(RPC_S_CALL_FAILED, "refused");
      const EMode eMode = mode;  // as it was when the list arrived
      if (const int nDelay = sendDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(nDelay));
      std::lock_guard<std::mutex> lock(m);
      ++nSends;
      (eMode == REPLY ? m_Queue : held).push_back(std::move(bytes));
      cv.notify_all();
      return;
    }
    if (wOpnum == PROC_CLOSE_BIND) {
      in.ExpectEnd();
      call.DestroyContext(h);
      out.ContextHandle(TRpcContextHandle());
      std::lock_guard<std::mutex> lock(m);
      ++nCloses;
      return;
    }
    RpcThrow(NCA_S_OP_RNG_ERROR, "no such procedure");
  }

  // The handled image of a sent one: every request passed through `handle`, the list replied.
  std::vector<BYTE> Handle(const std::vector<BYTE>& sent) {
    // The image is copied because the caller may use it again: tests deliver the same held bytes
    // twice.
    std::vector<BYTE> copy(sent);
    CMemFile in(copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&in, CArchive::load);
    CObList lists;
    lists.Serialize(ar);
    auto* pList = static_cast<CDeviceRequestList*>(lists.GetHead());
    for (POSITION pos = pList->GetHeadPosition(); pos;) handle(*static_cast<CDeviceRequest*>(pList->GetNext(pos)));
    pList->SetStatus(REQUEST_REPLIED);
    CMemFile out;
    CArchive ar2(&out, CArchive::store);
    lists.Serialize(ar2);
    // Closing flushes the archive's buffer into `out`; the bytes are complete only after it.
    ar2.Close();
    std::vector<BYTE> result(out.GetBuffer(), out.GetBuffer() + out.GetLength());
    delete pList;
    return result;
  }

  // Calls the client's callback interface; the fault or failure status, 0 on success.
  RPC_STATUS CallBack(WORD wOpnum, const std::function<void(CNdrWriter&)>& params) {
    // The local pointer keeps the connection alive even if a new opening replaces it during the
    // call.
    auto p = Callback();
    if (!p) return RPC_S_CALL_FAILED_DNE;
    try {
      CNdrWriter w;
      w.ContextHandle(CallbackContext());
      params(w);
      p->Call(wOpnum, w.Data());
      return 0;
    } catch (const CRpcException& e) {
      return e.GetStatus();
    }
  }
  RPC_STATUS Deliver(const std::vector<BYTE>& image) {
    return CallBack(kellant::PROC_DELIVER_REPLY, [&](CNdrWriter& w) {
      // The size travels twice: a 40-byte image sends 40 as a parameter, then the array with its
      // own count of 40.
      w.U32(static_cast<DWORD>(image.size()));
      w.ConformantBytes(image.data(), static_cast<DWORD>(image.size()));
    });
  }
  RPC_STATUS Discard(DWORD dwListCookie) {
    return CallBack(kellant::PROC_DISCARD_REQUEST_LIST, [&](CNdrWriter& w) { w.U32(dwListCookie); });
  }
  RPC_STATUS CloseCallback() { return CallBack(kellant::PROC_CLOSE_CALLBACK, [](CNdrWriter&) {}); }
  // The service goes away: its callback connection ends without a word.
  void DropCallback() {
    if (auto p = Callback()) p->Shutdown();
  }

  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(m);
    // `done` runs with `m` held, so it must not call Callback() or anything else that locks `m`.
    return cv.wait_for(lock, std::chrono::seconds(10), done);
  }
  std::shared_ptr<CRpcClientBinding> Callback() {
    std::lock_guard<std::mutex> lock(m);
    return m_pCallback;
  }
  TRpcContextHandle CallbackContext() {
    std::lock_guard<std::mutex> lock(m);
    return m_CallbackContext;
  }

  std::mutex m;
  std::condition_variable cv;
  std::atomic<EMode> mode{REPLY};
  std::atomic<LONG> openResult{1};
  std::atomic<bool> failSends{false};
  std::atomic<int> sendDelayMs{0};  // each list is taken this long after it was sent
  // Runs without `m`, on the worker or on the thread that calls Handle; replace it only while no
  // list is being handled.
  std::function<void(CDeviceRequest&)> handle = [](CDeviceRequest& r) { r.SetStatus(0); };
  std::vector<BYTE> openStub;
  DWORD cookie = 0;
  std::u16string strService, strCallback, strSlave;
  // Delivering does not remove a list from here; the test clears it or counts from the earlier
  // size.
  std::deque<std::vector<BYTE>> held;
  int nOpens = 0, nSends = 0, nCloses = 0, nDelivered = 0;
  CRpcTcpServer server;

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      cv.wait(lock, [&] { return m_bStop || !m_Queue.empty(); });
      // Stopping wins over pending work: lists still queued are dropped.
      if (m_bStop) return;
      auto bytes = std::move(m_Queue.front());
      m_Queue.pop_front();
      // Deliver locks `m` through Callback(), so holding it here would deadlock the worker.
      lock.unlock();
      const RPC_STATUS st = Deliver(Handle(bytes));
      lock.lock();
      if (st == 0) ++nDelivered;
      cv.notify_all();
    }
  }
  std::deque<std::vector<BYTE>> m_Queue;
  bool m_bStop = false;
  int m_nSilentOn = -1;
  std::thread m_Worker;
  std::shared_ptr<CRpcClientBinding> m_pCallback;
  TRpcContextHandle m_CallbackContext;
};
