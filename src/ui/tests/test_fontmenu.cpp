// The font popup on a fixed list of faces (machines differ in what they install): columns by count,
// the padding of the last column, one item for names equal but for case, vertical faces left out,
// symbol faces in the menu font; and the display switch kept in the profile.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "AppGui.h"
#include "KXFontList.h"
#include "MenuPopup.h"
#include "ShellState.h"
#include "WinApp.h"
#include "Wnd.h"

namespace {

// The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so a name that is
// too long is cut and still ends in a null.
LOGFONT Face(const char16_t* name, BYTE charset = ANSI_CHARSET) {
  LOGFONT lf{};
  for (int i = 0; name[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = name[i];
  lf.lfCharSet = charset;
  return lf;
}

// n faces "Face000" .. in reverse order, so that the list has to sort them.
void FillFaces(CKXFontList& list, int n) {
  // Emptied first because the cases of one test share a list; without this the faces of the
  // previous case would be counted again.
  list.RemoveAll();
  for (int i = n - 1; i >= 0; --i) {
    CString name;
    // Three digits with leading zeros make the order by characters the same as the order by
    // number: Face009 comes before Face010.
    name.Format(u"Face%03d", i);
    CKXFontList::CFontInfo info;
    info.lf = Face(name);
    list.AddFamily({info});
  }
}

// The length of each column: items between bar breaks.
std::vector<int> Columns(CMenu& menu) {
  std::vector<int> columns;
  for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
    // The first item opens a column although it carries no break flag, so back() below always has
    // an element. An empty menu gives an empty vector, which is what the case with 0 faces
    // expects.
    if (i == 0 || (menu.GetMenuState(i, MF_BYPOSITION) & MF_MENUBARBREAK)) columns.push_back(0);
    ++columns.back();
  }
  return columns;
}

// Padding items are disabled, so this counts the faces alone: 45 faces in two columns of 23 make
// 46 items, 45 of them enabled.
int EnabledItems(CMenu& menu) {
  int n = 0;
  for (UINT i = 0; i < menu.GetMenuItemCount(); ++i)
    if (!(menu.GetMenuState(i, MF_BYPOSITION) & (MF_DISABLED | MF_GRAYED))) ++n;
  return n;
}

// Lends its list to the application for the length of a test, since the menus are filled without
// being handed a list. The destructor's body runs before the members go, so the application's
// pointer is cleared while the list still exists.
struct AppFonts {
  CKXFontList list;
  AppFonts() {
    QEnsureApplication();
    SetAppFontList(&list);
  }
  ~AppFonts() { SetAppFontList(nullptr); }
};

}  // namespace

TEST(FontMenu, ColumnsByTheNumberOfFacesAndTheLastOnePadded) {
  AppFonts fx;
  struct Case {
    // A length of 0 leaves the column height to the menu; another value sets it. With 10 faces and
    // length 4 the columns hold 4, 4 and 2 faces, and two pads bring the last one to 4.
    int faces, length;
    bool oneColumn;  // Fill rather than FillFromList
    std::vector<int> columns;
    bool padded;
  } cases[] = {
      {45, 0, false, {23, 23}, true},  // 23 + 22 and one pad
      {25, 0, false, {25}, false},
      {31, 0, false, {16, 16}, true},
      {59, 0, false, {30, 30}, true},
      {60, 0, false, {30, 30}, false},
      {75, 0, false, {30, 30, 30}, true},  // 30, 30 and 15 padded with 15
      {75, 0, true, {75}, false},
      {10, 4, false, {4, 4, 4}, true},
      {0, 0, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.faces << " faces, length " << c.length << (c.oneColumn ? ", Fill" : ""));
    FillFaces(fx.list, c.faces);
    CKXFontMenu menu;
    // The first argument, 2, is the position to be checked, which is looked up again below. The
    // fill has to succeed for an empty list too.
    ASSERT_TRUE(c.oneColumn ? menu.Fill(2, TRUE, 77) : menu.FillFromList(2, c.length, TRUE, 77));
    EXPECT_EQ(Columns(menu), c.columns);
    EXPECT_EQ(EnabledItems(menu), c.faces);
    // A menu without faces has no items, so the checks by position below would have nothing to
    // read.
    if (c.faces == 0) continue;
    // Sorted, numbered from 54000, the checked position checked.
    CString first;
    menu.GetItemText(0, first, MF_BYPOSITION);
    EXPECT_EQ(first, CString(u"Face000"));
    EXPECT_EQ(menu.GetMenuItemID(1), static_cast<UINT>(KX_FIRST_AUTO_COMMAND + 1));
    EXPECT_TRUE(menu.GetMenuState(2, MF_BYPOSITION) & MF_CHECKED);
    // The last item tells padding from a face: a pad has the command 0, while 60 faces without
    // padding end at KX_FIRST_AUTO_COMMAND + 59.
    EXPECT_EQ(menu.GetMenuItemID(static_cast<int>(menu.GetMenuItemCount()) - 1),
              c.padded ? 0u : static_cast<UINT>(KX_FIRST_AUTO_COMMAND + c.faces - 1));
  }
}

TEST(FontMenu, FacesOnceWithoutVerticalOnesSortedByCharacterCodes) {
  AppFonts fx;
  // Three of the five names differ only in case and must give one entry, in the spelling that was
  // added first. Capitals have lower character codes than small letters, so "arial" sorts behind
  // "Zeta".
  for (const char16_t* name : {u"arial", u"Zeta", u"ARIAL", u"Arial", u"Beta"}) {
    CKXFontList::CFontInfo info;
    info.lf = Face(name);
    fx.list.AddFamily({info});
  }
  fx.list.AddFamily({});  // a family without fonts gives nothing
  std::vector<CString> names;
  for (const LOGFONT& lf : fx.list.GetMenuFonts()) names.push_back(CString(lf.lfFaceName));
  EXPECT_EQ(names, (std::vector<CString>{u"Beta", u"Zeta", u"arial"}));

  // The answer depends on the interface language as well as on the face: charset 128 is refused
  // under language 1 and accepted under 5. A name starting with @ is a vertical face, and an empty
  // name is refused.
  struct Case {
    const char16_t* face;
    BYTE charset;
    int language;
    BOOL accepted;
  } cases[] = {
      {u"Arial", ANSI_CHARSET, 1, TRUE},     {u"Symbol", SYMBOL_CHARSET, 1, TRUE},
      {u"@MS Gothic", ANSI_CHARSET, 1, FALSE}, {u"", ANSI_CHARSET, 1, FALSE},
      {u"Gothic", 128, 1, FALSE},            {u"Gothic", 128, 5, TRUE},
      {u"Greek", 161, 1, FALSE},
  };
  // The language is a global that other tests read too, so it is put back after the loop. The
  // checks inside are EXPECT, which lets a failing case still reach that line.
  const int language = g_nInterfaceLanguage;
  for (const Case& c : cases) {
    g_nInterfaceLanguage = c.language;
    EXPECT_EQ(CKXFontList::IsCharsetAccepted(Face(c.face, c.charset)), c.accepted) << CString(c.face).ToUtf8();
  }
  g_nInterfaceLanguage = language;
}

TEST(FontMenu, NamesInTheirOwnFaceButSymbolFacesAndTheSwitchOff) {
  QEnsureApplication();
  NONCLIENTMETRICS ncm{};
  // The system call needs the size filled in beforehand to know which layout of the structure it
  // is given.
  ncm.cbSize = sizeof ncm;
  ASSERT_TRUE(::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0));
  const CString menuFace(ncm.lfMenuFont.lfFaceName);
  // The face's own font is used only if the switch is on and the charset is not the symbol one;
  // either condition failing gives the menu font.
  struct Case {
    BYTE charset;
    BOOL own;
    bool bOwnFace;
  } cases[] = {{ANSI_CHARSET, TRUE, true}, {SYMBOL_CHARSET, TRUE, false}, {ANSI_CHARSET, FALSE, false}};
  for (const Case& c : cases) {
    CKXFontList::s_bDisplayInOwnFont = c.own;
    CKXFontMenuItem item;
    item.m_lf = Face(u"Liberation Serif", c.charset);
    LOGFONT lf{};
    ASSERT_TRUE(item.MakeItemFont(lf));
    EXPECT_EQ(CString(lf.lfFaceName), c.bOwnFace ? CString(u"Liberation Serif") : menuFace);
    // A name in its own face is 2 units taller than the menu font. Absolute values are compared
    // because lfHeight may be negative, which means character height rather than cell height.
    EXPECT_EQ(std::abs(lf.lfHeight), std::abs(ncm.lfMenuFont.lfHeight) + (c.bOwnFace ? 2 : 0));
  }
  CKXFontList::s_bDisplayInOwnFont = TRUE;
}

TEST(FontMenu, TheSwitchIsKeptAsZeroOrOneOnly) {
  const auto dir = std::filesystem::temp_directory_path() / ("fontmenu-" + std::to_string(getpid()));
  // Set before the application object exists, so that the profile is read and written in this
  // test's own directory; the process id in its name keeps parallel runs apart.
  setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
  CWinApp app(u"FontMenu");
  app.SetRegistryKey(u"Tests");
  for (UINT stored : {0u, 7u, 1u}) {
    // Starting from TRUE, the stored 0 shows that reading really changes the switch. The stored 7
    // must come back as exactly TRUE, not as 7.
    CKXFontList::s_bDisplayInOwnFont = TRUE;
    app.WriteProfileInt(u"FontMenu", u"UseFontsToDisplay", static_cast<int>(stored));
    CKXFontList::ReadSettings();
    EXPECT_EQ(CKXFontList::s_bDisplayInOwnFont, stored == 0 ? FALSE : TRUE) << stored;
  }
  CKXFontList::s_bDisplayInOwnFont = FALSE;
  CKXFontList::WriteSettings();
  // The default of 9 is neither of the two values the switch can write, so a 0 here can only have
  // come from the profile.
  EXPECT_EQ(app.GetProfileInt(u"FontMenu", u"UseFontsToDisplay", 9), 0u);
  CKXFontList::s_bDisplayInOwnFont = TRUE;
  std::filesystem::remove_all(dir);
}

TEST(FontMenu, APopupOfFixedFacesAsItShows) {
  AppFonts fx;
  for (const char16_t* name : {u"Liberation Sans", u"Liberation Serif", u"Liberation Mono", u"DejaVu Sans"}) {
    CKXFontList::CFontInfo info;
    info.lf = Face(name);
    fx.list.AddFamily({info});
  }
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), u"owner", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
  CKXFontMenu menu;
  // Four faces at a column length of 3 give a full column and a second one with one face and two
  // pads, so the picture shows the padding as well.
  ASSERT_TRUE(menu.FillFromList(1, 3, TRUE, 0));
  QImage img = QRenderPopupMenu(menu.m_hMenu, owner.m_hWnd, 0);
  ASSERT_FALSE(img.isNull());
  EXPECT_TRUE(img.save(QString::fromStdString(
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "font_popup.png").string())));
  owner.DestroyWindow();
}
