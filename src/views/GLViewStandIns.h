// Stand-ins for the 3-D window of a surface view until the 3-D view exists: creation succeeds and
// nothing is drawn. "3d OpenGL" stays off in the surface view's defaults.
#pragma once

#include "Wnd.h"

class CKXObject;
class CKXPalette;
class CSurfaceView;
class CZAxisDisplayPrefs;

class CGLRenderContext {
 public:
  explicit CGLRenderContext(CSurfaceView* pView) : m_pView(pView) {}
  void SetZAxisDisplayPrefs(const CZAxisDisplayPrefs* pPrefs) { m_pPrefs = pPrefs; }
  BOOL Init(const CKXObject* pStudiable, const CKXPalette* pPalette, int nNormalization) {
    m_pStudiable = pStudiable;
    m_pPalette = pPalette;
    m_nNormalization = nNormalization;
    return TRUE;
  }
  void SetPalette(const CKXPalette* pPalette) { m_pPalette = pPalette; }
  void SetNormalization(int nNormalization) { m_nNormalization = nNormalization; }
  int GetNormalization() const { return m_nNormalization; }

 private:
  CSurfaceView* m_pView;
  const CZAxisDisplayPrefs* m_pPrefs = nullptr;
  const CKXObject* m_pStudiable = nullptr;
  const CKXPalette* m_pPalette = nullptr;
  int m_nNormalization = -1;
};

class CGLWnd : public CWnd {
 public:
  explicit CGLWnd(CSurfaceView* pView) : m_pView(pView) {}
  // A hidden child over the rectangle; shown by the view for display type 3.
  BOOL Create(CGLRenderContext* pContext, const RECT& rect, CWnd* pParent, UINT nID) {
    m_pContext = pContext;
    return CWnd::Create(nullptr, u"", WS_CHILD | WS_DISABLED, rect, pParent, nID);
  }

 private:
  CSurfaceView* m_pView;
  CGLRenderContext* m_pContext = nullptr;
};
