// The symmetry dialogs: mirrors of a surface, a binary image or a series of surfaces in Y, X and Z
// (CSymmetryDlg), or of a profile or a series of profiles in direction and altitude (C2DSymmetryDlg),
// the source and the mirrored result side by side, recomputed from the source after each change. A
// mirror that stops or fails leaves no result and OK off; OK hands the result to the operator.
#pragma once

#include <memory>

#include "ImageControl.h"
#include "KXDialog.h"

class CKXObject;
class CObjectView;
class CSurfaceView;
class CSymmetryDialogRecord;

// The part both dialogs share: the source, the result and its computation.
class CSymmetryDlgBase : public CKXDialog {
 public:
  CSymmetryDlgBase(UINT nIDTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CSymmetryDlgBase() override;

  // The mirrored copy of the source for the check boxes; none (OK off) when a mirror stopped or failed.
  BOOL ComputePreview();
  BOOL AnyMirror() const { return m_bMirrorY || m_bMirrorX || m_bMirrorZ; }

  CKXObject* m_pSource = nullptr;  // not owned
  SHORT m_nInputType = 0;
  std::unique_ptr<CKXObject> m_pResult;
  int m_bMirrorY = TRUE;   // rows reversed (the operator's symmetry about X)
  int m_bMirrorX = FALSE;  // columns reversed
  int m_bMirrorZ = FALSE;

 protected:
  void TakeRecord(CSymmetryDialogRecord& record);
  void GiveRecord(CSymmetryDialogRecord& record);
  void EnableOk();
};

class CSymmetryDlg : public CSymmetryDlgBase {
 public:
  CSymmetryDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CSymmetryDlg() override;

  void SetRecord(CSymmetryDialogRecord& record) { TakeRecord(record); }
  void GetRecord(CSymmetryDialogRecord& record) { GiveRecord(record); }

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  void ShowResult();

  std::unique_ptr<CSurfaceView> m_pSourceView, m_pResultView;
  int m_nShownItem = 0;
  CImageControl m_Icons[3];

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOperationChanged();
};

class C2DSymmetryDlg : public CSymmetryDlgBase {
 public:
  C2DSymmetryDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~C2DSymmetryDlg() override;

  void SetRecord(CSymmetryDialogRecord& record) { TakeRecord(record); }
  void GetRecord(CSymmetryDialogRecord& record) { GiveRecord(record); }

  BOOL OnInitDialog() override;

  std::unique_ptr<CObjectView> m_pSourceView, m_pResultView;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOperationChanged();
  void OnPaint();
};
