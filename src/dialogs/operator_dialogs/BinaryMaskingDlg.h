// The binary masking dialog: a binary image of the document's bank, laid on the surface from their
// first points or by their physical offsets, makes the surface's points under its background
// non-measured. The masked surface is computed here for the preview; the operator keeps the choice.
#pragma once

#include <memory>

#include "Controls.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "SurfaceView.h"

class CBinaryMaskingDialogRecord;
class CBinaryMatrix;
class CKXDocument;
class CKXMatrix16;

class CBinaryMaskingDlg : public CKXDialog {
 public:
  CBinaryMaskingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CBinaryMaskingDlg() override;

  void SetRecord(CBinaryMaskingDialogRecord& record);
  // The offsets choice, the source and the binary image chosen.
  void GetRecord(CBinaryMaskingDialogRecord& record) const;

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  // The binary images of more than one row, in bank order; in a macro only those before the
  // operator's own bank item.
  void FillBinaryImageList();
  // TRUE when the image's sampling can be laid on the source's; else 7566 and the result emptied.
  BOOL CheckCompatibility();
  void ComputeResult();
  CBinaryMatrix* SelectedImage() const;

  int m_bUseOffsets = FALSE;
  CKXDocument* m_pDocument = nullptr;      // not owned
  CKXMatrix16* m_pSource = nullptr;        // not owned
  CBinaryMatrix* m_pBinaryImage = nullptr;  // not owned: the image chosen
  const CKXObject* m_pStoredImage = nullptr;  // the operator's second input, preselected in a macro
  std::unique_ptr<CKXMatrix16> m_pResult;
  CSurfaceView m_SourceView, m_ImageView, m_ResultView;
  CComboBox m_ImageList;
  CKXHyperLink m_Link;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnSelchangeImage();
  void OnUseOffsets();
  void OnDestroy();
};
