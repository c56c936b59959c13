// Dialogs from the compiled DIALOG / DIALOGEX templates, laid out in dialog units of their font;
// modal (DoModal) and modeless or child dialogs; dialog keys (Enter, Esc, Tab); data exchange.
#pragma once

#include <memory>
#include <string>

#include "CString.h"
#include "Exceptions.h"  // CUserException: what Fail throws, UpdateData answers FALSE
#include "Wnd.h"

struct QRcDialog;

// Dialog base units of a face and point size: the average character width and the height in
// pixels at 96 dpi ("MS Shell Dlg" 8 is pinned at 6 x 13).
SIZE QDialogBaseUnits(LPCTSTR lpszFace, int nPointSize);
// Dialog units of a template to pixels.
void QMapDialogRect(const QRcDialog* pTemplate, LPRECT lpRect);
LONG GetDialogBaseUnits();
// Creates the items of a template in pWnd (template order is tab order), then fills list and combo
// boxes from the template's DLGINIT data. Returns the default button's id (nDefID when none).
UINT QCreateDialogItems(CWnd* pWnd, const QRcDialog* pTemplate, UINT nDefID);
// Runs DLGINIT records (control id, message, length, ANSI text): the 16-bit list and combo "add
// string" messages become LB_ADDSTRING and CB_ADDSTRING. FALSE for truncated data or a refused string.
BOOL QExecuteDlgInit(CWnd* pWnd, const void* pData, size_t nSize);

class CDataExchange;

// The format with %1 .. %9 replaced by the texts (the string table's argument markers).
void AfxFormatStrings(CString& rString, LPCTSTR lpszFormat, LPCTSTR const* rglpsz, int nString);
// The string nIDS with %1 and %2 replaced by the two texts.
void AfxFormatString2(CString& rString, UINT nIDS, LPCTSTR lpsz1, LPCTSTR lpsz2);

// An in-memory copy of a dialog template whose font can be replaced before a dialog is made from it;
// the items stay those of the resource. It must outlive the dialogs made from it.
class CDialogTemplate {
 public:
  CDialogTemplate();
  ~CDialogTemplate();
  CDialogTemplate(const CDialogTemplate&) = delete;
  CDialogTemplate& operator=(const CDialogTemplate&) = delete;
  // FALSE when the program has no such template.
  BOOL Load(UINT nIDTemplate);
  BOOL SetFont(LPCTSTR lpszFaceName, WORD nFontSize);
  BOOL GetFont(CString& strFaceName, WORD& nFontSize) const;
  const QRcDialog* GetTemplate() const { return m_bLoaded ? m_pT.get() : nullptr; }

 private:
  std::unique_ptr<QRcDialog> m_pT;
  std::u16string m_face;
  bool m_bLoaded = false;
};

// Runs a window's DoDataExchange; FALSE when a value was refused (the exchange failed).
template <class T>
BOOL QRunDataExchange(T* pWnd, BOOL bSaveAndValidate);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  CDialog();
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
  // The template the dialog is (or would be) made from; null when the program has none.
  const QRcDialog* GetDialogTemplate() const { return FindTemplate(); }
  ~CDialog() override;

  // Modeless or child dialog (a template with WS_CHILD becomes a child of pParentWnd).
  virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  BOOL Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
  // From an in-memory template (a CDialogTemplate's): modeless, or the template of the next DoModal.
  BOOL CreateIndirect(const QRcDialog* pTemplate, CWnd* pParentWnd = nullptr);
  BOOL InitModalIndirect(const QRcDialog* pTemplate, CWnd* pParentWnd = nullptr);
  // IDOK, IDCANCEL, what EndDialog gave, or -1 when the dialog cannot be created.
  virtual INT_PTR DoModal();
  // Tests script modal dialogs: called once each modal dialog is shown and its loop runs.
  static void (*s_pfnModalShown)(CDialog* pDlg);
  void EndDialog(int nResult);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange* pDX);
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  void MapDialogRect(LPRECT lpRect) const;
  void GotoDlgCtrl(CWnd* pWndCtrl);
  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void SetDefID(UINT nID);
  DWORD GetDefID() const;

  BOOL PreTranslateMessage(MSG* pMsg) override;

  UINT m_nIDHelp = 0;
  LPCTSTR m_lpszTemplateName = nullptr;
  CWnd* m_pParentWnd = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT OnInitDialogMsg(WPARAM, LPARAM);
  LRESULT OnGetDefId(WPARAM, LPARAM);
  LRESULT OnSetDefId(WPARAM, LPARAM);
  void OnClose();
  // The focus comes back to the control that had it (at first the first tab stop) whenever the
  // dialog is activated or given the focus itself.
  void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  void OnSetFocus(CWnd* pOldWnd);
  void OnIdOk() { OnOK(); }
  void OnIdCancel() { OnCancel(); }

 private:
  BOOL CreateFromTemplate(const QRcDialog* pTemplate, CWnd* pParentWnd, bool bModal);
  void RestoreFocus();
  // Arrow keys in a group of radio buttons: the next (or previous) one takes the focus and is chosen.
  BOOL MoveInRadioGroup(CWnd* pFrom, bool bPrevious);
  const QRcDialog* FindTemplate() const;
  // Gives every item the template's font (DS_SETFONT), as the items of a dialog are made with it.
  void SetTemplateFont(const QRcDialog* pTemplate);
  const QRcDialog* m_pIndirect = nullptr;  // not owned
  HFONT m_hTemplateFont = nullptr;         // owned
  std::u16string m_templateName;
  UINT m_nIDTemplate = 0;
  UINT m_nDefID = IDOK;
  bool m_bModal = false;
  bool m_bInModal = false;
  int m_nModalResult = -1;
  HWND m_hWndFocus = nullptr;  // the control that last had the focus
};

// ---- data exchange

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND m_idLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;

  HWND PrepareCtrl(int nIDC);
  HWND PrepareEditCtrl(int nIDC);
  // Reports the failed control and ends the exchange (throws CUserException).
  [[noreturn]] void Fail();
};


void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);  // LONG too (the same type)
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value);  // 0..255
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value);
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange* pDX, LONG value, LONG minVal, LONG maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal);
void DDV_MinMaxFloat(CDataExchange* pDX, const float& value, float minVal, float maxVal);

template <class T>
BOOL QRunDataExchange(T* pWnd, BOOL bSaveAndValidate) {
  CDataExchange dx(pWnd, bSaveAndValidate);
  try {
    pWnd->DoDataExchange(&dx);
  } catch (const CUserException&) {
    return FALSE;
  }
  return TRUE;
}

// The texts the exchange shows when a value is refused (the message-box hook shows them).
extern void (*g_pfnQDataExchangeMessage)(const CString& text);
