/*
 * Keeps an embedded or linked item as the content of a reserve, marks it with a tracker on screen
 * while it is open, and carries it through the archive. The frame owns its item through one
 * pointer that may be empty, so drawing and activation test it first. Storing writes one layout,
 * while loading accepts three.
 */
#include "OleReserve.h"

#include "Archive.h"
#include "ControlItem.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "ModelArchive.h"
#include "ShellState.h"
#include "Tracker.h"

IMPLEMENT_SERIAL(COleReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 3)

namespace {
constexpr size_t kOleReservedBytes = 64;
}  // namespace

COleReserve::COleReserve() { InitOleDefaults(); }

COleReserve::COleReserve(CView* pView, const CRect& rect) : CMetrologyReserve(pView, rect, -1) { InitOleDefaults(); }

COleReserve::~COleReserve() = default;

void COleReserve::InitOleDefaults() {
  m_bActivatable = m_bTakesWheel = m_bInteractive = m_bTakesDblClk = TRUE;
}

void COleReserve::SetOleItem(CControlItem* pItem) {
  // Resetting the pointer to the item it already holds would delete that item and keep its
  // address, so the same item has to leave here.
  if (pItem == m_pItem.get()) return;
  m_pItem.reset(pItem);
}

void COleReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC || !m_pItem) return;
  CRect r(left, top, right, bottom);
  if (pDC->IsPrinting()) return;  // the item's drawing needs its server; the tracker is never printed
  const UINT state = m_pItem->GetItemState();
  if (state == COleClientItem::openState || state == COleClientItem::activeUIState)
    CRectTracker(&r, m_bLinked ? CRectTracker::dottedLine : CRectTracker::solidLine).Draw(pDC);
}

void COleReserve::Activate(int nState) {
  // Without an item, or without a server to open it, there is nothing to edit in place.
  if (!m_bActivatable || !m_pItem) return;
  // OLE extents are in hundredths of a millimetre, 2540 to the inch: a width of
  // kScreenPixelsPerInch pixels becomes 2540.
  m_pItem->SetExtent(CSize(MulDiv(m_rect.Width(), 2540, kScreenPixelsPerInch),
                           MulDiv(m_rect.Height(), 2540, kScreenPixelsPerInch)));
  CReserve::Activate(nState);
}

int COleReserve::Deactivate() {
  // The item states are ordered numbers, so the comparison catches the open and active ones and
  // leaves an empty item empty.
  if (m_pItem && m_pItem->GetItemState() > COleClientItem::loadedState) m_pItem->m_nItemState = COleClientItem::loadedState;
  return CReserve::Deactivate();
}

void COleReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // SerializeClass records the base's own schema ahead of its data; the loading branch has to
    // make the matching call before it reads the base.
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    CMetrologyReserve::Serialize(ar);
    ar << static_cast<LONG>(m_nReservedOle[0]) << static_cast<LONG>(m_nReservedOle[1]);
    ar.WriteObject(m_pItem.get());
    model_archive::WriteZeros(ar, kOleReservedBytes);
    return;
  }
  const UINT schema = GetPrefsReadSchema(ar, 3);
  if (schema < 1 || schema > 3) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  if (schema <= 2) {
    ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
    CRectReserve::Serialize(ar);
  } else {
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    CMetrologyReserve::Serialize(ar);
  }
  LONG a = 0, b = 0;
  ar >> a >> b;
  m_nReservedOle[0] = a;
  m_nReservedOle[1] = b;
  // The item's class is asked as the client item, whichever item class holds its archive name.
  std::unique_ptr<CObject> item(ar.ReadOwnedObject(RUNTIME_CLASS(COleClientItem)));
  m_pItem.reset(static_cast<COleClientItem*>(item.release()));
  if (auto* control = dynamic_cast<CControlItem*>(m_pItem.get())) control->m_pReserve = nullptr;
  if (schema > 1) model_archive::SkipBytes(ar, kOleReservedBytes, CArchiveException::endOfFile);
}
