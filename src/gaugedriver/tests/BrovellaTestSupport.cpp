#include "BrovellaTestSupport.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <stdexcept>
#include <string>

#include "WindowMessage.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<TPosted> g_posted;

std::atomic<int> g_foreign{0};

// The message a post waits in (Hold), none when both are 0.
HWND g_holdWnd = nullptr;
UINT g_holdMsg = 0;

// What another library's entry of the shared name would get.
BOOL RecordForeign(HWND, UINT, WPARAM, LPARAM) {
  ++g_foreign;
  return TRUE;
}

BOOL Record(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  // Only a give-up of the library says why (and of a command, with how many bytes).
  if (nMsg != kNotConfirmed && nMsg != kLinkFailed) {
    EXPECT_EQ(wParam, 0u);
  }
  if (nMsg != kNotConfirmed) {
    EXPECT_EQ(lParam, 0);
  }
  std::unique_lock<std::mutex> lk(g_mutex);
  g_posted.push_back({hWnd, nMsg, static_cast<std::uintptr_t>(wParam), static_cast<std::intptr_t>(lParam)});
  g_cv.notify_all();
  if (hWnd == g_holdWnd && nMsg == g_holdMsg)
    g_cv.wait_for(lk, std::chrono::seconds(10), [&] { return hWnd != g_holdWnd || nMsg != g_holdMsg; });
  return TRUE;
}

}  // namespace

// This program is the library's host (Brovella.h).
extern "C" BOOL BrovellaPostMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  return Record(hWnd, nMsg, wParam, lParam);
}

int CPostRecorder::Foreign() { return g_foreign.load(); }

const TBrovella& Brovella() {
  static const TBrovella lib = [] {
    // The program's own post entry, which other libraries share, must get none of the library's.
    QSetPostMessageHandler(&RecordForeign);
    void* module = dlopen(BROVELLA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    TBrovella l;
#define BROVELLA_EXPORT(name)                                          \
  l.name = reinterpret_cast<decltype(l.name)>(dlsym(module, #name));  \
  if (l.name == nullptr) throw std::runtime_error("missing export " #name);
#include "BrovellaExports.h"
#undef BROVELLA_EXPORT
    return l;
  }();
  return lib;
}

void CPostRecorder::Hold(HWND hWnd, UINT nMsg) {
  {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_holdWnd = hWnd;
    g_holdMsg = nMsg;
  }
  // A post held for another message goes on.
  g_cv.notify_all();
}

void CPostRecorder::Release() {
  {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_holdWnd = nullptr;
    g_holdMsg = 0;
  }
  g_cv.notify_all();
}

void CPostRecorder::Clear() {
  std::lock_guard<std::mutex> lk(g_mutex);
  g_posted.clear();
}

std::vector<TPosted> CPostRecorder::All() {
  std::lock_guard<std::mutex> lk(g_mutex);
  return g_posted;
}

int CPostRecorder::Count(HWND hWnd, UINT nMsg) {
  std::lock_guard<std::mutex> lk(g_mutex);
  return static_cast<int>(std::count_if(g_posted.begin(), g_posted.end(),
                                        [&](const TPosted& p) { return p.hWnd == hWnd && p.nMsg == nMsg; }));
}

bool CPostRecorder::WaitFor(HWND hWnd, UINT nMsg, int nCount, int nTimeoutMs) {
  std::unique_lock<std::mutex> lk(g_mutex);
  return g_cv.wait_for(lk, std::chrono::milliseconds(nTimeoutMs), [&] {
    return std::count_if(g_posted.begin(), g_posted.end(),
                         [&](const TPosted& p) { return p.hWnd == hWnd && p.nMsg == nMsg; }) >= nCount;
  });
}

void BrovellaLink::Start(int nModel) {
  CPostRecorder::Clear();
  sim = std::make_unique<CGaugeSimulator>(nModel);
  const SHORT port = sim->MapToComPort();
  ASSERT_EQ(lib.StartCom(nModel, port, 0, 0, 0, 0, 0, 0, 0, 0, notify), 1);
  started = true;
  if (nModel == 0) {
    // the handshake frame
    ASSERT_TRUE(sim->WaitForCommands(1));
  }
  // The reader thread purges the port when it starts: wait until it reads, with a key frame no
  // test uses (each start another, so that the last one's value proves nothing).
  static std::atomic<int> s_sync{0};
  const BYTE key = static_cast<BYTE>(0xF0 | (s_sync++ & 7));
  ASSERT_TRUE(WaitUntil([&] {
    sim->Send({15, key, 0x80});
    return WaitUntil([&] { return lib.GetRemoteKeyPressed() == key; }, 30);
  }));
}

void BrovellaLink::TearDown() {
  CPostRecorder::Release();
  EXPECT_EQ(CPostRecorder::Foreign(), 0) << "the library's messages reached another entry than its own";
  if (started) {
    EXPECT_EQ(lib.FinishCom(), 1);
  }
  started = false;
  sim.reset();
}

std::vector<TSimCommand> BrovellaLink::Frames(std::size_t nFirst) {
  std::vector<TSimCommand> all = sim->Commands();
  if (nFirst >= all.size()) return {};
  return std::vector<TSimCommand>(all.begin() + static_cast<std::ptrdiff_t>(nFirst), all.end());
}
