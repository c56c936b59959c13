// "Stress measurement" on a series of two profiles of a wafer, scanned before and after a film was
// deposited: the deflection between the two fitted forms, the radius of curvature it gives over the
// profile's length and the film stress by Stoney's formula, as three generated text lines that are
// also published as results. The substrates come from "StressData.txt".
#pragma once

#include <vector>

#include "StaticTextReserve.h"
#include "StressData.h"

class CKXMatrix16;

// Deflection (Z length unit of the profiles), radius (X length unit) and stress (dynes/cm² times the
// unit factor) of a wafer from its profiles before and after the deposition. A deflection or film
// thickness of 0 gives radius and stress -8888. FALSE (outputs unchanged) when a fit fails or the two
// profiles do not match point for point.
struct TWaferStress {
  double dDeflection = -8888;
  double dRadius = -8888;
  double dStress = -8888;
};
BOOL ComputeWaferStress(const CKXMatrix16& before, const CKXMatrix16& after, double dElasticity,
                        double dSubstrateThickness, double dFilmThickness, double dUnitFactor, TWaferStress& out);

class CWaferStressReserve : public CStaticTextReserve {
  DECLARE_SERIAL(CWaferStressReserve)
 public:
  static constexpr UINT kSchema = 1;

  CWaferStressReserve();
  CWaferStressReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CWaferStressReserve(const CWaferStressReserve& other);
  ~CWaferStressReserve() override;

  // Schema 1.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL CanCopyFrame() const override { return TRUE; }
  int GetMinHeight() const override { return 20; }
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CStaticTextReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void RegisterResultTitle(UINT nCommandId) override;
  BOOL PublishesResults() const override { return TRUE; }
  void BuildText(void* pData) override;
  CString GetDescriptorText(const CDisplayedValueDescriptor& d) const override { return d.m_strUnit; }

  void SetDefaults();
  // The substrates of "StressData.txt", the list emptied first; FALSE when the file cannot be read
  // (with bReport, after the message that says so).
  BOOL LoadStressDataFile(BOOL bReport);
  BOOL ComputeStress();
  void BuildDisplayedValues(BOOL bRecreate);
  void PublishResults();
  BOOL EditSubstrate();

  CStressData m_Material;
  std::vector<CStressData> m_Materials;
  double m_dSubstrateThickness = 1.0;
  double m_dFilmThickness = 0.2;
  int m_nUnit = 0;
  double m_dUnitFactor = 1.0;
  double m_dStress = -8888;
  double m_dDeflection = -8888;
  double m_dRadius = -8888;

 private:
  CString ZUnit() const;
  CString XUnit() const;
  CString StressUnit() const;
};

CReserve* NewWaferStressReserve(CView* pView, const CRect& rect, int nBankPosition);
