// Small child windows of operator dialogs: a bitmap stretched into the client area, one standard
// colour as a swatch, a palette as a strip of its 250 colours. Visible, disabled children like the
// other views; the host forwards nothing to them.
#pragma once

#include "Wnd.h"

class CDIB;
class CKXPalette;

class CDibView : public CWnd {
 public:
  CDibView() = default;
  ~CDibView() override;

  virtual void Draw(CDC* pDC);
  // The bitmap is not owned.
  virtual BOOL Create(CDIB* pDIB, int nLeft, int nTop, int nRight, int nBottom, CWnd* pParent, UINT nID);

  BOOL IsCreated() const { return m_bCreated; }
  CDIB* GetDIB() const { return m_pDIB; }

  CDIB* m_pDIB = nullptr;
  BOOL m_bCreated = FALSE;
  CRect m_rcClient;

 protected:
  using CWnd::Create;
  BOOL CreateChild(int nLeft, int nTop, int nRight, int nBottom, CWnd* pParent, UINT nID);
  void OnPaint();
  void OnSize(UINT nType, int cx, int cy);
  DECLARE_MESSAGE_MAP()
};

class CColorView : public CDibView {
 public:
  ~CColorView() override;

  // A 1 x 1 bitmap whose only entry is the standard colour.
  virtual BOOL Create(int nColour, int nLeft, int nTop, int nRight, int nBottom, CWnd* pParent, UINT nID);
  void SetColour(int nColour);
  int GetColour() const { return m_nColour; }

  int m_nColour = 0;

 protected:
  using CDibView::Create;
};

class CPaletteView : public CDibView {
 public:
  ~CPaletteView() override;

  // The 250 colours along the longer side of the rectangle; the palette is not owned.
  virtual BOOL Create(CKXPalette* pPalette, int nLeft, int nTop, int nRight, int nBottom, CWnd* pParent, UINT nID);
  void SetPalette(CKXPalette* pPalette);
  CKXPalette* GetPalette() const { return m_pPalette; }

  CKXPalette* m_pPalette = nullptr;

 protected:
  using CDibView::Create;
};
