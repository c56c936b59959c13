// Mini-macro names and folders, and the two mini-macro dialogs as they show.
#include <filesystem>
#include <fstream>

#include "Controls.h"
#include "DialogTestKit.h"
#include "MiniMacroDialogs.h"
#include "MiniMacros.h"
#include "WindowLooks.h"
#include "resource.h"
#include "view_fixture.h"

using namespace view_test;

namespace {

TEST(MiniMacroNames, OneFileNameComponentOnly) {
  struct Case {
    const char16_t* name;
    BOOL valid;
  } cases[] = {{u"Roughness 2", TRUE}, {u"été", TRUE},  {u"", FALSE},     {u".", FALSE},    {u"..", FALSE},
               {u"a/b", FALSE},        {u"a\\b", FALSE}, {u"c:", FALSE},   {u"x?", FALSE},   {u"say \"hi\"", FALSE},
               {u"<a>", FALSE},        {u"a|b", FALSE},  {u"star*", FALSE}, {u"tab\there", FALSE}};
  for (const Case& c : cases) EXPECT_EQ(IsValidMiniMacroName(c.name), c.valid) << CString(c.name).ToUtf8();
}

TEST_F(PageViewTest, MiniMacroDialogsShowTheKindsThatHaveMiniMacros) {
  const CString folder = GetMiniMacroTypeFolderName(2);
  ASSERT_FALSE(folder.IsEmpty());
  EXPECT_TRUE(GetMiniMacroTypeFolderName(15).IsEmpty());
  const std::filesystem::path surfaces(folder.ToUtf8());
  for (const char* name : {"Zeta.qrl", "alpha.qrl", "Mu.qrl", "notes.txt"}) std::ofstream(surfaces / name) << "x";
  CStringArray paths, titles;
  ListMiniMacros(2, paths, &titles);
  ASSERT_EQ(titles.GetSize(), 3);
  EXPECT_EQ(titles[0], CString(u"alpha"));
  EXPECT_EQ(titles[2], CString(u"Zeta"));

  CMiniMacroManagementDlg manage(m_frame, 2);
  ASSERT_TRUE(manage.Create(IDD_MINI_MACRO_MANAGEMENT, m_frame));
  EXPECT_EQ(DialogLooksProblems(&manage), std::vector<std::string>{});
  QSaveWindowPicture(manage.m_hWnd, PngPath("mini_macro_management").string().c_str());
  auto* list = static_cast<CListBox*>(manage.GetDlgItem(IDC_MINI_MACRO_LIST));
  EXPECT_EQ(list->GetCount(), 3);
  // Delete takes the selected (first) one away.
  manage.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MINI_MACRO_DELETE, BN_CLICKED), 0);
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_FALSE(std::filesystem::exists(surfaces / "alpha.qrl"));
  manage.DestroyWindow();

  CSaveAsMiniMacroDlg save(m_frame);
  ASSERT_TRUE(save.Create(IDD_SAVE_AS_MINI_MACRO, m_frame));
  EXPECT_EQ(DialogLooksProblems(&save), std::vector<std::string>{});
  QSaveWindowPicture(save.m_hWnd, PngPath("save_as_mini_macro").string().c_str());
  save.DestroyWindow();
  std::filesystem::remove_all(surfaces);
}

}  // namespace
