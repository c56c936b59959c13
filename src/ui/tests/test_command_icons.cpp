// The icons of operator and study items, some of them by the studiable's kind.
#include <gtest/gtest.h>

#include "KXMenuIcons.h"

// Looks up a table of command and kind pairs in the operator or the study function and compares
// the icon numbers. The same command can differ by kind: operator command 33206 gives 862 for kind
// 1, 863 for kind 2 and 0 for kind 3.
TEST(CommandIcons, OperatorsAndStudiesByKind) {
  struct Case {
    bool bOperator;
    UINT nCommand;
    int nKind;
    UINT nIcon;
  } cases[] = {
      {true, 33206, 1, 862}, {true, 33206, 2, 863}, {true, 33206, 3, 0},  {true, 33211, 1, 853},
      {true, 33211, 2, 843}, {true, 33201, 2, 456}, {true, 33201, 6, 456}, {true, 33199, 2, 0},
      {true, 33210, 1, 0},   {true, 33249, 1, 721}, {true, 33009, 2, 842}, {true, 33300, 2, 0},
      {false, 32912, 1, 850}, {false, 32912, 2, 825}, {false, 32912, 4, 0}, {false, 32900, 2, 459},
      {false, 32962, 4, 838}, {false, 32928, 2, 0},  {false, 33012, 2, 465}, {false, 32968, 6, 0},
  };
  // The two functions take kind and command in opposite order, and swapped integers would still
  // compile.
  for (const Case& c : cases)
    EXPECT_EQ(c.bOperator ? GetOperatorCommandIcon(c.nKind, c.nCommand) : GetStudyCommandIcon(c.nCommand, c.nKind), c.nIcon)
        << c.nCommand << " kind " << c.nKind;
}
