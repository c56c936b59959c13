/*
 * Carries a running measurement into the document and paces its appearance. Start finds the
 * receiving profile and its frame, then blanks the profile; Update copies in each block and
 * measures the time since the last one; OnTimer uses that interval to advance m_nShown through the
 * block by opening mask cells. Stop lifts the mask of a single profile, or copies the frame's
 * profile into its series member. The document can change between calls, so Update, OnTimer and
 * Stop compare the kept pointers with its first studiable or first reserve before using them.
 */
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
#include "Utilities.h"

namespace {

// GetTickCount has the Windows calling convention, so it is wrapped to fit the plain function
// pointer. The count wraps after about 49.7 days; the differences below are taken as DWORD and
// stay right across the wrap.
DWORD SystemClock() { return GetTickCount(); }

CKXDocument* ActiveDocument() {
  return CAcquisitionRefreshing::s_pfnActiveDocument ? CAcquisitionRefreshing::s_pfnActiveDocument() : nullptr;
}

// Gives null without a document, with an empty bank or for an item without a studiable. Callers
// pass the result straight to dynamic_cast or compare it, and both accept null.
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
  // The rate falls by one for each 7,500 points: 42,500 points lie halfway and give 25. The result
  // stays between 20 and 30, so Update can divide by it.
  return SaturatedLong(30 - (n - 5000) * 0.00013333333333333334);
}

// Checks the studiable type besides the class, since the class alone does not tell a profile from
// other data. For a series, success leaves m_pProfile alone: InitFirstReservePtr takes it from the
// frame afterwards. Any other kind returns TRUE with nothing set.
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
      m_pProfile = nullptr;  // a series member's profile belongs to a frame that may be gone
      SpyLogWrite(CString(u"CAcquisitionRefreshing::InitFirstStudiablePtr : no first studiable which is a series of profils\n"));
      return FALSE;
    }
  }
  return TRUE;
}

// For a single profile a missing frame leaves m_pProfile set, so blocks can still be stored
// without being drawn. For a series the profile belongs to the frame, so it is dropped together
// with the frame.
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
    m_pSeriesFrame = dynamic_cast<IAcquisitionSeriesPlot*>(m_pFirstReserve);
    // The frame has to offer both interfaces; with only one of them, both pointers end up null.
    m_pSeriesReserve = m_pSeriesFrame ? dynamic_cast<IAcquisitionPlot*>(m_pFirstReserve) : nullptr;
    if (!m_pSeriesReserve) {
      m_pSeriesFrame = nullptr;
      m_pProfile = nullptr;
      SpyLogWrite(CString(u"CAcquisitionRefreshing::InitFirstStudiablePtr : no fist reserve which is a series profil reserve\n"));
      return FALSE;
    }
    m_pProfile = m_pSeriesFrame->GetAcquisitionProfile();
    m_pSeriesFrame->EnableAcquisitionProfile(TRUE);
  }
  return TRUE;
}

// Compares addresses only and reads nothing through m_pProfile, since the object may be gone by
// now.
BOOL CAcquisitionRefreshing::ProfileStillFirst() const {
  return m_pProfile && FirstStudiable() == static_cast<CKXObject*>(m_pProfile);
}

BOOL CAcquisitionRefreshing::FollowSeries(CView* pView) {
  CKXDocument* doc = ActiveDocument();
  auto* series = dynamic_cast<CKXMatrix16Series*>(FirstStudiable());
  if (series && series->GetStudiableType() != STUDIABLE_PROFILE_SERIES) series = nullptr;
  CReserve* first = doc && !doc->m_Reserves.IsEmpty() ? doc->m_Reserves.GetHead() : nullptr;
  auto* frame = dynamic_cast<IAcquisitionSeriesPlot*>(first);
  auto* plot = frame ? dynamic_cast<IAcquisitionPlot*>(first) : nullptr;
  CKXMatrix16* profile = plot ? frame->GetAcquisitionProfile() : nullptr;
  // With these pointers null, later calls of Update and OnTimer skip this search and end at their
  // test for a null profile.
  if (!series || !profile) {
    m_pProfileSeries = nullptr;
    m_pProfile = nullptr;
    m_pFirstReserve = nullptr;
    m_pSeriesReserve = nullptr;
    m_pSeriesFrame = nullptr;
    SpyLogWrite(CString(u"ERROR: CAcquisitionRefreshing : no series of profiles with its frame first on the page any more\n"));
    return FALSE;
  }
  const CMask* mask = profile->GetMask();
  // Nothing changed if the series, frame and profile are the same objects and the mask still fits.
  // The mask test also catches a profile whose point count changed, or that was made again, at the
  // same address.
  if (series == m_pProfileSeries && first == m_pFirstReserve && profile == m_pProfile && mask &&
      mask->GetNx() == profile->GetNx())
    return TRUE;
  // Another series, another frame or a profile made again for a new point count: the member starts
  // over at the new count, and the whole frame is drawn again since its scale changed.
  m_pProfileSeries = series;
  m_pFirstReserve = first;
  m_pSeriesFrame = frame;
  m_pSeriesReserve = plot;
  m_pProfile = profile;
  frame->EnableAcquisitionProfile(TRUE);
  // Needs m_pProfile set just above, and has to precede the counters, which start over for the
  // blanked profile.
  PrepareProfile();
  const int n = GetPointCount();
  m_nShown = 0;
  m_nBlockStart = 0;
  m_nReceivedEnd = 0;
  const int width = plot->GetPlotWidth();
  m_nPointsPerPixel = width > 0 ? n / width : n;
  SpyLogPrintf(u"INFOS: CAcquisitionRefreshing : the series of profiles has %d points a profile now, its member starts over\n", n);
  if (pView && pView->m_hWnd) {
    CRect client = DocWindows().PageToClientRect(pView, first->GetRect());
    pView->InvalidateRect(&client, TRUE);
  }
  return TRUE;
}

// Reveal goes no further than the mask's width, so a mask of another width is replaced before
// filling. Start calls this after InitFirstReservePtr, because a series has no m_pProfile before
// that.
void CAcquisitionRefreshing::PrepareProfile() {
  if (!m_pProfile) return;
  const int n = GetPointCount();
  if (!m_pProfile->GetMask() || m_pProfile->GetMask()->GetNx() != n) m_pProfile->SetMask(new CMask(n, 1));
  m_pProfile->GetMask()->Fill(MASK_NOT_MEASURED);
  std::fill(m_pProfile->GetSamples(), m_pProfile->GetSamples() + m_pProfile->GetSampleCount(), 0);
}

// Turns the rate in points per second and the period in milliseconds into points per step. With
// 2,000 points, a rate of 500 and a period of 100, a point takes 2 ms and the whole profile 4,000
// ms; that makes 40 steps of 50 points. On a plot 400 pixels wide there are 5 points per pixel.
BOOL CAcquisitionRefreshing::Start(int nRate, int nPeriod) {
  if (!InitFirstStudiablePtr()) return FALSE;
  int n = 0;
  if (m_nRefreshKind == kProfile) n = GetPointCount();
  else if (m_nRefreshKind == kSeriesProfile && m_pProfileSeries) n = m_pProfileSeries->GetNx();
  const int perPoint = nRate != 0 ? 1000 / nRate : 0;
  const int nTime = SaturatedLong(static_cast<double>(n) * perPoint);
  if (!InitFirstReservePtr()) {
    if (m_nRefreshKind == kProfile) {
      m_nShown = 0;
      // Without a frame the step is still needed, because Update copies at most m_nStep samples
      // per block. The product is formed in 64 bits so that a long profile with a long period does
      // not overflow.
      m_nStep = m_nPointsPerPixel = nTime > 0 ? std::max(1, static_cast<int>(static_cast<long long>(n) * nPeriod / nTime)) : std::max(1, n);
    }
    return FALSE;
  }
  PrepareProfile();
  // Comes after PrepareProfile, so the document is handed the profile already blanked.
  UpdateDocument();
  // For a series, the count now comes from the frame's profile, which receives the points, instead
  // of from the series.
  if (m_pProfile) n = GetPointCount();
  m_nShown = 0;
  // The first block's interval is counted from here.
  m_dwLastUpdate = s_pfnClock();
  IAcquisitionPlot* plot = m_nRefreshKind == kSeriesProfile ? m_pSeriesReserve : m_pProfileReserve;
  const int width = plot ? plot->GetPlotWidth() : 0;
  m_nPointsPerPixel = width > 0 ? n / width : n;
  // At least one step, which also covers a period of 0 and keeps the next line from dividing by
  // zero. With as many steps as points or more, each step is one point.
  const int steps = std::max(1, nPeriod > 0 ? nTime / nPeriod : 0);
  m_nStep = steps < n ? n / steps : 1;
  m_nBlockStart = 0;
  return TRUE;
}

// Opens the cells from nFrom up to but not including nTo, cut to the mask. An empty or reversed
// range does nothing, so this never hides a point.
void CAcquisitionRefreshing::Reveal(int nFrom, int nTo) {
  CMask* mask = m_pProfile ? m_pProfile->GetMask() : nullptr;
  if (!mask) return;
  nTo = std::min(nTo, mask->GetNx());
  for (int i = std::max(0, nFrom); i < nTo; ++i) mask->Cell(i, 0) = MASK_MEASURED;
}

// The checks for a replaced series or profile come first, before anything is read through
// m_pProfile. Having no profile is not an error and gives TRUE; a refused block gives FALSE and
// changes neither samples nor counters.
BOOL CAcquisitionRefreshing::Update(int nFirst, const LONG* pSamples, int nSamples, CView* pView) {
  if (m_nRefreshKind == kSeriesProfile && m_pProfileSeries && !FollowSeries(pView)) return FALSE;
  if (m_nRefreshKind == kProfile && m_pProfile && !ProfileStillFirst()) {
    m_pProfile = nullptr;
    SpyLogWrite(CString(u"ERROR: CAcquisitionRefreshing : the measured profile is no longer first in the bank\n"));
    return FALSE;
  }
  if (!m_pProfile) return TRUE;
  const int n = GetPointCount();
  // A block starting exactly at n passes: it copies nothing, but the branch below then reveals all
  // that was still hidden.
  if (nFirst < 0 || nFirst > n || !pSamples || nSamples < 1) {
    SpyLogPrintf(u"ERROR: CAcquisitionRefreshing::Update : block refused, first point %d of %d\n", nFirst, n);
    return FALSE;
  }
  // Kept before m_nBlockStart is overwritten: the redraw has to begin at the previous block, whose
  // remaining points may only now have been revealed.
  const int b = m_nBlockStart;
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
  // Bounded three ways: by the samples given, by the step and by the end of the profile. Samples
  // beyond m_nStep are ignored.
  for (int i = 0; i < std::min(nSamples, m_nStep) && nFirst + i < n; ++i) data[nFirst + i] = pSamples[i];
  RedrawReserve(b - 1, pView);
  const int step = std::max(1, m_nStep);
  // The time in which one pixel's worth of points arrives. With 5 points per pixel, steps of 50
  // and an interval of 120 ms this is 12 ms; the next line raises it to 33 ms, the floor for 30
  // refreshes a second. Then 120 / 33 gives 3 whole steps, and the period becomes 40 ms.
  m_nPeriod = static_cast<int>(static_cast<long long>(m_nPointsPerPixel) * m_nInterval / step);
  m_nPeriod = std::max(m_nPeriod, 1000 / GetMaxRefreshRate(n));
  if (m_nInterval > 0) {
    // Whole steps per interval: the last block is revealed at the pace at which it arrived.
    const int k = std::max(1, m_nInterval / m_nPeriod);
    m_nPeriod = m_nInterval / k;
  }
  return TRUE;
}

// Estimates how far the curve should have grown since the last block. For a block starting at 500
// with 50 points per 100 ms, 40 ms after its arrival the curve reaches point 520.
void CAcquisitionRefreshing::OnTimer(CView* pView) {
  if (m_nRefreshKind == kSeriesProfile && m_pProfileSeries && !FollowSeries(pView)) return;
  if (m_nRefreshKind == kProfile && m_pProfile && !ProfileStillFirst()) m_pProfile = nullptr;
  if (!m_pProfile) return;
  const int n = GetPointCount();
  // Without a measured interval there is no pace to follow, so everything received is shown at
  // once.
  long long c = m_nReceivedEnd;
  if (m_nInterval != 0)
    c = static_cast<long long>(s_pfnClock() - m_dwLastUpdate) * m_nStep / m_nInterval + m_nBlockStart;
  // When the next block is late the estimate runs on, so it is held at the end of what has been
  // received.
  c = std::min<long long>({c, n, m_nReceivedEnd});
  Reveal(m_nShown, static_cast<int>(c));
  // The shown count never moves back here, even if the estimate falls behind it.
  m_nShown = std::max(m_nShown, static_cast<int>(c));
  // One point earlier, as for a block: the block's first point joins the one before it.
  RedrawReserve(m_nBlockStart - 1, pView);
}

void CAcquisitionRefreshing::RedrawReserve(int nFirstPoint, CView* pView) {
  IAcquisitionPlot* plot = m_nRefreshKind == kSeriesProfile ? m_pSeriesReserve : m_pProfileReserve;
  if (!plot || !m_pFirstReserve || !pView || !pView->m_hWnd) return;
  // A frame deleted or moved down the page since the last block is not drawn through.
  CKXDocument* doc = ActiveDocument();
  if (!doc || doc->m_Reserves.IsEmpty() || doc->m_Reserves.GetHead() != m_pFirstReserve) return;
  // Paired with the call at the end: left on, the frame's ordinary painting would draw only the
  // curve from this point on.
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
  // The result is ignored on purpose: a single profile can be marked without a frame, and the next
  // line handles a series without one.
  InitFirstReservePtr();
  if (!m_pProfile) return TRUE;  // the studiable was found; a series without its frame has no profile to mark
  const int n = GetPointCount();
  const int m = std::clamp(nCount, 0, n);
  if (m_nRefreshKind == kSeriesProfile && m_pProfileSeries) {
    // The member measured so far comes back from the series (its last member past the end).
    if (const CKXMatrix16* member = m_pProfileSeries->GetItemClamped(std::max(0, m_nSeriesIndex))) {
      // The two point counts may differ, so only the part both have is copied.
      const int count = std::min(m, member->GetNx());
      std::copy(member->GetSamples(), member->GetSamples() + count, m_pProfile->GetSamples());
    }
  }
  if (!m_pProfile->GetMask() || m_pProfile->GetMask()->GetNx() != n) m_pProfile->SetMask(new CMask(n, 1));
  CMask* mask = m_pProfile->GetMask();
  for (int i = 0; i < n; ++i) mask->Cell(i, 0) = i < m ? MASK_MEASURED : MASK_NOT_MEASURED;
  // A next block that starts at m therefore continues without revealing anything extra.
  m_nShown = m;
  m_dwLastUpdate = s_pfnClock();
  return TRUE;
}

// An index outside the member array or an empty slot stores nothing. The frame is switched back
// from the acquisition profile in either case.
void CAcquisitionRefreshing::StoreSeriesProfile(int nSeriesIndex) {
  if (m_pProfileSeries && m_pProfile && nSeriesIndex >= 0 && nSeriesIndex < m_pProfileSeries->GetMemberArraySize()) {
    if (CKXMatrix16* target = m_pProfileSeries->GetMember(nSeriesIndex)) {
      const int count = std::min(target->GetNx(), m_pProfile->GetNx());
      std::copy(m_pProfile->GetSamples(), m_pProfile->GetSamples() + count, target->GetSamples());
    }
  }
  if (m_pSeriesFrame) m_pSeriesFrame->EnableAcquisitionProfile(FALSE);
}

void CAcquisitionRefreshing::Stop() {
  if (m_nRefreshKind == kSeriesProfile && m_pProfileSeries) {
    // Only into the series and frame the member was measured for: a replaced series takes nothing.
    CKXDocument* doc = ActiveDocument();
    const CReserve* first = doc && !doc->m_Reserves.IsEmpty() ? doc->m_Reserves.GetHead() : nullptr;
    // Tested before the profile is touched, since the profile is owned by the frame. With
    // m_pSeriesFrame cleared, StoreSeriesProfile makes no call through a frame that may be
    // deleted.
    if (first != m_pFirstReserve) {
      m_pFirstReserve = nullptr;
      m_pSeriesReserve = nullptr;
      m_pSeriesFrame = nullptr;
      m_pProfile = nullptr;
    }
    if (FirstStudiable() != static_cast<CKXObject*>(m_pProfileSeries)) m_pProfileSeries = nullptr;
  }
  if (m_nRefreshKind == kProfile && m_pProfile && !ProfileStillFirst()) m_pProfile = nullptr;
  if (m_nRefreshKind == kProfile && m_pProfile) {
    m_pProfile->SetMask(nullptr);  // every point counts as measured again
    m_pProfile->CompactZRange(CurrentComputationContext());
  } else if (m_nRefreshKind == kSeriesProfile) {
    StoreSeriesProfile(m_nSeriesIndex);
  }
  UpdateDocument();
}

void CAcquisitionRefreshing::UpdateDocument() {
  CKXDocument* doc = ActiveDocument();
  if (!doc) return;
  // The cast gives both branches a common type. Stop clears pointers that are no longer first in
  // the bank before it calls this, so a replaced studiable is not put back into slot 0.
  CKXObject* studiable = m_nRefreshKind == kSeriesProfile ? static_cast<CKXObject*>(m_pProfileSeries) : m_pProfile;
  if (studiable) doc->ReplaceBankStudiable(0, studiable, TRUE);
}
