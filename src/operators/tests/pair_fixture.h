// What the tests of the conversion, pair and series operators share: a command run on the current
// studiable that hands back the new bank entries, a document saved, opened and rebuilt, and operator
// records of a chosen schema.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Archive.h"
#include "ModelArchive.h"
#include "OperatorCommands.h"
#include "Snake.h"
#include "objects_fixture.h"
#include "operator_fixture.h"

namespace op_test {

class PairOperatorTest : public OperatorTest {
 protected:
  // Runs the command on the current studiable; the studiables it added to the bank, in order.
  std::vector<CKXObject*> RunCommand(UINT nCommand) {
    const INT_PTR before = m_doc->m_Bank.GetCount();
    std::vector<CKXObject*> added;
    if (!RunOperatorCommand(m_doc.get(), nCommand, nullptr)) return added;
    for (INT_PTR i = before; i < m_doc->m_Bank.GetCount(); ++i)
      added.push_back(m_doc->m_Bank.FindStudiableById(static_cast<int>(i) + 1));
    return added;
  }
  template <class T>
  T* OperatorOf(int id) {
    const CBankItem* item = m_doc->m_Bank.FindItemById(id);
    return item ? dynamic_cast<T*>(item->m_pOperator) : nullptr;
  }
  // The bank saved, read into doc and its operators rebuilt; FALSE when the rebuild fails.
  static objects_test::Bytes SaveBank(CKXDocument& doc) {
    return objects_test::Store([&](CArchive& ar) {
      ar.m_pDocument = &doc;
      doc.m_Bank.Serialize(ar);
    });
  }
  static BOOL OpenBank(const objects_test::Bytes& bytes, CKXDocument& doc) {
    objects_test::Load(bytes, [&](CArchive& ar) {
      ar.m_pDocument = &doc;
      doc.m_Bank.Serialize(ar);
    });
    // As the opening of a file does: the stored parameters hold.
    doc.m_nOpenMode = OPEN_FILE;
    BOOL bContinue = TRUE;
    const BOOL bRebuilt = doc.RebuildOperators(&bContinue);
    doc.m_nOpenMode = OPEN_PLAIN;
    return bRebuilt;
  }
};

// Heights in µm with no period a search could lock onto.
inline double Rough(int x) { return 5.0 * std::sin(x * 0.37) + ((x * 7919) % 101) * 0.03 + 0.002 * x; }

// The same kind, sizes, samples, masks and Z steps (members of series alike). The Z offsets are left
// out: reading a document normalises the sources' units.
inline void ExpectSameHeights(const CKXObject* a, const CKXObject* b) {
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->GetStudiableType(), b->GetStudiableType());
  if (const auto* sa = dynamic_cast<const CKXMatrix16Series*>(a)) {
    const auto* sb = dynamic_cast<const CKXMatrix16Series*>(b);
    ASSERT_EQ(sa->GetMemberArraySize(), sb->GetMemberArraySize());
    for (INT_PTR i = 0; i < sa->GetMemberArraySize(); ++i) {
      SCOPED_TRACE(i);
      ExpectSameHeights(sa->GetMember(i), sb->GetMember(i));
    }
    return;
  }
  const auto* ma = dynamic_cast<const CKXMatrix16*>(a);
  const auto* mb = dynamic_cast<const CKXMatrix16*>(b);
  ASSERT_TRUE(ma && mb);
  ASSERT_EQ(ma->GetNx(), mb->GetNx());
  ASSERT_EQ(ma->GetNy(), mb->GetNy());
  EXPECT_EQ(ma->m_dZStep, mb->m_dZStep);
  EXPECT_EQ(ma->GetMask() != nullptr, mb->GetMask() != nullptr);
  if (ma->GetMask() && mb->GetMask()) EXPECT_TRUE(ma->GetMask()->IsEqual(mb->GetMask()));
  EXPECT_TRUE(std::equal(ma->GetSamples(), ma->GetSamples() + ma->GetSampleCount(), mb->GetSamples()));
}

// The record of an operator of class T as a document holds it: class records, the base with input
// ids, then what body writes; the class record's schema replaced by nSchema.
template <class T>
objects_test::Bytes OperatorRecord(unsigned nSchema, const std::vector<DWORD>& inputs,
                                   const std::function<void(CArchive&)>& body) {
  static CSnake s_placeholder;
  T prototype;
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    ar.WriteClass(prototype.GetRuntimeClass());
    ar.MapObject(&s_placeholder);
    ar.WriteClass(RUNTIME_CLASS(COperator));
    ar << static_cast<DWORD>(inputs.size());
    for (DWORD id : inputs) ar << id;
    ar << DWORD(0);
    model_archive::WriteZeros(ar, 64);
    body(ar);
  });
  bytes[2] = static_cast<BYTE>(nSchema & 0xFF);
  bytes[3] = static_cast<BYTE>(nSchema >> 8);
  return bytes;
}

template <class T>
std::unique_ptr<T> ReadOperator(const objects_test::Bytes& bytes, CKXDocument* pDocument) {
  std::unique_ptr<T> op;
  objects_test::Load(bytes, [&](CArchive& ar) {
    ar.m_pDocument = pDocument;
    op.reset(dynamic_cast<T*>(ar.ReadObject(RUNTIME_CLASS(COperator))));
  });
  return op;
}

template <class T>
objects_test::Bytes WriteOperator(T& op) {
  return objects_test::Store([&](CArchive& ar) { ar.WriteObject(&op); });
}

}  // namespace op_test
