// The gauge and scan driver library as the program binds it: loaded from the program folder while a
// gauge-library dialog runs, each export resolved by name at the moment of its call, so that a missing
// library or export makes that one call return 0.
#pragma once

#include "DynamicLibrary.h"
#include "WinTypes.h"

class CBrovella {
 public:
  CBrovella() = default;
  ~CBrovella();
  CBrovella(const CBrovella&) = delete;
  CBrovella& operator=(const CBrovella&) = delete;

  // TRUE at once when loaded; a failure shows "Dll %s can't be loaded." when bReport is set.
  BOOL Load(BOOL bReport);
  BOOL Unload();
  BOOL IsLoaded() const { return m_hModule != nullptr; }

  BOOL StartCom(int nModel, SHORT nPort, SHORT n3, BYTE n4, BYTE n5, BYTE n6, BYTE n7, BYTE n8, BYTE n9, BOOL b10,
                HWND hNotify);
  BOOL FinishCom();
  BOOL StopAllProcess();
  // 0 without calling the library when the window is null.
  BOOL AskForGaugePosition(HWND hWnd, int nMessage);
  BOOL AskForGaugeAltitude(HWND hWnd, int nMessage, SHORT nRange);
  BOOL MoveGauge(HWND hWnd, int nMessage, int nX, int nY, int nZ, int nLongForm, int nXByte12, int nXBase,
                 int nXSplit, int nXByte15, int bAtHead);
  BOOL MoveGaugeDB(HWND hWnd, int nMessage, int nA, int nB, BYTE nC, BYTE nD, BYTE nE, BYTE nF);
  BOOL ScanDB(HWND hWnd, int nMessage, int nA, int nB, int nC, BYTE nD, BYTE nE, BYTE nF, BYTE nG);
  BOOL ScanDBTS10(HWND hWnd, int nMessage, int nA, int nB, int nC, BYTE nP1, BYTE nP2, BYTE nP3, BYTE nP4, BYTE nP5,
                  BYTE nP6, BYTE nP7, BYTE nP8);
  BOOL InitParam(int nA, int nB, BYTE nC, BYTE nD, BYTE nE, BYTE nF);
  // The number of values copied; never more than nCapacity - nSkip.
  int GetValues(int* pBuffer, int nCapacity, int nSkip);
  int GetAltitude();
  // Input ports 1, 3, 4, 5 and 6; 0 for any other number, without resolving anything.
  BYTE GetPort(int nPort);

  // The export of that name, or null (tests look at what is resolved).
  FARPROC Resolve(const char* pszName) const;

  HMODULE m_hModule = nullptr;
  // The library's name; empty for the program's own ("Brovella.dll").
  CString m_strFileName;
};
