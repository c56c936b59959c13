// "VELK Format inspector": every field of the first object header of one of the program's own surface
// files, its comment and a dump of its private zone in the text viewer, and the surface it holds with
// a new Z offset saved to another file. The inspected file is only ever opened for reading.
#pragma once

#include <memory>

#include "BaseDialog.h"

class CKXObject;
struct VelkObjectHeader;

class CVelkInspectorDlg : public CBaseDialog {
 public:
  explicit CVelkInspectorDlg(CWnd* pParent = nullptr);
  ~CVelkInspectorDlg() override;

  // The header texts, one per control of the template (kFieldCount of them).
  static constexpr int kFieldCount = 44;
  CString& Text(UINT nControl);

  CString m_strFileName;
  CString m_strComment;
  CString m_strPrivateDump;
  const CKXObject* GetStudiable() const { return m_pStudiable.get(); }

  // The dump of a private zone: rows of 8 bytes, hexadecimal then characters ("." for control codes,
  // blanks and bytes above 127, so the text is the same whatever the code page).
  static CString BuildPrivateDump(const BYTE* pBytes, int nCount);
  // "( H h M m S s )" for a duration in seconds.
  static CString DurationBreakdown(double dSeconds);

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOpenFile();
  void OnViewComment();
  void OnViewPrivate();
  void OnChangeZOffset();
  void OnSaveAs();

 private:
  // Every text empty but the two lengths, the buttons of a loaded file disabled; the controls are
  // left as they are.
  void Reset();
  // The steps after a file was chosen; FALSE when the opening ends without the controls refreshed.
  BOOL Inspect(const CString& strPath);
  void FillHeaderTexts(const VelkObjectHeader& h);
  void EnableControl(UINT nID, BOOL bEnable);

  CString m_Texts[kFieldCount];
  std::unique_ptr<CKXObject> m_pStudiable;
};
