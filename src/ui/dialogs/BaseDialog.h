// The base of the program's dialogs. For every dialog it adds: the interface language's dialog font,
// the translation of the caption and the control texts, a help topic opened by F1, bold group boxes,
// text colours per control, the operator icon, an optional private progress window, and the main
// frame's flag of an open modal dialog. Also the helpers that show, collect and move groups of controls.
#pragma once

#include <vector>

#include "Array.h"
#include "Dialog.h"
#include "GdiObject.h"

class IBarGraph;

// What the dialogs ask of the program, installed by it at start-up. Until then there is no main
// frame, no language asks for a font of its own, and no progress window can be made.
struct CDialogFrameworkServices {
  // The main window is the main frame.
  BOOL (*pfnHasMainFrame)() = nullptr;
  // The main frame's flag of an open modal dialog (a flag, not a count).
  void (*pfnSetModalDialogFlag)(int nFlag) = nullptr;
  // A new progress window with the dialog as its parent; *pbCreated tells whether its window exists.
  IBarGraph* (*pfnNewProgressWindow)(CWnd* pParent, BOOL* pbCreated) = nullptr;
  void (*pfnDeleteProgressWindow)(IBarGraph* pBarGraph) = nullptr;
  // The language record's dialog-font flag, and the "Use big fonts" preference.
  BOOL (*pfnLanguageReplacesDialogFont)(int nLanguage) = nullptr;
  BOOL (*pfnUseBigFonts)() = nullptr;
  // Whether the translations apply to a dialog (none installed: FALSE; no record: TRUE).
  BOOL (*pfnTranslatesDialog)(UINT nDialogId) = nullptr;
  // The operating-system code the hint colour depends on.
  int (*pfnOsCode)() = nullptr;
};
CDialogFrameworkServices& DialogFrameworkServices();

// A text colour bound to a dialog control.
class CControlColor : public CObject {
 public:
  CControlColor(int nID, COLORREF crColor) : m_nID(nID), m_crColor(crColor) {}
  int m_nID;
  COLORREF m_crColor;
};

class CBaseDialog : public CDialog {
  DECLARE_DYNAMIC(CBaseDialog)

 public:
  CBaseDialog(UINT nIDTemplate, CWnd* pParent = nullptr);
  ~CBaseDialog() override;

  INT_PTR DoModal() override;
  BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr) override;
  BOOL OnInitDialog() override;
  void TranslateDialog();
  void AddControlColor(UINT nID, COLORREF crColor);
  void AddHintTextColor(UINT nID);
  BOOL SetControlBold(UINT nID);
  // The topic F1 opens: the help topic id, or the general operator page for an operator dialog
  // whose id has no topic.
  UINT GetHelpTopicToShow() const;
  // Whether DoModal and Create replace the template's font for the current language.
  BOOL ReplacesTemplateFont() const;

  BOOL m_bApplyLanguageFont = TRUE;
  UINT m_nTemplateId;
  UINT m_nHelpTopicId;
  BOOL m_bModal = TRUE;
  BOOL m_bOperatorDialog = FALSE;
  HICON m_hIcon = nullptr;
  CFont m_BoldFont;
  std::vector<CControlColor> m_ControlColors;
  BOOL m_bOwnProgressWindow = FALSE;
  IBarGraph* m_pPrivateProgress = nullptr;
  IBarGraph* m_pSavedProgress = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnDestroy();
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  BOOL OnHelpInfo(HELPINFO* pHelpInfo);
  LRESULT OnCommandHelp(WPARAM, LPARAM);
  // The private progress window leaves the main frame and is deleted.
  void ReleaseProgressWindow();
  // Group boxes of the template in the bold font.
  void SetGroupBoxesBold();
};

// The hint colour of bracketed hints in operator dialogs.
COLORREF GetHintTextColor();

// Control groups: the ids are those of the dialog's controls.
void ShowControls(CWnd* pDialog, const CUIntArray& ids, int nCmdShow);
// The group control's id, then every child lying within its rectangle grown by 10 pixels.
void CollectControlsInGroup(CUIntArray& ids, CWnd* pDialog, UINT nGroupId);
void OffsetControls(CWnd* pDialog, const CUIntArray& ids, int dx, int dy);
// Moves the group by the offset from the from-control's top-left corner to the to-control's.
void MoveControlGroup(UINT nFromId, CWnd* pDialog, const CUIntArray& ids, UINT nToId);
// The rectangle of a control of the dialog in its client coordinates; FALSE without the control.
BOOL DialogControlRect(const CWnd* pDlg, UINT nId, CRect& rc);
