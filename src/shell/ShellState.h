// Process-wide state of the application shell that the layers above fill in: the interface
// language, the string translator, the error-messages switch of automation, the absolute-height
// switch, the debug-output switch, and the document that masked messages are recorded in. The application object sets these
// at start-up; until it does, the defaults below hold (English, messages enabled, no debug output,
// no document).
#pragma once

#include <functional>

#include "CString.h"
#include "WinTypes.h"

// The interface language, 0 French, 1 English, 2 German, 3 Italian, 4 Spanish, 5 Japanese,
// 6 Chinese, 7 Polish. 0 from the start of the process until start-up sets it (a start that ends
// before, such as the automation server's, keeps 0).
extern int g_nInterfaceLanguage;

// ---- string translation --------------------------------------------------------------------------

// Installed by the translation manager once its tables are loaded: replaces strText by the
// translation of string nID into the interface language and returns TRUE, or returns FALSE and
// leaves it alone.
using PFN_TRANSLATE_STRING = BOOL (*)(UINT nID, CString& strText);
void SetStringTranslator(PFN_TRANSLATE_STRING pfn);
PFN_TRANSLATE_STRING GetStringTranslator();

// ---- automation switches -------------------------------------------------------------------------

// The application's error-messages-enabled flag (TRUE at start; the command file's "MESSAGES OFF"
// clears it). While it is clear the maskable message boxes record instead of showing.
BOOL AreErrorMessagesEnabled();
void EnableErrorMessages(BOOL bEnable);

// A run marked automated (no one at the screen: command-line batch runs, tests): every message box,
// maskable or not, is written to the trace log instead of being shown.
BOOL IsAutomatedRun();
void SetAutomatedRun(BOOL bAutomated);

// The application's absolute-height switch: cleared at start-up, set for the rest of the run when a
// profiler recipe is imported. The callers of the levelling and the line correction hand it down in
// their computation context (ComputationSettings.h reads it there).
BOOL GetAbsoluteHeightSwitch();
void SetAbsoluteHeightSwitch(BOOL bOn);

// ---- debug output --------------------------------------------------------------------------------

// The "/DEBUG" switch: every trace line also goes to the debug output.
BOOL IsDebugOutputEnabled();
void EnableDebugOutput(BOOL bEnable);

// The debug output (a debugger's output window on other systems). Default: standard error, UTF-8.
using DebugOutputSink = std::function<void(const CString& strText)>;
void SetDebugOutputSink(DebugOutputSink sink);  // empty: back to the default
void WriteDebugOutput(const CString& strText);

// ---- the document of the main window -------------------------------------------------------------

// What the maskable message boxes need of the current document: its refresh state and its
// error-message text (entries separated by ";"), which the command interpreter reports back.
class IMessageTargetDocument {
 public:
  virtual ~IMessageTargetDocument() = default;
  virtual int GetRefreshState() const = 0;
  virtual CString& GetErrorMessageText() = 0;
};

// The refresh state in which masked messages are neither shown nor recorded.
constexpr int REFRESH_STATE_INTERMEDIATE = 5;

// The application installs a function that returns the active document of the main window (null
// when there is none).
using PFN_GET_CURRENT_DOCUMENT = IMessageTargetDocument* (*)();
void SetCurrentDocumentProvider(PFN_GET_CURRENT_DOCUMENT pfn);
IMessageTargetDocument* GetCurrentMessageDocument();

// ---- archives of documents -----------------------------------------------------------------------

class CArchive;

// The document layer installs a function that tells the format version (m_nFormatVersion) of the
// document an archive belongs to, -1 when the archive has none.
using PFN_ARCHIVE_FORMAT_VERSION = int (*)(const CArchive& ar);
void SetArchiveFormatVersionQuery(PFN_ARCHIVE_FORMAT_VERSION pfn);
int GetArchiveFormatVersion(const CArchive& ar);

// The schema a preference record reads with: the one stored in the archive when the archive belongs
// to a document of format version 2 or more, else 1. An object serialised without its class record
// (no stored schema) reads with nCurrentSchema.
UINT GetPrefsReadSchema(CArchive& ar, UINT nCurrentSchema);
