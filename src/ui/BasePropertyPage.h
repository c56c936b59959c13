// The base of the program's property pages: translated page and tab caption, bold group boxes,
// coloured static controls and the page's help topic.
#pragma once

#include <memory>
#include <vector>

#include "GdiObject.h"
#include "PropertySheet.h"

class CBasePropertyPage : public CPropertyPage {
  DECLARE_DYNAMIC(CBasePropertyPage)

 public:
  CBasePropertyPage(UINT nIDTemplate, UINT nIDCaption);
  ~CBasePropertyPage() override;

  void AddControlColor(int nID, COLORREF crColor);
  // RGB(140, 32, 128), palette-relative.
  void AddHighlightedControl(int nID);
  // The page's one bold font (a copy of the control's own, made on first use); nothing for an id
  // that is not on the page.
  void SetControlBold(int nID);
  void MakeGroupBoxesBold();
  void TranslatePage();
  void ShowPageHelp();

  BOOL OnInitDialog() override;
  CFont* GetBoldFont() { return &m_boldFont; }
  UINT m_nHelpTopicId;

 protected:
  DECLARE_MESSAGE_MAP()
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  BOOL OnHelpInfo(HELPINFO* pHelpInfo);
  LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

 private:
  struct TControlColor {
    int nID;
    COLORREF crColor;
  };
  CFont m_boldFont;
  std::vector<TControlColor> m_controlColors;
  CString m_strTitle;
};
