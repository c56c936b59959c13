/*
 * Passes a posted message from QPostWindowMessage to the program-wide entry, which calls the
 * handler installed in the copy that owns that entry.
 */
#include "WindowMessage.h"

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<QPostMessageHandler> g_handler{nullptr};

typedef BOOL (*QPostEntry)(HWND, UINT, WPARAM, LPARAM);

// The program's entry when it exports one, else this copy's own.
QPostEntry HostEntry() {
  // Looked up on the first post and then kept for good.
  static const QPostEntry entry = [] {
    void* sym = dlsym(RTLD_DEFAULT, "QPostMessageEntry");
    return sym != nullptr ? reinterpret_cast<QPostEntry>(sym) : &QPostMessageEntry;
  }();
  return entry;
}

}  // namespace

QPostMessageHandler QSetPostMessageHandler(QPostMessageHandler pfnHandler) {
  return g_handler.exchange(pfnHandler);
}

extern "C" BOOL QPostMessageEntry(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  // Loaded once, so a handler removed by another thread after the test cannot make the call go
  // through null.
  QPostMessageHandler handler = g_handler.load();
  return handler != nullptr ? handler(hWnd, nMsg, wParam, lParam) : FALSE;
}

BOOL QPostWindowMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  if (hWnd == nullptr) return FALSE;
  return HostEntry()(hWnd, nMsg, wParam, lParam);
}
