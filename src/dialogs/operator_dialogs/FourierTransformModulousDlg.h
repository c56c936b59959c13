// The spectrum image dialog: the source surface beside the amplitude image of its Fourier transform,
// linear or in decibels, after a Hann window or none; each choice has the operator compute the image
// again, and OK hands the image shown to the operator.
#pragma once

#include <memory>

#include "KXDialog.h"
#include "KXHyperLink.h"
#include "SurfaceView.h"

class CKXMatrix16;
class CSpectrumDialogRecord;

class CFourierTransformModulousDlg : public CKXDialog {
 public:
  CFourierTransformModulousDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CFourierTransformModulousDlg() override;

  void SetRecord(CSpectrumDialogRecord& record);
  // The options back; the image shown, when there is one, passes to the record.
  void GetRecord(CSpectrumDialogRecord& record);

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  // Has the operator compute the image with the current options. A failed computation leaves no
  // image, so that OK never hands over an image that disagrees with the options.
  BOOL UpdateSpectrum();
  const CKXMatrix16* GetSpectrumImage() const { return m_pSpectrumImage.get(); }

  const CKXMatrix16* m_pSource = nullptr;  // not owned
  int m_nScale = 1;                        // 0 linear, 1 logarithmic
  int m_nWindowType = 1;                   // 0 none, 1 Hann

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnOption();

  std::unique_ptr<CKXMatrix16> m_pSpectrumImage;
  CSurfaceView m_SourceView;
  CSurfaceView m_SpectrumView;
  CRect m_rcSource, m_rcSpectrum;
  CKXHyperLink m_Link;
};
