// The file dialog: filter strings, the 1-based filter index, default extensions, several files.
#include <gtest/gtest.h>

#include "FileDialog.h"

// Checks how a filter string is split into descriptions and patterns and how a default extension
// is chosen from them, then runs whole dialogs without a user. The static s_pfnAnswer hook
// supplies the files, the filter index and the result that DoModal works with. The extension cases
// index the parsed filters from 0, while the dialog's own index starts at 1.
TEST(FileDialog, FilterStringsAndDefaultExtension) {
  auto f = QParseFileFilter(u"Documents (*.qrl)|*.qrl|Text|*.txt;*.csv|All files (*.*)|*.*||");
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[1].strDescription, CString(u"Text"));
  EXPECT_EQ(f[1].strPatterns, CString(u"*.txt;*.csv"));
  EXPECT_TRUE(QParseFileFilter(nullptr).empty());
  // A description without a pattern still counts as one filter.
  EXPECT_EQ(QParseFileFilter(u"Broken|").size(), 1u);

  struct Case {
    const char16_t* name;
    const char16_t* defExt;
    int filter;  // -1: none
    const char16_t* expect;
  } cases[] = {
      {u"/tmp/a", u"qrl", 0, u"/tmp/a.qrl"},
      {u"/tmp/a", u"qrl", 1, u"/tmp/a.txt"},
      {u"/tmp/a", u"qrl", 2, u"/tmp/a.qrl"},  // "*.*" names no extension
      {u"/tmp/a.csv", u"qrl", 1, u"/tmp/a.csv"},
      {u"/tmp/dir.x/a", u".qrl", -1, u"/tmp/dir.x/a.qrl"},
      {u"/tmp/a", nullptr, 1, u"/tmp/a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QApplyDefaultExtension(c.name, c.defExt, c.filter >= 0 ? &f[static_cast<size_t>(c.filter)] : nullptr),
              CString(c.expect))
        << CString(c.name).ToUtf8();
}

TEST(FileDialog, AnswerGivesIndexPathsAndMultipleFiles) {
  CFileDialog::s_pfnAnswer = [](CFileDialog*, std::vector<CString>& files, DWORD& index) -> BOOL {
    files = {u"/data/one", u"/data/two.txt"};
    index = 2;
    return TRUE;
  };
  CFileDialog save(FALSE, u"qrl", nullptr, OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT,
                   u"Documents (*.qrl)|*.qrl|Text (*.txt)|*.txt||");
  ASSERT_EQ(save.DoModal(), IDOK);
  EXPECT_EQ(save.m_ofn.nFilterIndex, 2u);
  // Index 2 selects the Text filter, so /data/one gets .txt although the default extension is qrl.
  EXPECT_EQ(save.GetPathName(), CString(u"/data/one.txt"));
  EXPECT_EQ(save.GetFileTitle(), CString(u"one"));
  EXPECT_EQ(save.GetFileExt(), CString(u"txt"));
  void* pos = save.GetStartPosition();
  std::vector<CString> all;
  while (pos) all.push_back(save.GetNextPathName(pos));
  EXPECT_EQ(all.size(), 2u);
  CFileDialog::s_pfnAnswer = [](CFileDialog*, std::vector<CString>&, DWORD&) -> BOOL { return FALSE; };
  CFileDialog open(TRUE);
  EXPECT_EQ(open.DoModal(), IDCANCEL);
  // The hook is static, so one left in place would also answer dialogs in later tests.
  CFileDialog::s_pfnAnswer = nullptr;
}
