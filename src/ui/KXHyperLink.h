// A static control that reads as a link: clicking it opens a web address with the desktop's URL
// opener, or a help topic (its own, else its dialog's). It colours itself by state.
#pragma once

#include "Controls.h"
#include "GdiObject.h"
#include "CString.h"
#include "KXToolTipCtrl.h"

// Opens an http or https address; returns above 32 on success, else an error code (2: not opened).
// The program's default runs the desktop's URL opener; tests install their own. Returns the previous.
using PFN_OPEN_URL = int (*)(const CString& strUrl);
PFN_OPEN_URL SetUrlOpener(PFN_OPEN_URL pfn);
// The address a link's text stands for when it may be opened: http and https addresses as they are,
// "www." addresses as http ones; empty for anything else (a path, a program, another scheme).
CString WebAddressOf(const CString& strText);
// The words of the box shown when a link could not be opened, for the opener's result code.
CString HyperLinkErrorText(int nCode);

// How a link learns the help topic of its dialog (the dialog framework installs it): 0 for none.
using PFN_DIALOG_HELP_TOPIC = UINT (*)(CWnd* pDialog);
PFN_DIALOG_HELP_TOPIC SetDialogHelpTopicQuery(PFN_DIALOG_HELP_TOPIC pfn);

class CKXHyperLink : public CStatic {
  DECLARE_DYNAMIC(CKXHyperLink)

 public:
  static constexpr COLORREF kLinkColour = RGB(150, 150, 220);
  static constexpr COLORREF kVisitedColour = RGB(200, 0, 200);
  static constexpr COLORREF kHoverColour = RGB(0, 0, 255);

  // Binds the link to a help topic; the control's window text becomes the link's text.
  void SetHelpTopic(UINT nTopicId);
  UINT GetHelpTopic() const { return m_nHelpTopic; }
  // The address (or text) of the link; a web link when it holds "http://" or "www.".
  void SetURL(const CString& strUrl);
  CString GetURL() const { return m_strText; }
  const CString& GetLinkText() const { return m_strText; }
  BOOL IsWebLink() const { return m_bWebLink; }
  // Hover -1 takes the system's highlight colour.
  void SetLinkColours(COLORREF crLink, COLORREF crVisited, COLORREF crHover = static_cast<COLORREF>(-1));
  COLORREF GetLinkColour() const { return m_crLink; }
  COLORREF GetVisitedColour() const { return m_crVisited; }
  COLORREF GetHoverColour() const { return m_crHover; }
  void MarkVisited(BOOL bVisited = TRUE);
  BOOL GetVisited() const { return m_bVisited; }
  void SetFitToText(BOOL bFit);
  BOOL GetFitToText() const { return m_bFitToText; }
  // The control's font made again with that underline and set on the window.
  void SetUnderlined(BOOL bUnderline);
  BOOL GetUnderlined() const { return m_bUnderline; }
  // The cursor over the link; null takes the system's hand.
  void SetHandCursor(HCURSOR hCursor);
  HCURSOR GetLinkCursor() const { return m_hLinkCursor; }
  // Resizes the control to the extent of its text, keeping its left, right or centre alignment
  // and its vertical centre.
  void AdjustSizeToText();
  // What a click does: the help topic, else the web address; FALSE when nothing could be opened.
  BOOL Open();
  // The balloon over the link: the address under a title that says what a click does.
  CString GetToolTipText();
  const CString& GetToolTipTitle() const { return m_strTipTitle; }
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  DECLARE_MESSAGE_MAP()
  // A static of a dialog becomes a link: notifications on, address and text completing each other,
  // its font, its size, its cursor and its balloon.
  void PreSubclassWindow() override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);

  COLORREF m_crLink = kLinkColour;
  COLORREF m_crVisited = kVisitedColour;
  COLORREF m_crHover = kHoverColour;
  BOOL m_bOver = FALSE;
  BOOL m_bVisited = FALSE;
  BOOL m_bFitToText = TRUE;
  BOOL m_bUnderline = FALSE;
  CFont m_Font;
  HCURSOR m_hLinkCursor = nullptr;
  BOOL m_bWebLink = FALSE;
  UINT m_nHelpTopic = 0;
  CString m_strText;
  CKXToolTipCtrl m_ToolTip;
  CString m_strTipTitle;
  void UpdateToolTip();
  void ApplyFont();
};
