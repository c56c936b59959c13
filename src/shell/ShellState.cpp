/*
 * Holds the shell's process-wide switches and the function pointers that other layers install, and
 * calls those functions on request. The switches and pointers kept in atomics can be set and read
 * from different threads without a lock. The debug sink is a std::function, so a mutex guards it
 * instead. As long as no function is installed, queries give a neutral answer: no document, or
 * format version -1.
 */
#include "ShellState.h"
#include "BatchProcess.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "Archive.h"

int g_nInterfaceLanguage = 0;  // French until start-up sets the stored or chosen language

namespace {

std::atomic<PFN_TRANSLATE_STRING> s_pfnTranslate{nullptr};
std::atomic<BOOL> s_bErrorMessages{TRUE};
std::atomic<BOOL> s_bAutomated{FALSE};
std::atomic<BOOL> s_bAbsoluteHeight{FALSE};
std::atomic<BOOL> s_bDebugOutput{FALSE};
std::atomic<PFN_GET_CURRENT_DOCUMENT> s_pfnCurrentDocument{nullptr};

// The mutex and the sink are created on first use, so debug output works even while other static
// objects are still being constructed.
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
DebugOutputSink& Sink() {
  static DebugOutputSink sink;
  return sink;
}

}  // namespace

void SetStringTranslator(PFN_TRANSLATE_STRING pfn) { s_pfnTranslate = pfn; }
PFN_TRANSLATE_STRING GetStringTranslator() { return s_pfnTranslate; }

BOOL AreErrorMessagesEnabled() { return s_bErrorMessages; }
// Any nonzero argument is stored as TRUE, so callers may compare the result with TRUE; the other
// switches do the same.
void EnableErrorMessages(BOOL bEnable) { s_bErrorMessages = bEnable ? TRUE : FALSE; }

BOOL IsAutomatedRun() { return s_bAutomated; }
void SetAutomatedRun(BOOL bAutomated) { s_bAutomated = bAutomated ? TRUE : FALSE; }

BOOL GetAbsoluteHeightSwitch() { return s_bAbsoluteHeight; }
void SetAbsoluteHeightSwitch(BOOL bOn) { s_bAbsoluteHeight = bOn ? TRUE : FALSE; }

BOOL IsDebugOutputEnabled() { return s_bDebugOutput; }
void EnableDebugOutput(BOOL bEnable) { s_bDebugOutput = bEnable ? TRUE : FALSE; }

void SetDebugOutputSink(DebugOutputSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(sink);
}

void WriteDebugOutput(const CString& strText) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (Sink()) {
    // The sink runs with the mutex held, so it must not call WriteDebugOutput or
    // SetDebugOutputSink itself.
    Sink()(strText);
    return;
  }
  const std::string s = strText.ToUtf8();
  std::fwrite(s.data(), 1, s.size(), stderr);
  std::fflush(stderr);
}

void SetCurrentDocumentProvider(PFN_GET_CURRENT_DOCUMENT pfn) { s_pfnCurrentDocument = pfn; }

IMessageTargetDocument* GetCurrentMessageDocument() {
  // Loaded once into a local, so that the null test and the call see the same pointer even if
  // another thread replaces it in between.
  PFN_GET_CURRENT_DOCUMENT pfn = s_pfnCurrentDocument;
  return pfn ? pfn() : nullptr;
}

namespace {
std::atomic<PFN_ARCHIVE_FORMAT_VERSION> s_pfnFormatVersion{nullptr};
}

void SetArchiveFormatVersionQuery(PFN_ARCHIVE_FORMAT_VERSION pfn) { s_pfnFormatVersion = pfn; }

int GetArchiveFormatVersion(const CArchive& ar) {
  PFN_ARCHIVE_FORMAT_VERSION pfn = s_pfnFormatVersion;
  return pfn ? pfn(ar) : -1;
}

UINT GetPrefsReadSchema(CArchive& ar, UINT nCurrentSchema) {
  // This also covers -1, so an archive without a document reads with schema 1.
  if (GetArchiveFormatVersion(ar) < 2) return 1;
  const UINT nSchema = ar.GetObjectSchema();
  return nSchema == static_cast<UINT>(-1) ? nCurrentSchema : nSchema;
}

// ---- batch processes -----------------------------------------------------------------------------

namespace {
BOOL s_bBatchProcess = FALSE;
}  // namespace

BOOL IsBatchProcess() { return s_bBatchProcess; }
void SetBatchProcess(BOOL bBatch) { s_bBatchProcess = bBatch ? TRUE : FALSE; }
