// Several files chosen in an open dialog: the buffer holds them as the system writes them (folder,
// then each name, double null at the end) when it is large enough; OnFileNameChange sees every
// selected file; the filter index chosen stands.
#include <gtest/gtest.h>

#include <vector>

#include "FileDialog.h"

namespace {

class CSeeingDialog : public CFileDialog {
 public:
  using CFileDialog::CFileDialog;
  std::vector<int> counts;

 protected:
  void OnFileNameChange() override { counts.push_back(GetSelectedCount()); }
};

std::vector<CString> Buffer(const WCHAR* p, size_t n) {
  std::vector<CString> parts;
  size_t start = 0;
  for (size_t i = 0; i < n; ++i)
    if (p[i] == 0) {
      if (i == start) break;
      parts.emplace_back(std::u16string(p + start, p + i));
      start = i + 1;
    }
  return parts;
}

}  // namespace

TEST(FileDialogMultiSelect, BufferHoldsTheFolderAndEachNameWhenLargeEnough) {
  CFileDialog::s_pfnAnswer = [](CFileDialog*, std::vector<CString>& files, DWORD& index) -> BOOL {
    files = {u"/data/a.vlk", u"/data/b.pro", u"/data/c d.vlk"};
    index = 2;
    return TRUE;
  };
  struct Case {
    DWORD size;
    std::vector<const char16_t*> expected;  // empty: the buffer is left empty
  };
  const Case cases[] = {
      {32000, {u"/data", u"a.vlk", u"b.pro", u"c d.vlk"}},
      {12, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<WCHAR> buffer(c.size, u'x');
    CSeeingDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT, u"Own|*.vlk;*.pro|All|*.*|");
    dlg.m_ofn.lpstrFile = buffer.data();
    dlg.m_ofn.nMaxFile = c.size;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2u);
    EXPECT_EQ(dlg.counts, std::vector<int>{3});
    const std::vector<CString> parts = Buffer(buffer.data(), buffer.size());
    ASSERT_EQ(parts.size(), c.expected.size());
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i], CString(c.expected[i]));
    void* pos = dlg.GetStartPosition();
    std::vector<CString> all;
    while (pos) all.push_back(dlg.GetNextPathName(pos));
    EXPECT_EQ(all.size(), 3u);
  }
  CFileDialog::s_pfnAnswer = nullptr;
}
