// Pasted frames and the document's palettes: a pasted copy of a palette the document has becomes the
// document's own again, so that no slot is spent on a duplicate.
#include <gtest/gtest.h>

#include <algorithm>

#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "MetrologyReserve.h"
#include "OleData.h"
#include "resource.h"
#include "view_fixture.h"

namespace {

class PastedPaletteTest : public view_test::PageViewTest {
 protected:
  // The base class goes first because m_doc is used right after it. The one bank image gives the
  // frame below something to refer to at position 0.
  void SetUp() override {
    PageViewTest::SetUp();
    m_doc->m_nClipboardFormat = static_cast<WORD>(RegisterClipboardFormat(u"frames of the palette test"));
    m_doc->AddToBank(nullptr, new CKXMatrix16(20, 20), TRUE);
  }
  // Free slots hold null, so only the other entries count; the array's size would not show a
  // duplicate.
  int UsedSlots() const {
    return static_cast<int>(std::count_if(m_doc->m_Palettes.GetData(), m_doc->m_Palettes.GetData() + m_doc->m_Palettes.GetSize(),
                                          [](const CKXPalette* p) { return p != nullptr; }));
  }
};

TEST_F(PastedPaletteTest, APastedCopyOfADocumentPaletteIsTheDocumentsOwn) {
  auto* custom = new CKXPalette;
  custom->AddControlPoint(0, 10, 20, 30);
  custom->AddControlPoint(255, 200, 100, 0);
  const int slot = 6;
  // Slot 6 must be free, or the assignment would overwrite a palette of the document.
  ASSERT_EQ(m_doc->m_Palettes[slot], nullptr);
  m_doc->m_Palettes[slot] = custom;
  auto* frame = new CMetrologyReserve;
  frame->m_pDocument = m_doc.get();
  frame->m_pView = m_view;
  frame->SetRect(CRect(40, 40, 300, 240));
  frame->m_nBankPosition = 0;
  frame->m_nReserveId = m_doc->m_nNextReserveId++;
  ASSERT_TRUE(frame->SetPalette(custom));
  m_doc->m_Reserves.AddTail(frame);
  // Counted with the custom palette already in place, so any increase comes from pasting.
  const int used = UsedSlots();

  m_view->SelectReserve(frame, FALSE);
  m_frame->SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
  m_frame->SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
  m_frame->SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);

  ASSERT_EQ(m_doc->m_Reserves.GetCount(), 3);
  // Pointers are compared, so a palette with equal control points but its own object would fail.
  for (POSITION pos = m_doc->m_Reserves.GetHeadPosition(); pos;) EXPECT_EQ(m_doc->m_Reserves.GetNext(pos)->GetPalette(), custom);
  // One reference for each frame, the original and two pastes; the slot itself adds none.
  EXPECT_EQ(custom->m_nRefCount, 3);
  EXPECT_EQ(UsedSlots(), used);
}

}  // namespace
