// The continuous axonometric view of a surface: a filled surface in height colours, a pseudo-photo
// or a lit photo, turned by dragging or by the view's timer while active.
#pragma once

#include "3DReserve.h"

// The continuous view's looks: what a copy takes over.
struct TContinuousOptions {
  double m_dContrast = 4.0;
  double m_dIntensity = 1.0;
};

class CContinuousReserve : public C3DReserve, public TContinuousOptions {
  DECLARE_SERIAL(CContinuousReserve)
 public:
  static constexpr UINT kSchema = 3;
  static constexpr int kMaxPrintSide = 1536;

  CContinuousReserve();
  CContinuousReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CContinuousReserve(const CContinuousReserve& other);

  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* CreateReplacementReserve(const CRect& rect, int nBankPosition, CView* pView) override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL BuildContextMenu() override;
  void GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const override;

  // Item k of the popups: contrast k / 2, intensity 2 - (0.3 + 0.1 k).
  static double ContrastOfItem(int k) { return k * 0.5; }
  static double IntensityOfItem(int k) { return 2 - (0.3 + 0.1 * k); }
  // A high-resolution print: the factors (at most 2) and the picture's size, its larger side at most
  // kMaxPrintSide (the factors then 1).
  static void HighResolutionSize(int nXDpi, int nYDpi, int nWidth, int nHeight, int& fx, int& fy, int& nPictureWidth,
                                 int& nPictureHeight);


 private:
  void InitContinuousDefaults();
  // The active document's second palette (the first when it has one only).
  void TakeDocumentPalette();
  void SetReservedEntries(CDIB* pDIB) const;
  int IntensityItem() const;
};

CReserve* NewContinuousReserve(CView* pView, const CRect& rect, int nBankPosition);
