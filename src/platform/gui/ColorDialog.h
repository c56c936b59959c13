// The colour dialog: red, green and blue, started from an initial colour (CC_RGBINIT) and shown with
// its custom-colour part open (CC_FULLOPEN). Tests and automation answer it through the hook.
#pragma once

#include "Dialog.h"

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_ANYCOLOR 0x00000100

struct CHOOSECOLOR {
  DWORD lStructSize;
  HWND hwndOwner;
  COLORREF rgbResult;
  COLORREF* lpCustColors;
  DWORD Flags;
};

class CColorDialog : public CDialog {
  DECLARE_DYNAMIC(CColorDialog)

 public:
  explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
  ~CColorDialog() override;

  // IDOK with the chosen colour in m_cc.rgbResult, or IDCANCEL.
  INT_PTR DoModal() override;
  COLORREF GetColor() const { return m_cc.rgbResult; }

  CHOOSECOLOR m_cc{};

  // Answers the dialog without showing it (null: shown): FALSE cancels, TRUE accepts rColour. The
  // colour comes in as the dialog would start from it.
  static BOOL (*s_pfnAnswer)(CColorDialog* pDlg, COLORREF& rColour);

 private:
  COLORREF m_custom[16] = {};
};
