// A document saved, opened and rebuilt, compared with the document it came from.
#pragma once

#include <algorithm>

#include <gtest/gtest.h>

#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "record_fixture.h"

namespace op_test {

// Sizes, samples, masks and steps in mm: reading a document normalises the sources' units, so a result
// may hold the same steps in other units (and its name a cut-off in another unit).
inline void ExpectSameSamples(const CKXObject* a, const CKXObject* b) {
  const auto* ma = dynamic_cast<const CKXMatrix16*>(a);
  const auto* mb = dynamic_cast<const CKXMatrix16*>(b);
  ASSERT_TRUE(ma && mb);
  ASSERT_EQ(ma->GetStudiableType(), mb->GetStudiableType());
  ASSERT_EQ(ma->GetNx(), mb->GetNx());
  ASSERT_EQ(ma->GetNy(), mb->GetNy());
  for (SHORT nAxis : {AXIS_X, AXIS_Y, AXIS_Z}) EXPECT_DOUBLE_EQ(ma->GetStepMm(nAxis), mb->GetStepMm(nAxis)) << nAxis;
  ASSERT_EQ(ma->GetMask() != nullptr, mb->GetMask() != nullptr);
  if (ma->GetMask()) EXPECT_TRUE(ma->GetMask()->IsEqual(mb->GetMask()));
  EXPECT_TRUE(std::equal(ma->GetSamples(), ma->GetSamples() + ma->GetSampleCount(), mb->GetSamples()));
}

// The document saved, then opened and rebuilt: the results after the source nSourceId come out the
// same, and a second save of the opened document gives the same bytes.
inline void ExpectSameAfterReopening(CKXDocument& doc, int nSourceId) {
  const int nCount = static_cast<int>(doc.m_Bank.GetCount());
  ASSERT_GT(nCount, nSourceId);
  CKXDocument second, third;
  ASSERT_TRUE(OpenBank(SaveBank(doc), second));
  ASSERT_EQ(second.m_Bank.GetCount(), nCount);
  for (int k = nSourceId + 1; k <= nCount; ++k) {
    SCOPED_TRACE(k);
    ExpectSameSamples(doc.m_Bank.FindStudiableById(k), second.m_Bank.FindStudiableById(k));
  }
  const objects_test::Bytes bytes = SaveBank(second);
  ASSERT_TRUE(OpenBank(bytes, third));
  EXPECT_EQ(SaveBank(third), bytes);
}

}  // namespace op_test
