// Text frames: archive fixtures of every schema with RTF written as rich edit controls write it,
// store-load-store identity, refused archives, the commands as one table, size requests, drawing on
// screen, printer and a recording context, the clipboard, copies, and settings.
#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Clipboard.h"
#include "CmdUI.h"
#include "DC.h"
#include "DisplayedValues.h"
#include "GdiQt.h"
#include "KXFillinMenus.h"
#include "KXMenu.h"
#include "OleData.h"
#include "ProfileAccess.h"
#include "RichEditCtrlForTextReserve.h"
#include "StandardColors.h"
#include "TextReserve.h"
#include "frames_fixture.h"
#include "objects_fixture.h"
#include "resource.h"

namespace frames_test {

std::vector<CString> RecordedTexts(const std::function<void(CDC*)>& draw);
QString PictureFolder();

namespace text {

using objects_test::B;

// RTF as a rich edit control writes it: two fonts, colours, an accented letter as a code-page byte,
// the euro as a Unicode character, a tab stop and tabs, a centred paragraph.
const std::string kRichEditRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1036{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
    "{\\f1\\fmodern\\fprq1\\fcharset0 Courier New;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
    "\\viewkind4\\uc1\\pard\\tx1440\\f0\\fs20 Caf\\'e9\\tab\\cf1\\b 12 \\u8364?\\cf0\\b0\\par\r\n"
    "\\pard\\qc\\f1\\fs28\\cf2 Centred\\cf0\\par\r\n}\r\n";

// Writes hand-made archive records in the middle of a live store. Each call returns the Arc
// itself, so a run of fields reads in stream order.
struct Arc {
  CArchive& ar;
  CDefineDrawParam marks[8];
  int used = 0;
  Arc& i32(LONG v) {
    ar << v;
    return *this;
  }
  Arc& zeros(size_t n) {
    const std::vector<BYTE> z(n, 0);
    ar.Write(z.data(), static_cast<UINT>(n));
    return *this;
  }
  Arc& bytes(const void* p, size_t n) {
    ar.Write(p, static_cast<UINT>(n));
    return *this;
  }
  // The class record goes out as raw bytes, so the archive does not count it. MapObject takes the
  // index the record would have had, and a second one for the object when the class opens it.
  // Without this, later WriteObject calls would number classes and objects lower than the loader
  // does, and their back references would point to the wrong entry.
  Arc& cls(const char* name, unsigned schema, bool bObject) {
    B b;
    b.newClass(name, schema);
    ar.Write(b.v.data(), static_cast<UINT>(b.v.size()));
    ar.MapObject(&marks[used++]);
    if (bObject) ar.MapObject(&marks[used++]);
    return *this;
  }
};

// The defaults describe a fixture that loads. A test changes one or two fields, and -1 in a stored
// count or length means that the value is worked out from the data.
struct TFixture {
  unsigned schema = 6;
  LONG background = 9;
  LONG colour = 2;
  LONG locked = 1;
  std::string rtf = kRichEditRtf;
  int blockSize = 300;  // old forms: bytes per stored block
  LONG storedLength = -1;  // schema 6: L as stored (-1: right)
  int descriptors = 2;
  LONG descriptorCount = -1;  // as stored (-1: right)
  bool declarations = true;
};

class TextFrame : public FramesTest {
 protected:
  // Writes one frame field by field in the layout of the asked schema. Class records come first,
  // from the derived class to its base, then the data, beginning with what CReserve itself stores.
  // What a schema did not have yet is left out: the second run of 64 zeros starts at schema 2,
  // descriptors at 3, declarations at 5.
  Bytes Fixture(const TFixture& f) {
    return StoreWith([&](CArchive& ar) {
      Arc a{ar, {}, 0};
      a.cls("CTextReserve", f.schema, true);
      a.cls("CRectReserve", 3, false);
      a.cls("CReserve", RUNTIME_CLASS(CReserve)->m_wSchema & 0xFFFF, false);
      CReserve r;
      r.m_nReserveId = 5;
      r.SetRect(CRect(10, 10, 210, 110));
      r.Serialize(ar);
      a.i32(0).i32(1).i32(1).i32(1).i32(1).i32(1).i32(0).zeros(64);
      a.i32(f.background).i32(f.colour).i32(f.locked);
      std::vector<BYTE> block;
      // Schemas up to 5 take the block size from the fixture, so a test can split the text at a
      // chosen byte. Schema 6 is cut into chunks of 1024.
      const size_t piece = f.schema <= 5 ? static_cast<size_t>(f.blockSize) : 1024;
      for (size_t at = 0; at < f.rtf.size(); at += piece) {
        const DWORD n = static_cast<DWORD>(std::min(piece, f.rtf.size() - at));
        // The length goes before its payload, low byte first: 1024 is written as 00 04 00 00.
        for (int k = 0; k < 4; ++k) block.push_back(static_cast<BYTE>(n >> (8 * k)));
        block.insert(block.end(), f.rtf.begin() + static_cast<long>(at), f.rtf.begin() + static_cast<long>(at + n));
      }
      // The stored length covers the chunk prefixes too. A text of 1500 bytes makes chunks of 1024
      // and 476, so it is 1508.
      if (f.schema == 6) a.i32(f.storedLength >= 0 ? f.storedLength : static_cast<LONG>(block.size()));
      a.bytes(block.data(), block.size());
      if (f.schema >= 2) a.zeros(64);
      // The descriptors live until everything is written. The archive knows objects by address, so
      // one made at the address of a deleted one would go out as a back reference to it.
      TDisplayedValueDescriptorArray stored;
      if (f.schema >= 3) {
        // The count may differ from the number of objects that follow, which is how a test claims
        // more descriptors than there are.
        a.i32(f.descriptorCount >= 0 ? f.descriptorCount : f.descriptors);
        for (int i = 0; i < f.descriptors; ++i) {
          stored.Add(new CDisplayedValueDescriptor(CStyleDescriptor(), 100 + i, TRUE, FALSE, 0, u"Line\r", u""));
          ar.WriteObject(stored[i]);
        }
      }
      if (f.schema >= 5) {
        // Three entries are announced but only two survive loading, as the middle one has an
        // unknown kind. Each begins with its kind: 1 carries a name, a number and a unit, 2 only a
        // name.
        a.i32(1).i32(f.declarations ? 3 : 0);
        if (f.declarations) {
          a.i32(1);
          ar << CString(u"Ra") << 1.5 << CString(u"um");
          a.i32(9);  // an unknown kind carries nothing
          a.i32(2);
          ar << CString(u"A block");
        }
      }
      DeleteObArrayElements(stored);
      // A marker behind the frame. Load reads it back as the next DWORD, so a frame that consumed
      // a byte too many or too few shows up as another value.
      ar << static_cast<DWORD>(0xC0FFEE);
    });
  }
  Bytes Zeros(size_t n) { return Bytes(n, 0); }

  // A frame of 200 by 100 pixels on the fixture's document. Without RTF, SetRtf is not called at
  // all, which leaves the text empty.
  std::unique_ptr<CTextReserve> NewFrame(const char* rtf = nullptr) {
    auto f = std::make_unique<CTextReserve>();
    f->m_pDocument = m_doc.get();
    f->SetRect(CRect(20, 20, 220, 120));
    if (rtf) f->SetRtf(CStringA(rtf));
    return f;
  }
  // Runs the update handler on a test command object and returns the check state it set: 0 off, 1
  // on, 2 indeterminate. Ids in the automatic range mean something only within a submenu, so those
  // callers pass the menu as well.
  int Check(CTextReserve& f, UINT id, CKXMenu* menu = nullptr) {
    CTestCmdUI ui;
    ui.m_nID = id;
    ui.m_pMenu = menu;
    f.OnUpdateCommandUI(&ui);
    return ui.m_nCheck;
  }
};

TEST_F(TextFrame, EverySchemaLoadsWithItsBlockForm) {
  for (unsigned s = 1; s <= 6; ++s) {
    SCOPED_TRACE(s);
    TFixture fx;
    fx.schema = s;
    DWORD after = 0;
    auto f = Load<CTextReserve>(Fixture(fx), 42, &after);
    ASSERT_TRUE(f);
    EXPECT_EQ(after, 0xC0FFEEu);
    // A paragraph mark reads as \r, and the mark that ends the last paragraph is not part of the
    // text: two \par give one \r.
    EXPECT_EQ(f->GetText(), CString(u"Caf\u00e9\t12 \u20ac\rCentred"));
    EXPECT_EQ(f->m_BkColor, 9);
    EXPECT_FALSE(f->m_bTransparent);
    EXPECT_EQ(f->m_LastTextColor, 2);
    EXPECT_TRUE(f->m_bLocked);
    EXPECT_EQ(f->m_Descriptors.GetSize(), s >= 3 ? 2 : 0);
    EXPECT_EQ(f->m_ExternalDeclarations.GetSize(), s >= 5 ? 2 : 0);
    if (s >= 5) {
      auto* parameter = dynamic_cast<CTextResExternalParameter*>(f->m_ExternalDeclarations[0]);
      ASSERT_TRUE(parameter);
      EXPECT_EQ(parameter->m_strUnit, CString(u"um"));
      EXPECT_EQ(f->m_ExternalDeclarations[1]->m_nKind, CTextResExternalDeclaration::kTextBlock);
      EXPECT_EQ(f->m_ExternalDeclarations[1]->m_strName, CString(u"A block"));
    }
    // The formats came through: the euro is red and bold, the second paragraph centred.
    CRichEditCtrlForTextReserve* e = f->GetEditCtrl();
    // Counting from 0, the euro is character 8: four letters, the tab, two digits and a space come
    // before it. The \r is 9, so 11 to 12 selects the first e of "Centred".
    e->SetSel(8, 9);
    CHARFORMAT cf{};
    e->GetSelectionCharFormat(cf);
    EXPECT_EQ(cf.crTextColor, RGB(255, 0, 0));
    EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
    e->SetSel(11, 12);
    PARAFORMAT pf{};
    e->GetParaFormat(pf);
    EXPECT_EQ(pf.wAlignment, PFA_CENTER);
    e->GetSelectionCharFormat(cf);
    EXPECT_EQ(CString(cf.szFaceName), CString(u"Courier New"));
    // Heights are in twips and \fs counts half points: \fs28 is 14 points, and 14 * 20 = 280.
    EXPECT_EQ(cf.yHeight, 280);
  }
  // The old forms end at the brace that closes the text: a brace written \{ or \} is text, and so is
  // a backslash written \\ before a closing brace. Blocks of 5 bytes split the first and the last
  // text's escapes across a block end, before the last block.
  const struct {
    const char* rtf;
    const char16_t* text;
  } escaped[] = {
      {"{\\rtf1 a \\} b \\} c}", u"a } b } c"},
      {"{\\rtf1 open \\{ only}", u"open { only"},
      {"{\\rtf1 C:\\\\}", u"C:\\"},
  };
  for (const auto& e : escaped)
    for (unsigned s = 1; s <= 5; ++s) {
      SCOPED_TRACE(testing::Message() << e.rtf << " schema " << s);
      TFixture fx;
      fx.schema = s;
      fx.rtf = e.rtf;
      // The first text falls into "{\rtf", "1 a \", "} b \" and "} c}", so both escapes are cut
      // between backslash and brace. In the last text the cut lies between the two backslashes. A
      // reader that starts afresh with each block would take the wrong brace for the end.
      fx.blockSize = 5;
      DWORD after = 0;
      auto f = Load<CTextReserve>(Fixture(fx), 42, &after);
      ASSERT_TRUE(f);
      EXPECT_EQ(after, 0xC0FFEEu);
      EXPECT_EQ(f->GetText(), CString(e.text));
    }
}

// The comparison starts from the frame's own first store, not from the fixture: the fixture holds
// a declaration of an unknown kind, which loading drops, so its bytes could not come back.
TEST_F(TextFrame, StoreLoadStoreIsByteIdentical) {
  TFixture fx;
  auto f = Load<CTextReserve>(Fixture(fx));
  ASSERT_TRUE(f);
  const Bytes first = Store(f.get());
  auto back = Load<CTextReserve>(first);
  ASSERT_TRUE(back);
  EXPECT_EQ(Store(back.get()), first);
  // A long text crosses many chunks.
  auto longer = NewFrame();
  std::string body = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
  // Each round adds 17 bytes, 6800 in all, with the bold switches falling at changing places
  // relative to the chunk ends.
  for (int i = 0; i < 400; ++i) body += "word \\b bold\\b0  ";
  longer->SetRtf(CStringA((body + "}").c_str()));
  const Bytes a = Store(longer.get());
  auto b = Load<CTextReserve>(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(Store(b.get()), a);
  EXPECT_EQ(b->GetText(), longer->GetText());
}

TEST_F(TextFrame, TransparentBackgroundIsStoredAsMinusOne) {
  TFixture fx;
  fx.background = -1;
  auto f = Load<CTextReserve>(Fixture(fx));
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->m_bTransparent);
  // Transparency also sets the colour to entry 7, the same entry that makes a frame transparent
  // when it is picked from the background menu.
  EXPECT_EQ(f->m_BkColor, 7);
}

TEST_F(TextFrame, BadArchivesAreRefused) {
  std::vector<std::pair<TFixture, const char*>> cases;
  // Every case starts from a fixture that loads and gets its own change, so a refusal can be put
  // down to that change.
  auto add = [&](const char* what, const std::function<void(TFixture&)>& change) {
    TFixture f;
    change(f);
    cases.emplace_back(f, what);
  };
  add("length past the end", [](TFixture& f) { f.storedLength = 1 << 30; });
  // Ten bytes hold the first chunk's four-byte prefix and six bytes of text, while that prefix
  // announces far more.
  add("length short of the chunks", [](TFixture& f) { f.storedLength = 10; });
  add("old block larger than the control's buffer", [](TFixture& f) {
    f.schema = 2;
    f.blockSize = 5000;
    // The padding makes the text longer than 5000 bytes, so that the first block really is 5000
    // long and not cut short by the end of the text.
    f.rtf += std::string(5000, ' ');
  });
  add("old chunk above 1024 bytes", [](TFixture& f) {
    f.schema = 4;
    f.blockSize = 2000;
    // 3008 bytes of text, stored as blocks of 2000 and 1008: the first is above the limit.
    f.rtf = "{\\rtf1 " + std::string(3000, 'a') + "}";
  });
  add("descriptor count above what remains", [](TFixture& f) { f.descriptorCount = 100000; });
  add("schema 7", [](TFixture& f) { f.schema = 7; });
  add("schema 0", [](TFixture& f) { f.schema = 0; });
  add("locked flag of 2", [](TFixture& f) { f.locked = 2; });
  // LoadCause gives -1 for an archive that loads and catches archive exceptions only, so a refusal
  // by any other exception fails the test as well.
  for (const auto& [fx, what] : cases) EXPECT_NE(LoadCause(Fixture(fx)), -1) << what;
  // A zero-length chunk inside a stored length.
  Bytes zero = StoreWith([&](CArchive& ar) {
    Arc a{ar, {}, 0};
    a.cls("CTextReserve", 6, true).cls("CRectReserve", 3, false).cls("CReserve", RUNTIME_CLASS(CReserve)->m_wSchema & 0xFFFF, false);
    CReserve r;
    r.Serialize(ar);
    // After the 64 zeros come background, colour and lock, then a stored length of 8 filled by two
    // chunk prefixes of 0. The total agrees with the bytes present, so only the empty chunks are
    // left to object to.
    a.i32(0).i32(1).i32(1).i32(1).i32(1).i32(1).i32(0).zeros(64).i32(6).i32(0).i32(0).i32(8).i32(0).i32(0);
  });
  EXPECT_NE(LoadCause(zero), -1);
  // A descriptor of another class.
  Bytes other = StoreWith([&](CArchive& ar) {
    Arc a{ar, {}, 0};
    a.cls("CTextReserve", 6, true).cls("CRectReserve", 3, false).cls("CReserve", RUNTIME_CLASS(CReserve)->m_wSchema & 0xFFFF, false);
    CReserve r;
    r.Serialize(ar);
    // A stored length of 0 means no text. Then come the 64 zeros and a count of one descriptor, so
    // the loader expects a descriptor just where a CStyleDescriptor object stands.
    a.i32(0).i32(1).i32(1).i32(1).i32(1).i32(1).i32(0).zeros(64).i32(6).i32(0).i32(0).i32(0).zeros(64).i32(1);
    CStyleDescriptor style;
    ar.WriteObject(&style);
    a.i32(0).i32(0);
  });
  EXPECT_NE(LoadCause(other), -1);
}

// The stored length of schema 6 tells where the text ends even when its braces do not, so
// descriptors and marker are still found.
TEST_F(TextFrame, RtfThatDoesNotParseKeepsWhatWasReadAndReadingGoesOn) {
  TFixture fx;
  fx.rtf = "{\\rtf1 kept text{\\b and more";  // never closes
  DWORD after = 0;
  auto f = Load<CTextReserve>(Fixture(fx), 42, &after);
  ASSERT_TRUE(f);
  EXPECT_EQ(after, 0xC0FFEEu);
  // The blank after \b ends the control word and is not text, hence "textand".
  EXPECT_EQ(f->GetText(), CString(u"kept textand more"));
  EXPECT_EQ(f->m_Descriptors.GetSize(), 2);
}

// Each entry runs on a fresh frame with the same text, "plain " in 10 points and "bold" in 14
// points bold, so no case sees the selection or settings another left behind.
TEST_F(TextFrame, CommandsAsOneTable) {
  const char* mixed = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 plain \\b\\fs28 bold\\b0\\par}";
  struct TCase {
    const char* what;
    std::function<void(CTextReserve&)> run;
  };
  const std::vector<TCase> cases = {
      {"mixed bold is indeterminate, then Bold sets it on all",
       [&](CTextReserve& f) {
         f.SelectAllText();
         // A selection with both states reports 2. The first Bold makes all of it bold, and only
         // the next one takes bold away.
         EXPECT_EQ(Check(f, ID_TEXT_BOLD), 2);
         EXPECT_TRUE(f.OnCommand(ID_TEXT_BOLD));
         EXPECT_EQ(Check(f, ID_TEXT_BOLD), 1);
         EXPECT_TRUE(f.OnCommand(ID_TEXT_BOLD));
         EXPECT_EQ(Check(f, ID_TEXT_BOLD), 0);
       }},
      {"mixed sizes check no size",
       [&](CTextReserve& f) {
         f.SelectAllText();
         CKXFontSizeMenu sizes;
         sizes.Fill(-1, 8, TRUE, ID_TEXT_FONT_SIZE);
         // An item's id is the start of the automatic range plus the position of its size in the
         // list. With 10 and 14 points selected together, no position may be checked.
         for (int i = 0; i < CTextReserve::kSizeCount; ++i)
           EXPECT_EQ(Check(f, KX_FIRST_AUTO_COMMAND + i, &sizes), 0) << i;
         // The first three letters are all 10 points, so now exactly that size is checked.
         f.GetEditCtrl()->SetSel(0, 3);
         EXPECT_EQ(Check(f, KX_FIRST_AUTO_COMMAND + TextFrameSizeIndex(10), &sizes), 1);
         // The pick after the submenu was shown sets the size of the selection.
         EXPECT_TRUE(f.OnCommand(KX_FIRST_AUTO_COMMAND + TextFrameSizeIndex(24)));
         EXPECT_EQ(f.m_nLastFontSize, 24);
         CHARFORMAT cf{};
         f.GetSelectionFormat(cf);
         // 24 points are 480 twips.
         EXPECT_EQ(cf.yHeight, 480);
       }},
      {"background entry 7 makes the frame transparent",
       [&](CTextReserve& f) {
         // The submenus share one range of ids, so the pending command tells which of them a pick
         // belongs to. The same id plus 7 is taken here as a background and in the text colour
         // case is refused.
         f.m_nPendingFillInCommand = ID_STUDY_BACKGROUND_COLOR;
         EXPECT_TRUE(f.OnCommand(KX_FIRST_AUTO_COMMAND + 7));
         EXPECT_TRUE(f.m_bTransparent);
         EXPECT_EQ(f.m_BkColor, 7);
         EXPECT_FALSE(f.OnCommand(KX_FIRST_AUTO_COMMAND + 7));  // the current colour: nothing
         EXPECT_TRUE(f.OnCommand(KX_FIRST_AUTO_COMMAND + 8));
         EXPECT_FALSE(f.m_bTransparent);
       }},
      {"the no-colour text entry is ignored",
       [&](CTextReserve& f) {
         f.SelectAllText();
         f.m_nPendingFillInCommand = ID_TEXT_COLOR;
         EXPECT_FALSE(f.OnCommand(KX_FIRST_AUTO_COMMAND + 7));
         // The refused pick must leave the remembered colour as it was, still 0.
         EXPECT_EQ(f.m_LastTextColor, 0);
         EXPECT_TRUE(f.OnCommand(KX_FIRST_AUTO_COMMAND + 32));
         EXPECT_EQ(f.m_LastTextColor, 32);
         CKXColorMenu colours;
         colours.Fill(-1, 8, TRUE, FALSE, ID_TEXT_COLOR);
         EXPECT_EQ(Check(f, KX_FIRST_AUTO_COMMAND + 32, &colours), 1);
       }},
      {"parameter list without descriptors is inert",
       [&](CTextReserve& f) {
         const CString before = f.GetText();
         EXPECT_FALSE(f.OnCommand(ID_STUDY_PARAMETER_LIST));
         EXPECT_EQ(f.GetText(), before);
         CTestCmdUI ui;
         ui.m_nID = ID_STUDY_PARAMETER_LIST;
         f.OnUpdateCommandUI(&ui);
         EXPECT_FALSE(ui.m_bEnabled);
       }},
      {"alignment: mixed is indeterminate, centre checks centre",
       [&](CTextReserve& f) {
         // One paragraph to the right and one to the left: neither is centred, yet Centre still
         // reports 2, because the selection has no single alignment.
         f.SetRtf("{\\rtf1\\pard\\qr a\\par\\pard\\ql b\\par}");
         f.SelectAllText();
         EXPECT_EQ(Check(f, ID_TEXT_ALIGN_CENTER), 2);
         f.OnCommand(ID_TEXT_ALIGN_CENTER);
         EXPECT_EQ(Check(f, ID_TEXT_ALIGN_CENTER), 1);
         EXPECT_EQ(Check(f, ID_TEXT_ALIGN_LEFT), 0);
         EXPECT_EQ(f.m_nLastFormatParagraph, 1);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = NewFrame(mixed);
    c.run(*f);
  }
}

// The ids are spelled as numbers, so a changed value in resource.h would surface here. The four in
// the first loop open submenus, the six in the second are plain items.
TEST_F(TextFrame, ContextMenuHoldsTheTextCommandsOnly) {
  auto f = NewFrame();
  ASSERT_TRUE(f->BuildContextMenu());
  CKXMenu& m = *f->m_pMenu;
  ASSERT_EQ(m.GetMenuItemCount(), 13);
  for (UINT id : {41041u, 41054u, 41017u, 41018u}) EXPECT_NE(m.GetSubMenuById(id), nullptr) << id;
  for (UINT id : {41019u, 41020u, 41021u, 41022u, 41023u, 41024u}) EXPECT_GE(m.FindPosition(id), 0) << id;
  EXPECT_LT(m.FindPosition(ID_STUDY_PARAMETER_LIST), 0);
}

TEST_F(TextFrame, SizeRequestsGrowAndShrinkTheFrameToFifteenPixels) {
  auto f = NewFrame("{\\rtf1 text}");
  f->OnRequestResize(CRect(23, 23, 223, 223));
  // The control lies 3 pixels inside the frame on each side, so a wanted edge at 223 puts the
  // frame's edge at 226, while the top left corner stays at 20, 20.
  EXPECT_EQ(f->GetRect(), CRect(20, 20, 226, 226));
  // A request of 7 by 2 would give 13 by 8 with the margins. Both sides are raised to the minimum
  // of 15.
  f->OnRequestResize(CRect(23, 23, 30, 25));
  EXPECT_EQ(f->GetRect().Width(), 15);
  EXPECT_EQ(f->GetRect().Height(), 15);
  EXPECT_EQ(f->GetMinWidth(), 15);
  EXPECT_EQ(f->GetMinHeight(), 15);
  auto empty = NewFrame();
  EXPECT_EQ(empty->RequestTextResize(), 0);
}

// Stands for the page view: hands its text controls' size requests to their frame.
class CRequestRouter : public CWnd {
 public:
  CTextReserve* m_pFrame = nullptr;
  // Only a size request from the frame's own control is passed on. Other notifications are
  // answered with 0 and reported as handled.
  BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) override {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code == EN_REQUESTRESIZE && m_pFrame && hdr->hwndFrom == m_pFrame->GetTextEditorHwnd())
      m_pFrame->OnTextRequestResize(reinterpret_cast<REQRESIZE*>(lParam)->rc);
    *pResult = 0;
    return TRUE;
  }
};

TEST_F(TextFrame, AFrameSizedByItsRequestDrawsEveryCharacter) {
  std::string body = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 ";
  for (int i = 0; i < 12; ++i) body += "a line of the text\\par ";
  auto f = NewFrame((body + "}").c_str());
  CRequestRouter view;
  ASSERT_TRUE(view.CreateEx(0, nullptr, u"view", WS_OVERLAPPEDWINDOW, 0, 0, 800, 800, nullptr, nullptr));
  view.m_pFrame = f.get();
  CRichEditCtrlForTextReserve* e = f->GetEditCtrl();
  // A control sends its notifications to its parent, so it is turned from a popup into a child of
  // the view. Its place, 194 by 94 at 23, 23, is the frame's rectangle less 3 pixels on each side.
  e->ModifyStyle(WS_POPUP, WS_CHILD);
  e->SetParent(&view);
  e->MoveWindow(23, 23, 194, 94);
  const int length = e->GetTextLengthUnicode();
  // Draws the frame at its present rectangle into a recording context and counts the characters in
  // the recorded texts, so a line that was cut off lowers the count.
  auto drawn = [&] {
    const std::vector<CString> texts = RecordedTexts([&](CDC* dc) {
      const CRect r = f->GetRect();
      f->DoDrawings(dc, r.left, r.top, r.right, r.bottom);
    });
    int n = 0;
    for (const CString& t : texts) n += t.GetLength();
    return n;
  };
  EXPECT_LT(drawn(), length - 11);  // cut off: 12 lines in 94 pixels
  ASSERT_EQ(f->RequestTextResize(), 1);
  EXPECT_GT(f->GetRect().Height(), 100);
  EXPECT_EQ(f->GetRect().Width(), 200);
  // Twelve \par leave eleven marks in the text, the last one not being counted, and marks are not
  // drawn: hence length - 11.
  EXPECT_EQ(drawn(), length - 11);  // every character but the paragraph marks
  // Fewer lines: the frame shrinks with its text.
  f->SetRtf("{\\rtf1 one line}");
  f->RequestTextResize();
  EXPECT_LT(f->GetRect().Height(), 40);
  // Destroying a window destroys its children, so the control is taken out of the view first. The
  // frame goes on using it until the end of the test.
  e->SetParent(nullptr);
  view.DestroyWindow();
}

TEST_F(TextFrame, DrawingOnScreenPrinterAndRecording) {
  auto f = NewFrame("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 First line\\par Second line\\par}");
  // The text goes to the context as text.
  std::vector<CString> texts = RecordedTexts([&](CDC* dc) { f->DoDrawings(dc, 20, 20, 220, 120); });
  // The background fill is an opaque text of no characters.
  std::erase_if(texts, [](const CString& t) { return t.IsEmpty(); });
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], CString(u"First line"));
  EXPECT_EQ(texts[1], CString(u"Second line"));
  // A frame that is not printable prints nothing.
  QImage page(2000, 2000, QImage::Format_RGB32);
  page.fill(Qt::white);
  CDC printer;
  ASSERT_TRUE(printer.Attach(QGdiCreatePreviewDC(&page, 600, 2000, 2000)));
  f->m_bPrintable = FALSE;
  f->DoDrawings(&printer, 20, 20, 220, 120);
  bool inked = false;
  // Every second pixel both ways is enough here, as a background fill or a line of text at 600 dpi
  // would cover many of them.
  for (int y = 0; y < 2000 && !inked; y += 2)
    for (int x = 0; x < 2000 && !inked; x += 2) inked = page.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_FALSE(inked);
  // Printed, the frame scales to the printer: the text lies within the scaled frame.
  f->m_bPrintable = TRUE;
  // With the background filled, the ink would reach the frame's edges. Transparent, only the text
  // marks the page, so its extent can be measured.
  f->m_bTransparent = TRUE;
  f->DoDrawings(&printer, 20, 20, 220, 120);
  int minX = 2000, maxX = 0;
  for (int y = 0; y < 2000; y += 2)
    for (int x = 0; x < 2000; ++x)
      if (page.pixel(x, y) != qRgb(255, 255, 255)) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
  // From 96 to 600 dpi the edges at 20 and 220 become 125 and 1375. A blank page fails too, since
  // minX and maxX start at 2000 and 0.
  EXPECT_GE(minX, 20 * 600 / 96);
  EXPECT_LE(maxX, 220 * 600 / 96);
  // Unscaled, the whole frame would be only 200 pixels wide, so ink wider than 300 shows that the
  // text was scaled too.
  EXPECT_GT(maxX - minX, 300);
  printer.DeleteDC();
}

// Frames as far as a document reaches: their rectangle in twips, and scaled to a printer, is past an
// int; the frame still lays out its whole text where it is, and prints nothing onto the page's corner.
TEST_F(TextFrame, FramesAsFarAsADocumentReachesDrawWhereTheyAre) {
  auto f = NewFrame("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 First line\\par Second line\\par}");
  f->m_bTransparent = TRUE;
  const int far = kMaxDocumentCoordinate;
  // One rectangle near the origin, then far out on both axes, on each axis alone, and on the
  // negative side, so that an overflow of a single coordinate is caught as well.
  const RECT rects[] = {{20, 20, 220, 120}, {far - 200, far - 100, far, far}, {far - 200, 20, far, 120},
                        {20, far - 100, 220, far}, {-far, -far, -far + 200, -far + 100}};
  for (const RECT& r : rects) {
    SCOPED_TRACE(std::to_string(r.left) + ", " + std::to_string(r.top));
    std::vector<CString> texts =
        RecordedTexts([&](CDC* dc) { f->DoDrawings(dc, r.left, r.top, r.right, r.bottom); });
    std::erase_if(texts, [](const CString& t) { return t.IsEmpty(); });
    EXPECT_EQ(texts, (std::vector<CString>{u"First line", u"Second line"}));
    QImage page(400, 400, QImage::Format_RGB32);
    page.fill(Qt::white);
    CDC printer;
    ASSERT_TRUE(printer.Attach(QGdiCreatePreviewDC(&page, 600, 400, 400)));
    f->DoDrawings(&printer, r.left, r.top, r.right, r.bottom);
    printer.DeleteDC();
    bool inked = false;
    for (int y = 0; y < 400 && !inked; ++y)
      for (int x = 0; x < 400 && !inked; ++x) inked = page.pixel(x, y) != qRgb(255, 255, 255);
    // Only the first rectangle meets the page of 400 by 400 pixels. A far coordinate that wrapped
    // round could put ink on it from one of the others.
    EXPECT_EQ(inked, r.left == 20 && r.top == 20);
  }
}

TEST_F(TextFrame, OverflowMarkOnScreenOnly) {
  std::string body = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
  for (int i = 0; i < 20; ++i) body += "line\\par ";
  auto f = NewFrame((body + "}").c_str());
  f->m_bTransparent = TRUE;
  QImage img(300, 200, QImage::Format_RGB32);
  img.fill(Qt::white);
  CDC dc;
  ASSERT_TRUE(dc.CreateOnImage(&img));
  // Twenty lines of 10 points do not fit into 60 pixels, which is what calls for the mark.
  f->DoDrawings(&dc, 20, 20, 220, 80);
  // The icon sits at (right - 15, bottom - 9).
  bool icon = false;
  // With right 220 and bottom 80 the icon covers x from 205 and y from 71. The short lines stay at
  // the left, so ink in this corner is the icon's.
  for (int y = 71; y < 80 && !icon; ++y)
    for (int x = 205; x < 220 && !icon; ++x) icon = img.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_TRUE(icon);
  img.save(PictureFolder() + "/text_frame_overflow.png");
  dc.DeleteDC();
  std::vector<CString> printed = RecordedTexts([&](CDC* rec) { f->DoDrawings(rec, 20, 20, 220, 80); });
  std::erase_if(printed, [](const CString& t) { return t.IsEmpty(); });
  EXPECT_GT(printed.size(), 0u);
  // Lines that do not fit are left out of the recording instead of running past the frame.
  EXPECT_LT(printed.size(), 20u);
}

TEST_F(TextFrame, LooksOfPlainStyledAndTransparentFrames) {
  struct TLook {
    const char* name;
    const char* rtf;
    bool transparent;
  };
  const TLook looks[] = {
      {"plain", "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 A plain text frame\\par with two lines}", false},
      {"styled",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl ;\\red200\\green0\\blue0;}"
       "\\pard\\qc\\f0\\fs32\\b Title\\par\\pard\\f1\\fs20\\b0\\i italic \\i0\\ul under\\ulnone  \\cf1 red\\par}",
       false},
      {"transparent", "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Over the page}", true},
  };
  for (const TLook& look : looks) {
    auto f = NewFrame(look.rtf);
    f->SetBackground(look.transparent ? 7 : 10, look.transparent);
    QImage img(240, 140, QImage::Format_RGB32);
    img.fill(QColor(230, 230, 230));
    CDC dc;
    ASSERT_TRUE(dc.CreateOnImage(&img));
    f->DoDrawings(&dc, 20, 20, 220, 120);
    dc.DeleteDC();
    // Inside the frame and away from the text the background shows: the frame's colour, or the page.
    const QRgb corner = img.pixel(218, 118);
    EXPECT_EQ(corner == qRgb(230, 230, 230), look.transparent) << look.name;
    EXPECT_TRUE(img.save(PictureFolder() + "/text_frame_" + look.name + ".png")) << look.name;
  }
}

TEST_F(TextFrame, ClipboardCarriesRtfAndTextAndCloneLeavesItAlone) {
  std::string body = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
  // 1200 characters need more than one chunk of 1024, so a chunk prefix left inside the
  // clipboard's bytes would show in the comparison with GetRtf.
  for (int i = 0; i < 300; ++i) body += "abc ";
  auto f = NewFrame((body + "}").c_str());
  auto source = std::make_unique<COleDataSource>();
  ASSERT_TRUE(f->AddClipboardFormats(source.get()));
  ASSERT_TRUE(source->SetClipboard());
  // Once SetClipboard has succeeded, the clipboard holds the data source. Were the pointer kept,
  // it would be deleted a second time.
  source.release();
  const UINT rtf = ::RegisterClipboardFormat(u"Rich Text Format");
  ASSERT_TRUE(::OpenClipboard(nullptr));
  HANDLE h = ::GetClipboardData(rtf);
  ASSERT_NE(h, nullptr);
  const std::string bytes(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
  GlobalUnlock(h);
  ::CloseClipboard();
  EXPECT_GT(bytes.size(), 1024u);
  EXPECT_EQ(bytes, std::string(f->GetRtf().GetString(), static_cast<size_t>(f->GetRtf().GetLength())));
  // The clipboard's bytes are the chunks' payloads joined: they read back as the same text.
  auto pasted = NewFrame(bytes.c_str());
  EXPECT_EQ(pasted->GetText(), f->GetText());

  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  const CString keep(u"the user's text");
  // The size includes the terminating null. SetClipboardData takes the block over, so it is not
  // freed here.
  HGLOBAL t = GlobalAlloc(GMEM_MOVEABLE, (keep.GetLength() + 1) * sizeof(WCHAR));
  std::memcpy(GlobalLock(t), keep.GetString(), (keep.GetLength() + 1) * sizeof(WCHAR));
  GlobalUnlock(t);
  ::SetClipboardData(CF_UNICODETEXT, t);
  ::CloseClipboard();
  f->m_BkColor = 12;
  std::unique_ptr<CReserve> copy(f->Clone());
  auto* text = dynamic_cast<CTextReserve*>(copy.get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetText(), f->GetText());
  EXPECT_EQ(text->m_BkColor, 12);
  ASSERT_TRUE(::OpenClipboard(nullptr));
  // The text put there before Clone must still be there: a copy made by way of the clipboard would
  // have replaced what the user had on it.
  HANDLE back = ::GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(CString(static_cast<const WCHAR*>(GlobalLock(back))), keep);
  GlobalUnlock(back);
  ::CloseClipboard();
}

TEST_F(TextFrame, SettingsRoundTripAndAForeignCharFormatIsIgnored) {
  auto f = NewFrame("{\\rtf1 abc}");
  f->SetBackground(12, FALSE);
  f->SelectAllText();
  f->SetEffect(CFM_BOLD, TRUE);
  f->SaveSettings(FALSE, u"Memo");
  auto g = NewFrame("{\\rtf1 xyz}");
  g->SelectAllText();
  // The settings act on the selection, so all of the new frame's text is selected before they are
  // loaded.
  ASSERT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(g->m_BkColor, 12);
  CHARFORMAT cf{};
  g->GetSelectionFormat(cf);
  EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
  // A record of another size leaves the text's format alone.
  const CString key = g->GetSettingsKey(FALSE, u"Memo");
  const BYTE junk[40] = {0xFF};
  // The record is overwritten under the same key with 40 bytes, which is not the size of a
  // CHARFORMAT. Loading still succeeds, but the text must not turn bold.
  ShellWriteProfileBinary(key, u"m_CharFormat", junk, sizeof(junk));
  auto h = NewFrame("{\\rtf1 xyz}");
  h->SelectAllText();
  ASSERT_TRUE(h->LoadSettings(FALSE, u"Memo"));
  h->GetSelectionFormat(cf);
  EXPECT_FALSE(cf.dwEffects & CFE_BOLD);
  // Without "m_BkColor" nothing is read.
  auto none = NewFrame();
  EXPECT_FALSE(none->LoadSettings(FALSE, u"Nothing"));
}

}  // namespace text
}  // namespace frames_test
