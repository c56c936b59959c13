// The program's own command line: the text rebuilt from argv with Windows quoting, its splitting back
// into arguments, and the switches of a start (screen mode, print, no splash, debug).
#pragma once

#include <vector>

#include "CString.h"
#include "WinTypes.h"

// Joins the arguments (without the program's name) into one command line, quoting as Windows does so
// that SplitCommandLine gives them back: blanks, tabs and quotes inside an argument are kept.
CString BuildCommandLine(const std::vector<CString>& args);
// Arguments are separated by blanks outside double quotes; quotes are dropped, a backslash escapes a
// quote (Windows' rules for a program's arguments).
std::vector<CString> SplitCommandLine(const CString& strLine);

// What the switches of a command line ask for.
struct TOwnCommandLine {
  BOOL bScreenMode = FALSE;
  int nUserMode = -1;           // 2 for "USER", 1 for "AUTHOR", -1 when the line does not set it
  BOOL bHidden = FALSE;         // "HIDE" after the screen mode
  BOOL bHasWindowRect = FALSE;  // "WINDOW top left bottom right"
  RECT rectWindow{0, 0, 0, 0};
  BOOL bBadScreenMode = FALSE;  // a screen-mode line of another kind: the caller reports the whole line
  BOOL bPrint = FALSE;
  BOOL bNoSplash = FALSE;
  BOOL bDebug = FALSE;
  std::vector<CString> files;  // the arguments left once the switches are taken, with their case
};

// Switches are whole arguments matched without regard to case; file arguments keep their case.
// "/P" prints only when an argument follows it; "/DEBUG" counts only as the last argument.
// The screen-mode keywords are matched as written ("SCREEN_MODE USER WINDOW 10 20 500 600").
TOwnCommandLine ParseOwnCommandLine(const std::vector<CString>& args);
