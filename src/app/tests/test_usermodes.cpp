// What each user mode allows: one table, one lookup.
#include <gtest/gtest.h>

#include <string>

#include "UserModes.h"

namespace {

// Modes 0 to 7 as a string of allowed flags.
std::string Flags(UINT nID) {
  std::string s;
  for (int mode = 0; mode <= 7; ++mode) s += IsCommandAllowedInMode(nID, mode) ? '1' : '0';
  return s;
}

}  // namespace

TEST(UserModes, PermissionsByModeWithModesOutsideOneToSixAndUnknownIdsRefused) {
  struct Case {
    UINT id;
    const char* flags;  // modes 0..7
  };
  const Case cases[] = {
      {57607, "01111110"},  // Print: every mode
      {50232, "00000000"},  // Display window title: none
      {50238, "00000000"},
      {32802, "00000000"},  // not in the table
      {0, "00000000"},      // the terminator is no entry
      {57603, "01101110"},  // Save: production yes, automation no
      {50145, "01000110"},  // changing the document: author and screen modes only
      {50239, "00000100"},
      {50236, "01111000"},
      {43121, "01000010"},
  };
  for (const Case& c : cases) EXPECT_EQ(Flags(c.id), c.flags) << c.id;
}

TEST(UserModes, AutomationModeAllowsOnlyPrintingAndItsKeys) {
  std::string allowed;
  for (const TUserModePermission* p = g_UserModePermissions; p->nID; ++p)
    if (IsCommandAllowedInMode(p->nID, kUserModeAutomation)) allowed += std::to_string(p->nID) + " ";
  EXPECT_EQ(allowed, "57607 57609 42214 50233 50234 50236 50237 ");
}

TEST(UserModes, EverySwitchTheFramesAskForHasARow) {
  int rows = 0;
  for (const TUserModePermission* p = g_UserModePermissions; p->nID; ++p) ++rows;
  EXPECT_EQ(rows, 39);
  for (UINT id : {50145u, 50226u, 50227u, 50228u, 50229u, 50231u, 50233u, 50236u, 50237u, 50238u}) {
    bool found = false;
    for (const TUserModePermission* p = g_UserModePermissions; p->nID; ++p) found = found || p->nID == id;
    EXPECT_TRUE(found) << id;
  }
}
