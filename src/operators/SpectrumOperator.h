// The spectrum operator: a profile or surface turned into the image of the amplitude of its Fourier
// transform, linear or in decibels, after a Hann window or none. The image counts frequency bins
// from its centre on X and Y.
#pragma once

#include <memory>

#include "Operator.h"
#include "OperatorHost.h"

class CKXMatrix16;

// What "CFourierTransformModulousDlg" takes and gives back; its preview result, when it computed
// one, is the spectrum image.
class CSpectrumDialogRecord : public COperatorDialogRecord {
 public:
  CSpectrumDialogRecord() : COperatorDialogRecord(u"CFourierTransformModulousDlg") {}
  int m_nWindowFunctionType = 1;
  int m_nModeLog = 1;
};

class CSpectrumOperator : public COperator {
  DECLARE_SERIAL(CSpectrumOperator)

 public:
  CSpectrumOperator();
  explicit CSpectrumOperator(UINT nInputId);
  ~CSpectrumOperator() override;

  // Schema 2; reads schemas 1 and 2 (schema 1 has no window).
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 2;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;

  // The spectrum image of a profile or surface: brought to power-of-two sizes (resampled and the
  // image cropped back, or padded when the filter preference asks for a simple resize), windowed,
  // transformed. 1 with the image, 0 on failure or cancel.
  static int ComputeSpectrum(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pImage, BOOL bModeLog,
                             int nWindowFunctionType);

  std::unique_ptr<CKXMatrix16> m_pSpectrumResult;
  BOOL m_bModeLog = TRUE;
  int m_nWindowFunctionType = 1;
};
