// User modes and the one table of what each mode allows.
#pragma once

#include "WinTypes.h"

enum EnumUserMode {
  kUserModeNormal = 1,          // author, document interface
  kUserModeProduction = 2,      // user, document interface
  kUserModeAutomation = 3,      // production while automation commands run
  kUserModeLegacy = 4,          // read from the profile as 1
  kUserModeScreenUser = 5,      // screen interface of production
  kUserModeScreenAuthor = 6,    // screen interface of the Normal mode
};

// One row: a command id or permission key, and whether modes 1 to 6 allow it. Ended by id 0.
struct TUserModePermission {
  UINT nID;
  BYTE allowed[6];
};

extern const TUserModePermission g_UserModePermissions[];

// The first row of the id decides; an id without a row, or a mode outside 1 to 6, is not allowed.
BOOL IsCommandAllowedInMode(UINT nID, int nUserMode);
