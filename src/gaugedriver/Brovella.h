// The exported functions of the gauge and scan driver library, as a program that loads it by name
// resolves them. Each command is answered later by a message posted to the window it names; 1224
// (kMsgCommandNotConfirmed) when it ended without its confirmation, 1225 (kMsgLinkFailed) to the
// start call's window when the link fails or stays silent.
//
// A C header: the Win32 widths of the types it names are given here, the same as the platform's.
#pragma once

#include <stdint.h>

typedef int32_t BOOL;
typedef int16_t SHORT;
typedef uint8_t BYTE;
typedef uint32_t UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef struct HWND__* HWND;

#ifdef __cplusplus
extern "C" {
#endif

// ---- defined by the host ----
// Queues the message for the window; FALSE when the window is gone.
BOOL BrovellaPostMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// ---- link ----
BOOL StartCom(int nModel, SHORT nPort, SHORT n3, BYTE n4, BYTE n5, BYTE n6, BYTE n7, BYTE n8, BYTE n9, BOOL b10,
              HWND hNotify);
BOOL FinishCom(void);
BOOL StopAllProcess(void);

// ---- requests ----
BOOL AskForGaugePosition(HWND hWnd, int nMessage);
BOOL AskForGaugeAltitude(HWND hWnd, int nMessage, SHORT nRange);
BOOL ReInitPosition(void);

// ---- moves and scans ----
BOOL MoveGauge(HWND hWnd, int nMessage, int nX, int nY, int nZ, int nLongForm, int nXByte12, int nXBase,
               int nXSplit, int nXByte15, int bAtHead);
BOOL MoveGaugeDB(HWND hWnd, int nMessage, int nA, int nB, BYTE nC, BYTE nD, BYTE nE, BYTE nF);
BOOL Scan(HWND hWnd, int nMessage, int nX, BYTE nG, int nY, int nUnused, BYTE nH, BYTE nI, int nJ, BYTE nK,
          BYTE nL);
BOOL ScanDB(HWND hWnd, int nMessage, int nA, int nB, int nC, BYTE nD, BYTE nE, BYTE nF, BYTE nG);
BOOL ScanDBTS10(HWND hWnd, int nMessage, int nA, int nB, int nC, BYTE nP1, BYTE nP2, BYTE nP3, BYTE nP4, BYTE nP5,
                BYTE nP6, BYTE nP7, BYTE nP8);
BOOL ZScanning(HWND hWnd, int nMessage, int nAmount, BYTE nS);
BOOL YScanning(HWND hWnd, int nMessage, int nAmount, BYTE nS);

// ---- settings and raw commands ----
BOOL InitParam(int nA, int nB, BYTE nC, BYTE nD, BYTE nE, BYTE nF);
BOOL SendTextToLCD(const char* pszText);
BOOL ChangeCurrentGauge(SHORT nGauge, BYTE nExtraAddress);
BOOL ChangeCurrentGamme(SHORT nGauge, SHORT nSteps);
// pFrames holds ((pFrames[0] >> 4) + 1) frames of 17 bytes.
BOOL SendSpecificCommand(BYTE nAddress, const BYTE* pFrames);
void SetGaugeIdentifier(SHORT nIdentifier);

// ---- reported values ----
int GetPositionX(void);
int GetPositionY(void);
int GetPositionZ(void);
int GetAltitude(void);
int GetButtees(void);
int GetRemoteKeyPressed(void);
int GetPeriode(void);
BYTE GetPort1(void);
BYTE GetPort3(void);
BYTE GetPort4(void);
BYTE GetPort5(void);
BYTE GetPort6(void);
int GetValues(int* pBuffer, int nLimit, int nSkip);

#ifdef __cplusplus
}  // extern "C"
#endif
