// The studiables a template opened from the document list is applied to.
#include "BankItem.h"
#include "frames_fixture.h"

namespace frames_test {

class TemplateSources : public FramesTest {};

TEST_F(TemplateSources, CopiesOfTheSourceEntriesOnly) {
  auto* second = new CKXMatrix16(8, 1);
  m_doc->AddToBank(nullptr, second, FALSE);
  auto* derived = new CKXMatrix16(4, 4);
  m_doc->AddToBank(nullptr, derived, FALSE);
  m_doc->m_Bank.GetTail()->m_SourceIds.Add(1);  // derived from the first entry
  m_doc->m_SourceStudiables.AddTail(new CBankItem);  // left over from before: replaced
  EXPECT_EQ(m_doc->BuildSourceStudiableList(), 1);
  EXPECT_EQ(m_doc->m_nOpenMode, OPEN_TEMPLATE);
  ASSERT_EQ(m_doc->m_SourceStudiables.GetCount(), 2);
  const CBankItem* a = m_doc->m_SourceStudiables.GetHead();
  const CBankItem* b = m_doc->m_SourceStudiables.GetTail();
  ASSERT_TRUE(a->m_pStudiable && b->m_pStudiable);
  EXPECT_NE(a->m_pStudiable, m_pSurface);  // copies: the template replaces the bank
  EXPECT_EQ(a->m_pStudiable->GetNx(), 100);
  EXPECT_EQ(b->m_pStudiable->GetNx(), 8);
  EXPECT_EQ(a->m_nKind, m_pSurface->GetStudiableType());
  EXPECT_EQ(a->m_nId, 1);  // numbered in bank order for the substitution
  EXPECT_EQ(b->m_nId, 2);
  m_doc->m_Bank.DeleteAll();  // the sources outlive the bank
  EXPECT_EQ(m_doc->m_SourceStudiables.GetHead()->m_pStudiable->GetNx(), 100);
}

TEST_F(TemplateSources, DerivedEntriesOnlyGiveNoSubstituteButTheModeAnEmptyBankNothing) {
  m_doc->m_Bank.GetHead()->m_SourceIds.Add(7);
  m_doc->m_SourceStudiables.AddTail(new CBankItem);
  EXPECT_EQ(m_doc->BuildSourceStudiableList(), 1);
  EXPECT_TRUE(m_doc->m_SourceStudiables.IsEmpty());
  EXPECT_EQ(m_doc->m_nOpenMode, OPEN_TEMPLATE);
  m_doc->m_nOpenMode = OPEN_PLAIN;
  m_doc->m_SourceStudiables.AddTail(new CBankItem);
  m_doc->m_Bank.DeleteAll();
  EXPECT_EQ(m_doc->BuildSourceStudiableList(), 0);
  EXPECT_EQ(m_doc->m_nOpenMode, OPEN_PLAIN);
  m_doc->ClearSourceStudiableList();
  EXPECT_TRUE(m_doc->m_SourceStudiables.IsEmpty());
}

}  // namespace frames_test
