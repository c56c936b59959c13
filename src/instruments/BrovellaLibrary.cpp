#include "BrovellaLibrary.h"

#include <cstdio>

#include "MessageBoxes.h"
#include "SpyLog.h"
#include "WindowMessage.h"
#include "resource.h"

// The library's messages reach the program's windows through this entry of its own name, which the
// program exports (CMakeLists.txt).
extern "C" BOOL BrovellaPostMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  return QPostWindowMessage(hWnd, nMsg, wParam, lParam);
}

namespace {

template <typename F>
F As(FARPROC p) {
  return reinterpret_cast<F>(p);
}

}  // namespace

CBrovella::~CBrovella() { Unload(); }

BOOL CBrovella::Load(BOOL bReport) {
  if (m_hModule != nullptr) return TRUE;
  const CString name = m_strFileName.IsEmpty() ? LoadStringById(IDS_GAUGE_LIBRARY_NAME) : m_strFileName;
  m_hModule = LoadLibrary(name);
  if (m_hModule == nullptr && bReport) {
    CString text;
    text.Format(LoadStringById(IDS_GAUGE_LIBRARY_FAILED), name.GetString());
    ShowMaskableMessageBox(text, MB_OK | MB_ICONERROR, TRUE);
  }
  return m_hModule != nullptr;
}

BOOL CBrovella::Unload() {
  if (m_hModule == nullptr) return FALSE;
  FreeLibrary(m_hModule);
  m_hModule = nullptr;
  return TRUE;
}

FARPROC CBrovella::Resolve(const char* pszName) const {
  return m_hModule ? GetProcAddress(m_hModule, pszName) : nullptr;
}

BOOL CBrovella::StartCom(int nModel, SHORT nPort, SHORT n3, BYTE n4, BYTE n5, BYTE n6, BYTE n7, BYTE n8, BYTE n9,
                         BOOL b10, HWND hNotify) {
  using F = BOOL (*)(int, SHORT, SHORT, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BOOL, HWND);
  auto f = As<F>(Resolve("StartCom"));
  return f ? f(nModel, nPort, n3, n4, n5, n6, n7, n8, n9, b10, hNotify) : 0;
}

BOOL CBrovella::FinishCom() {
  auto f = As<BOOL (*)()>(Resolve("FinishCom"));
  return f ? f() : 0;
}

BOOL CBrovella::StopAllProcess() {
  auto f = As<BOOL (*)()>(Resolve("StopAllProcess"));
  return f ? f() : 0;
}

BOOL CBrovella::AskForGaugePosition(HWND hWnd, int nMessage) {
  if (hWnd == nullptr) return 0;
  auto f = As<BOOL (*)(HWND, int)>(Resolve("AskForGaugePosition"));
  return f ? f(hWnd, nMessage) : 0;
}

BOOL CBrovella::AskForGaugeAltitude(HWND hWnd, int nMessage, SHORT nRange) {
  if (hWnd == nullptr) return 0;
  auto f = As<BOOL (*)(HWND, int, SHORT)>(Resolve("AskForGaugeAltitude"));
  return f ? f(hWnd, nMessage, nRange) : 0;
}

BOOL CBrovella::MoveGauge(HWND hWnd, int nMessage, int nX, int nY, int nZ, int nLongForm, int nXByte12, int nXBase,
                          int nXSplit, int nXByte15, int bAtHead) {
  using F = BOOL (*)(HWND, int, int, int, int, int, int, int, int, int, int);
  auto f = As<F>(Resolve("MoveGauge"));
  return f ? f(hWnd, nMessage, nX, nY, nZ, nLongForm, nXByte12, nXBase, nXSplit, nXByte15, bAtHead) : 0;
}

BOOL CBrovella::MoveGaugeDB(HWND hWnd, int nMessage, int nA, int nB, BYTE nC, BYTE nD, BYTE nE, BYTE nF) {
  using F = BOOL (*)(HWND, int, int, int, BYTE, BYTE, BYTE, BYTE);
  auto f = As<F>(Resolve("MoveGaugeDB"));
  return f ? f(hWnd, nMessage, nA, nB, nC, nD, nE, nF) : 0;
}

BOOL CBrovella::ScanDB(HWND hWnd, int nMessage, int nA, int nB, int nC, BYTE nD, BYTE nE, BYTE nF, BYTE nG) {
  using F = BOOL (*)(HWND, int, int, int, int, BYTE, BYTE, BYTE, BYTE);
  auto f = As<F>(Resolve("ScanDB"));
  return f ? f(hWnd, nMessage, nA, nB, nC, nD, nE, nF, nG) : 0;
}

BOOL CBrovella::ScanDBTS10(HWND hWnd, int nMessage, int nA, int nB, int nC, BYTE nP1, BYTE nP2, BYTE nP3, BYTE nP4,
                           BYTE nP5, BYTE nP6, BYTE nP7, BYTE nP8) {
  using F = BOOL (*)(HWND, int, int, int, int, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE);
  auto f = As<F>(Resolve("ScanDBTS10"));
  return f ? f(hWnd, nMessage, nA, nB, nC, nP1, nP2, nP3, nP4, nP5, nP6, nP7, nP8) : 0;
}

BOOL CBrovella::InitParam(int nA, int nB, BYTE nC, BYTE nD, BYTE nE, BYTE nF) {
  auto f = As<BOOL (*)(int, int, BYTE, BYTE, BYTE, BYTE)>(Resolve("InitParam"));
  return f ? f(nA, nB, nC, nD, nE, nF) : 0;
}

int CBrovella::GetValues(int* pBuffer, int nCapacity, int nSkip) {
  auto f = As<int (*)(int*, int, int)>(Resolve("GetValues"));
  if (!f || pBuffer == nullptr || nCapacity <= 0) return 0;
  const int copied = f(pBuffer, nCapacity, nSkip);
  // The library's count is outside input: never more than the room given.
  if (copied < 0) return 0;
  return copied > nCapacity - nSkip ? nCapacity - nSkip : copied;
}

int CBrovella::GetAltitude() {
  auto f = As<int (*)()>(Resolve("GetAltitude"));
  return f ? f() : 0;
}

BYTE CBrovella::GetPort(int nPort) {
  if (nPort != 1 && (nPort < 3 || nPort > 6)) return 0;
  char name[16];
  std::snprintf(name, sizeof name, "GetPort%d", nPort);
  auto f = As<BYTE (*)()>(Resolve(name));
  return f ? f() : 0;
}
