// The choice of a list of files in one folder: every importable file, or the files whose names a
// mask with one numbered wild card selects from a start number with a frequency.
#pragma once

#include <vector>

#include "Array.h"
#include "KXDialog.h"

class CKXObject;
struct TFileFilterFlags;

// The files of the folder (ending with a separator) that the mask selects, as full paths; their
// numbers go to pNumbers in the same order (numbered masks only). A mask "*.ext" takes every file of
// an importable extension; another mask with a "*" takes the files whose names without extension
// match it around a number of at least nFrom, a multiple of nFrequency away from it, in ascending
// order. Then the file the mask names itself is added when it can be read.
void SelectDirectoryFiles(const CString& strDirectory, const CString& strMask, int nFrom, int nFrequency,
                          const TFileFilterFlags* pFlags, CStringArray& paths, std::vector<int>* pNumbers);

class CChoosePathAndFilesDlg : public CKXDialog {
 public:
  // The template source the files are for names the first radio button.
  CChoosePathAndFilesDlg(CWnd* pParent, const CKXObject* pSource, CWnd* pOwner);

  BOOL OnInitDialog() override;

  CString m_strDirectory;
  CString m_strMask;
  CString m_strFrom;
  CString m_strFrequency;
  int m_nMode = 1;  // 0 every file of the folder, 1 the files of the mask
  CStringArray m_Paths;
  std::vector<int> m_Numbers;
  int m_nLowest = 0, m_nHighest = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnCancel() override;
  void OnBrowse();
  void OnModeAll();
  void OnModeMask();
  void OnMaskChange();
  void ApplyMode(int nMode);
  void EnableNumbering(BOOL bEnable);
  // "*" and the extension of the folder's first file, "*.*" when it holds none.
  CString FirstFileMask() const;

  CWnd* m_pOwner;
  CString m_strFirstRadioText;
  CString m_strMaskAtOpening;
  CString m_strSavedMask, m_strSavedFrom, m_strSavedFrequency;
};
