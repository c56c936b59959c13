// The program as one step of a batch: a template applied to one data file, or one command file run,
// with no display and no one to answer, then an exit status. Batch engines (GNU parallel, job arrays)
// start one such process per data file; nothing is scheduled here.
#pragma once

#include <vector>

#include "CString.h"

// Exit statuses of a headless run.
enum EHeadlessStatus {
  HEADLESS_DONE = 0,
  HEADLESS_BAD_DATA = 1,      // data not loaded, or not of the template's kind
  HEADLESS_BAD_TEMPLATE = 2,  // template not opened or not applied (also: the program could not start)
  HEADLESS_NOT_WRITTEN = 3,   // an output could not be written
  HEADLESS_MESSAGES = 4,      // outputs written, with messages collected on the way
  HEADLESS_BAD_ARGUMENTS = 64,
};

struct THeadlessArguments {
  CString strTemplate, strData, strCommands, strOutputDir, strLog;
  BOOL bSave = FALSE, bExport = FALSE, bPrint = FALSE;
};

// TRUE when the arguments (without the program's name) ask for a headless run: one of them is an option
// of such a run ("--apply-template", "--commands", "--data", ...), so that an incomplete line is
// refused rather than opened as files in a window.
BOOL IsHeadlessCommandLine(const std::vector<CString>& args);
// The arguments read; FALSE with the reason when they do not make one run (a missing value, an unknown
// option, both or neither of the two modes, options of one mode given to the other).
BOOL ParseHeadlessArguments(const std::vector<CString>& args, THeadlessArguments& out, CString& strError);

// TRUE while the process is a headless run: start-up leaves out windows, splash, timers and sockets.
BOOL IsHeadlessRun();
// TRUE in a headless run that prints ("--print"): only it looks up the system's printers.
BOOL IsHeadlessPrintRun();

// The whole run from main(): returns the exit status.
int RunHeadless(int argc, char** argv);
