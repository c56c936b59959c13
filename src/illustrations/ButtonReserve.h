// A push button drawn on a page. Releasing the mouse over it runs its function: an operator button
// recalls, with its dialog, the operator of the bank item selected in the bank list; a reserve button
// runs an action of another frame; a general button shows the preferences or turns the pages. It shows
// a caption, an icon or both, or in bitmap mode an "up" and a "down" picture of the user's choice.
#pragma once

#include <memory>

#include "ButtonResFunctions.h"
#include "IPicture.h"
#include "RectReserve.h"

class COperator;
class CKXView;

class CButtonReserve : public CRectReserve {
  DECLARE_SERIAL(CButtonReserve)
 public:
  static constexpr UINT kSchema = 3;
  enum { KIND_OPERATOR = 1, KIND_RESERVE = 2, KIND_GENERAL = 3 };
  enum { FUNCTION_PREFERENCES = 0, FUNCTION_NEXT_PAGE = 1, FUNCTION_PREVIOUS_PAGE = 2 };

  // For the archive: the kind comes from it.
  CButtonReserve();
  // A general button (nKind 3) or an operator button on the bank position (nKind 1).
  CButtonReserve(CView* pView, int nKind, int nBankPosition = -1);
  // A reserve button acting on pTarget.
  CButtonReserve(CView* pView, CReserve* pTarget);
  ~CButtonReserve() override;

  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  int Deactivate() override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinWidth() const override { return 20; }
  int GetMinHeight() const override { return 10; }
  void SaveSettings(BOOL, const CString&) override {}
  BOOL LoadSettings(BOOL, const CString&) override { return TRUE; }
  using CRectReserve::LoadSettings;
  BOOL BuildContextMenu() override;

  // The operator that made the bank item of the button's position, taken afresh each time; null when
  // the item is gone or was not made by an operator.
  COperator* GetOperator() const;
  // The frame the button acts on while it is one of the document's page frames; null otherwise.
  CReserve* GetTarget() const;
  CString GetButtonText() const;
  void FitToContent();
  BOOL HasDefaultIcon() const;
  void LoadDefaultIcon();
  BOOL ChooseIcon();
  BOOL ChooseBitmap(CIPicture& picture);
  // Asks for a picture file; FALSE with the picture unchanged on cancel or a file that does not decode.
  BOOL ChoosePictureFile(CIPicture& picture, const CString& strFilter, const WCHAR* pszPathValue,
                         const WCHAR* pszFilterValue);
  void RunGeneralFunction(const CButtonResFunction* pEntry);

  int m_ButtonKind = KIND_GENERAL;
  // The reserve id of the target frame; -1 none.
  LONG m_nTargetId = -1;
  BOOL m_bShowText = TRUE;
  BOOL m_bShowIcon = FALSE;
  BOOL m_bBitmapButton = FALSE;
  int m_MinWidth = 0, m_MinHeight = 0;
  bool m_bPressed = false;
  std::unique_ptr<CButtonResFunctions> m_pFunctions;
  int m_FunctionId = -1;
  CString m_Text;
  BOOL m_bDefaultIcon = FALSE;
  CIPicture m_Icon;
  CIPicture m_DownBitmap;
  CIPicture m_UpBitmap;

 private:
  void InitButtonDefaults();
  void Redraw();
  CKXView* GetKXView() const;
  // The caption the face shows: the button's text between two spaces, or nothing.
  CString GetFaceCaption() const;
};
