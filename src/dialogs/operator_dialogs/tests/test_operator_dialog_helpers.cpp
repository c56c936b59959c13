// The helpers of the operator dialogs: a shape copied only into its own class, and a zone step taken
// out of its list (an index outside it refused with the invalid-argument exception).
#include <gtest/gtest.h>

#include <memory>

#include "Array.h"
#include "OperatorDialogHelpers.h"
#include "Snake.h"

namespace {

// A kind that adds to the shape but has no copy of its own: copying it would give a plain shape.
class CShapeWithoutCopy : public CSnake {};

int g_nAlive = 0;
struct CCounted {
  CCounted() { ++g_nAlive; }
  ~CCounted() { --g_nAlive; }
};

}  // namespace

TEST(OperatorDialogHelpers, AShapeIsCopiedOnlyIntoItsOwnClass) {
  EXPECT_EQ(CloneIfSameClass(nullptr), nullptr);
  CSnake plain;
  std::unique_ptr<CSnake> copy(CloneIfSameClass(&plain));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), &plain);
  EXPECT_EQ(typeid(*copy), typeid(CSnake));
  CShapeWithoutCopy other;
  EXPECT_EQ(CloneIfSameClass(&other), nullptr);
}

TEST(OperatorDialogHelpers, AStepIsDeletedAndTheOthersMoveDown) {
  struct Case {
    INT_PTR index;
    bool refused;
  };
  for (const Case& c : {Case{0, false}, Case{2, false}, Case{-1, true}, Case{3, true}}) {
    SCOPED_TRACE(c.index);
    CArray<CCounted*, CCounted*> steps;
    for (int i = 0; i < 3; ++i) steps.Add(new CCounted);
    CCounted* kept[3] = {steps[0], steps[1], steps[2]};
    bool refused = false;
    try {
      DeletePtrArrayElementAt(c.index, steps);
    } catch (CInvalidArgException&) {
      refused = true;
    }
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(steps.GetSize(), c.refused ? 3 : 2);
    EXPECT_EQ(g_nAlive, c.refused ? 3 : 2);
    // The others keep their order.
    INT_PTR k = 0;
    for (INT_PTR i = 0; i < 3; ++i)
      if (c.refused || i != c.index) {
        EXPECT_EQ(steps[k], kept[i]);
        ++k;
      }
    for (INT_PTR i = 0; i < steps.GetSize(); ++i) delete steps[i];
  }
}
