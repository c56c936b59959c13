// A document holds 32 palettes: the four built in, then its own and the application's. A full table
// is kept whole and nothing is put past its end.
#include <memory>
#include <vector>

#include "KXPalette.h"
#include "doc_fixture.h"

using namespace doc_test;

namespace {

// The low byte of n goes straight into the first control point, so palettes made with different n
// below 256 never compare equal. The other casts may wrap: n = 100 gives 100, 14, 3 at position 0
// and 255, 44, 1 at 255, since 300 - 256 = 44. The caller owns the result.
CKXPalette* DistinctPalette(int n, LONG nUses) {
  auto* p = new CKXPalette;
  p->AddControlPoint(0, static_cast<BYTE>(n), static_cast<BYTE>(n / 7), 3);
  p->AddControlPoint(255, 255, static_cast<BYTE>(n * 3), 1);
  p->m_nRefCount = nUses;
  return p;
}

// An application with more palettes than a document has slots.
class CPaletteRichWindows : public IDocumentWindows {
 public:
  // Numbering from 100 keeps these palettes apart from a document's own, which the tests number
  // from 0; an equal one would count as already there.
  explicit CPaletteRichWindows(int n) {
    for (int i = 0; i < n; ++i) m_palettes.emplace_back(DistinctPalette(100 + i, 0));
  }
  int GetApplicationPaletteCount() override { return static_cast<int>(m_palettes.size()); }
  const CKXPalette* GetApplicationPalette(int i) override { return m_palettes.at(static_cast<size_t>(i)).get(); }

 private:
  std::vector<std::unique_ptr<CKXPalette>> m_palettes;
};

class PaletteSlotsTest : public DocumentTest {};

TEST_F(PaletteSlotsTest, ANewDocumentTakesTheApplicationsPalettesUpToTheLastSlot) {
  CPaletteRichWindows windows(DOCUMENT_PALETTE_SLOTS + 8);
  WindowsScope scope(&windows);
  ASSERT_TRUE(m_doc->OnNewDocument());
  EXPECT_EQ(DOCUMENT_PALETTE_SLOTS, m_doc->m_Palettes.GetSize());
  EXPECT_EQ(DOCUMENT_PALETTE_SLOTS, m_doc->m_nPaletteCount);
  ASSERT_NE(nullptr, m_doc->m_Palettes[DOCUMENT_PALETTE_SLOTS - 1]);
  // Slot 31 must equal application palette 31. Appending the application's list from its start
  // after the four built-in palettes would put palette 27 here.
  EXPECT_TRUE(m_doc->m_Palettes[DOCUMENT_PALETTE_SLOTS - 1]->IsEqual(
      windows.GetApplicationPalette(DOCUMENT_PALETTE_SLOTS - 1)));
}

TEST_F(PaletteSlotsTest, OpeningFillsTheTableAndNoFurther) {
  struct Case {
    const char* what;
    int nOwn;          // the document's own palettes
    int nApplication;  // the application's, added after them where not already there
  };
  const Case cases[] = {
      {"every slot the document's own", DOCUMENT_PALETTE_SLOTS - 4, 0},
      {"a few own, the application's fill the rest", 2, DOCUMENT_PALETTE_SLOTS + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CString path = CString::FromUtf8((m_root / "p.qrl").string().c_str());
    {
      // Saved and closed before the case's application palettes are in scope, so the file is
      // written without them.
      CKXDocument doc;
      ASSERT_TRUE(doc.OnNewDocument());
      for (int i = 0; i < c.nOwn; ++i) doc.m_Palettes[4 + i] = DistinctPalette(i, 1);
      // Assigning to slots does not change the count, so it is set by hand: 4 + 28 = 32 in the
      // first case, 4 + 2 = 6 in the second.
      doc.m_nPaletteCount = 4 + c.nOwn;
      ASSERT_TRUE(doc.OnSaveDocument(path));
    }
    // Declared before the scope and the document, so it is destroyed after both.
    CPaletteRichWindows windows(c.nApplication);
    WindowsScope scope(&windows);
    CKXDocument back;
    ASSERT_TRUE(back.OnOpenDocument(path));
    EXPECT_EQ(DOCUMENT_PALETTE_SLOTS, back.m_Palettes.GetSize());
    EXPECT_EQ(c.nApplication ? DOCUMENT_PALETTE_SLOTS : 4 + c.nOwn, back.m_nPaletteCount);
    for (int i = 0; i < c.nOwn; ++i) {
      ASSERT_NE(nullptr, back.m_Palettes[4 + i]) << i;
      std::unique_ptr<CKXPalette> expected(DistinctPalette(i, 1));
      EXPECT_TRUE(back.m_Palettes[4 + i]->IsEqual(expected.get())) << i;
    }
    EXPECT_NE(nullptr, back.m_Palettes[DOCUMENT_PALETTE_SLOTS - 1]);
  }
}

}  // namespace
