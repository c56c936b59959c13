// The phase displacement of a series of profiles: how far its second profile is shifted along X
// against the first, from the phase of their strongest common harmonic, as two generated text lines
// (angle in whole degrees, distance in the X unit) that are also published as results.
#pragma once

#include "StaticTextReserve.h"

class CKXMatrix16;
class CProxyBarGraph;

// The angle a = phi2 - phi1 brought into [0, pi].
double FoldPhaseAngle(double a);

// The angle (radians, 0 .. pi) and distance (X length unit of the first profile) between two
// profiles. FALSE, both unchanged, for a null profile or a failed or cancelled step.
BOOL ComputePhaseDisplacementOf(const CKXMatrix16* pFirst, const CKXMatrix16* pSecond, double& dAngle,
                                double& dDistance, const CProxyBarGraph& progress);

class CPhaseDisplacementReserve : public CStaticTextReserve {
  DECLARE_SERIAL(CPhaseDisplacementReserve)
 public:
  static constexpr UINT kSchema = 10;

  CPhaseDisplacementReserve();
  CPhaseDisplacementReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CPhaseDisplacementReserve(const CPhaseDisplacementReserve& other);

  // Schema 10 written; 1 to 10 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  int GetMinHeight() const override { return 20; }
  void SaveSettings(BOOL bFullPath, const CString& strProfile) override;
  BOOL LoadSettings(BOOL bFullPath, const CString& strProfile) override;
  using CStaticTextReserve::LoadSettings;
  void RegisterResultTitle(UINT nCommandId) override;
  BOOL PublishesResults() const override { return TRUE; }
  BOOL BuildContextMenu() override;
  void BuildText(void* pData) override;
  CString GetDescriptorText(const CDisplayedValueDescriptor& d) const override { return d.m_strUnit; }

  void ComputePhaseDisplacement();
  void BuildDescriptors(BOOL bRecreate);
  void PublishResults();
  // The angle in whole degrees, truncated toward zero.
  int AngleDegrees() const;

  double m_Angle = 0;
  double m_Distance = 0;

 private:
  void InitDefaults();
  CString XLengthUnit() const;
};

CReserve* NewPhaseDisplacementReserve(CView* pView, const CRect& rect, int nBankPosition);
