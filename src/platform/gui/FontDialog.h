// The font dialog: a face, style and size started from a logical font, with the text colour when
// CF_EFFECTS is asked. Tests and automation answer it through the hook.
#pragma once

#include "Dialog.h"
#include "LogStructs.h"

#define CF_SCREENFONTS 0x00000001
#define CF_PRINTERFONTS 0x00000002
#define CF_BOTH 0x00000003
#define CF_INITTOLOGFONTSTRUCT 0x00000040
#define CF_EFFECTS 0x00000100
#define CF_TTONLY 0x00040000
#define CF_NOVERTFONTS 0x01000000
#define CF_NOSCRIPTSEL 0x00800000

struct CHOOSEFONTW {
  DWORD lStructSize;
  HWND hwndOwner;
  LOGFONTW* lpLogFont;
  INT iPointSize;  // tenths of a point
  DWORD Flags;
  COLORREF rgbColors;
};
typedef CHOOSEFONTW CHOOSEFONT;

class CFontDialog : public CDialog {
  DECLARE_DYNAMIC(CFontDialog)

 public:
  // lplfInitial: the font to start from (null: the default font).
  explicit CFontDialog(const LOGFONTW* lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                       CWnd* pParentWnd = nullptr);
  ~CFontDialog() override;

  // IDOK with the chosen font in m_lf (and the colour in m_cf.rgbColors), or IDCANCEL.
  INT_PTR DoModal() override;
  void GetCurrentFont(LOGFONTW* lplf) const { *lplf = m_lf; }
  COLORREF GetColor() const { return m_cf.rgbColors; }

  CHOOSEFONT m_cf{};
  LOGFONTW m_lf{};

  // Answers the dialog without showing it (null: shown): FALSE cancels, TRUE accepts the font and colour
  // as the hook leaves them in the dialog's m_lf and m_cf.rgbColors.
  static BOOL (*s_pfnAnswer)(CFontDialog* pDlg);
};
