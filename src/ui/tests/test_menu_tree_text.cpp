// Whether a translated item's source text stands on a leaf of a parsed menu tree.
#include <gtest/gtest.h>

#include "KXRCManagement.h"
#include "ResourceFileParsing.h"

namespace {

// Builds small menu trees by hand and checks that an item's source text is found on leaves at any
// depth, but not on popup titles. The match is exact in case and spaces, and a null item or tree
// gives 0.
CPopupMenu Leaf(const char16_t* text) {
  CPopupMenu node;
  node.m_strText = text;
  return node;
}

CPopupMenu Popup(const char16_t* title, std::vector<CPopupMenu> children) {
  CPopupMenu node;
  node.m_strText = title;
  // Set even when there are no children, since this flag is what tells an empty popup from a leaf.
  node.m_bPopup = 1;
  node.m_aChildren = std::move(children);
  return node;
}

CKXTranslatedMenuItem Item(const char16_t* source) {
  CKXTranslatedMenuItem item;
  // The source text comes first and the translation second; searching for "traduit" itself must
  // find nothing.
  item.m_astrTexts = {source, u"traduit"};
  return item;
}

}  // namespace

TEST(MenuTreeContainsText, LeavesAnywhereBelowCountPopupTitlesNever) {
  const CPopupMenu tree = Popup(u"&File", {Leaf(u"&Open"), Popup(u"&Export", {Popup(u"Deep", {Leaf(u"As &text")})}),
                                           Popup(u"Empty", {})});
  struct TCase {
    const char16_t* source;
    int expected;
  } cases[] = {
      {u"&Open", 1}, {u"As &text", 1}, {u"&Export", 0}, {u"Deep", 0}, {u"Empty", 0}, {u"&File", 0},
      {u"&open", 0}, {u"&Open ", 0},   {u"traduit", 0},
  };
  for (const TCase& c : cases) {
    const CKXTranslatedMenuItem item = Item(c.source);
    EXPECT_EQ(MenuTreeContainsText(&item, &tree), c.expected) << CString(c.source).ToUtf8();
  }
  const CKXTranslatedMenuItem item = Item(u"Empty");
  const CPopupMenu empty = Popup(u"Empty", {});
  EXPECT_EQ(MenuTreeContainsText(&item, &empty), 0);
  EXPECT_EQ(MenuTreeContainsText(nullptr, &tree), 0);
  EXPECT_EQ(MenuTreeContainsText(&item, nullptr), 0);
  // The same text as the empty popup above, but now on a leaf that is itself the root, so the
  // result turns from 0 to 1.
  const CPopupMenu leaf = Leaf(u"Empty");
  EXPECT_EQ(MenuTreeContainsText(&item, &leaf), 1);
}
