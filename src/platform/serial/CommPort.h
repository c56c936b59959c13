// Serial ports with the Win32 communications calls, over termios.
//
// Ports are opened by their Windows names ("COM1", "\\.\COM12"). COM<n> is the device in the
// environment variable QUORLANDS_COM<n> when it is set, else /dev/ttyS<n-1>. A port is opened
// exclusively (TIOCEXCL and an flock that also holds against a privileged second opener) and in raw
// mode, as a Windows port always is. Line settings go through a DCB; a change waits until the bytes
// already written have left, so that they keep the parity they were written under.
//
// Time-outs follow COMMTIMEOUTS:
// - all zero: a read waits until every byte asked for has arrived; a write until all have gone;
// - ReadIntervalTimeout MAXDWORD with both read totals 0: a read returns at once with what waits;
// - ReadIntervalTimeout and ReadTotalTimeoutMultiplier MAXDWORD, 0 < ReadTotalTimeoutConstant <
//   MAXDWORD: a read returns as soon as a byte is there, or after the constant;
// - otherwise a read ends after multiplier x count + constant ms (when either is set), or when the
//   interval between two bytes exceeds ReadIntervalTimeout (when set, counted from the first byte).
// A time-out is not an error: the call succeeds with the bytes transferred so far.
#pragma once

#include <string>

#include "WinTypes.h"

#ifndef MAXDWORD
#define MAXDWORD 0xffffffffu
#endif

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4

#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

#define CBR_110 110
#define CBR_300 300
#define CBR_600 600
#define CBR_1200 1200
#define CBR_2400 2400
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_14400 14400
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_56000 56000
#define CBR_57600 57600
#define CBR_115200 115200
#define CBR_128000 128000
#define CBR_256000 256000

#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03

#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008

#define EV_RXCHAR 0x0001
#define EV_RXFLAG 0x0002
#define EV_TXEMPTY 0x0004
#define EV_CTS 0x0008
#define EV_DSR 0x0010
#define EV_RLSD 0x0020
#define EV_BREAK 0x0040
#define EV_ERR 0x0080
#define EV_RING 0x0100

#define CE_RXOVER 0x0001
#define CE_OVERRUN 0x0002
#define CE_RXPARITY 0x0004
#define CE_FRAME 0x0008
#define CE_BREAK 0x0010

struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
typedef DCB* LPDCB;

struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};
typedef COMMTIMEOUTS* LPCOMMTIMEOUTS;

struct COMSTAT {
  DWORD fCtsHold : 1;
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  DWORD cbInQue;
  DWORD cbOutQue;
};
typedef COMSTAT* LPCOMSTAT;

// Sets up the table of open ports. Statics end in the reverse order of their construction: an
// object that closes ports when it is destroyed (a library's application object) calls this while it
// is constructed, so that the table outlives it.
void QCommPortsInitialize();

// The device path of a Windows port name; false (ERROR_FILE_NOT_FOUND) for a name that is no COM port.
bool QCommDevicePath(LPCTSTR lpszPortName, std::string& path);

// Opens a port for reading and writing, exclusively. INVALID_HANDLE_VALUE on failure:
// ERROR_FILE_NOT_FOUND (no such port, or not a terminal device), ERROR_ACCESS_DENIED (in use).
HANDLE OpenCommPort(LPCTSTR lpszPortName);
BOOL CloseCommPort(HANDLE hPort);
// Read and write under the port's time-outs (see above).
BOOL ReadCommPort(HANDLE hPort, LPVOID lpBuffer, DWORD nToRead, LPDWORD lpRead);
BOOL WriteCommPort(HANDLE hPort, LPCVOID lpBuffer, DWORD nToWrite, LPDWORD lpWritten);

// "COMn: baud=b parity=n|o|e|m|s data=d stop=1|1.5|2" (the port prefix optional, keys in any order);
// other keys (to, xon, odsr, octs, dtr, rts, idsr) are accepted and set their flags.
BOOL BuildCommDCB(LPCTSTR lpDef, LPDCB lpDCB);
BOOL BuildCommDCBA(LPCSTR lpDef, LPDCB lpDCB);
BOOL GetCommState(HANDLE hPort, LPDCB lpDCB);
// Any baud rate the device accepts; ERROR_INVALID_PARAMETER for impossible framing.
BOOL SetCommState(HANDLE hPort, LPDCB lpDCB);
BOOL GetCommTimeouts(HANDLE hPort, LPCOMMTIMEOUTS lpTimeouts);
BOOL SetCommTimeouts(HANDLE hPort, LPCOMMTIMEOUTS lpTimeouts);
// The event mask is kept for the caller; nothing here waits on it.
BOOL SetCommMask(HANDLE hPort, DWORD dwEvtMask);
BOOL GetCommMask(HANDLE hPort, LPDWORD lpEvtMask);
// Queue sizes are the driver's; accepted and ignored.
BOOL SetupComm(HANDLE hPort, DWORD dwInQueue, DWORD dwOutQueue);
// Line errors are not reported by the terminal layer (always 0); lpStat gets the queue counts.
BOOL ClearCommError(HANDLE hPort, LPDWORD lpErrors, LPCOMSTAT lpStat);
// The CLEAR flags discard the buffers (on a pseudo-terminal the input only: its output is already the
// other end's); the ABORT flags end reads or writes in progress on other threads (they return FALSE
// with ERROR_OPERATION_ABORTED).
BOOL PurgeComm(HANDLE hPort, DWORD dwFlags);
