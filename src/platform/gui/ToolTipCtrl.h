// Tooltips: a small window that shows a tool's text when the mouse rests over the tool (a window or a
// rectangle of one). Tools added with TTF_SUBCLASS are watched by the control itself; others need
// their owner to relay mouse messages (TTM_RELAYEVENT).
#pragma once

#include <vector>

#include "CString.h"
#include "Wnd.h"

#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02
#define TTS_NOANIMATE 0x10
#define TTS_NOFADE 0x20
#define TTS_BALLOON 0x40

#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_RTLREADING 0x0004
#define TTF_SUBCLASS 0x0010
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100

#define TTI_NONE 0
#define TTI_INFO 1
#define TTI_WARNING 2
#define TTI_ERROR 3

#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_SETTITLEW (WM_USER + 33)
#define TTM_POPUP (WM_USER + 34)
#define TTM_ADDTOOLW (WM_USER + 50)
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_NEWTOOLRECTW (WM_USER + 52)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_SETTOOLINFOW (WM_USER + 54)
#define TTM_HITTESTW (WM_USER + 55)
#define TTM_GETTEXTW (WM_USER + 56)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTM_ADDTOOL TTM_ADDTOOLW
#define TTM_DELTOOL TTM_DELTOOLW
#define TTM_SETTITLE TTM_SETTITLEW
#define TTM_UPDATETIPTEXT TTM_UPDATETIPTEXTW
#define TTM_GETTEXT TTM_GETTEXTW

#define TTN_FIRST (0U - 520)
#define TTN_NEEDTEXTA (TTN_FIRST - 0)
#define TTN_NEEDTEXTW (TTN_FIRST - 10)
#define TTN_NEEDTEXT TTN_NEEDTEXTW
#define TTN_GETDISPINFOW TTN_NEEDTEXTW
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)

#define LPSTR_TEXTCALLBACKW (reinterpret_cast<LPWSTR>(static_cast<INT_PTR>(-1)))
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKW

// The tool description. Callers set cbSize to the size of the fields they fill: up to lParam is
// the 44-byte description of the 32-bit system; lParam is read only when cbSize covers it.
struct TOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
  void* lpReserved;
};
typedef TOOLINFOW TOOLINFO;
typedef TOOLINFOW TTTOOLINFOW;
typedef TOOLINFOW* LPTOOLINFO;
#define TTTOOLINFOW_V1_SIZE 40
#define TTTOOLINFOW_V2_SIZE 44

struct NMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText;
  WCHAR szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};
struct NMTTDISPINFOA {
  NMHDR hdr;
  char* lpszText;
  char szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};
typedef NMTTDISPINFOW TOOLTIPTEXTW;
typedef NMTTDISPINFOA TOOLTIPTEXTA;
typedef NMTTDISPINFOW NMTTDISPINFO;

struct TTHITTESTINFOW {
  HWND hwnd;
  POINT pt;
  TOOLINFOW ti;
};

class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)

 public:
  CToolTipCtrl();
  ~CToolTipCtrl() override;

  // A hidden top-level window owned by the parent's top-level window.
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
  // A whole window (nIDTool 0) or a rectangle of it; lpszText may be LPSTR_TEXTCALLBACK.
  BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText = LPSTR_TEXTCALLBACK, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
  BOOL AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
  void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
  void UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
  void GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
  int GetToolCount() const { return static_cast<int>(m_tools.size()); }
  void Activate(BOOL bActivate);
  void RelayEvent(LPMSG lpMsg);
  void Pop();
  BOOL SetTitle(UINT uIcon, LPCTSTR lpstrTitle);
  int SetMaxTipWidth(int iWidth);
  void SetDelayTime(UINT nDelay);
  void SetDelayTime(DWORD dwDuration, int iTime);
  // Shows the tool's text at once under the point (screen coordinates): what resting there does.
  BOOL ShowTipAt(CWnd* pWnd, UINT_PTR nIDTool, POINT ptScreen);
  // The text shown now, empty while hidden.
  CString GetShownText() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Internal: the layer's watcher of a subclassed tool window reports mouse moves and leaves.
  void OnToolMouse(HWND hWnd, UINT message, POINT ptClient);

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
  void OnTimer(UINT_PTR nIDEvent);

 private:
  struct Tool {
    UINT uFlags = 0;
    HWND hwnd = nullptr;
    UINT_PTR uId = 0;
    RECT rect{0, 0, 0, 0};
    CString text;
    bool callback = false;
    LPARAM lParam = 0;
    void* watcher = nullptr;  // the layer's event filter on a subclassed window
  };
  std::vector<Tool> m_tools;
  CString m_strTitle;
  UINT m_uTitleIcon = TTI_NONE;
  CString m_strShown;
  int m_nMaxWidth = -1;
  UINT m_nInitial = 500;
  UINT m_nAutoPop = 5000;
  BOOL m_bActive = TRUE;
  int m_nHover = -1;  // the tool under the mouse
  int m_nShown = -1;  // the tool whose text is shown
  POINT m_ptLast{-1, -1};

  int FindTool(HWND hwnd, UINT_PTR uId) const;
  int ToolAt(HWND hwnd, POINT ptClient) const;
  BOOL AddToolInfo(const TOOLINFOW* pti);
  void RemoveToolAt(size_t i);
  CString TextOf(int nTool);
  void Show(int nTool, POINT ptScreen);
  void Hide();
};
