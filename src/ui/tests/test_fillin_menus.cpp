// Fill-in popups: what each fills, the ids of its items, the swatch colours as drawn, the documents of
// a folder, and a picture of each popup.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "DC.h"
#include "FileSystem.h"
#include "DocView.h"
#include "ImagingHost.h"
#include "DIB.h"
#include "KXBitmapMenuItem.h"
#include "KXFillinMenus.h"
#include "KXPalette.h"
#include "MenuPopup.h"
#include "StandardColors.h"

namespace fillin_test {

// Fills each kind of popup, reads its items back through their descriptors and compares texts,
// values and ids with tables. Items copies the descriptors into plain records, while SavePopup
// renders a menu against a hidden owner window and stores the image beside the test program.
// Palette menus read their palettes from the installed imaging host, so a CPaletteHost has to be
// alive while such a menu is filled. Document menus read a real folder, which the fixture makes
// for each test and removes afterwards.
class COwner : public CWnd {
 public:
  BOOL Make() { return CreateEx(0, AfxRegisterWndClass(0), u"owner", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr); }
};

QString OutputFolder() {
  char buf[4096];
  // readlink does not terminate the text it writes, so one byte of the buffer is kept free for the
  // zero added below. If the link cannot be read, the pictures go to the temporary folder instead.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return QDir::tempPath();
  buf[n] = 0;
  return QFileInfo(QString::fromUtf8(buf)).absolutePath();
}

// Saves the popup as the layer shows it; the picture is what a reviewer looks at.
QImage SavePopup(CKXMenu& menu, const char* name) {
  COwner owner;
  EXPECT_TRUE(owner.Make());
  QImage img = QRenderPopupMenu(menu.m_hMenu, owner.m_hWnd, -1);
  // EXPECT is used because gtest's ASSERT macros return without a value, which a function
  // returning an image does not allow.
  EXPECT_FALSE(img.isNull());
  EXPECT_TRUE(img.save(OutputFolder() + u"/fillin_"_qs + QString::fromUtf8(name) + u".png"_qs));
  owner.DestroyWindow();
  return img;
}

struct Item {
  int kind;
  int value;
  UINT id;
  CString text;
};

std::vector<Item> Items(CKXMenu& menu) {
  std::vector<Item> out;
  for (int i = 0; i < menu.GetItemCount(); ++i) {
    TPopupDesc* d = GetMenuItemDesc(TRUE, static_cast<UINT>(i), &menu);
    // A position without a descriptor is reported and left out, so the caller's size check fails
    // too instead of reading a blank record.
    if (!d) ADD_FAILURE() << "no descriptor at " << i;
    else out.push_back({d->m_nKind, d->m_nValue, d->m_nCommandId, d->m_strText});
  }
  return out;
}

// The 40 swatch colours as red, green, blue.
const BYTE kSwatchRgb[40][3] = {
    {0, 0, 0},       {64, 64, 64},    {132, 132, 132}, {164, 164, 164}, {192, 192, 192}, {232, 232, 232},
    {255, 255, 255}, {255, 255, 255}, {0, 0, 255},     {80, 80, 255},   {0, 130, 255},   {104, 162, 250},
    {148, 148, 255}, {180, 210, 255}, {0, 226, 255},   {0, 0, 140},     {0, 255, 0},     {0, 210, 0},
    {0, 162, 0},     {180, 255, 180}, {150, 220, 180}, {32, 180, 150},  {0, 150, 180},   {0, 100, 0},
    {255, 255, 0},   {255, 255, 132}, {255, 255, 200}, {255, 232, 200}, {232, 196, 180}, {255, 196, 0},
    {255, 128, 0},   {200, 130, 64},  {255, 0, 0},     {255, 132, 132}, {255, 210, 216}, {255, 210, 255},
    {255, 130, 255}, {210, 130, 255}, {200, 0, 216},   {140, 32, 128}};

TEST(FillinMenus, ColourMenusWithAndWithoutTheNoColourEntry) {
  for (BOOL full : {TRUE, FALSE}) {
    CKXColorMenu menu;
    // The fourth argument decides what position 7 stands for: a colour with value 7, or the entry
    // without colour, whose value is -1.
    ASSERT_TRUE(menu.Fill(full ? 7 : -1, 8, TRUE, full, 41041));
    EXPECT_EQ(menu.m_nMenuId, 41041u);
    const std::vector<Item> items = Items(menu);
    ASSERT_EQ(items.size(), 40u);
    for (int i = 0; i < 40; ++i) {
      EXPECT_EQ(items[i].kind, TPopupDesc::kSwatch);
      // Ids follow the position and not the value, so the entry with value -1 still has id 54007.
      EXPECT_EQ(items[i].id, 54000u + i);
      EXPECT_EQ(items[i].value, (!full && i == 7) ? -1 : i);
    }
    const QImage img = SavePopup(menu, full ? "colours_full" : "colours_none");
    // five columns of eight swatches side by side, none over another
    EXPECT_GE(img.width(), 5 * 56);
    EXPECT_GE(img.height(), 8 * 26);
  }
}

TEST(FillinMenus, SwatchColoursAsDrawn) {
  std::vector<TPopupDesc> descs;
  ASSERT_EQ(MakeColourMenuItems(descs), 40);
  for (int i = 0; i < 40; ++i) {
    // The stored colours carry 2 in their top byte, so they never equal a bare RGB value. Entry 7
    // is compared here as well, as the skip below concerns only its drawing.
    EXPECT_EQ(GetStandardColor(i), 0x02000000u | RGB(kSwatchRgb[i][0], kSwatchRgb[i][1], kSwatchRgb[i][2])) << i;
    if (i == 7) continue;  // the transparent colour: a checkerboard
    QImage img(56, 26, QImage::Format_RGB32);
    CDC dc;
    ASSERT_TRUE(dc.CreateOnImage(&img));
    DRAWITEMSTRUCT dis{ODT_MENU, 0, 0, ODA_DRAWENTIRE, 0, nullptr, dc.m_hDC, RECT{0, 0, 56, 26}, 0};
    descs[static_cast<size_t>(i)].DrawItem(&dis);
    // Drawing on the image ends here, before its centre pixel is read.
    dc.DeleteDC();
    const QRgb c = img.pixel(28, 13);
    EXPECT_EQ(RGB(qRed(c), qGreen(c), qBlue(c)), RGB(kSwatchRgb[i][0], kSwatchRgb[i][1], kSwatchRgb[i][2])) << i;
  }
  std::vector<TPopupDesc> none;
  ASSERT_EQ(MakeColourMenuItemsWithNone(none), 40);
  // Only position 7 changes; the entries after it keep their own index as value.
  EXPECT_EQ(none[7].m_nValue, -1);
  EXPECT_EQ(none[8].m_nValue, 8);
}

TEST(FillinMenus, NumbersAndPercentagesByTheirRanges) {
  struct Case {
    const char* what;
    int first, last, step;
    std::vector<CString> texts;
  };
  // Angles stop before the last value: 0 to 180 by 30 ends at 150, so a full turn does not list
  // both 0 and 360. An empty range or a step of 0 gives no items, yet Fill still succeeds.
  const Case angles[] = {{"0..180 by 30", 0, 180, 30, {u"0", u"30", u"60", u"90", u"120", u"150"}},
                         {"0..360 by 45", 0, 360, 45, {u"0", u"45", u"90", u"135", u"180", u"225", u"270", u"315"}},
                         {"empty", 10, 10, 5, {}},
                         {"no step", 0, 90, 0, {}}};
  for (const Case& c : angles) {
    CKXAngleMenu menu;
    ASSERT_TRUE(menu.Fill(c.first, c.last, c.step, -1, 0, TRUE, 0)) << c.what;
    const std::vector<Item> items = Items(menu);
    ASSERT_EQ(items.size(), c.texts.size()) << c.what;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].text, c.texts[i]) << c.what;
      EXPECT_EQ(items[i].id, 54000u + i);
    }
  }
  // Percentages include the last value, unlike angles, so 50 to 50 gives one item.
  const Case percents[] = {{"0..100 by 25", 0, 100, 25, {u"0%", u"25%", u"50%", u"75%", u"100%"}},
                           {"10..100 by 10", 10, 100, 10,
                            {u"10%", u"20%", u"30%", u"40%", u"50%", u"60%", u"70%", u"80%", u"90%", u"100%"}},
                           {"one", 50, 50, 10, {u"50%"}}};
  for (const Case& c : percents) {
    CKXPercentMenu menu;
    ASSERT_TRUE(menu.Fill(c.first, c.last, c.step, -1, 0, TRUE, 0)) << c.what;
    const std::vector<Item> items = Items(menu);
    ASSERT_EQ(items.size(), c.texts.size()) << c.what;
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].text, c.texts[i]) << c.what;
  }
  CKXAngleMenu angleMenu;
  ASSERT_TRUE(angleMenu.Fill(0, 360, 45, 2, 0, TRUE, 0));
  SavePopup(angleMenu, "angles");
  CKXPercentMenu percentMenu;
  ASSERT_TRUE(percentMenu.Fill(10, 100, 10, 4, 5, TRUE, 0));
  SavePopup(percentMenu, "percentages");
  CKXFontSizeMenu sizes;
  ASSERT_TRUE(sizes.Fill(3, 12, TRUE, 0));
  const std::vector<Item> items = Items(sizes);
  // The sizes are not evenly spaced: 24 entries run from 7 to 128, with 18 in eleventh place.
  ASSERT_EQ(items.size(), 24u);
  EXPECT_EQ(items.front().text, CString(u"7"));
  EXPECT_EQ(items[10].text, CString(u"18"));
  EXPECT_EQ(items.back().text, CString(u"128"));
  SavePopup(sizes, "sizes");
}

// The active document's palettes, as the imaging host gives them.
class CPaletteHost : public IImagingHost {
 public:
  explicit CPaletteHost(int n) {
    // The list has 32 slots whatever n is; those past n stay null, and deleting them in the
    // destructor does nothing.
    m_list.SetSize(32);
    for (int i = 0; i < n; ++i) {
      auto* p = new CKXPalette;
      // The end colours depend on i, so the palettes differ. The largest i, 31, gives 248, 7 and
      // 124, which still fit a byte.
      p->AddControlPoint(0, static_cast<BYTE>(8 * i), 0, 0);
      p->AddControlPoint(255, 255, static_cast<BYTE>(255 - 8 * i), static_cast<BYTE>(4 * i));
      m_list[i] = p;
    }
    // Installed last, once the list is filled; the host in place before is kept so that it can be
    // put back.
    m_previous = SetImagingHost(this);
  }
  ~CPaletteHost() override {
    // The previous host returns before the palettes are deleted, so the installed host never
    // offers freed palettes.
    SetImagingHost(m_previous);
    for (INT_PTR i = 0; i < m_list.GetSize(); ++i) delete m_list[i];
  }
  CKXPaletteArray* GetActivePaletteList() override { return &m_list; }
  int GetActiveDocumentFormatVersion() override { return 42; }
  BOOL AskFileName(BOOL, const CString&, const CString&, CString&, int&, CString&, CWnd*) override { return FALSE; }
  CKXPaletteArray m_list;
  IImagingHost* m_previous;
};

TEST(FillinMenus, PaletteCellsPaddedToWholeColumns) {
  // With columns of 8, 30 palettes are padded to 32 cells; a column of 0 means no padding, so 5
  // stay 5. With 3 palettes the cells keep their values 0 to 2 but carry no palette.
  const struct {
    int palettes, column;
    int cells;
    bool coloured;
  } cases[] = {{32, 8, 32, true}, {30, 8, 32, true}, {5, 0, 5, true}, {3, 4, 4, false}};
  for (const auto& c : cases) {
    CPaletteHost host(c.palettes);
    CKXPaletteMenu menu;
    ASSERT_TRUE(menu.Fill(1, c.column, TRUE, 41014));
    const std::vector<Item> items = Items(menu);
    ASSERT_EQ(static_cast<int>(items.size()), c.cells) << c.palettes;
    for (int i = 0; i < c.cells; ++i) {
      EXPECT_EQ(items[i].kind, TPopupDesc::kPaletteCell);
      // Padding cells have the value -1, which tells them from real palettes.
      EXPECT_EQ(items[i].value, i < c.palettes ? i : -1) << c.palettes << " " << i;
      TPopupDesc* d = GetMenuItemDesc(TRUE, static_cast<UINT>(i), &menu);
      EXPECT_EQ(d->m_pPalette != nullptr, c.coloured && i < c.palettes) << c.palettes << " " << i;
    }
    if (c.palettes == 30) SavePopup(menu, "palettes");
  }
  CKXPaletteMenu none;
  // The hosts of the loop are gone by now, so there is no list to read and Fill fails.
  EXPECT_FALSE(none.Fill(-1, 8, TRUE, 41014));  // no active document
}

class DocumentFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // is copied to m_dir only afterwards.
    char tmpl[] = "/tmp/qdocs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  // The stream is a temporary, so the file is written and closed when the statement ends and a
  // listing can find it.
  void Touch(const std::string& name) { std::ofstream(m_dir / name) << "x"; }
  CString Folder() const {
    CString s;
    for (char c : m_dir.string()) s += static_cast<WCHAR>(c);  // an ASCII temporary path
    return s;
  }
  std::filesystem::path m_dir;
};

TEST_F(DocumentFolder, DocumentMenuTakesAtMostTheMaximumInOneColumn) {
  // Numbers from 10 to 21 have two digits each, so sorting by name is also sorting by number and
  // Report 10 comes first.
  for (int i = 0; i < 12; ++i) Touch("Report " + std::to_string(10 + i) + ".qrl");
  Touch("notes.txt");
  // A directory with the right extension; sorted without regard to case it would come before the
  // reports and fail the check of the first item.
  std::filesystem::create_directory(m_dir / "folder.qrl");
  CKXDocumentMenu menu;
  ASSERT_TRUE(menu.Fill(Folder() + u"/", 10, -1, TRUE, 57601));
  const std::vector<Item> items = Items(menu);
  ASSERT_EQ(items.size(), 10u);
  for (size_t i = 0; i < items.size(); ++i) {
    // Ids start one above the number passed to Fill: 57601 gives 57602 for the first item.
    EXPECT_EQ(items[i].id, 57602u + i);
    EXPECT_EQ(items[i].text.Find(u".qrl"), -1);
    EXPECT_EQ(items[i].text.Find(u"/"), -1);
  }
  EXPECT_EQ(items[0].text, CString(u"Report 10"));
  SavePopup(menu, "documents");
  CKXDocumentMenu empty;
  // A missing folder makes Fill fail, whereas an angle menu with nothing to list succeeds.
  EXPECT_FALSE(empty.Fill(Folder() + u"/missing/", 10, -1, TRUE, 57601));
}

TEST_F(DocumentFolder, ListingLeavesTheCurrentFolderAlone) {
  Touch("b.qrl");
  Touch("A.QRL");  // the extension compares without regard to case
  Touch("c.txt");
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  struct Case {
    CString folder;
    int count;
  };
  const Case cases[] = {{Folder(), 2}, {Folder() + u"/", 2}, {Folder() + u"/none", 0}, {CString(), 0}};
  for (const Case& c : cases) {
    // Starts with three blank descriptors, so the size check shows that the listing replaces the
    // contents and does not append.
    std::vector<TPopupDesc> descs(3);
    EXPECT_EQ(ListDocumentFiles(descs, c.folder), c.count);
    ASSERT_EQ(static_cast<int>(descs.size()), c.count);
    if (c.count == 2) {
      // The listing keeps the extension, which the menu texts drop, because the name is needed to
      // open the file.
      EXPECT_EQ(descs[0].m_strText, CString(u"A.QRL"));
      EXPECT_EQ(descs[1].m_strText, CString(u"b.qrl"));
      EXPECT_EQ(descs[1].m_nKind, TPopupDesc::kText);
      // the caller opens by folder and name
      EXPECT_NE(GetFileAttributes(JoinFolderAndName(c.folder, descs[1].m_strText)), INVALID_FILE_ATTRIBUTES);
    }
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
  }
}

TEST(FillinMenus, MagnificationsArePowersOfTwoFollowedByX) {
  const struct {
    int count, columns;
    std::vector<CString> texts;
  } cases[] = {{0, 0, {}},
               {1, 0, {u"1x"}},
               {4, 0, {u"1x", u"2x", u"4x", u"8x"}},
               {6, 3, {u"1x", u"2x", u"4x", u"8x", u"16x", u"32x"}}};
  for (const auto& c : cases) {
    CKXMagnifyPowOf2Menu menu;
    ASSERT_TRUE(menu.Fill(c.count, -1, c.columns, TRUE, 0)) << c.count;
    const std::vector<Item> items = Items(menu);
    ASSERT_EQ(items.size(), c.texts.size()) << c.count;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].text, c.texts[i]) << c.count;
      EXPECT_EQ(items[i].id, 54000u + i) << c.count;
      EXPECT_DOUBLE_EQ(GetMenuItemDesc(TRUE, static_cast<UINT>(i), &menu)->m_dNumber, static_cast<double>(1u << i));
      const bool breaks = (menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_MENUBARBREAK) != 0;
      // An item starts a new column when its position is a multiple of the count given: six items
      // with 3 break at position 3 only. A count of 0 never breaks.
      EXPECT_EQ(breaks, c.columns > 0 && i > 0 && i % static_cast<size_t>(c.columns) == 0) << c.count << " " << i;
    }
  }
  CKXMagnifyPowOf2Menu shown;
  ASSERT_TRUE(shown.Fill(5, 1, 0, TRUE, 0));
  SavePopup(shown, "magnifications");
}

TEST(FillinMenus, ABitmapItemShowsItsBitmapUnscaledBesideTheIconStrip) {
  // The item is 54 pixels wider than its bitmap and 2 higher, but at least 24 high: 20 by 10 gives
  // 74 by 24, and 60 by 40 gives 114 by 42.
  const struct {
    int width, height;
    UINT itemWidth, itemHeight;
  } cases[] = {{20, 10, 74, 24}, {60, 40, 114, 42}, {1, 22, 55, 24}};
  for (const auto& c : cases) {
    CDIB dib;
    ASSERT_TRUE(dib.Create(c.width, c.height, 8));
    ASSERT_TRUE(dib.SetColorTableEntry(0, 32));  // red
    // Each pixel gets index 0, the red entry, so the whole bitmap can be found by colour in the
    // rendered popup.
    dib.Fill(0);
    CKXBitmapMenuItem item(dib);
    MEASUREITEMSTRUCT mis{};
    item.MeasureItem(&mis);
    EXPECT_EQ(mis.itemWidth, c.itemWidth) << c.width << "x" << c.height;
    EXPECT_EQ(mis.itemHeight, c.itemHeight) << c.width << "x" << c.height;

    CKXMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    item.m_strText = u"Pattern";
    // The item is declared before the menu and so outlives it.
    ASSERT_TRUE(menu.AppendItem(41900, &item, 0));
    const QImage img = SavePopup(menu, ("bitmap_item_" + std::to_string(c.width) + "x" + std::to_string(c.height)).c_str())
                           .convertToFormat(QImage::Format_RGB32);
    // The red pixels form the bitmap as it is, right of the icon strip.
    int left = img.width(), right = -1, top = img.height(), bottom = -1;
    // The bounds start inverted, so a picture without red gives a negative width and fails the
    // checks below.
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, y) == qRgb(255, 0, 0)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    // Both bounds are inclusive, hence the 1 added; an extent equal to the bitmap's shows that it
    // was not scaled.
    EXPECT_EQ(right - left + 1, c.width) << c.width << "x" << c.height;
    EXPECT_EQ(bottom - top + 1, c.height) << c.width << "x" << c.height;
    EXPECT_GE(left, 24) << c.width << "x" << c.height;
  }
  // A copy owns its own bitmap.
  CDIB dib;
  ASSERT_TRUE(dib.Create(8, 8, 8));
  CKXBitmapMenuItem original(dib);
  // The caller owns what Clone returns.
  std::unique_ptr<TPopupDesc> copy(original.Clone());
  // The cast succeeds only if the copy is a bitmap item too and not a plain descriptor.
  auto* bitmapCopy = dynamic_cast<CKXBitmapMenuItem*>(copy.get());
  ASSERT_TRUE(bitmapCopy && bitmapCopy->m_pBitmap);
  EXPECT_NE(bitmapCopy->m_pBitmap.get(), original.m_pBitmap.get());
  EXPECT_EQ(bitmapCopy->m_nBitmapWidth, 8);
}

}  // namespace fillin_test
