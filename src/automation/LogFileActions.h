// The command interpreter: runs the lines of a command file (or of the application's command queue)
// on a document and answers the controlling program through the status file.
#pragma once

#include <utility>
#include <vector>

#include "CString.h"
#include "List.h"
#include "Object.h"

class CKXDocument;
class CKXView;

class CLogFileActions : public CObject {
  DECLARE_DYNAMIC(CLogFileActions)

 public:
  // What one run carries from command to command.
  struct TRunState {
    BOOL bAutoSave = TRUE;
    BOOL bStopOnError = FALSE;
  };

  // A run stops, with an answer that says so, after this many failing lines: a file of failures is
  // not a batch anyone meant to run.
  static constexpr int kMaxFailingLines = 1000;

  CLogFileActions() = default;
  // A run dropped before its end (the program closing) still answers the controlling program.
  ~CLogFileActions() override;

  // Runs the lines in order on the document; pInterval is the caller's poll interval, which commands
  // may change. FALSE when there was nothing to run or the run was stopped (a failing command in
  // stop-on-error mode, or too many failing lines).
  BOOL RunCommands(const CStringList& commands, UINT* pInterval, CKXDocument* pDocument);

  // The same run in slices, for a caller that lets the user's events through between them. BeginRun
  // takes the lines (FALSE when there are none: nothing runs, no answer is written); each RunSlice
  // runs lines for about nMilliseconds (at least one line) and returns TRUE once the run has ended and
  // answered. The document must outlive the run; it is not touched between slices.
  BOOL BeginRun(const CStringList& commands, CKXDocument* pDocument);
  BOOL RunSlice(UINT* pInterval, UINT nMilliseconds);
  BOOL IsRunning() const { return m_bRunning; }
  CKXDocument* GetRunDocument() const { return m_pDocument; }
  // After the end: FALSE when the run was stopped.
  BOOL GetRunResult() const { return m_bResult; }

  // One command through the keyword table; TRUE when it succeeded.
  virtual BOOL ExecuteCommand(const CString& strKeyword, const CString& strArgument, UINT* pInterval,
                              CKXDocument* pDocument, CKXView* pView, TRunState& state);

  // The text between the first two double quotes; the whole argument without a quote, the rest after
  // a lone one. *pEnd (when given) receives the closing quote's position counted from the character
  // after the opening one, plus one; 0 without a closing quote.
  static CString GetCommandArgument(const CString& strArgument, int* pEnd = nullptr);
  // A decimal integer at the start of the text (after blanks, with an optional sign), up to the first
  // character that is not a digit; 0 without digits. Held to the int range.
  static int ReadCommandInteger(const CString& strText);

  // ---- templates, batches and refresh ----
  // The template document replayed on the document's source studiables, the document then named
  // after the template and its first studiable (never saved). FALSE when the template is not applied.
  static BOOL ApplyTemplate(const CString& strTemplate, CKXDocument* pDocument);
  // "template" "mask" [PRINT] [SAVE] [EXPORT]: the template applied to every data file of the mask,
  // in name order; files that do not load or take it are skipped. FALSE when an export fails.
  static BOOL BatchApplyTemplate(const CString& strArgument, CKXDocument* pDocument);
  // "mask" ["export file"]: every matching document read, printed and exported. FALSE when an export
  // fails.
  static BOOL BatchPrintDocuments(const CString& strArgument, CKXDocument* pDocument);
  // "rough" and "part7.vlk" give "rough--part7.qrl".
  static CString BuildBatchResultName(const CString& strFirst, const CString& strSecond);
  // The bank's studiables read again from their own-format files, what derives from them re-run.
  // nMacroMode 5 (intermediate, no message) or 4 (complete); the mode is 0 again on return.
  static BOOL Refresh(CKXDocument* pDocument, int nMacroMode);

 protected:
  // FALSE once an unknown keyword has been logged in this run: the others are only counted.
  BOOL m_bLogUnknownKeyword = TRUE;

 private:
  void EndRun(BOOL bSucceeded, const CString& strStopReason);

  CStringList m_lines;
  CKXDocument* m_pDocument = nullptr;
  TRunState m_state;
  BOOL m_bRunning = FALSE;
  BOOL m_bResult = FALSE;
  BOOL m_bFailed = FALSE;
  BOOL m_bNoMorePauses = FALSE;
  int m_nFailures = 0;
  int m_nLine = 0;  // the lines taken so far
  // Failures by kind (the keyword; one kind for all unknown keywords), in order of first failure.
  std::vector<std::pair<CString, int>> m_failureKinds;
};
