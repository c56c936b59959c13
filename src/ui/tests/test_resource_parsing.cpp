// The resource-script reader on the program's own script (against what the resource compiler made of
// it) and on small scripts, and the update and check of the tables from a script.
#include <gtest/gtest.h>

#include <map>

#include "BuiltFile.h"
#include "ResourceFileParsing.h"
#include "Resources.h"
#include "ScratchFolder.h"
#include "TranslationTestSupport.h"

namespace {

// A script text as the compiler reads it: "" and \" are a quote, \\ a backslash, \n and \t.
CString Compiled(const CString& strScriptText) {
  std::u16string out;
  const std::u16string& s = strScriptText.str();
  for (size_t i = 0; i < s.size(); ++i) {
    // A doubled quote is looked for before a backslash, and a lone quote falls through to the last
    // branch and is copied. Each pair advances i twice, so its second character is not read again:
    // Say ""hi"" comes out as Say "hi".
    if (s[i] == u'"' && i + 1 < s.size() && s[i + 1] == u'"') {
      out += u'"';
      ++i;
    } else if (s[i] == u'\\' && i + 1 < s.size()) {
      const char16_t n = s[++i];
      out += n == u'n' ? u'\n' : n == u't' ? u'\t' : n;
    } else {
      out += s[i];
    }
  }
  return CString(out);
}

// The counted form takes the length from the table instead of looking for a terminator. The form
// below turns a null pointer into an empty string, so a dialog without a caption can be compared
// like the others.
CString Of(const WCHAR* p, UINT n) { return CString(p, static_cast<int>(n)); }
CString Of(const WCHAR* p) { return p ? CString(p) : CString(); }

// Each test gets a fresh parse of the script and both headers. The parser keeps names such as
// IDS_ONE while the compiled tables hold numbers, so the tests go through m_ids to bring the two
// together.
class ProgramScript : public testing::Test {
 protected:
  void SetUp() override {
    const std::string src = std::string(QSourceRoot()) + "/src/";
    CBoxScript boxes;  // a header line it cannot read would show a box
    ASSERT_TRUE(m_parsing.ReadFile(CString::FromUtf8(src + "wendrel.rc")));
    ASSERT_TRUE(m_ids.ReadHeader(CString::FromUtf8(src + "resource.h")));
    ASSERT_TRUE(m_ids.ReadHeader(CString::FromUtf8(src + "afxres.h")));
    // The text after << is evaluated only when the check fails, so the first element is read only
    // when there is one.
    EXPECT_TRUE(boxes.m_texts.empty()) << boxes.m_texts[0].ToUtf8();
    // The three passes work on the text loaded by ReadFile and fill m_aStrings, m_aDialogs and
    // m_aMenus. They come last because they need that text.
    m_parsing.ParseStringTable();
    m_parsing.ParseDialogs();
    m_parsing.ParseMenus();
  }
  CResourceFileParsing m_parsing;
  CResourcesIDValues m_ids;
};

TEST_F(ProgramScript, EveryCompiledStringIsFoundWithItsText) {
  std::map<int, CString> parsed;
  // A name without a define gets the number -1, so all such names land under one key that the next
  // check looks for. With two strings of the same number, emplace keeps the first and ignores the
  // second.
  for (const CStringRecord& r : m_parsing.m_aStrings) parsed.emplace(m_ids.GetIDValue(r.m_strName), Compiled(r.m_strText));
  EXPECT_EQ(0u, parsed.count(-1)) << "a string name the headers do not define";
  // The walk goes from the compiled table to the script. A string that stands in the script alone
  // is not noticed here.
  for (UINT i = 0; i < g_qrcTables.nStrings; ++i) {
    const QRcString& s = g_qrcTables.pStrings[i];
    auto it = parsed.find(static_cast<int>(s.nID));
    ASSERT_NE(parsed.end(), it) << "string " << s.nID << " is outside the \"// String Table\" banners";
    const CString text = Of(s.pszText, s.nLength);
    // The parser is expected to give one blank for an empty text, so an empty compiled string is
    // compared as a blank.
    EXPECT_EQ(text.IsEmpty() ? CString(u" ") : text, it->second) << s.nID;
  }
}

TEST_F(ProgramScript, EveryCompiledDialogAndControlIsFoundWithItsIdAndText) {
  for (UINT i = 0; i < g_qrcTables.nDialogs; ++i) {
    const QRcDialog& d = g_qrcTables.pDialogs[i];
    const CDialogRecord* r = nullptr;
    // Dialogs are matched by number, not by position, so their order in the script does not
    // matter. The loop has no break: if two records had the same number, the last would be used.
    for (const CDialogRecord& p : m_parsing.m_aDialogs)
      if (static_cast<UINT>(m_ids.GetIDValue(p.m_strName)) == d.nID) r = &p;
    ASSERT_NE(nullptr, r) << "dialog " << d.nID << " is outside the \"// Dialog\" banners";
    EXPECT_EQ(Of(d.pszCaption), Compiled(r->m_strCaption)) << d.nID;
    // The counts must agree before the loop, since k indexes both lists. Controls are paired by
    // position, so they have to stand in the script in the compiled order.
    ASSERT_EQ(d.nItems, r->m_aControls.size()) << d.nID;
    for (UINT k = 0; k < d.nItems; ++k) {
      const QRcDialogItem& item = d.pItems[k];
      const CControlRecord& c = r->m_aControls[k];
      // A control may be named by a number that no define holds.
      int id = m_ids.GetIDValue(c.m_strName);
      // SpanIncluding returns the leading run of digits, which equals the name only if nothing
      // else is in it. The name 1005 without a define becomes 1005, while a name with letters
      // stays at -1.
      if (id == -1 && c.m_strName.SpanIncluding(u"0123456789") == c.m_strName) id = std::stoi(c.m_strName.ToUtf8());
      // A plain dialog template holds 16-bit control ids and an extended one 32-bit ids. For a
      // static with id -1 both sides are cut to 0xFFFF in the first case and compared as
      // 0xFFFFFFFF in the second.
      EXPECT_EQ(d.bEx ? item.nID : item.nID & 0xFFFF, d.bEx ? static_cast<UINT>(id) : static_cast<UINT>(id) & 0xFFFF)
          << d.nID << " " << c.m_strName.ToUtf8();
      const CString text = Of(item.pszText);
      // An item that refers to its text by number has no string to compare. Empty texts are passed
      // over too, because the parser gives a blank for a control without text, such as an edit
      // box.
      if (item.nTextID == 0 && !text.IsEmpty()) {
        EXPECT_EQ(text, Compiled(c.m_strText)) << d.nID << " " << c.m_strName.ToUtf8();
      }
    }
  }
}

// The compiled items of a menu level as (key or id, text), depth first, keyed as the parser keys them.
void Flatten(const QRcMenu& m, UINT& k, WORD depth, const CString& key, std::vector<std::pair<CString, CString>>& out) {
  // The count starts at 1 on each level and only popups advance it, so commands and separators
  // between two popups leave no gap in the keys.
  int popup = 1;
  // The position k is shared with the recursive calls. For depths 0, 1, 1, 0 the outer call takes
  // the first item, the inner one takes the next two and stops at the last, and the outer call
  // goes on from there.
  while (k < m.nItems && m.pItems[k].nDepth == depth) {
    const QRcMenuItem& item = m.pItems[k++];
    if (item.nFlags & 0x10) {
      CString sub;
      // The key grows by one number for each level: the first popup in popup#1 is popup#1#1.
      sub.Format(u"%s#%d", key.GetString(), popup++);
      out.emplace_back(sub, Of(item.pszText));
      // The popup is added before its children, which gives the same order as the walk over the
      // parsed menu below.
      Flatten(m, k, static_cast<WORD>(depth + 1), sub, out);
    } else if (!(item.nFlags & 0x800) && item.pszText && *item.pszText) {
      // Separators and items with a null or empty text are consumed but add nothing to the list.
      CString id;
      id.Format(u"%u", item.nID);
      out.emplace_back(id, Of(item.pszText));
    }
  }
}

// Brings the parsed menu into the same list form. The popup keys are taken as the parser made them
// and not counted again, so a wrong key shows up as a difference.
void Flatten(const CPopupMenu& p, const CResourcesIDValues& ids, std::vector<std::pair<CString, CString>>& out) {
  for (const CPopupMenu& c : p.m_aChildren) {
    if (c.m_bPopup) {
      out.emplace_back(c.m_strName, Compiled(c.m_strText));
      Flatten(c, ids, out);
    } else if (!c.m_bSeparator) {
      CString id;
      // Command names become decimal numbers, as on the compiled side. A name the headers do not
      // define gives -1 and prints as 4294967295.
      id.Format(u"%u", static_cast<UINT>(ids.GetIDValue(c.m_strName)));
      out.emplace_back(id, Compiled(c.m_strText));
    }
  }
}

TEST_F(ProgramScript, EveryCompiledMenuItemIsFoundWithItsKeyOrIdAndText) {
  for (UINT i = 0; i < g_qrcTables.nMenus; ++i) {
    const QRcMenu& m = g_qrcTables.pMenus[i];
    const CPopupMenu* r = nullptr;
    for (const CPopupMenu& p : m_parsing.m_aMenus)
      if (static_cast<UINT>(m_ids.GetIDValue(p.m_strName)) == m.nID) r = &p;
    ASSERT_NE(nullptr, r) << "menu " << m.nID << " is outside the \"// Menu\" banners";
    std::vector<std::pair<CString, CString>> compiled, parsed;
    UINT k = 0;
    // The walk starts at depth 0 with k at 0, and the root key has to be the word the parser puts
    // before its first number sign.
    Flatten(m, k, 0, u"popup", compiled);
    Flatten(*r, m_ids, parsed);
    // Equal sizes are required first, as the loop indexes both lists with n. The comparison is by
    // position, so an item that has moved fails as well.
    ASSERT_EQ(compiled.size(), parsed.size()) << m.nID;
    for (size_t n = 0; n < compiled.size(); ++n) {
      EXPECT_EQ(compiled[n].first, parsed[n].first) << m.nID << " item " << n;
      EXPECT_EQ(compiled[n].second, parsed[n].second) << m.nID << " item " << n;
    }
  }
}

TEST(ScriptParsing, StatementsAcrossLinesQuotesAndPopupKeys) {
  QScratchFolder folder("rcparse");
  WriteFileBytes(folder / "s.rc",
                 "// Dialog\n"
                 "IDD_A DIALOGEX 0, 0, 100, 50\n"
                 "CAPTION \"The \"\"A\"\" dialog\"\n"
                 "BEGIN\n"
                 "    LTEXT \"Say \"\"hi\"\"\", IDC_HI, 1, 2,\n"
                 "          3,\n"
                 "          4\n"
                 "    EDITTEXT IDC_EDIT, 1, 1, 1, 1, ES_AUTOHSCROLL |\n"
                 "             WS_TABSTOP\n"
                 "    CONTROL \"\", IDC_PLACE, \"Static\", SS_BLACKFRAME, 1, 1, 1, 1\n"
                 "END\n"
                 "//////////\n"
                 "// Menu\n"
                 "IDR_M MENU\n"
                 "BEGIN\n"
                 "    POPUP \"&One\"\n"
                 "    BEGIN\n"
                 "        MENUITEM \"Item \"\"quoted\"\"\", ID_Q, GRAYED\n"
                 "        MENUITEM SEPARATOR\n"
                 "        POPUP \"Nested\"\n"
                 "        BEGIN\n"
                 "            MENUITEM \"Deep\", ID_DEEP\n"
                 "        END\n"
                 "    END\n"
                 "    POPUP \"&Two\"\n"
                 "    BEGIN\n"
                 "        MENUITEM \"\", ID_EMPTY\n"
                 "    END\n"
                 "END\n"
                 "//////////\n"
                 "IDD_OUTSIDE DIALOG 0, 0, 1, 1\n");
  CResourceFileParsing p;
  ASSERT_TRUE(p.ReadFile(PathText(folder / "s.rc")));
  p.ParseDialogs();
  p.ParseMenus();
  ASSERT_EQ(1u, p.m_aDialogs.size());  // the dialog after the section is not read
  const CDialogRecord& d = p.m_aDialogs[0];
  // The parser leaves the script's escapes alone, which is why the tests on the program's script
  // pass its texts through Compiled before comparing.
  EXPECT_EQ(CString(u"The \"\"A\"\" dialog"), d.m_strCaption);
  // The LTEXT statement breaks after a comma and EDITTEXT after a |, yet each counts as one
  // control.
  ASSERT_EQ(3u, d.m_aControls.size());
  EXPECT_EQ(CString(u"Say \"\"hi\"\""), d.m_aControls[0].m_strText);  // doubled quotes stay doubled
  EXPECT_EQ(CString(u"IDC_HI"), d.m_aControls[0].m_strName);
  EXPECT_EQ(CString(u"IDC_EDIT"), d.m_aControls[1].m_strName);
  EXPECT_EQ(CString(u" "), d.m_aControls[1].m_strText);
  // CONTROL carries the class name as a second quoted string after the id. The name must come from
  // between the two, even when the first string is empty.
  EXPECT_EQ(CString(u"IDC_PLACE"), d.m_aControls[2].m_strName);
  ASSERT_EQ(1u, p.m_aMenus.size());
  const CPopupMenu& m = p.m_aMenus[0];
  ASSERT_EQ(2u, m.m_aChildren.size());
  EXPECT_EQ(CString(u"popup#1"), m.m_aChildren[0].m_strName);
  EXPECT_EQ(CString(u"popup#2"), m.m_aChildren[1].m_strName);
  const auto& one = m.m_aChildren[0].m_aChildren;
  // The quoted item, the separator and the nested popup: a separator takes a place in the parsed
  // list, while Flatten leaves it out.
  ASSERT_EQ(3u, one.size());
  EXPECT_EQ(CString(u"Item "), one[0].m_strText);  // cut at the first inner quote
  EXPECT_EQ(1, one[1].m_bSeparator);
  // The nested popup is number 1 on its own level although it is the third child, since the item
  // and the separator are not counted.
  EXPECT_EQ(CString(u"popup#1#1"), one[2].m_strName);
  EXPECT_EQ(CString(u"ID_DEEP"), one[2].m_aChildren[0].m_strName);
  EXPECT_EQ(CString(u" "), m.m_aChildren[1].m_aChildren[0].m_strText);
}

TEST(ScriptHeaders, DefinesAndNames) {
  QScratchFolder folder("rchdr");
  WriteFileBytes(folder / "h.h",
                 "#define A (1000)\n#define B 0x3E8  // comment\n#define C A\n#define D\n#define E -1\n");
  CResourcesIDValues ids;
  CBoxScript boxes;
  ASSERT_TRUE(ids.ReadHeader(PathText(folder / "h.h")));
  // Only the define whose value is another name is reported. The one without a value and the one
  // with -1 pass without a box.
  ASSERT_EQ(1u, boxes.m_texts.size());
  EXPECT_NE(-1, boxes.m_texts[0].Find(u"ligne 0003 - \"#define C A\""));
  // Parentheses and hexadecimal are both read: 0x3E8 is 768 + 224 + 8 = 1000. A name made of
  // digits is accepted only if some define has that value, so 1000 is found and 999 is not. The
  // result for E cannot be told from that for an unknown name.
  struct Case {
    const char16_t* name;
    int expected;
  } cases[] = {{u"A", 1000}, {u"B", 1000}, {u"C", -1}, {u"D", -1}, {u"E", -1},
               {u"1000", 1000}, {u"01000", -1}, {u"999", -1}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, ids.GetIDValue(c.name)) << CString(c.name).ToUtf8();
  EXPECT_FALSE(ids.ReadHeader(PathText(folder / "missing.h")));
}

// ---- update and check from a small script

const char kHeader[] = "#define IDR_M 700\n#define ID_OPEN 9001\n#define ID_SAVE 9002\n#define IDD_NEW 300\n#define IDC_X 301\n"
                       "#define IDS_ONE 50\n";

// The caller's text goes between BEGIN and END of the one menu, and the dialog section is added on
// request. The string table is in every variant. The doubled backslash puts the two characters \n
// in the script, not a line break.
std::string Script(const std::string& menuBody, bool withDialog) {
  std::string s = "// String Table\nSTRINGTABLE\nBEGIN\n    IDS_ONE \"One\\nline\"\nEND\n//////////\n// Menu\nIDR_M MENU\nBEGIN\n" +
                  menuBody + "END\n//////////\n";
  if (withDialog)
    s += "// Dialog\nIDD_NEW DIALOGEX 0, 0, 10, 10\nCAPTION \"New dialog\"\nBEGIN\n    LTEXT \"Label\", IDC_X, 1, 1, 1, 1\n"
         "    LTEXT \"Static\", IDC_STATIC, 1, 1, 1, 1\nEND\n//////////\n";
  return s;
}

// Looks for a popup, kind 1, by its key and returns null if there is none. The pointer leads into
// the menu's own list, so it should be fetched again after an update.
const CKXTranslatedMenuItem* Popup(const CKXTranslatedMenu& m, const char16_t* key) {
  for (const CKXTranslatedMenuItem& i : m.m_aItems)
    if (i.m_nKind == 1 && i.m_strPopupKey == key) return &i;
  return nullptr;
}

TEST(ScriptUpdate, LearnsRenamesMovesAndDropsWhatTheScriptSays) {
  QScratchFolder folder("rcupd");
  // The headers are written once and serve all three steps, while wendrel.rc is replaced before
  // each. The steps build on one another through m and cannot be reordered.
  WriteFileBytes(folder / "resource.h", kHeader);
  WriteFileBytes(folder / "afxres.h", "#define IDC_STATIC (-1)\n");
  const CString dir = PathText(folder.Path());
  CKXRCManagement m(PathText(folder / "quorlands.lng"), kTranslationLanguages);

  // 1. The first update learns the string, the new dialog and the menu.
  WriteFileBytes(folder / "wendrel.rc", Script("    POPUP \"&File\"\n    BEGIN\n        MENUITEM \"&Open\", ID_OPEN\n"
                                                "        MENUITEM \"&Save\", ID_SAVE\n    END\n    POPUP \"&Help\"\n"
                                                "    BEGIN\n    END\n",
                                                true));
  {
    // Each step has its own recorder in its own block, so the counts cover the messages of that
    // call alone.
    CBoxScript boxes;
    m.UpdateRcManagementWithRc(dir, u"wendrel.rc");
    ASSERT_EQ(1u, boxes.m_texts.size());  // the IDC_STATIC report
    EXPECT_NE(-1, boxes.m_texts[0].Find(u"  - controle \"Static\" dans le dialogue IDD_NEW\n"));
  }
  ASSERT_EQ(1u, m.m_aStrings.size());
  EXPECT_EQ(CString(u"IDS_ONE"), m.m_aStrings[0].m_strName);
  // Slot 0 holds the script's text, here with the escape already turned into a real line feed.
  EXPECT_EQ(CString(u"One\nline"), m.m_aStrings[0].m_astrTexts[0]);
  ASSERT_EQ(1u, m.m_aDialogs.size());
  EXPECT_EQ(300, m.m_aDialogs[0].m_nID);
  ASSERT_EQ(3u, m.m_aDialogs[0].m_aControls.size());
  // Each entry has one slot more than there are languages, because slot 0 is taken by the script's
  // text.
  for (const auto& c : m.m_aDialogs[0].m_aControls) EXPECT_EQ(kTranslationLanguages + 1, c.GetSlotCount());
  ASSERT_EQ(1u, m.m_aMenus.size());
  // File, Open, Save and Help: popups and their commands lie in one flat list.
  EXPECT_EQ(4u, m.m_aMenus[0].m_aItems.size());
  for (const auto& i : m.m_aMenus[0].m_aItems) EXPECT_EQ(CKXTranslatedMenu::kMenuSlots, i.GetSlotCount());
  EXPECT_TRUE(std::filesystem::exists(folder / "quorlands.lng"));
  // Translations are put into slot 1 by hand. The later steps check that these survive a rename
  // and a move.
  m.m_aMenus[0].SetPopupItem(u"popup#1", u"&File", u"&Fichier", 1, -1);
  m.m_aMenus[0].SetPopupItem(u"popup#2", u"&Help", u"&Aide", 1, -1);
  m.m_aMenus[0].SetCommandItem(9001, u"ID_OPEN", u"&Open", u"&Ouvrir", 1, -1);

  // 2. File is renamed in its place and Save is removed: the check lists Save first.
  WriteFileBytes(folder / "wendrel.rc", Script("    POPUP \"&Document\"\n    BEGIN\n        MENUITEM \"&Open\", ID_OPEN\n"
                                                "    END\n    POPUP \"&Help\"\n    BEGIN\n    END\n",
                                                false));
  {
    CBoxScript boxes;
    // The check runs before the update because the update removes Save from the tables, and then
    // there would be nothing to report for it.
    m.CheckTranslationFile(dir, u"wendrel.rc");
    ASSERT_EQ(2u, boxes.m_texts.size());
    EXPECT_NE(-1, boxes.m_texts[0].Find(u"\t\tDialog : IDD_NEW\n"));
    EXPECT_NE(-1, boxes.m_texts[1].Find(u"\t\tMenu :IDR_M, MenuItem ID_SAVE | \n"));
  }
  {
    // Yes is the prepared answer to the question whether the text was changed, and it is what lets
    // the old translation stay with the new text.
    CBoxScript boxes({IDYES});
    m.UpdateRcManagementWithRc(dir, u"wendrel.rc");
    ASSERT_EQ(1u, boxes.m_texts.size());  // only the renamed popup asks
    EXPECT_EQ(CString(u"Menu IDR_M, niveau popup#1 : le libellé de l'entré a-t-il été modifié de <&Document> à <&File>"),
              boxes.m_texts[0]);
  }
  CKXTranslatedMenu& menu = m.m_aMenus[0];
  ASSERT_NE(nullptr, Popup(menu, u"popup#1"));
  EXPECT_EQ(CString(u"&Document"), Popup(menu, u"popup#1")->m_astrTexts[0]);
  EXPECT_EQ(CString(u"&Fichier"), Popup(menu, u"popup#1")->m_astrTexts[1]);  // renamed, kept on Yes
  EXPECT_EQ(nullptr, menu.FindCommand(9002));  // gone
  ASSERT_NE(nullptr, menu.FindCommand(9001));
  EXPECT_EQ(CString(u"&Ouvrir"), menu.FindCommand(9001)->m_astrTexts[1]);

  // 3. The two popups change places: each keeps its translation, and nothing is asked.
  WriteFileBytes(folder / "wendrel.rc", Script("    POPUP \"&Help\"\n    BEGIN\n    END\n    POPUP \"&Document\"\n    BEGIN\n"
                                                "        MENUITEM \"&Open\", ID_OPEN\n    END\n",
                                                false));
  {
    CBoxScript boxes;
    m.UpdateRcManagementWithRc(dir, u"wendrel.rc");
    // Keys follow position, so both popups now have each other's key. Both texts are already known
    // from step 2, so they are recognised by text and no question is needed.
    EXPECT_TRUE(boxes.m_texts.empty());
  }
  CKXTranslatedMenu& moved = m.m_aMenus[0];
  ASSERT_NE(nullptr, Popup(moved, u"popup#1"));
  EXPECT_EQ(CString(u"&Aide"), Popup(moved, u"popup#1")->m_astrTexts[1]);
  ASSERT_NE(nullptr, Popup(moved, u"popup#2"));
  EXPECT_EQ(CString(u"&Fichier"), Popup(moved, u"popup#2")->m_astrTexts[1]);
  {
    CBoxScript boxes;
    m.CheckTranslationFile(dir, u"wendrel.rc");
    // An update drops a command that has left the script but keeps such a dialog, so IDD_NEW is
    // still reported after two updates.
    ASSERT_EQ(1u, boxes.m_texts.size());  // the dialog alone is left to report
  }
}

TEST(ScriptUpdate, AMissingScriptOrHeaderStopsWithItsMessage) {
  QScratchFolder folder("rcmiss");
  CKXRCManagement m(PathText(folder / "quorlands.lng"), kTranslationLanguages);
  // The handler answers OK to any error reported through it during the two calls. It is taken out
  // before the first ASSERT, which could otherwise leave the test with the handler still set.
  AfxSetReportErrorHandler([](const CString&, UINT) { return IDOK; });
  CBoxScript boxes;
  m.UpdateRcManagementWithRc(PathText(folder.Path()), u"wendrel.rc");
  // Now the script exists but the headers do not, so the second call gets one stage further and
  // stops at resource.h.
  WriteFileBytes(folder / "wendrel.rc", Script("", false));
  m.CheckTranslationFile(PathText(folder.Path()), u"wendrel.rc");
  AfxSetReportErrorHandler(nullptr);
  ASSERT_EQ(2u, boxes.m_texts.size());
  EXPECT_EQ(0, boxes.m_texts[0].Find(u"UpdateRcManagementWithRc : impossible d'ouvrir le fichier "));
  EXPECT_NE(-1, boxes.m_texts[0].Find(u"wendrel.rc"));
  EXPECT_NE(-1, boxes.m_texts[1].Find(u"resource.h"));
  // A stopped run leaves no trace: no string is learned and no translation file is written.
  EXPECT_TRUE(m.m_aStrings.empty());
  EXPECT_FALSE(std::filesystem::exists(folder / "quorlands.lng"));
}

}  // namespace
