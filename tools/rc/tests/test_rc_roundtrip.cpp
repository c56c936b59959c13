// The fixture tests/data/roundtrip.rc, compiled by q_rc during the build and then by the C++ compiler:
// the tables must hold exactly what the script says.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "Resources.h"

// Checks the compiled tables against expected values written out by hand, one test for each kind
// of resource or pair of kinds. The tests read one constant set of tables through T() and change
// nothing, so they can run in any order. Each asserts a table's count before indexing it, so a
// short table ends the test instead of being read past its end. Rows are compared by position,
// which makes their order part of the check.
extern const QResourceTables g_roundTripTables;

namespace {

const QResourceTables& T() { return g_roundTripTables; }

// Takes the stored length instead of looking for a terminator, so a wrong nLength fails the
// comparison even when the characters are right.
std::u16string_view Text(const QRcString& s) { return std::u16string_view(s.pszText, s.nLength); }

// The explicit size keeps zero bytes, at which a plain C string would end.
std::string Bytes(const QRcRawResource& r) { return std::string(static_cast<const char*>(r.pData), r.nSize); }

TEST(RcRoundTrip, StringsAreSortedAndExact) {
  ASSERT_EQ(6u, T().nStrings);
  const std::pair<UINT, std::u16string> expected[] = {
      {0x101, u"Plain text"},
      {0x102, u"Tab\there, \"quoted\", \"too\", back\\slash, octal A, hex A\nnext"},
      {0x103, u"\u00b5m \u00c5 \u00e9t\u20ac \U0001F600"},
      {0x104, u"\u00e91F"},  // a hex digit right after a \x escape in the generated literal
      {0x105, u""},
      {65535, u"last"},
  };
  for (UINT i = 0; i < T().nStrings; ++i) {
    EXPECT_EQ(expected[i].first, T().pStrings[i].nID);
    EXPECT_EQ(expected[i].second, Text(T().pStrings[i])) << i;
  }
  EXPECT_EQ(0x0409, T().wLanguage);
}

TEST(RcRoundTrip, DialogExKeepsEveryField) {
  ASSERT_EQ(1u, T().nDialogs);
  const QRcDialog& d = T().pDialogs[0];
  EXPECT_EQ(100u, d.nID);
  EXPECT_EQ(nullptr, d.pszName);
  EXPECT_TRUE(d.bEx);
  // 0x80000000 popup + 0x00C00000 caption + 0x80 modal frame + 0x40 set font = 0x80C000C0.
  EXPECT_EQ(0x80C000C0u, d.dwStyle);  // DS_MODALFRAME | WS_POPUP, WS_SYSMENU removed, + WS_CAPTION + DS_SETFONT
  EXPECT_EQ(0x80u, d.dwExStyle);
  EXPECT_EQ(77u, d.dwHelpId);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<SHORT>{10, 20, 200, 80}), (std::vector<SHORT>{d.x, d.y, d.cx, d.cy}));
  EXPECT_EQ(std::u16string_view(u"Sample"), d.pszCaption);
  EXPECT_EQ(nullptr, d.pszClass);
  EXPECT_EQ(0u, d.nMenuID);
  EXPECT_EQ(8, d.wPointSize);
  EXPECT_EQ(400, d.wWeight);
  EXPECT_EQ(1, d.bCharSet);
  EXPECT_EQ(std::u16string_view(u"MS Shell Dlg"), d.pszFaceName);

  ASSERT_EQ(5u, d.nItems);
  const QRcDialogItem* c = d.pItems;
  EXPECT_EQ(0xFFFFFFFFu, c[0].nID);  // IDC_STATIC keeps 32 bits in a DIALOGEX
  EXPECT_EQ(std::u16string_view(u"&Name:"), c[0].pszText);
  EXPECT_EQ(QRC_CLASS_STATIC, c[0].nClassAtom);
  // 0x40000000 child + 0x10000000 visible + 0x00010000 tab stop + 0x80 auto scroll; a border would
  // add 0x00800000.
  EXPECT_EQ(0x50010080u, c[1].dwStyle);  // EDITTEXT: ES_AUTOHSCROLL, border removed
  EXPECT_EQ(1001u, c[2].nID);
  EXPECT_EQ(0, c[3].nClassAtom);
  EXPECT_EQ(std::u16string_view(u"SysListView32"), c[3].pszClass);
  // A negative width must keep its sign: read as an unsigned 16-bit value, -3 would be 65533.
  EXPECT_EQ(-3, c[3].cx);
  EXPECT_EQ(0x200u, c[3].dwExStyle);
  EXPECT_EQ(55u, c[3].dwHelpId);
  EXPECT_EQ(nullptr, c[4].pszText);  // image given by resource ordinal
  // The same number as the bitmap's nID in the raw resource test.
  EXPECT_EQ(104u, c[4].nTextID);
  EXPECT_EQ(0x5000000Eu, c[4].dwStyle);
}

TEST(RcRoundTrip, MenusFlattenInScriptOrderWithDepths) {
  ASSERT_EQ(2u, T().nMenus);
  const QRcMenu& m = T().pMenus[0];  // ordinals before names
  EXPECT_EQ(101u, m.nID);
  EXPECT_FALSE(m.bEx);
  // Depth alone carries the tree: a popup owns the rows after it that are deeper, up to the first
  // that is not. "&Recent" at depth 1 owns "One" at 2, and "E&xit" at 1 ends it. Flags add up, as
  // in 0x48 = 0x40 menu break + 0x08 checked.
  struct Item {
    WORD depth;
    WORD flags;
    UINT id;
    std::u16string_view text;
  } expected[] = {
      {0, 0x10, 0, u"&File"},
      {1, 0x0, 0xE101, u"&Open...\tCtrl+O"},
      {1, 0x800, 0, u""},
      {1, 0x11, 0, u"&Recent"},  // popup, grayed
      {2, 0x48, 0x8000, u"One"},  // checked, menu break
      {1, 0x0, 0xE141, u"E&xit"},
      {0, 0x4000, 0xE146, u"&Help"},
  };
  ASSERT_EQ(std::size(expected), m.nItems);
  for (UINT i = 0; i < m.nItems; ++i) {
    EXPECT_EQ(expected[i].depth, m.pItems[i].nDepth) << i;
    EXPECT_EQ(expected[i].flags, m.pItems[i].nFlags) << i;
    EXPECT_EQ(expected[i].id, m.pItems[i].nID) << i;
    // The view is built from a bare pointer, so a separator too needs an empty text and not a null
    // one.
    EXPECT_EQ(expected[i].text, m.pItems[i].pszText) << i;
  }

  const QRcMenu& ex = T().pMenus[1];
  EXPECT_EQ(std::u16string_view(u"EXMENU"), ex.pszName);
  EXPECT_TRUE(ex.bEx);
  ASSERT_EQ(4u, ex.nItems);
  EXPECT_EQ(0x10, ex.pItems[0].nFlags);
  EXPECT_EQ(42u, ex.pItems[0].dwHelpId);
  EXPECT_EQ(0x1000u, ex.pItems[1].dwState);  // MFS_DEFAULT
  EXPECT_EQ(0x800u, ex.pItems[2].dwType);    // MFT_SEPARATOR
  EXPECT_EQ(0xE123u, ex.pItems[3].nID);      // an empty type field keeps 0
  EXPECT_EQ(0u, ex.pItems[3].dwType);
  EXPECT_EQ(3u, ex.pItems[3].dwState);
}

TEST(RcRoundTrip, AcceleratorsAndToolbar) {
  ASSERT_EQ(1u, T().nAccelTables);
  const QRcAccelTable& a = T().pAccelTables[0];
  ASSERT_EQ(5u, a.nEntries);
  // fVirt adds 1 virtual key, 2 no invert, 4 shift, 8 control and 0x10 alt, so 0x0B = 1 + 2 + 8
  // and 0x15 = 1 + 4 + 0x10. "^C" becomes 'C' - 0x40 = 3.
  struct Entry {
    BYTE fVirt;
    WORD key;
    WORD cmd;
  } expected[] = {
      {0x00, 3, 0xE122},     // "^C": control character
      {0x0B, 'X', 0xE123},   // VIRTKEY letters are upper case; CONTROL, NOINVERT
      {0x01, 0x70, 0xE146},  // F1
      {0x00, 'a', 0x8001},   // ASCII keeps the case
      {0x15, 0x2E, 0xE120},  // SHIFT, ALT
  };
  for (UINT i = 0; i < a.nEntries; ++i) {
    EXPECT_EQ(expected[i].fVirt, a.pEntries[i].fVirt) << i;
    EXPECT_EQ(expected[i].key, a.pEntries[i].key) << i;
    EXPECT_EQ(expected[i].cmd, a.pEntries[i].cmd) << i;
  }

  ASSERT_EQ(1u, T().nToolBars);
  const QRcToolBar& bar = T().pToolBars[0];
  EXPECT_EQ(103u, bar.nID);
  EXPECT_EQ(16, bar.nWidth);
  EXPECT_EQ(15, bar.nHeight);
  ASSERT_EQ(3u, bar.nButtons);
  // The 0 between the commands keeps its place and counts among the three.
  EXPECT_EQ((std::vector<UINT>{0xE101, 0, 0x8001}), std::vector<UINT>(bar.pButtons, bar.pButtons + bar.nButtons));
}

TEST(RcRoundTrip, FilesAndInlineDataKeepTheirBytes) {
  ASSERT_EQ(2u, T().nRaw);  // TEXTINCLUDE is not compiled
  const QRcRawResource& bitmap = T().pRaw[0];
  EXPECT_EQ(QRC_TYPE_BITMAP, bitmap.nType);
  EXPECT_EQ(104u, bitmap.nID);
  EXPECT_EQ(std::u16string_view(u"res/marker.bin"), bitmap.pszFile);
  std::ifstream in(std::string(Q_SOURCE_DIR) + "/tools/rc/tests/data/res/marker.bin", std::ios::binary);
  std::ostringstream file;
  file << in.rdbuf();
  EXPECT_EQ(file.str(), Bytes(bitmap));
  // Pins the size, since two empty byte strings would also pass the comparison above.
  EXPECT_EQ(8u, bitmap.nSize);

  // Values are packed low byte first without padding: 2 + 4 + 2 + 2 = 10 bytes. The expected
  // literal is split after \x89 because 'a' and 'b' are hex digits and would extend the escape.
  const QRcRawResource& data = T().pRaw[1];
  EXPECT_EQ(QRC_TYPE_RCDATA, data.nType);
  EXPECT_EQ(nullptr, data.pszFile);
  // WORD 0x1234, DWORD 0x89ABCDEF (L suffix), narrow "ab" without terminator, wide "c"
  EXPECT_EQ(std::string("\x34\x12\xEF\xCD\xAB\x89"
                        "ab"
                        "c\0",
                        10),
            Bytes(data));
}

}  // namespace
