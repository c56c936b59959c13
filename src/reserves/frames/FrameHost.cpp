#include "FrameHost.h"

#include "DC.h"
#include "DeviceDpi.h"
#include "KXMenu.h"
#include "DocWindows.h"
#include "Thread.h"
#include "Wnd.h"

namespace {
IFrameHost* g_pFrameHost = nullptr;
}  // namespace

void SetFrameHost(IFrameHost* pHost) { g_pFrameHost = pHost; }
IFrameHost* GetFrameHost() { return g_pFrameHost; }

BOOL FrameIsCommandAllowed(UINT nID) {
  if (g_pFrameHost) return g_pFrameHost->IsCommandAllowed(nID);
  return DocWindows().IsCommandAllowed(nID);
}

void FramePopupStyleMenu(TPopupDesc* pDescs, int nCount, UINT nCommandId, int nChecked, int nColumnLength) {
  if (g_pFrameHost) {
    g_pFrameHost->PopupStyleMenu(pDescs, nCount, nCommandId, nChecked, nColumnLength);
    return;
  }
  CKXMenu menu;
  if (!menu.BuildFromDescs(nCount, pDescs, nChecked, nColumnLength, TRUE, nCommandId)) return;
  POINT pt{};
  ::GetCursorPos(&pt);
  CWinThread* thread = AfxGetThread();
  CWnd* owner = thread ? thread->m_pMainWnd : nullptr;
  if (owner) menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, owner);
}

BOOL FrameTrackMenuUnderToolbarButton(UINT nCommandId, CMenu* pMenu) {
  if (g_pFrameHost) return g_pFrameHost->TrackMenuUnderToolbarButton(nCommandId, pMenu);
  return FALSE;
}

int ScaleYToDeviceDpi(CDC* pDC, int n) {
  if (!pDC || !pDC->IsPrinting()) return n;
  return MulDiv(n, pDC->GetDeviceCaps(LOGPIXELSY), kScreenPixelsPerInch);
}

int ScaleXToDeviceDpi(CDC* pDC, int n) {
  if (!pDC || !pDC->IsPrinting()) return n;
  return MulDiv(n, pDC->GetDeviceCaps(LOGPIXELSX), kScreenPixelsPerInch);
}

int ScaleLengthToDeviceDpi(CDC* pDC, double dLength) {
  const int dpi = pDC && pDC->IsPrinting() ? pDC->GetDeviceCaps(LOGPIXELSY) : kScreenPixelsPerInch;
  const double v = dpi * dLength / kScreenPixelsPerInch;
  const long long n = static_cast<long long>((v < 0 ? -v : v) + 0.5 + 1e-9);
  const int r = static_cast<int>(v < 0 ? -n : n);
  return r < 1 ? 1 : r;
}

CRect ScaleRectToDeviceDpi(CDC* pDC, int left, int top, int right, int bottom) {
  return CRect(ScaleXToDeviceDpi(pDC, left), ScaleYToDeviceDpi(pDC, top), ScaleXToDeviceDpi(pDC, right),
               ScaleYToDeviceDpi(pDC, bottom));
}
