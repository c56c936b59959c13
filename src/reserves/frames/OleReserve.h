// The frame of an embedded or linked object of another program. Its content is the object's own
// drawing; no object server runs here, so an item can be read, kept and written back but not shown
// or opened: the frame draws its border (and the tracker while its item is open) and a frame
// without item does not activate.
#pragma once

#include <memory>

#include "MetrologyReserve.h"

class CControlItem;
class COleClientItem;

class COleReserve : public CMetrologyReserve {
  DECLARE_SERIAL(COleReserve)
 public:
  COleReserve();
  COleReserve(CView* pView, const CRect& rect);
  ~COleReserve() override;

  // Schema 3: the study frame part, 8 reserved bytes, the item, 64 reserved bytes. Schemas 1 and 2
  // hold a framed-reserve part instead (the study frame members keep their defaults); schema 1 has
  // no reserved block after the item.
  void Serialize(CArchive& ar) override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  // An object frame is never duplicated.
  CReserve* Clone() const override { return nullptr; }
  void Activate(int nState = 0) override;
  int Deactivate() override;
  BOOL OnMouseWheel(UINT, short, int, int) override { return TRUE; }
  BOOL CanCopyFrame() const override { return TRUE; }

  // Holds the item (deleting the one held before); the same item again changes nothing.
  void SetOleItem(CControlItem* pItem);
  COleClientItem* GetOleItem() const { return m_pItem.get(); }
  // Whether the item is linked rather than embedded (the tracker is then dotted).
  BOOL m_bLinked = FALSE;
  int m_nReservedOle[2] = {0, 0};

 private:
  void InitOleDefaults();
  std::unique_ptr<COleClientItem> m_pItem;
};
