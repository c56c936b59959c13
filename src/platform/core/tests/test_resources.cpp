// The resource lookups: the program's string table, overrides, resource handles and the finders of the
// other tables.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Resources.h"
#include "afxres.h"
#include "resource.h"

namespace {

// Copies the text out of the view, and turns a failed lookup into a marker, so that a missing id
// differs from an empty text.
std::u16string Find(UINT id) {
  std::u16string_view text;
  return QFindStringResource(id, text) ? std::u16string(text) : u"<none>";
}

TEST(Resources, ProgramStringTableHoldsTheScriptsTexts) {
  // The texts are compared letter for letter, with their blanks, line breaks and spelling as the
  // table holds them.
  const std::pair<UINT, std::u16string_view> cases[] = {
      {AFX_IDS_APP_TITLE, u"Quorlands v4.1"},
      {IDS_ERR_NOT_ENOUGH_MEMORY, u"Not enough memory!"},
      {293, u"Not enough memory!"},
      {IDS_PROGRESS_PROFILE_EXTRACTION, u"Profile Extraction "},  // trailing blank kept
      {IDS_NAME_SEPARATOR, u" > "},
      {IDS_REG_SECTION_NUMBERS, u"Settings\\Numbers"},
      {IDS_MEASPARAM_LINEARISATION_METHOD, u"Linearisatrion method"},
      {IDS_ERR_ADMIN_RIGHTS_NEEDED,
       u"The application must be run once with administrator's rights to configure itself correctly.\n"
       u"Please login as administrator and relaunch the application."},
  };
  for (const auto& [id, text] : cases) EXPECT_EQ(text, Find(id)) << id;
}

TEST(Resources, UnknownIdsAreNotFound) {
  // The ids include 0, the end of the 16-bit range and values beyond it.
  for (UINT id : {0u, 1u, 291u, 294u, 0xDFFFu, 0xFFFFu, 0x10000u, 0xFFFFFFFFu}) {
    std::u16string_view text = u"untouched";
    EXPECT_FALSE(QFindStringResource(id, text)) << id;
  }
}

TEST(Resources, TheTableIsSortedForTheBinarySearch) {
  const QResourceTables& t = g_qrcTables;
  ASSERT_GT(t.nStrings, 0u);
  // The strict comparison rules out duplicate ids as well as a wrong order; either could make a
  // binary search miss an entry or pick an arbitrary one.
  for (UINT i = 1; i < t.nStrings; ++i) EXPECT_LT(t.pStrings[i - 1].nID, t.pStrings[i].nID);
  // Every entry must then be found by its own id, with the length taken from the record.
  for (UINT i = 0; i < t.nStrings; ++i) EXPECT_EQ(Find(t.pStrings[i].nID), std::u16string(t.pStrings[i].pszText, t.pStrings[i].nLength));
}

TEST(Resources, LoadStringCopiesCutsAndTerminates) {
  WCHAR buffer[32];
  // The result counts the characters without the terminator.
  EXPECT_EQ(18, LoadString(nullptr, IDS_ERR_NOT_ENOUGH_MEMORY, buffer, 32));
  EXPECT_EQ(std::u16string_view(u"Not enough memory!"), buffer);

  // Five cells leave room for four characters and the terminator.
  EXPECT_EQ(4, LoadString(nullptr, IDS_ERR_NOT_ENOUGH_MEMORY, buffer, 5));
  EXPECT_EQ(std::u16string_view(u"Not "), buffer);

  // Filled beforehand so the check can see that a failed lookup leaves an empty string, not the
  // old content.
  buffer[0] = u'x';
  EXPECT_EQ(0, LoadString(nullptr, 0xFFFF, buffer, 32));
  EXPECT_EQ(u'\0', buffer[0]);

  // With size 0 the buffer argument is taken as the address of a pointer, which receives the place
  // of the text itself; nothing is copied. The returned length marks the end of the text, so the
  // view is built with it.
  const WCHAR* direct = nullptr;
  EXPECT_EQ(18, LoadString(nullptr, IDS_ERR_NOT_ENOUGH_MEMORY, reinterpret_cast<LPWSTR>(&direct), 0));
  EXPECT_EQ(std::u16string_view(u"Not enough memory!"), std::u16string_view(direct, 18));

  // An instance handle that names no tables reads the current ones.
  EXPECT_EQ(18, LoadString(reinterpret_cast<HINSTANCE>(buffer), IDS_ERR_NOT_ENOUGH_MEMORY, buffer, 32));
}

class ResourcesOverride : public ::testing::Test {
 protected:
  // The overrides and the current handle outlive a test, so both are reset here or they would
  // change the lookups of the tests that follow.
  void TearDown() override {
    QRemoveStringOverrides();
    AfxSetResourceHandle(nullptr);
  }
};

TEST_F(ResourcesOverride, OverridesReplaceTextsAndFallBackToTheTable) {
  QInstallStringOverrides({{IDS_PROGRESS_FILTERING, u"Filtrage"}, {70000, u"only here"}, {IDS_PROGRESS_FILTERING, u"Filtrage 2"}});
  EXPECT_EQ(u"Filtrage 2", Find(IDS_PROGRESS_FILTERING));  // the later entry wins
  EXPECT_EQ(u"only here", Find(70000));
  EXPECT_EQ(u"Levelling", Find(IDS_PROGRESS_LEVELLING));

  std::u16string_view held;
  ASSERT_TRUE(QFindStringResource(IDS_PROGRESS_FILTERING, held));
  // A new set replaces the old one as a whole and is not merged with it: 70000 is gone afterwards.
  QInstallStringOverrides({{IDS_PROGRESS_FILTERING, u"Filtern"}});
  EXPECT_EQ(u"Filtern", Find(IDS_PROGRESS_FILTERING));
  EXPECT_EQ(u"<none>", Find(70000));
  EXPECT_EQ(u"Filtrage 2", held);  // a view handed out earlier stays valid

  QRemoveStringOverrides();
  EXPECT_EQ(u"Filtering", Find(IDS_PROGRESS_FILTERING));
}

// A second set of tables, as a translation could provide them.
const QRcString kOtherStrings[] = {{5, u"five", 4}, {9, u"nine", 4}};
const QRcDialogItem kOtherItems[] = {
    {0x50000000, 0, 0, 1, 2, 3, 4, 10, QRC_CLASS_BUTTON, u"Button", u"OK", 0}};
// The first two records are found by number, the third by its name only, with nID 0.
const QRcDialog kOtherDialogs[] = {
    {3, nullptr, 0, 0x80880000, 0, 0, 0, 0, 50, 20, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, nullptr, kOtherItems, 1},
    {8, nullptr, 1, 0x80880000, 0, 0, 0, 0, 60, 30, u"Eight", nullptr, 0, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0},
    {0, u"NAMED", 0, 0x80880000, 0, 0, 0, 0, 70, 40, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0},
};
const QRcMenuItem kOtherMenuItems[] = {{0, 0x10, 0, u"&File", 0, 0, 0}, {1, 0, 0xE141, u"E&xit", 0, 0, 0}};
const QRcMenu kOtherMenus[] = {{101, nullptr, 0, kOtherMenuItems, 2}};
const QRcAccel kOtherAccel[] = {{1, 0x70, 0xE146}};
const QRcAccelTable kOtherAccelTables[] = {{0, u"KEYS", kOtherAccel, 1}};
const UINT kOtherButtons[] = {0xE101, 0};
const QRcToolBar kOtherToolBars[] = {{7, nullptr, 16, 15, kOtherButtons, 2}};
// Four bytes and the literal's terminator. The raw records below share them and differ in the
// length they state, at most 4.
const char kOtherBitmapBytes[] = "BM\0\1";
// Number 4 occurs under more than one type, so a lookup must compare the type as well as the
// number.
const QRcRawResource kOtherRaw[] = {
    {QRC_TYPE_BITMAP, nullptr, 4, nullptr, u"res/a.bmp", kOtherBitmapBytes, 4},
    {QRC_TYPE_BITMAP, nullptr, 0, u"LOGO", u"res/logo.bmp", kOtherBitmapBytes, 2},
    {QRC_TYPE_RCDATA, nullptr, 4, nullptr, nullptr, kOtherBitmapBytes, 1},
    {0, u"CUSTOM", 4, nullptr, nullptr, kOtherBitmapBytes, 3},
};
// A count follows each array and must change with it: a count too high would send a lookup past
// the array's end.
const QResourceTables kOther = {0x40C, kOtherStrings, 2, kOtherDialogs, 3, kOtherMenus, 1, kOtherAccelTables, 1,
                                kOtherToolBars, 1, kOtherRaw, 4};

TEST_F(ResourcesOverride, AResourceHandleSelectsTheTablesOfEveryLookup) {
  const HINSTANCE own = AfxGetResourceHandle();
  EXPECT_EQ(&g_qrcTables, QResourceTablesFromHandle(own));

  const HINSTANCE other = QResourceHandleFromTables(&kOther);
  WCHAR buffer[16];
  // Entry 9 is found through the handle, while the next line still searches the program's tables,
  // which are the current ones.
  EXPECT_EQ(4, LoadString(other, 9, buffer, 16));  // an explicit handle, without switching
  EXPECT_EQ(u"<none>", Find(9));

  AfxSetResourceHandle(other);
  EXPECT_EQ(other, AfxGetResourceHandle());
  EXPECT_EQ(u"five", Find(5));
  // The chosen tables stand alone: an id they lack is not looked for in the program's table.
  EXPECT_EQ(u"<none>", Find(IDS_ERR_NOT_ENOUGH_MEMORY));

  for (UINT id : {3u, 8u}) {
    const QRcDialog* d = QFindDialogResource(id);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(id, d->nID);
  }
  EXPECT_EQ(nullptr, QFindDialogResource(UINT{0}));  // the named record has nID 0 but is no ordinal
  EXPECT_EQ(nullptr, QFindDialogResource(5u));
  // Names match without regard to case, here and in the finders below.
  EXPECT_EQ(&kOtherDialogs[2], QFindDialogResource(u"named"));
  EXPECT_EQ(&kOtherMenus[0], QFindMenuResource(101u));
  EXPECT_EQ(&kOtherAccelTables[0], QFindAcceleratorResource(u"Keys"));
  EXPECT_EQ(nullptr, QFindAcceleratorResource(0u));
  EXPECT_EQ(&kOtherToolBars[0], QFindToolBarResource(7u));
  EXPECT_EQ(&kOtherRaw[0], QFindBitmapResource(4));
  EXPECT_EQ(&kOtherRaw[1], QFindRawResource(QRC_TYPE_BITMAP, u"logo"));
  EXPECT_EQ(&kOtherRaw[2], QFindRawResource(QRC_TYPE_RCDATA, 4));
  // Number 4 exists as a bitmap and as raw data, but not as an icon.
  EXPECT_EQ(nullptr, QFindRawResource(QRC_TYPE_ICON, 4));

  // An unknown pointer is refused: the program's tables come back.
  AfxSetResourceHandle(reinterpret_cast<HINSTANCE>(buffer));
  EXPECT_EQ(own, AfxGetResourceHandle());
  EXPECT_EQ(u"Not enough memory!", Find(IDS_ERR_NOT_ENOUGH_MEMORY));
}

TEST_F(ResourcesOverride, EmptyTablesAnswerNothing) {
  // Static because the handle still points here when the body has ended and TearDown has not yet
  // run. All arrays are null and all counts 0, so each finder must give up without reading an
  // entry.
  static const QResourceTables empty{};
  AfxSetResourceHandle(QResourceHandleFromTables(&empty));
  EXPECT_EQ(u"<none>", Find(AFX_IDS_APP_TITLE));
  EXPECT_EQ(nullptr, QFindDialogResource(1u));
  EXPECT_EQ(nullptr, QFindMenuResource(u"MAIN"));
  EXPECT_EQ(nullptr, QFindAcceleratorResource(1u));
  EXPECT_EQ(nullptr, QFindToolBarResource(u"BAR"));
  EXPECT_EQ(nullptr, QFindBitmapResource(1));
  EXPECT_EQ(nullptr, QFindRawResource(QRC_TYPE_RCDATA, u"X"));
}

}  // namespace
