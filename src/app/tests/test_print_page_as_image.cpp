// Pages as image files: the page list kept in the profile, the names of the files written, the
// preview's box, the dialog's rules, the files the command writes, and a page's metafile replayed
// against the page drawn straight into a bitmap.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DC.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "PageRender.h"
#include "PrintPageAsDlg.h"
#include "ProfileAccess.h"
#include "program_child.h"
#include "resource.h"

TEST(PrintPageAsImage, PageListNamesAndPreviewBox) {
  // Entries that are no number or lie outside 1 to the page count are dropped and the rest kept:
  // with 5 pages, " 2  9 x 3 " loses 9 and x and leaves 2 and 3. The long number does not fit a
  // 32-bit int and must not disturb the 2 after it.
  struct {
    const char16_t* value;
    int pages;
    std::vector<int> expected;
  } lists[] = {{u" 2  9 x 3 ", 5, {2, 3}}, {u"1", 5, {1}}, {u"", 5, {}}, {u"0 -1 6 4", 5, {4}}, {u"99999999999 2", 3, {2}}};
  for (const auto& c : lists) EXPECT_EQ(ParsePrintedPages(c.value, c.pages), c.expected) << CString(c.value).ToUtf8();
  EXPECT_EQ(FormatPrintedPages({1, 3, 4}), CString(u"1 3 4"));

  // A single page gets no number in its file name. With several, the number is the page's own and
  // not its place in the list, so pages 1 and 3 give Page1 and Page3.
  EXPECT_EQ(PageImageFileNames(u"/d/Page", {3}, PAGE_IMAGE_JPEG), std::vector<CString>{u"/d/Page.jpg"});
  EXPECT_EQ(PageImageFileNames(u"/d/Page", {1, 3}, PAGE_IMAGE_JPEG), (std::vector<CString>{u"/d/Page1.jpg", u"/d/Page3.jpg"}));
  EXPECT_EQ(PageImageFileNames(u"P", {2, 5}, PAGE_IMAGE_EMF), (std::vector<CString>{u"P2.emf", u"P5.emf"}));

  // Portrait pages are taller than wide, landscape ones wider, both centred 4 pixels inside.
  const CRect portrait = PagePreviewBox(CRect(0, 0, 208, 108), CSize(210, 297));
  EXPECT_EQ(portrait, CRect(34, 4, 175, 104));
  const CRect landscape = PagePreviewBox(CRect(0, 0, 308, 208), CSize(297, 210));
  EXPECT_EQ(landscape, CRect(4, 34, 304, 175));
}

namespace print_page_test {

// Copies the pixels out as 32-bit values, so the bitmap must have 4 bytes per pixel.
std::vector<uint32_t> Pixels(HBITMAP h) {
  BITMAP bm{};
  ::GetObject(h, sizeof(bm), &bm);
  std::vector<uint32_t> px(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
  CBitmap::FromHandle(h)->GetBitmapBits(static_cast<DWORD>(px.size() * 4), px.data());
  return px;
}

// Page 2 drawn into a bitmap, and its metafile's bytes replayed into a bitmap of the same size.
void CompareMetafile(CKXDocument* doc, const std::string& folder) {
  HBITMAP direct = RenderPageToBitmap(doc, 2, nullptr);
  HENHMETAFILE emf = RenderPageToMetafile(doc, 2, CString::FromUtf8((folder + "/p2.emf").c_str()), nullptr);
  // The first call, without a buffer, only returns the size needed; the second fills the vector.
  std::vector<BYTE> bytes(::GetEnhMetaFileBits(emf, 0, nullptr));
  ::GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
  ::DeleteEnhMetaFile(emf);
  // The recorded metafile is already deleted, so the replay depends on the copied bytes alone.
  HENHMETAFILE replayed = ::SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
  ENHMETAHEADER head{};
  ::GetEnhMetaFileHeader(replayed, sizeof(head), &head);
  // The frame in the recording context's pixels: the replay at one pixel for one.
  const double sx = double(head.szlDevice.cx) / (head.szlMillimeters.cx * 100.0);
  const double sy = double(head.szlDevice.cy) / (head.szlMillimeters.cy * 100.0);
  // rclFrame counts hundredths of a millimetre, hence the factor 100 in sx and sy. For example, a
  // device of 1000 pixels over 250 mm gives 0.04, and a frame 21000 wide becomes 840 pixels.
  const CRect target(0, 0, static_cast<int>(std::lround((head.rclFrame.right - head.rclFrame.left) * sx)),
                     static_cast<int>(std::lround((head.rclFrame.bottom - head.rclFrame.top) * sy)));
  BITMAP bm{};
  ::GetObject(direct, sizeof(bm), &bm);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  HBITMAP copy = ::CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 32, nullptr);
  HGDIOBJ old = dc.SelectObject(copy);
  // A bitmap created without bits has undefined contents, and the metafile need not paint every
  // pixel, so the paper is laid down in white first.
  dc.FillSolidRect(CRect(0, 0, bm.bmWidth, bm.bmHeight), RGB(255, 255, 255));
  ::PlayEnhMetaFile(dc.GetSafeHdc(), replayed, &target);
  // The bitmap has to leave the context before its bits are read and before it can be deleted.
  dc.SelectObject(old);
  const std::vector<uint32_t> a = Pixels(direct), b = Pixels(copy);
  // Two blank pages would also agree, so "distinct" counts the pixels unlike the first one, and
  // more than 100 are needed for drawn=1. Both vectors have the same length because the copy takes
  // its size from the direct bitmap.
  size_t differing = 0, distinct = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // The mask leaves out the top byte, which carries no colour.
    differing += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
    distinct += (a[i] & 0xFFFFFF) != (a[0] & 0xFFFFFF);
  }
  std::fprintf(stderr, "metafile: bytes=%d size=%dx%d differing=%zu drawn=%d\n", bytes.size() > 100, bm.bmWidth, bm.bmHeight,
               differing, distinct > 100);
  ::DeleteObject(direct);
  ::DeleteObject(copy);
  ::DeleteEnhMetaFile(replayed);
}

// The circle is inserted between the two appended pages, so that page 2 of 3 has something drawn
// on it for CompareMetafile.
void Drive(CApplication& app, const std::string& folder) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  frame->SendMessage(WM_COMMAND, ID_APPEND_PAGE);
  frame->SendMessage(WM_COMMAND, ID_ILLUSTRATION_CIRCLE);
  frame->SendMessage(WM_COMMAND, ID_APPEND_PAGE);
  std::fprintf(stderr, "enabled=%d pages=%d\n", program_child::Enabled(frame, ID_PRINT_PAGE_AS_IMAGE), doc->m_nPageCount);
  CompareMetafile(doc, folder);

  const CString base = CString::FromUtf8((folder + "/Page").c_str());
  // Seeds the stored list with the same untidy text as the parser test; the dialog must open with
  // pages 2 and 3 checked, printed as 011.
  ShellWriteProfileString(u"Settings\\Print Page As", u"Last Printed Pages", u" 2  9 x 3 ");
  ShellWriteProfileString(u"Settings\\Print Page As", u"Filename", base);
  std::string seen;
  {
    CDialogScriptRunner runner;
    // The picture goes beside the test program, outside the folder that is removed at the end.
    const std::string picture = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/print-page-as.png";
    runner.Then(CDialogScript().Grab(picture).Do([&](CDialog* d) {
      auto* dlg = static_cast<CPrintPageAsDlg*>(d);
      auto* pages = static_cast<CCheckListBox*>(d->GetDlgItem(IDC_PPA_PAGES));
      auto* files = static_cast<CListBox*>(d->GetDlgItem(IDC_PPA_FILES));
      CString first;
      files->GetText(0, first);
      seen += "checked=" + std::to_string(pages->GetCheck(0)) + std::to_string(pages->GetCheck(1)) +
              std::to_string(pages->GetCheck(2)) + " files=" + std::to_string(files->GetCount()) +
              " first=" + std::filesystem::path(first.ToUtf8()).filename().string();
      seen += " preview=" + std::to_string(dlg->GetShownBitmap() != nullptr);
      // Each problem found is appended to the line, which then no longer matches the expected
      // text.
      std::vector<std::string> looks = DialogLooksProblems(d);
      for (const std::string& l : looks) seen += " LOOKS: " + l;
      // No page checked: OK off; one checked again: on.
      for (int i : {1, 2}) {
        pages->SetCheck(i, 0);
        // SetCheck from code does not notify the parent, so the message a user's click would cause
        // is sent by hand; the dialog needs it to update its OK button.
        d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PPA_PAGES, CLBN_CHKCHANGE), reinterpret_cast<LPARAM>(pages->m_hWnd));
      }
      seen += " ok_none=" + std::to_string(d->GetDlgItem(IDOK)->IsWindowEnabled());
      // Indexes 0 and 2 are pages 1 and 3, which gives "written: 101" and "kept=1 3" after OK.
      for (int i : {0, 2}) {
        pages->SetCheck(i, 1);
        d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PPA_PAGES, CLBN_CHKCHANGE), reinterpret_cast<LPARAM>(pages->m_hWnd));
      }
      seen += " ok_two=" + std::to_string(d->GetDlgItem(IDOK)->IsWindowEnabled());
    }).Click(IDOK));
    frame->SendMessage(WM_COMMAND, ID_PRINT_PAGE_AS_IMAGE);
  }
  std::fprintf(stderr, "dialog: %s\n", seen.c_str());
  std::fprintf(stderr, "written: %d%d%d kept=%s\n", std::filesystem::exists(folder + "/Page1.jpg"),
               std::filesystem::exists(folder + "/Page2.jpg"), std::filesystem::exists(folder + "/Page3.jpg"),
               ShellGetProfileString(u"Settings\\Print Page As", u"Last Printed Pages", u"").ToUtf8().c_str());

  // A single page in the metafile format: no number in the name.
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Do([](CDialog* d) {
      auto* pages = static_cast<CCheckListBox*>(d->GetDlgItem(IDC_PPA_PAGES));
      // The dialog opens with the kept pages 1 and 3, so unchecking index 0 leaves page 3 alone
      // and the file is called Page.emf. The format picked at index 1 is stored as 2.
      pages->SetCheck(0, 0);
      d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PPA_PAGES, CLBN_CHKCHANGE), reinterpret_cast<LPARAM>(pages->m_hWnd));
    }).Pick(IDC_PPA_FORMAT, 1).Click(IDOK));
    frame->SendMessage(WM_COMMAND, ID_PRINT_PAGE_AS_IMAGE);
  }
  std::fprintf(stderr, "single: emf=%d format=%d\n", std::filesystem::exists(folder + "/Page.emf"),
               ShellGetProfileInt(u"Settings\\Print Page As", u"Format", 0));
}

}  // namespace print_page_test

TEST(PrintPageAsImage, TheCommandWritesTheCheckedPages) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-print-page-", "run");
  const std::string out = registry + "/out";
  // The output folder must exist before the child starts, and lies inside the registry folder so
  // that one removal clears both.
  std::filesystem::create_directories(out);
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { print_page_test::Drive(app, out); }),
              testing::ExitedWithCode(0),
              "enabled=1 pages=3\n(.*\n)*"
              "metafile: bytes=1 size=[0-9]+x[0-9]+ differing=0 drawn=1\n(.*\n)*"
              "dialog: checked=011 files=2 first=Page2.jpg preview=1 ok_none=0 ok_two=1\n(.*\n)*"
              "written: 101 kept=1 3\n(.*\n)*"
              "single: emf=1 format=2\n");
  std::filesystem::remove_all(registry);
}
