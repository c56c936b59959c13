/*
 * Both menus turn a fixed list into text items whose value is their index and pass them to
 * CKXMenu, so a choice is known by its position in the list.
 */
#include "StepHeightMenus.h"

#include <vector>

#include "MessageBoxes.h"

BOOL CKXBarCoupleNbMenu::Fill(int nChecked, UINT nMenuId) {
  std::vector<TPopupDesc> descs(kItems);
  for (int k = 0; k < kItems; ++k) {
    descs[k].m_nKind = TPopupDesc::kText;
    descs[k].m_strText.Format(u"%d", k + 1);
    descs[k].m_nValue = k;
  }
  return BuildFromDescs(kItems, descs.data(), nChecked, kItems, TRUE, nMenuId);
}

BOOL CKXMarginSizeMenu::Fill(int nChecked, UINT nMenuId) {
  // Must keep the order of kStepMargins: index 2 is "1/5" and 0.2 there. The null texts at 9 and
  // 19 match its -1 entries and read as the automatic label.
  static const char16_t* const kTexts[kStepMarginCount] = {u"1/3", u"1/4", u"1/5", u"1/6", u"1/7", u"1/8", u"1/9",
                                                           u"1/10", u"0",   nullptr, u"5%",  u"10%", u"15%", u"20%",
                                                           u"25%", u"30%", u"35%", u"40%", u"45%", nullptr};
  std::vector<TPopupDesc> descs(kStepMarginCount);
  for (int i = 0; i < kStepMarginCount; ++i) {
    descs[i].m_nKind = TPopupDesc::kText;
    descs[i].m_strText = kTexts[i] ? CString(kTexts[i]) : LoadStringById(IDS_MENU_AUTO);
    descs[i].m_nValue = i;
  }
  return BuildFromDescs(kStepMarginCount, descs.data(), nChecked, 10, TRUE, nMenuId);
}
