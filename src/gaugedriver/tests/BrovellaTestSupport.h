// The library loaded as the program loads it, and a recorder of the messages it posts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Brovella.h"
#include "GaugeSimulator.h"

struct TPosted {
  HWND hWnd;
  UINT nMsg;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

// Every export, resolved by name from the loaded library.
struct TBrovella {
#define BROVELLA_EXPORT(name) decltype(&::name) name = nullptr;
#include "BrovellaExports.h"
#undef BROVELLA_EXPORT
};

// The library, loaded once for the test program.
const TBrovella& Brovella();

// Messages posted since the last Clear.
class CPostRecorder {
 public:
  static void Clear();
  static std::vector<TPosted> All();
  static int Count(HWND hWnd, UINT nMsg);
  // Waits until at least nCount such messages arrived.
  static bool WaitFor(HWND hWnd, UINT nMsg, int nCount = 1, int nTimeoutMs = 3000);
  // Messages that reached the program's shared post entry instead of the library's own.
  static int Foreign();
  // The library's thread, posting that message, waits in it until Release (10 s at most): what a test
  // does meanwhile cannot fall into another poll cycle, however the machine schedules the threads.
  static void Hold(HWND hWnd, UINT nMsg);
  static void Release();
};

inline HWND Window(std::uintptr_t n) { return reinterpret_cast<HWND>(n); }

constexpr UINT kNotConfirmed = 1224;
constexpr UINT kLinkFailed = 1225;

// A started link on a fresh simulator; finished at the end of the test.
class BrovellaLink : public ::testing::Test {
 protected:
  void TearDown() override;
  // Starts the link on a new simulator of the model; fails the test when the start fails.
  void Start(int nModel);
  // The frames the simulator received, from index nFirst on.
  std::vector<TSimCommand> Frames(std::size_t nFirst = 0);

  const TBrovella& lib = Brovella();
  std::unique_ptr<CGaugeSimulator> sim;
  HWND notify = Window(0x1000);
  HWND wnd = Window(0x2000);
  bool started = false;
};
