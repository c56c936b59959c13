#include "AcquisitionRefreshing.h"

#include <algorithm>

#include "DateTime.h"
#include "DocWindows.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "Mask.h"
#include "SpyLog.h"
#include "WndDC.h"

namespace {

DWORD SystemClock() { return GetTickCount(); }

CKXDocument* ActiveDocument() {
  return CAcquisitionRefreshing::s_pfnActiveDocument ? CAcquisitionRefreshing::s_pfnActiveDocument() : nullptr;
}

CKXObject* FirstStudiable() {
  CKXDocument* doc = ActiveDocument();
  if (!doc || doc->m_Bank.GetCount() == 0) return nullptr;
  CBankItem* item = doc->m_Bank.GetItemAt(0);
  return item ? item->m_pStudiable : nullptr;
}

}  // namespace

DWORD (*CAcquisitionRefreshing::s_pfnClock)() = &SystemClock;
CKXDocument* (*CAcquisitionRefreshing::s_pfnActiveDocument)() = nullptr;

int CAcquisitionRefreshing::GetPointCount() const { return m_pProfile ? m_pProfile->GetNx() : 0; }

int CAcquisitionRefreshing::GetMaxRefreshRate(int n) {
  if (n <= 5000) return 30;
  if (n > 80000) return 20;
  return static_cast<int>(30 - (n - 5000) * 0.00013333333333333334);
}

BOOL CAcquisitionRefreshing::InitFirstStudiablePtr() {
  CKXObject* first = FirstStudiable();
  if (m_nRefreshKind == kProfile) {
    auto* profile = dynamic_cast<CKXMatrix16*>(first);
    m_pProfile = profile && profile->GetStudiableType() == STUDIABLE_PROFILE ? profile : nullptr;
    if (!m_pProfile) {
      SpyLogWrite(CString(u"CAcquisitionRefreshing::InitFirstStudiablePtr : no first studiable which is a profil\n"));
      return FALSE;
    }
  } else if (m_nRefreshKind == kSeriesProfile) {
    auto* series = dynamic_cast<CKXMatrix16Series*>(first);
    m_pProfileSeries = series && series->GetStudiableType() == STUDIABLE_PROFILE_SERIES ? series : nullptr;
    if (!m_pProfileSeries) {
      SpyLogWrite(CString(u"CAcquisitionRefreshing::InitFirstStudiablePtr : no first studiable which is a series of profils\n"));
      return FALSE;
    }
  }
  return TRUE;
}

BOOL CAcquisitionRefreshing::InitFirstReservePtr() {
  CKXDocument* doc = ActiveDocument();
  m_pFirstReserve = doc && !doc->m_Reserves.IsEmpty() ? doc->m_Reserves.GetHead() : nullptr;
  if (m_nRefreshKind == kProfile) {
    m_pProfileReserve = dynamic_cast<IAcquisitionPlot*>(m_pFirstReserve);
    if (!m_pProfileReserve) {
      SpyLogWrite(CString(u"CAcquisitionRefreshing::InitFirstStudiablePtr : no fist reserve which is a profil reserve\n"));
      return FALSE;
    }
  } else if (m_nRefreshKind == kSeriesProfile) {
    // The frames of series of profiles do not take an acquisition profile yet.
    m_pSeriesReserve = nullptr;
    SpyLogWrite(CString(u"CAcquisitionRefreshing::InitFirstStudiablePtr : no fist reserve which is a series profil reserve\n"));
    return FALSE;
  }
  return TRUE;
}

BOOL CAcquisitionRefreshing::Start(int nRate, int nPeriod) {
  if (!InitFirstStudiablePtr()) return FALSE;
  int n = 0;
  if (m_nRefreshKind == kProfile) n = GetPointCount();
  else if (m_nRefreshKind == kSeriesProfile && m_pProfileSeries) n = m_pProfileSeries->GetNx();
  const int perPoint = nRate != 0 ? 1000 / nRate : 0;
  const int nTime = static_cast<int>(static_cast<double>(n) * perPoint);
  if (!InitFirstReservePtr()) {
    if (m_nRefreshKind == kProfile) {
      m_nShown = 0;
      m_nStep = m_nPointsPerPixel = nTime > 0 ? std::max(1, static_cast<int>(static_cast<long long>(n) * nPeriod / nTime)) : std::max(1, n);
    }
    return FALSE;
  }
  if (m_pProfile) {
    if (!m_pProfile->GetMask()) m_pProfile->SetMask(new CMask(n, 1));
    m_pProfile->GetMask()->Fill(MASK_NOT_MEASURED);
    std::fill(m_pProfile->GetSamples(), m_pProfile->GetSamples() + m_pProfile->GetSampleCount(), 0);
  }
  UpdateDocument();
  m_nShown = 0;
  m_dwLastUpdate = s_pfnClock();
  IAcquisitionPlot* plot = m_nRefreshKind == kSeriesProfile ? m_pSeriesReserve : m_pProfileReserve;
  const int width = plot ? plot->GetPlotWidth() : 0;
  m_nPointsPerPixel = width > 0 ? n / width : n;
  const int steps = std::max(1, nPeriod > 0 ? nTime / nPeriod : 0);
  m_nStep = steps < n ? n / steps : 1;
  m_nBlockStart = 0;
  return TRUE;
}

void CAcquisitionRefreshing::Reveal(int nFrom, int nTo) {
  CMask* mask = m_pProfile ? m_pProfile->GetMask() : nullptr;
  if (!mask) return;
  nTo = std::min(nTo, mask->GetNx());
  for (int i = std::max(0, nFrom); i < nTo; ++i) mask->Cell(i, 0) = MASK_MEASURED;
}

BOOL CAcquisitionRefreshing::Update(int nFirst, const LONG* pSamples, int nSamples, CView* pView) {
  if (!m_pProfile) return TRUE;
  const int n = GetPointCount();
  const int b = m_nBlockStart;
  nFirst = std::max(0, nFirst);
  if (nFirst != m_nShown) {
    // Everything before the new block is shown at once, revealed by the timer or not.
    m_nShown = std::min(m_nShown, n);
    nFirst = std::min(nFirst, n);
    Reveal(m_nShown, nFirst);
    m_nShown = nFirst;
  }
  const DWORD now = s_pfnClock();
  m_nBlockStart = nFirst;
  m_nInterval = static_cast<int>(now - m_dwLastUpdate);
  m_dwLastUpdate = now;
  m_nReceivedEnd = std::min(nFirst + m_nStep, n - 1);
  LONG* data = m_pProfile->GetSamples();
  for (int i = 0; i < std::min(nSamples, m_nStep) && nFirst + i < n; ++i) data[nFirst + i] = pSamples[i];
  RedrawReserve(b - 1, pView);
  const int step = std::max(1, m_nStep);
  m_nPeriod = static_cast<int>(static_cast<long long>(m_nPointsPerPixel) * m_nInterval / step);
  m_nPeriod = std::max(m_nPeriod, 1000 / GetMaxRefreshRate(n));
  if (m_nInterval > 0) {
    // Whole steps per interval: the last block is revealed at the pace at which it arrived.
    const int k = std::max(1, m_nInterval / m_nPeriod);
    m_nPeriod = m_nInterval / k;
  }
  return TRUE;
}

void CAcquisitionRefreshing::OnTimer(CView* pView) {
  if (!m_pProfile) return;
  const int n = GetPointCount();
  long long c = m_nReceivedEnd;
  if (m_nInterval != 0)
    c = static_cast<long long>(s_pfnClock() - m_dwLastUpdate) * m_nStep / m_nInterval + m_nBlockStart;
  c = std::min<long long>({c, n, m_nReceivedEnd});
  Reveal(m_nShown, static_cast<int>(c));
  m_nShown = std::max(m_nShown, static_cast<int>(c));
  // One point earlier, as for a block: the block's first point joins the one before it.
  RedrawReserve(m_nBlockStart - 1, pView);
}

void CAcquisitionRefreshing::RedrawReserve(int nFirstPoint, CView* pView) {
  IAcquisitionPlot* plot = m_nRefreshKind == kSeriesProfile ? m_pSeriesReserve : m_pProfileReserve;
  if (!plot || !m_pFirstReserve || !pView || !pView->m_hWnd) return;
  plot->SetPartialDrawing(TRUE, nFirstPoint);
  {
    CClientDC dc(pView);
    const CRect page = m_pFirstReserve->GetRect();
    const TRectD precise = m_pFirstReserve->m_rectPrecise;
    const CRect client = DocWindows().PageToClientRect(pView, page);
    // Frames draw at their rectangle relative to the device context's origin, here the client
    // area's: for the time of the drawing the frame stands at its client rectangle.
    CRect shifted = page;
    shifted.OffsetRect(client.left - page.left, client.top - page.top);
    m_pFirstReserve->SetRect(shifted);
    m_pFirstReserve->Draw(&dc, client);
    m_pFirstReserve->SetRect(page);
    m_pFirstReserve->m_rectPrecise = precise;  // the rescales' doubles survive the drawing
  }
  plot->SetPartialDrawing(FALSE, 0);
}

BOOL CAcquisitionRefreshing::SetAcquiredCount(int nCount) {
  if (!InitFirstStudiablePtr()) return FALSE;
  InitFirstReservePtr();
  if (!m_pProfile) return FALSE;
  const int n = GetPointCount();
  if (!m_pProfile->GetMask()) m_pProfile->SetMask(new CMask(n, 1));
  const int m = std::clamp(nCount, 0, n);
  CMask* mask = m_pProfile->GetMask();
  for (int i = 0; i < n; ++i) mask->Cell(i, 0) = i < m ? MASK_MEASURED : MASK_NOT_MEASURED;
  m_nShown = m;
  m_dwLastUpdate = s_pfnClock();
  return TRUE;
}

void CAcquisitionRefreshing::StoreSeriesProfile(int nSeriesIndex) {
  if (!m_pProfileSeries || !m_pProfile || nSeriesIndex < 0 || nSeriesIndex >= m_pProfileSeries->GetMemberArraySize())
    return;
  CKXMatrix16* target = m_pProfileSeries->GetMember(nSeriesIndex);
  if (!target) return;
  const int count = std::min(target->GetNx(), m_pProfile->GetNx());
  std::copy(m_pProfile->GetSamples(), m_pProfile->GetSamples() + count, target->GetSamples());
}

void CAcquisitionRefreshing::Stop() {
  if (m_nRefreshKind == kProfile && m_pProfile) {
    m_pProfile->SetMask(nullptr);  // every point counts as measured again
    m_pProfile->CompactZRange();
  } else if (m_nRefreshKind == kSeriesProfile) {
    StoreSeriesProfile(m_nSeriesIndex);
  }
  UpdateDocument();
}

void CAcquisitionRefreshing::UpdateDocument() {
  CKXDocument* doc = ActiveDocument();
  if (!doc) return;
  CKXObject* studiable = m_nRefreshKind == kSeriesProfile ? static_cast<CKXObject*>(m_pProfileSeries) : m_pProfile;
  if (studiable) doc->ReplaceBankStudiable(0, studiable, TRUE);
}
