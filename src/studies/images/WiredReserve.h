// The meshed axonometric view of a surface: a mesh or a family of lines in one of five modes. Never
// activated in place; its settings come from documents, the profile and scripts.
#pragma once

#include "3DReserve.h"

class CWiredReserve : public C3DReserve {
  DECLARE_SERIAL(CWiredReserve)
 public:
  static constexpr UINT kSchema = 4;

  CWiredReserve();
  CWiredReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CWiredReserve(const CWiredReserve& other);

  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* CreateReplacementReserve(const CRect& rect, int nBankPosition, CView* pView) override;
  CReserve* Clone() const override;
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using C3DReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void OnStudiableReplaced(const CStudiableRef* pChange, CKXObject* pNew) override;

  // The gap of a new frame: about 16384 cells whatever the surface, 1 to 10.
  static int MeshGapFor(int nx, int ny);
  // Printer pixels per screen pixel of a high-resolution print, halved for the two colour modes.
  static void HighResolutionFactors(int nXDpi, int nYDpi, int nRendering, int& fx, int& fy, BOOL& bHalved);

  BOOL m_WithLines = FALSE;
  int m_nForceRecompute = 0;
  BOOL m_bLoaded = FALSE;

 private:
  void InitWiredDefaults();
  void SetReservedEntries(CDIB* pDIB) const;
};

CReserve* NewWiredReserve(CView* pView, const CRect& rect, int nBankPosition);
