// The paper table: Bekk smoothness, PPS roughness and air flow of a surface as a text table whose
// rows the user chooses; every shown value is published to the document's results.
#pragma once

#include "TextReserve.h"
#include "StudyFrameOf.h"

class CKXMatrix16;

class CPaperParametersReserve : public CStudyFrameOf<CPaperParametersReserve, CTextReserve> {
  DECLARE_SERIAL(CPaperParametersReserve)
 public:
  static constexpr UINT kSchema = 10;
  static constexpr int kRows = 7;

  CPaperParametersReserve();
  CPaperParametersReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CPaperParametersReserve(const CPaperParametersReserve& other);

  // Schema 10 written; 1 to 10 read.
  void Serialize(CArchive& ar) override;
  // 0 when the node holds no 16-bit matrix.
  BOOL InitReserve() override;
  BOOL OnCommand(UINT nID) override;
  BOOL PublishesResults() const override { return TRUE; }
  void BuildText(void* pData) override;
  CString GetDescriptorText(const CDisplayedValueDescriptor& d) const override { return d.m_strUnit; }

  // The title and the six rows; with bRecreate (or an empty array) new ones in the default look.
  void BuildDescriptors(BOOL bRecreate);
  void RegisterResults();

  double m_dBekk1 = -8888.0;
  double m_dBekk2 = -8888.0;
  double m_dPps1 = -8888.0;
  double m_dPps2 = -8888.0;
  double m_dB1 = -8888.0;
  double m_dB2 = -8888.0;

 private:
  void InitDefaults();
  CKXMatrix16* BoundMatrix() const;
};

CReserve* NewPaperParametersReserve(CView* pView, const CRect& rect, int nBankPosition);
