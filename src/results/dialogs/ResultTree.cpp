/*
 * Turns the manager's flat holder list into a two-level tree by scanning the whole list again for
 * each study title and matching values to it by owner id. The items keep raw holder pointers, so a
 * holder must outlive every use of its item.
 */
#include "ResultTree.h"

#include "NumbersPrefs.h"
#include "ResultManager.h"

namespace {

constexpr double kTreeNoValue = -8888.0;

}  // namespace

CString ResultItemText(const CResultHolder& h) {
  CString s;
  if (h.m_dValue == kTreeNoValue)
    s.Format(u"%s = ***** %s", h.m_strLabel.GetString(), h.m_strUnit.GetString());
  else
    s.Format(u"%s = %s %s", h.m_strLabel.GetString(), FormatNumberWithPrefs(h.m_dValue).GetString(),
             h.m_strUnit.GetString());
  return s;
}

HTREEITEM FillResultTree(CTreeCtrl& tree, CResultManager& manager, const CResultHolder* pPreset) {
  HTREEITEM preset = nullptr;
  TResultList& holders = manager.GetHolders();
  for (POSITION pos = holders.GetHeadPosition(); pos;) {
    CResultHolder* title = holders.GetNext(pos);
    if (title->m_nKind != RESULT_KIND_FRAME_TITLE) continue;
    HTREEITEM root = tree.InsertItem(title->m_strLabel);
    tree.SetItemData(root, reinterpret_cast<DWORD_PTR>(title));
    for (POSITION p2 = holders.GetHeadPosition(); p2;) {
      CResultHolder* h = holders.GetNext(p2);
      // A value whose owner id has no title gets no item; if two titles shared an owner id, both
      // would list it and the later item would be returned for pPreset.
      if (h->m_nKind != RESULT_KIND_VALUE || h->m_nOwnerId != title->m_nOwnerId) continue;
      HTREEITEM item = tree.InsertItem(ResultItemText(*h), root);
      tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(h));
      if (h == pPreset) preset = item;
    }
    tree.Expand(root, TVE_EXPAND);
  }
  return preset;
}
