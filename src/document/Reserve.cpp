#include "Reserve.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "Archive.h"
#include "Exceptions.h"
#include "DocumentOwned.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "ProxyBarGraph.h"
#include "SpyLog.h"
#include "Resources.h"
#include "resource.h"

IMPLEMENT_SERIAL(CReserve, CObject, 1)
IMPLEMENT_SERIAL(CResList, CObList, 1)

CReserve::CReserve() = default;
CReserve::~CReserve() = default;

void CReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nReserveId) << m_rect << m_rectReference << static_cast<LONG>(m_bPrintable)
       << static_cast<LONG>(m_nBankPosition) << static_cast<DWORD>(m_nCreatingCommand);
  } else {
    LONG id = 0, printable = 0, bank = 0;
    DWORD command = 0;
    CRect rect, reference;
    ar >> id >> rect >> reference >> printable >> bank >> command;
    // Checked before any arithmetic: the border, rescales and merges compute from these.
    auto inBounds = [](const CRect& r) {
      for (LONG v : {r.left, r.top, r.right, r.bottom})
        if (v < -kMaxDocumentCoordinate || v > kMaxDocumentCoordinate) return false;
      return true;
    };
    if (id > kMaxFrameId || !inBounds(rect) || !inBounds(reference))
      AfxThrowArchiveException(CArchiveException::badIndex);
    m_nReserveId = id;
    m_rectReference = reference;
    m_bPrintable = printable != 0;
    m_nBankPosition = bank;
    m_nCreatingCommand = command;
    SetRect(rect);
  }
}

int SaturatedCoordinate(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, double(-kMaxDocumentCoordinate), double(kMaxDocumentCoordinate)));
}

int SaturatedCoordinate(long long v) {
  return static_cast<int>(std::clamp<long long>(v, -kMaxDocumentCoordinate, kMaxDocumentCoordinate));
}

void CReserve::SetRect(const CRect& rect) {
  m_rect = rect;
  m_rectPrecise = TRectD{double(rect.left), double(rect.top), double(rect.right), double(rect.bottom)};
  auto moved = [](LONG v, int d) {
    return static_cast<LONG>(std::clamp<long long>(static_cast<long long>(v) + d, INT_MIN, INT_MAX));
  };
  m_rectOuter = CRect(moved(rect.left, -3), moved(rect.top, -3), moved(rect.right, 3), moved(rect.bottom, 3));
  m_rectInner = CRect(moved(rect.left, 3), moved(rect.top, 3), moved(rect.right, -3), moved(rect.bottom, -3));
}

void CReserve::SetRectPrecise(const TRectD& rect) {
  const TRectD keep = rect;
  auto round = [](double x) { return SaturatedCoordinate(x >= 0 ? x + 0.5000000001 : x - 0.5 - 1e-9); };
  SetRect(CRect(round(rect.left), round(rect.top), round(rect.right), round(rect.bottom)));
  m_rectPrecise = keep;
}

BOOL CReserve::Intersects(const CRect& rect, int* pHandle, int* pFlags) const {
  if (pHandle) *pHandle = -1;
  if (pFlags) *pFlags = 0;
  CRect r;
  return r.IntersectRect(&m_rectOuter, &rect);
}

void CReserve::Draw(CDC*, const CRect&) {}
void CReserve::DrawSelection(CDC*, CView*, int) {}

void CReserve::InvalidateInViews() {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

void CReserve::Activate(int) { m_bActive = TRUE; }

int CReserve::Deactivate() {
  const int was = m_bActive;
  m_bActive = FALSE;
  return was;
}

void CReserve::OnStudiableReplaced(const CStudiableRef*, CKXObject*) { m_nRedrawState = REDRAW_RECOMPUTE; }

void CReserve::RegisterResultTitle(UINT nCommandId) {
  if (nCommandId < 32899 || nCommandId > 32997) return;
  RecordResultTitle();
}

void CReserve::RecordResultTitle() {
  if (!m_pDocument || !m_pDocument->m_pResultManager) return;
  CString title;
  title.Format(u"[%d] %s", m_nReserveId, GetStudyMenuText().GetString());
  m_pDocument->m_pResultManager->RegisterTitle(m_nReserveId, title);
}

void CReserve::GetOwnStudiables(CPtrArray& studiables) const { studiables.RemoveAll(); }

namespace {
// The text of a command's item in a menu resource; empty when the menu or the item is missing.
CString MenuItemText(UINT nMenuId, UINT nCommand) {
  const QRcMenu* menu = QFindMenuResource(nMenuId);
  if (!menu) return CString();
  for (UINT i = 0; i < menu->nItems; ++i) {
    const QRcMenuItem& item = menu->pItems[i];
    if (item.nID == nCommand && !(item.nFlags & 0x10) && item.pszText) {
      CString text(item.pszText);
      const int tab = text.Find(u'\t');
      return tab >= 0 ? text.Left(tab) : text;
    }
  }
  return CString();
}
}  // namespace

CString CReserve::GetStudyMenuText() const {
  // The study menu first, then the main menu.
  CString text = MenuItemText(434, m_nCreatingCommand);
  if (text.IsEmpty()) text = MenuItemText(101, m_nCreatingCommand);
  text.Remove(u'&');
  return text;
}

void CResList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(GetCount());
    for (POSITION pos = GetHeadPosition(); pos;) ar.WriteObject(GetNext(pos));
    return;
  }
  // The frames are completed against the archive's document: without one nothing is read.
  auto* doc = dynamic_cast<CKXDocument*>(ar.m_pDocument);
  if (!doc) AfxThrowArchiveException(CArchiveException::genericException);
  // An object reference takes at least two bytes (a tag).
  const DWORD_PTR n = ar.ReadCountChecked(2);
  for (DWORD_PTR i = 0; i < n; ++i) {
    CObject* p = ar.ReadOwnedObject(RUNTIME_CLASS(CReserve));
    if (p) AddTail(p);
  }
  CompleteLoad(doc);
}

void CResList::CompleteLoad(CKXDocument* pDoc) {
  CResultManager* results = pDoc->m_pResultManager.get();
  if (results) results->ResolvePendingResults();
  CNewProxyBagraphLevel progress;
  std::vector<CReserve*> tracking;
  BOOL bDropped = FALSE;
  const INT_PTR n = GetCount();
  INT_PTR i = 0;
  for (POSITION pos = GetHeadPosition(); pos;) {
    const POSITION at = pos;
    auto* r = static_cast<CReserve*>(GetNext(pos));
    ++i;
    progress.SetStage(double(i), double(n));
    r->m_pDocument = pDoc;
    const UINT command = r->m_nCreatingCommand;
    if ((command > 32897 && command < 32999) || r->PublishesResults()) r->RecordResultTitle();
    if (r->IsResultTracking()) {
      tracking.push_back(r);
    } else if (r->InitReserve()) {
      r->UpdateAfterRecompute();
    } else {
      // Dropped here, from the list it was read into, so no list keeps a frame that never got its
      // studiable; the user hears of it before a save loses it.
      SpyLogPrintf(u"WARNING: frame %d of class %s could not be recomputed and was removed.\n", r->m_nReserveId,
                   CString(r->GetRuntimeClass()->m_lpszClassName).GetString());
      RemoveAt(at);
      if (results) results->RemoveResultsOfOwner(r->m_nReserveId);
      delete r;
      bDropped = TRUE;
    }
    if (!progress.SetProgress(double(i), double(n))) AfxThrowArchiveException(CArchiveException::genericException);
  }
  for (CReserve* r : tracking) {
    r->InitReserve();
    r->UpdateAfterRecompute();
  }
  if (bDropped) {
    const UINT message = this == &pDoc->m_MasterReserves ? IDS_MASTER_RESERVES_LOAD_ERROR : IDS_RESERVES_LOAD_ERROR;
    ShowMaskableMessageBoxById(message, MB_OKCANCEL | MB_ICONERROR, TRUE);
  }
}

void CResList::DeleteAll() {
  while (!IsEmpty()) delete RemoveHead();
}
