// OLE control items of a document and the frames that show them. An item keeps its data in the
// document's compound file; its place on the page follows its frame.
#pragma once

#include "OleDocument.h"
#include "Reserve.h"

class CControlItem : public COleClientItem {
  DECLARE_SERIAL(CControlItem)

 public:
  // Items read from a file have neither document nor frame until bound.
  CControlItem() = default;
  CControlItem(COleDocument* pContainer, CReserve* pReserve);
  ~CControlItem() override;

  // Schema 2: the client item, then 64 reserved bytes.
  void Serialize(CArchive& ar) override;

  void OnGetItemPosition(CRect& rPosition) override;
  BOOL OnChangeItemPosition(const CRect& rectPos) override;
  // Keeps the frame in line with the item's extent; TRUE when it changed something.
  BOOL SyncExtent();
  CView* GetView() const { return m_pReserve ? m_pView : nullptr; }

  // The frame that shows the item, the item's extent as that frame last knew it (HIMETRIC, 0 at
  // first) and the page view the item is placed in.
  CReserve* m_pReserve = nullptr;
  CSize m_sizeFrameExtent{0, 0};
  CView* m_pView = nullptr;
};
