// Command targets and message maps. A message map is a static table per class, chained to its base
// class's table; each entry names a message (or WM_COMMAND with a notification code), a range of ids
// and a thunk that calls the class's member with the arguments the message carries. The window layer
// (platform/gui) adds the window-message entries (ON_WM_PAINT, ...) and the CCmdUI implementations;
// this header holds what the application object needs too (it is a command target).
#pragma once

#include "Object.h"
#include "WinTypes.h"

#ifndef WM_NOTIFY
#define WM_NOTIFY 0x004E
#endif
#ifndef WM_COMMAND
#define WM_COMMAND 0x0111
#endif
#ifndef WM_REFLECT_BASE
#define WM_REFLECT_BASE 0xBC00
#endif

// Notification codes of OnCmdMsg.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;

class CCmdTarget;
class CCmdUI;

// What a thunk receives: the message, its parameters, the command id and code, the extra pointer
// (CCmdUI* for CN_UPDATE_COMMAND_UI, the NMHDR for WM_NOTIFY) and where a result goes.
struct AFX_MSGCALL {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  UINT nID;
  UINT nCode;
  void* pExtra;
  LRESULT* pResult;
};

// A thunk returns TRUE when the message counts as handled.
typedef BOOL (*AFX_MSGTHUNK)(CCmdTarget* pTarget, const AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // WM_COMMAND, WM_NOTIFY, a window message, or WM_REFLECT_BASE + message
  UINT nCode;     // control or notification code, CN_COMMAND / CN_UPDATE_COMMAND_UI
  UINT nID;       // first id of the range (0 for window messages)
  UINT nLastID;   // last id of the range
  AFX_MSGTHUNK pfn;  // null ends the table
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Filled by OnCmdMsg when asked only whether a handler exists.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  const AFX_MSGMAP_ENTRY* pEntry;
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  CCmdTarget() = default;
  ~CCmdTarget() override = default;

  // Looks for a handler of the command nID with code nCode in this object's message map chain and
  // calls it (CN_UPDATE_COMMAND_UI: pExtra is the CCmdUI; a WM_NOTIFY code is MAKELONG(code,
  // WM_NOTIFY) with pExtra pointing to an AFX_NOTIFY). With pHandlerInfo it only reports the handler.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

  // Finds the first entry of the chain for a message, code and id (null when none).
  static const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage, UINT nCode, UINT nID);

  // Busy cursor helpers of command targets; the window layer shows the cursor.
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// What a WM_NOTIFY dispatch hands to the thunk through pExtra.
struct AFX_NOTIFY {
  LRESULT* pResult;
  void* pNMHDR;
};

// Hook through which the window layer shows the wait cursor (null: nothing shown).
extern void (*g_pfnQWaitCursor)(int nCode);  // 1 begin, -1 end, 0 restore

// The wait cursor for the life of the object.
class CWaitCursor {
 public:
  CWaitCursor() {
    if (g_pfnQWaitCursor) g_pfnQWaitCursor(1);
  }
  ~CWaitCursor() {
    if (g_pfnQWaitCursor) g_pfnQWaitCursor(-1);
  }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore() {
    if (g_pfnQWaitCursor) g_pfnQWaitCursor(0);
  }
};

#define DECLARE_MESSAGE_MAP()                            \
 protected:                                              \
  static const AFX_MSGMAP* GetThisMessageMap();          \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                              \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }         \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                         \
    typedef theClass ThisClass;                                                             \
    typedef baseClass TheBaseClass;                                                         \
    (void)sizeof(ThisClass*);                                                               \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                   \
  {0, 0, 0, 0, nullptr}};                                                                   \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                       \
  }

#define Q_THIS(p) static_cast<ThisClass*>(p)

// ---- commands and their update handlers

#define ON_COMMAND(id, memberFxn)                                                       \
  {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id),                                      \
   [](CCmdTarget* p, const AFX_MSGCALL&) -> BOOL { (Q_THIS(p)->*(memberFxn))(); return TRUE; }},

// BOOL handler(UINT id): FALSE lets the command go on to the next target.
#define ON_COMMAND_EX(id, memberFxn)                                                    \
  {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id),                                      \
   [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL { return (Q_THIS(p)->*(memberFxn))(c.nID); }},

#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                         \
  {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(idLast),                                  \
   [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL { (Q_THIS(p)->*(memberFxn))(c.nID); return TRUE; }},

#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn)                                      \
  {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(idLast),                                  \
   [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL { return (Q_THIS(p)->*(memberFxn))(c.nID); }},

#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                             \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(id),                            \
   [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL {                                    \
     (Q_THIS(p)->*(memberFxn))(static_cast<CCmdUI*>(c.pExtra));                         \
     return TRUE;                                                                       \
   }},

#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                               \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(idLast),                        \
   [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL {                                    \
     (Q_THIS(p)->*(memberFxn))(static_cast<CCmdUI*>(c.pExtra));                         \
     return TRUE;                                                                       \
   }},

// ---- control notifications (WM_COMMAND with a code)

#define ON_CONTROL(wNotifyCode, id, memberFxn)                                          \
  {WM_COMMAND, (UINT)(wNotifyCode), (UINT)(id), (UINT)(id),                             \
   [](CCmdTarget* p, const AFX_MSGCALL&) -> BOOL { (Q_THIS(p)->*(memberFxn))(); return TRUE; }},

#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn)                            \
  {WM_COMMAND, (UINT)(wNotifyCode), (UINT)(id), (UINT)(idLast),                         \
   [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL { (Q_THIS(p)->*(memberFxn))(c.nID); return TRUE; }},

// ---- WM_NOTIFY: void handler(NMHDR*, LRESULT*)

#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                           \
  {WM_NOTIFY, (UINT)(wNotifyCode), (UINT)(id), (UINT)(id),                              \
   [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL {                                    \
     auto* n = static_cast<AFX_NOTIFY*>(c.pExtra);                                      \
     (Q_THIS(p)->*(memberFxn))(static_cast<NMHDR*>(n->pNMHDR), n->pResult);             \
     return TRUE;                                                                       \
   }},

#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                             \
  {WM_NOTIFY, (UINT)(wNotifyCode), (UINT)(id), (UINT)(idLast),                          \
   [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL {                                    \
     auto* n = static_cast<AFX_NOTIFY*>(c.pExtra);                                      \
     (Q_THIS(p)->*(memberFxn))(c.nID, static_cast<NMHDR*>(n->pNMHDR), n->pResult);      \
     return TRUE;                                                                       \
   }},

// BOOL handler(UINT id, NMHDR*, LRESULT*): FALSE lets the notification go on.
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn)                                        \
  {WM_NOTIFY, (UINT)(wNotifyCode), (UINT)(id), (UINT)(id),                              \
   [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL {                                    \
     auto* n = static_cast<AFX_NOTIFY*>(c.pExtra);                                      \
     return (Q_THIS(p)->*(memberFxn))(c.nID, static_cast<NMHDR*>(n->pNMHDR), n->pResult); \
   }},

#define ON_NOTIFY_EX_RANGE(wNotifyCode, id, idLast, memberFxn)                          \
  {WM_NOTIFY, (UINT)(wNotifyCode), (UINT)(id), (UINT)(idLast),                          \
   [](CCmdTarget* p, const AFX_MSGCALL& c) -> BOOL {                                    \
     auto* n = static_cast<AFX_NOTIFY*>(c.pExtra);                                      \
     return (Q_THIS(p)->*(memberFxn))(c.nID, static_cast<NMHDR*>(n->pNMHDR), n->pResult); \
   }},
