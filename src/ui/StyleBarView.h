// The text-style bar embedded in the dialogs that edit a text style: colour, bold, italic and
// underline buttons showing the text toolbar's images, font name and size. Every change is reported
// to the parent (message 1034, wParam the notify id) when a notify id is set.
#pragma once

#include "ColourControls.h"
#include "Dialog.h"

class CStyleDescriptor;

constexpr UINT WM_KX_STYLE_CHANGED = WM_USER + 10;

// An owner-drawn push button showing one image of a toolbar resource; down (1) and undetermined (2)
// are drawn pressed.
class CPushLikeToolbarButton : public CButton {
  DECLARE_DYNAMIC(CPushLikeToolbarButton)

 public:
  void SetState(int nState);
  int GetState() const { return m_nState; }
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
  UINT m_nToolbarId = 0;
  int m_nImage = 0;

 private:
  int m_nState = 0;
};

class CStyleBarView : public CDialog {
  DECLARE_DYNAMIC(CStyleBarView)

 public:
  static const int kSizes[24];
  CStyleBarView();
  // Made from IDD_STYLE_BAR over the rectangle; 0 when the dialog cannot be made.
  virtual BOOL CreateBar(const CRect& rect, CWnd* pParent, int nNotifyId);
  void SetStyle(const CStyleDescriptor& style);
  void GetStyle(CStyleDescriptor& style);
  void GetDefinedParts(BOOL& bFont, BOOL& bSize, BOOL& bBold, BOOL& bItalic, BOOL& bUnderline, BOOL& bColour);
  // A disabled part loses its value.
  void EnableParts(BOOL bFont, BOOL bColour, BOOL bSize, BOOL bBold, BOOL bItalic, BOOL bUnderline);

  CColourComboBox m_colourCombo;
  CPushLikeToolbarButton m_boldButton, m_italicButton, m_underlineButton;
  int m_nBold = 0, m_nItalic = 0, m_nUnderline = 0;
  int m_nFontName = 0, m_nFontSize = 0;
  // The face the style came with: kept when the list does not hold it and the user chose no other.
  CString m_strGivenFace;
  CComboBox m_fontNameCombo, m_fontSizeCombo;
  int m_nNotifyId = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override {}
  void OnCancel() override {}
  void OnEnable(BOOL bEnable);
  void OnBold();
  void OnItalic();
  void OnUnderline();
  void OnSelectionChange();

 private:
  void Toggle(int& nState, CPushLikeToolbarButton& button);
  void Notify();
};
