// The study commands' "Vertical scale settings" dialog.
#pragma once

#include "BaseDialog.h"
#include "CustomEdit.h"
#include "KXHyperLink.h"
#include "ZAxisDisplayPrefs.h"

class CZAxisDisplayPrefsDlg : public CBaseDialog {
 public:
  explicit CZAxisDisplayPrefsDlg(CWnd* pParent);
  ~CZAxisDisplayPrefsDlg() override;
  BOOL OnInitDialog() override;

  // Edited in place by the handlers; the caller copies it in before and back after IDOK.
  CZAxisDisplayPrefs m_Prefs;

  // The bitmaps the pictures show, in the order of kPictureIds.
  static const UINT kPictureIds[7];
  static const UINT kBitmapIds[7];

  void UpdateControls();
  void OnOrientation();
  void OnRangeMode();
  LRESULT OnValueChanged(WPARAM, LPARAM lParam);

 protected:
  DECLARE_MESSAGE_MAP()
  int m_nOrientation = 0;
  int m_nRange = 0;
  CCustomEdit m_RangeEdit, m_MaxEdit, m_MinEdit;
  CKXHyperLink m_HelpLink;
  HBITMAP m_hPictures[7] = {};
};
