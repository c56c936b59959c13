// The choice of the families of file formats that the open dialogs list.
#pragma once

#include "BaseDialog.h"
#include "Controls.h"

constexpr int FILE_FORMAT_FLAG_COUNT = 33;

class CSelectFileFiltersDlg : public CBaseDialog {
 public:
  explicit CSelectFileFiltersDlg(CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;

  // One item of the list: its text and the flag it shows (-1: none, always checked).
  struct TItem {
    UINT nStringId;
    int nFlag;
  };
  static const TItem s_items[32];

  // Set by the caller before the dialog runs, read back after IDOK; 0 hidden, any other value shown.
  int m_nFlags[FILE_FORMAT_FLAG_COUNT] = {};

 protected:
  void OnOK() override;
  CCheckListBox m_list;
};
