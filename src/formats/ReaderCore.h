// What every reader of a foreign file shares: one failure type with one set of words, the central size
// check, bounded file access, text lines, "C" number parsing and checked conversion of reals to
// samples. Every file is untrusted: a reader fails through these helpers, never by a crash, and the
// dispatcher discards whatever a failed reader had built.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CString.h"
#include "ComputationContext.h"
#include "Exceptions.h"
#include "WinTypes.h"

class CFile;

class CKXMatrix16;
class CMask;
struct TSampleStats;

// A foreign file that cannot be read: the user exception of the framework with the reason.
class CReaderException : public CUserException {
 public:
  explicit CReaderException(CString strMessage) : m_strMessage(std::move(strMessage)) {}
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
  const CString& GetMessage() const { return m_strMessage; }

 private:
  CString m_strMessage;
};

// The shared failure words. Each throws CReaderException; pszWhat names the field or the part.
[[noreturn]] void ReaderFailTruncated(const char* pszWhat);    // "file truncated: <what>"
[[noreturn]] void ReaderFailBadValue(const char* pszWhat);     // "invalid value: <what>"
[[noreturn]] void ReaderFailTooLarge(const char* pszWhat);     // "size out of limits: <what>"
[[noreturn]] void ReaderFailUnsupported(const char* pszWhat);  // "unsupported variant: <what>"
[[noreturn]] void ReaderFailNotFormat(const char* pszWhat);    // "not a <what> file"

// ---- the central size check ----------------------------------------------------------------------

// Largest side and number of points a reader builds.
constexpr int64_t READER_MAX_SIDE = 1 << 24;
constexpr int64_t READER_MAX_POINTS = int64_t(1) << 28;
// Largest file read whole.
constexpr uint64_t READER_MAX_FILE_BYTES = uint64_t(1) << 32;

// Passes when 1 <= nx, ny <= READER_MAX_SIDE, nx * ny <= READER_MAX_POINTS and nx * ny elements of
// nElementBytes fit in the bytes that remain (products in 64 bits). Fails with the shared words.
void CheckGridSize(int64_t nx, int64_t ny, uint64_t nElementBytes, uint64_t nBytesRemaining, const char* pszWhat);
// An offset and a length that must lie inside a file of nFileSize bytes.
void CheckSpan(uint64_t nOffset, uint64_t nLength, uint64_t nFileSize, const char* pszWhat);

// ---- files -----------------------------------------------------------------------------------------

// The whole file (at most READER_MAX_FILE_BYTES), opened for reading with writers denied. Throws
// CFileException when it cannot be opened, CReaderException when too large.
std::vector<BYTE> ReadWholeFile(const CString& strPath);
// The file opened for reading with writers denied, or a file over the bytes detection read where they
// are the whole file. Throws CFileException when it cannot be opened.
std::unique_ptr<CFile> OpenReaderFile(const CString& strPath);
// Up to n bytes from the file's position; fewer only at its end.
size_t ReadUpTo(CFile& file, BYTE* p, size_t n);
// At most nMax bytes from the start of the file; an empty vector when it cannot be read. Never
// throws: for detectors.
std::vector<BYTE> ReadFileHead(const CString& strPath, size_t nMax);
// The same bytes as ReadWholeFile and ReadFileHead give, seen in the shared head where it holds them
// (no copy), else read into storage. The view lasts as long as both the shared head and storage.
std::span<const BYTE> ViewWholeFile(const CString& strPath, std::vector<BYTE>& storage);
std::span<const BYTE> ViewFileHead(const CString& strPath, size_t nMax, std::vector<BYTE>& storage);
// At most nMax bytes at an offset, and the file's length; empty when unreadable. Never throws.
std::vector<BYTE> ReadFileRange(const CString& strPath, uint64_t nOffset, size_t nMax, uint64_t* pFileLength);
// Whether the path names an existing regular file.
BOOL IsRegularFile(const CString& strPath);
// The companion of a file: the path with strExt replaced by strCompanionExt (both given in lower
// case), looked for in lower case first, as the writing programs name it, then in the path's own case
// on file systems that tell cases apart; the lower-case path when neither exists.
CString CompanionPath(const CString& strPath, const CString& strExt, const CString& strCompanionExt);
// Whether the path ends with the extension, dot included ("\.PIP"), whatever the case of either.
// The file is not opened.
bool HasFileExtension(const CString& strPath, const char16_t* pszExtension);

// One read of a file's head shared by the detectors (and the loader after them): while an object of
// this class lives, the helpers above (IsRegularFile, ReadFileHead, ReadFileRange, ReadWholeFile)
// answer for its path on this thread from that read wherever it holds what is asked, and go to the
// file otherwise. The head is read at the first question.
class CSharedFileHead {
 public:
  // The head read of a larger file.
  static constexpr size_t MAX_HEAD = size_t(256) << 10;
  // A file up to this length is read whole at the first question: the detectors that look further
  // than the head and the loader that wins then read memory, not the file again.
  static constexpr size_t MAX_WHOLE = size_t(2) << 20;

  // An object made while another lives for the same path on this thread stands aside: the outer
  // one answers, so that a load's detection, its loader and its checks after share one read.
  explicit CSharedFileHead(const CString& strPath);
  ~CSharedFileHead();
  CSharedFileHead(const CSharedFileHead&) = delete;
  CSharedFileHead& operator=(const CSharedFileHead&) = delete;

  // The shared head of the path on this thread; null when none is active for it.
  static CSharedFileHead* For(const CString& strPath);
  // What the caller's own look at the path found, so that the head does not look again.
  void SetKind(bool bRegular, bool bFolder);
  bool IsRegular();
  bool IsFolder();
  // Whether the file could be opened; its length then.
  bool IsOpened();
  uint64_t GetLength();
  // The head's bytes (the whole file when GetLength() equals their count).
  std::span<const BYTE> GetHead();
  // How often the helpers asked this head about its file: a detector that asked nothing judged the
  // file by its name alone.
  uint64_t GetQuestionCount() const { return m_nQuestions; }

 private:
  void Load();

  CString m_strPath;
  bool m_bKindKnown = false;
  bool m_bLoaded = false;
  bool m_bRegular = false;
  bool m_bFolder = false;
  bool m_bOpened = false;
  bool m_bActive = false;
  uint64_t m_nLength = 0;
  // Not zero-filled: every byte kept is read over.
  std::unique_ptr<BYTE[]> m_pHead;
  size_t m_nHead = 0;
  uint64_t m_nQuestions = 0;
  CSharedFileHead* m_pPrevious;
};

// Text lines over bytes: a line ends at its line feed, which is dropped with a carriage return before
// it; a zero byte ends the line's text.
class CTextLineReader {
 public:
  explicit CTextLineReader(std::span<const BYTE> data) : m_data(data) {}
  // FALSE at the end of the data.
  bool NextLine(std::string& strLine);
  size_t Tell() const { return m_pos; }
  size_t Remaining() const { return m_data.size() - m_pos; }
  // The bytes from the current position on (the data part of a text header file).
  std::span<const BYTE> Rest() const { return m_data.subspan(m_pos); }

 private:
  std::span<const BYTE> m_data;
  size_t m_pos = 0;
};

// ---- numbers ---------------------------------------------------------------------------------------

// "C" rules whatever the locale. The leading number of the text after white space; FALSE when there
// is none (the value is then left as it was).
bool ParseLeadingDouble(std::string_view text, double& d, size_t* pnUsed = nullptr);  // pnUsed: chars read
// Base 10, leading part; saturates beyond 64 bits.
bool ParseLeadingInt(std::string_view text, int64_t& n);
// The text after the first "=" with its leading white space removed; the whole line so trimmed when
// it has none.
std::string GetValueAfterEquals(std::string_view line);
std::string TrimText(std::string_view text);
std::string LowerText(std::string_view text);
std::string UpperText(std::string_view text);
// Blank- and tab-separated tokens.
void SplitTokens(std::string_view line, std::vector<std::string_view>& tokens);

// A real to a sample: RoundToLong's rounding, but NaN, infinities and values beyond 32 bits fail the
// load (pszWhat names the field).
LONG RoundSampleChecked(double x, const char* pszWhat);
// A step or scale must be finite and above 0, and held by a float of the own surface files; fails
// with the shared words otherwise.
void CheckPositiveStep(double d, const char* pszWhat);
// A lateral step from the range that a header gives over n points: the range covers n pixels when
// the header says so (a scan or image size), else n - 1 intervals between the first and the last point
// (positions of points). The step and the range must be numbers the program's own surface files hold
// (a nonzero float, either sign: a negative step runs the axis backwards); fails with the shared words
// otherwise.
enum class ERangeSpan { PIXELS, INTERVALS };
double StepFromRange(double dRange, int64_t n, ERangeSpan span, const char* pszWhat);
// A step or length (either sign) that a float of the own surface files holds: finite, and from
// FLT_MIN to FLT_MAX in size.
bool IsStoredStepRepresentable(double d);
// Header text in UTF-8 when it is valid UTF-8 (newer instruments write it so), else Windows-1252.
CString HeaderText(std::string_view text);
// A six-byte real of old DOS files: exponent byte (bias 129, 0 for the value 0), then 39 bits of
// fraction from the least significant byte, the sign in the top bit of the sixth byte.
double Real48ToDouble(const BYTE* p);
// Whether RoundSampleChecked would pass.
bool IsSampleRepresentable(double x);

// Masks every floating-point exception for its lifetime and restores the previous mask after.
class CDisableFloatingExceptions {
 public:
  CDisableFloatingExceptions();
  ~CDisableFloatingExceptions();
  CDisableFloatingExceptions(const CDisableFloatingExceptions&) = delete;
  CDisableFloatingExceptions& operator=(const CDisableFloatingExceptions&) = delete;

 private:
  int m_nPrevious;
};

// ---- building studiables ---------------------------------------------------------------------------

// The thread's context in the metric system, for as long as a reader runs: a matrix the reader makes
// takes the metric axes whatever the caller's unit system, so a format whose steps are micrometres
// and nanometres reads them as such. The load converts what it delivers to the user's system.
class CReaderUnitsScope : public CComputationScope {
 public:
  CReaderUnitsScope();
};

// The file name without folder and extension.
CString NameFromFilePath(const CString& strPath);
// A mask of the matrix size with every cell measured.
CMask* NewMeasuredMask(int nx, int ny);
// Attaches the mask when any point is non-measured, else deletes it (pMask is consumed).
void AttachMaskIfNeeded(CKXMatrix16& matrix, CMask* pMask);
// The metric axes (X and Y steps in µm over mm, Z steps in nm over µm) for a format whose steps are
// metric: a new matrix takes the user's unit system, and a file's lengths do not.
void SetMetricAxes(CKXMatrix16& matrix);
// CompactZRange, the name from the file when still empty, the file path.
void FinishMatrix(CKXMatrix16& matrix, const CString& strPath);
// The same, for a plain matrix without a mask whose every sample went into stats as it was written:
// the compaction takes them instead of a pass of its own over the samples.
void FinishMatrix(CKXMatrix16& matrix, const TSampleStats& stats, const CString& strPath);
// The trace line of a reader that failed, with the reason of the exception. The reason is also kept
// (per thread) as the last reader failure, which the dispatcher hands to the user.
void TraceReaderFailure(const char* pszReader, const CString& strPath, const CString& strReason);
// The reason of the last reader failure on this thread since ClearLastReaderFailure; empty when none.
CString GetLastReaderFailure();
void ClearLastReaderFailure();
// Puts back a reason kept aside (the dispatcher's, around a loader that may give none of its own).
void RestoreLastReaderFailure(const CString& strReason);

// The reason of a failure that is no reader exception, in the shared words where it has them: data
// that ends before a read is a truncated file.
CString ReaderFailureReason(const std::exception& e);
// Runs a loader's work; every reader failure, file exception, truncation or memory exhaustion is
// traced with the reader's name and gives the empty result. What fn built and did not hand out is
// released by its own owners.
template <class F>
auto GuardLoad(const char* pszReader, const CString& strPath, F&& fn) -> decltype(fn()) {
  try {
    CDisableFloatingExceptions guard;
    CReaderUnitsScope units;
    return fn();
  } catch (CException& e) {
    TraceReaderFailure(pszReader, strPath, e.GetErrorText());
  } catch (std::exception& e) {  // CByteStreamError, std::bad_alloc
    TraceReaderFailure(pszReader, strPath, ReaderFailureReason(e));
  }
  return decltype(fn()){};
}
// The same for a detector: any failure answers FALSE, silently.
template <class F>
BOOL GuardDetect(F&& fn) {
  try {
    CReaderUnitsScope units;
    return fn() ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}
