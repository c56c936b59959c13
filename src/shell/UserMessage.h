// A message that a computation leaves for the user: the computation reads no setting and shows no box,
// it hands the message to the receiver its caller passes, and the caller decides how it is shown
// (ShowUserMessage of MessageBoxes.h shows it as a box).
#pragma once

#include "WinTypes.h"

#ifndef MB_OK
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#endif

struct TUserMessage {
  UINT nId;        // the string-table text
  UINT nType;      // the box type, MB_...
  BOOL bMaskable;  // a box that automation masks and records in the document's error text
};

// The caller's receiver; null drops the message.
using PFN_USER_MESSAGE = void (*)(const TUserMessage& message);

inline void TellUser(PFN_USER_MESSAGE pfnMessage, UINT nId, UINT nType, BOOL bMaskable) {
  if (pfnMessage) pfnMessage(TUserMessage{nId, nType, bMaskable});
}
