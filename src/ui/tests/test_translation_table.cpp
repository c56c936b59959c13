// The binary translation table file: its versions, its counted strings, damaged files, the CRC of the
// source text, and saves that fail.
#include <gtest/gtest.h>

#include "Exceptions.h"
#include "ScratchFolder.h"
#include "TranslationTestSupport.h"

namespace {

// Bytes of a table file, written field by field as the format lays them out.
class CBytes {
 public:
  // The value is split into bytes from the low end, so the result is little-endian on any host.
  // Going through uint32_t keeps the shifts well defined for negative values: 0x12345678 becomes
  // 78 56 34 12, and -5 becomes FB FF FF FF.
  CBytes& Int(int32_t v) {
    for (int i = 0; i < 4; ++i) m_s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    return *this;
  }
  // A string is its count of UTF-16 units, the units with the low byte first, then a two-byte zero
  // that the count leaves out. An empty string is the count alone, with no terminator. So "x"
  // takes 8 bytes, 01 00 00 00 78 00 00 00, and "" takes 4.
  CBytes& Str(const std::u16string& s) {
    Int(static_cast<int32_t>(s.size()));
    if (s.empty()) return *this;
    for (char16_t c : s) m_s.push_back(static_cast<char>(c & 0xFF)), m_s.push_back(static_cast<char>(c >> 8));
    m_s.append(2, '\0');
    return *this;
  }
  std::string m_s;
};

// One dialog (caption + one control), one string and one menu (a command and a popup) in the layout of
// a version; no flags before version 2, no CRC before version 3.
std::string SmallTable(int nVersion, int32_t nCRC = 0) {
  CBytes b;
  // Version 1 is known by its header string alone and has no version number after it.
  if (nVersion == 1) b.Str(u"ARVELO_QUINT_RC_FILE");
  else b.Str(u"QUORLANDS_RC_FILE").Int(nVersion);
  b.Int(2);  // languages
  if (nVersion >= 3) b.Int(nCRC);
  auto flag = [&](int v) {
    if (nVersion >= 2) b.Int(v);
  };
  b.Int(1).Int(200).Str(u"IDD_X");
  flag(0);
  b.Int(2);
  // The caption is stored as the first control and repeats the id and the name of its dialog.
  b.Int(200).Str(u"IDD_X");
  flag(1);
  // Each record carries its own count of text slots, here 3, independent of the 2 languages given
  // in the header.
  b.Int(3).Str(u"Caption").Str(u"Titre").Str(u"");
  b.Int(7).Str(u"IDC_Y");
  flag(0);
  b.Int(3).Str(u"Text").Str(u"").Str(u"");
  b.Int(1).Int(55).Str(u"IDS_Z");
  flag(0);
  b.Int(3).Str(u"Hello").Str(u"Bonjour").Str(u"");
  b.Int(1).Int(101).Str(u"IDR_M");
  flag(1);
  b.Int(2);
  // A menu item begins with its kind. Kind 0 is a command, with flag, id, name and texts; kind 1,
  // below, is a popup, which has a key in place of the id and the name.
  b.Int(0);
  flag(0);
  b.Int(5).Str(u"ID_A").Int(2).Str(u"&Open").Str(u"&Ouvrir");
  b.Int(1);
  flag(1);
  b.Str(u"popup#1").Int(1).Str(u"&File");
  return b.m_s;
}

class TranslationTable : public testing::Test {
 protected:
  // The order of the members matters: the table path is built from the folder, and the manager
  // from that path.
  QScratchFolder m_folder{"lng"};
  std::filesystem::path m_lng = m_folder / "quorlands.lng";
  CKXRCManagement m_manager{PathText(m_lng), kTranslationLanguages};
};

TEST_F(TranslationTable, EveryVersionLoadsItsRecordsFlagsAndTexts) {
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    // The same manager loads all three versions in turn, so the counts of 1 below also show that a
    // load replaces the earlier tables instead of adding to them.
    WriteFileBytes(m_lng, SmallTable(version));
    ASSERT_TRUE(m_manager.Load());
    EXPECT_EQ(2, m_manager.m_nLanguages);
    ASSERT_EQ(1u, m_manager.m_aDialogs.size());
    const CKXTranslatedDialog& d = m_manager.m_aDialogs[0];
    EXPECT_EQ(2, d.m_nLanguages);  // the manager's count, copied into each dialog
    // Version 1 has no flags: every one reads 1.
    EXPECT_EQ(version == 1 ? 1 : 0, d.m_bTranslate);
    ASSERT_EQ(2u, d.m_aControls.size());
    EXPECT_EQ(CString(u"Titre"), d.m_aControls[0].m_astrTexts[1]);
    EXPECT_EQ(version == 1 ? 1 : 0, d.m_aControls[1].m_bTranslate);
    ASSERT_EQ(1u, m_manager.m_aStrings.size());
    EXPECT_EQ(CString(u"Bonjour"), m_manager.m_aStrings[0].m_astrTexts[1]);
    ASSERT_EQ(1u, m_manager.m_aMenus.size());
    const auto& items = m_manager.m_aMenus[0].m_aItems;
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(5, items[0].m_nCommandID);
    EXPECT_EQ(CString(u"ID_A"), items[0].m_strName);
    EXPECT_EQ(CString(u"popup#1"), items[1].m_strPopupKey);
    EXPECT_EQ(CString(u"&File"), items[1].m_astrTexts[0]);
  }
}

TEST_F(TranslationTable, SaveWritesVersionThreeThatLoadsBackTheSame) {
  // Starting from version 2 makes the save add what that version lacks: the expected bytes differ
  // from the loaded ones only in the version number and the CRC after the language count.
  WriteFileBytes(m_lng, SmallTable(2));
  ASSERT_TRUE(m_manager.Load());
  ASSERT_TRUE(m_manager.Save(0x12345678));
  const std::string saved = ReadFileBytes(m_lng);
  EXPECT_EQ(SmallTable(3, 0x12345678), saved);
  EXPECT_FALSE(std::filesystem::exists(m_folder / "quorlands.lng.new"));
}

TEST_F(TranslationTable, EmptyStringsAreOneZeroAndOneCharacterStringsCarryTheirTerminator) {
  m_manager.m_aStrings.push_back(MakeString(9, u"", {u"", u"x"}));
  // Cutting the record to two slots fixes the slot count that the expected bytes contain.
  m_manager.m_aStrings[0].m_astrTexts.resize(2);
  ASSERT_TRUE(m_manager.Save(0));
  const std::string bytes = ReadFileBytes(m_lng);
  // ... string count 1, id 9, name (empty: 0), flag 1, two slots, "" -> 0, "x" -> 1 'x' 0
  const std::string tail = CBytes().Int(1).Int(9).Int(0).Int(1).Int(2).Int(0).Int(1).m_s + std::string("x\0\0\0", 4) +
                           CBytes().Int(0).m_s;
  // Without this check a file shorter than the tail would make the subtraction below wrap around.
  ASSERT_GE(bytes.size(), tail.size());
  // The last four bytes of the tail are the menu count, 0, which follows the string table.
  EXPECT_EQ(tail, bytes.substr(bytes.size() - tail.size()));
}

TEST_F(TranslationTable, DamagedFilesKeepTheTablesReadBeforeTheFault) {
  // Two records in each table; each cut falls inside the second record of a table.
  for (int i = 0; i < 2; ++i) {
    m_manager.AddDialog(300 + i, 300 + i, i ? u"IDD_SECOND" : u"IDD_FIRST", u"Caption", FALSE);
    m_manager.AddString(50 + i, u"Text", i ? u"IDS_SECOND" : u"IDS_FIRST", FALSE);
    m_manager.AddMenu(700 + i, i ? u"IDR_SECOND" : u"IDR_FIRST", FALSE, 1);
    m_manager.m_aMenus.back().SetCommandItem(9000, u"ID_X", u"X", u"X", -1, 1);
  }
  ASSERT_TRUE(m_manager.Save(0));
  const std::string whole = ReadFileBytes(m_lng);
  auto after = [&](const std::u16string& name) {
    // The search includes the length prefix, so it finds the start of a stored name and not the
    // same letters elsewhere.
    const size_t at = whole.find(CBytes().Str(name).m_s);
    EXPECT_NE(std::string::npos, at) << CString(name.c_str()).ToUtf8();
    // Six bytes are the 4-byte count and one character: the cut file announces the 10 characters
    // of IDD_SECOND and holds only the first.
    return at + 6;  // inside the record that has that name
  };
  struct Case {
    const char* what;
    size_t cut;
    size_t dialogs, strings, menus;
  } cases[] = {
      {"in the header", 10, 0, 0, 0},
      {"among the dialogs", after(u"IDD_SECOND"), 0, 0, 0},
      {"among the strings", after(u"IDS_SECOND"), 2, 0, 0},
      {"among the menus", after(u"IDR_SECOND"), 2, 2, 0},
      {"in the last byte", whole.size() - 1, 2, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A table counts only when it was read to its end: a cut in the second string also drops the
    // first one, while the dialogs before it stay. The manager still holds the tables of the
    // previous step here, so the zeros also prove that a failing load clears them.
    WriteFileBytes(m_lng, whole.substr(0, c.cut));
    EXPECT_FALSE(m_manager.Load());
    EXPECT_EQ(c.dialogs, m_manager.m_aDialogs.size());
    EXPECT_EQ(c.strings, m_manager.m_aStrings.size());
    EXPECT_EQ(c.menus, m_manager.m_aMenus.size());
  }
  WriteFileBytes(m_lng, whole);
  EXPECT_TRUE(m_manager.Load());
  EXPECT_EQ(2u, m_manager.m_aMenus.size());
}

TEST_F(TranslationTable, HostileCountsAndHeadersAreRefusedWithoutAllocating) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"unknown header", CBytes().Str(u"SOMETHING_ELSE").Int(3).m_s},
      {"unknown version", CBytes().Str(u"QUORLANDS_RC_FILE").Int(4).Int(8).Int(0).Int(0).Int(0).Int(0).m_s},
      {"dialog count past the end", CBytes().Str(u"QUORLANDS_RC_FILE").Int(3).Int(8).Int(0).Int(0x7FFFFFFF).m_s},
      {"negative string count", CBytes().Str(u"QUORLANDS_RC_FILE").Int(3).Int(8).Int(0).Int(0).Int(-5).m_s},
      {"string length past the end", CBytes().Str(u"QUORLANDS_RC_FILE").Int(3).Int(8).Int(0).Int(1).Int(1).Int(0x40000000).m_s},
      {"slot count past the end",
       CBytes().Str(u"QUORLANDS_RC_FILE").Int(3).Int(8).Int(0).Int(0).Int(1).Int(5).Str(u"N").Int(1).Int(0x10000000).m_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Apart from its version number the version 4 file is well formed, with empty tables, so
    // nothing else can cause the refusal. In the string length case the name of the first dialog
    // claims 0x40000000 characters, which is 2^31 bytes, one more than an int32_t can hold.
    WriteFileBytes(m_lng, c.bytes);
    EXPECT_FALSE(m_manager.Load());
    // The last case declares one string and breaks off at its slot count; that half-read record
    // must not stay in the table.
    EXPECT_TRUE(m_manager.m_aStrings.empty());
  }
}

TEST_F(TranslationTable, AMissingFileLoadsNothingAndAsksForARebuild) {
  EXPECT_FALSE(m_manager.Load());
  EXPECT_TRUE(m_manager.m_aDialogs.empty() && m_manager.m_aStrings.empty() && m_manager.m_aMenus.empty());
  const auto text = m_folder / "source.txt";
  WriteFileBytes(text, "abc");
  DWORD crc = 0;
  EXPECT_TRUE(CheckLngAgainstText(PathText(text), PathText(m_lng), crc));
  // The CRC of the text is delivered even when there is no table to compare it with.
  EXPECT_EQ(0x352441C2u, crc);  // CRC-32 of "abc"
}

TEST_F(TranslationTable, TheSourceCrcDecidesTheRebuild) {
  const auto text = m_folder / "source.txt";
  WriteFileBytes(text, std::string(3000, 'a'));  // more than one block of the computation
  DWORD crc = 0;
  // Called only to learn the CRC of the text, as no table exists yet; the answer does not matter
  // here.
  CheckLngAgainstText(PathText(text), PathText(m_lng), crc);
  // The cast keeps the four bytes as they are, even when the CRC is above 0x7FFFFFFF and reads as
  // a negative number.
  WriteFileBytes(m_lng, SmallTable(3, static_cast<int32_t>(crc)));
  DWORD again = 0;
  EXPECT_FALSE(CheckLngAgainstText(PathText(text), PathText(m_lng), again));
  EXPECT_EQ(crc, again);
  std::string changed(3000, 'a');
  // Only byte 3000 changes, so the rebuild is noticed only if the CRC covers the text to its very
  // end.
  changed.back() = 'b';
  WriteFileBytes(text, changed);
  EXPECT_TRUE(CheckLngAgainstText(PathText(text), PathText(m_lng), again));
  // A version-2 table records no CRC: always rebuilt.
  WriteFileBytes(text, std::string(3000, 'a'));
  // The text is again the one whose CRC matched above, so the missing CRC alone decides.
  WriteFileBytes(m_lng, SmallTable(2));
  EXPECT_TRUE(CheckLngAgainstText(PathText(text), PathText(m_lng), again));
}

TEST_F(TranslationTable, AFailedSaveKeepsThePreviousFileByteForByte) {
  WriteFileBytes(m_lng, SmallTable(3));
  const std::string before = ReadFileBytes(m_lng);
  ASSERT_TRUE(m_manager.Load());
  // Makes the tables in memory differ from the file, so that a save that went through would change
  // its bytes.
  m_manager.AddString(77, u"New", u"IDS_NEW", FALSE);
  // The new file cannot be made: a folder holds its name.
  std::filesystem::create_directory(m_folder / "quorlands.lng.new");
  // Answers the error report of the failing save with OK; it is removed right after the save so
  // that later tests do not inherit it.
  AfxSetReportErrorHandler([](const CString&, UINT) { return IDOK; });
  EXPECT_FALSE(m_manager.Save(0));
  AfxSetReportErrorHandler(nullptr);
  EXPECT_EQ(before, ReadFileBytes(m_lng));
  // One string came from the file and IDS_NEW was added.
  EXPECT_EQ(2u, m_manager.m_aStrings.size());  // the tables in memory stay as they were
}

}  // namespace
