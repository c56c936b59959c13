/*
 * Gives the file readers a common base: file access, checks that throw CReaderException, parsing
 * of numbers and text, and the last steps on a filled matrix. File access first asks the
 * CSharedFileHead that covers the path on this thread and otherwise goes to the disk, so several
 * probes of one file can share a single read. Sizes taken from a header have to pass CheckGridSize
 * or CheckSpan before they drive an allocation or a read. The reason of the last failure is kept
 * per thread until it is cleared or replaced.
 */
#include "ReaderCore.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <memory>
#include <typeinfo>

#include "ByteStream.h"
#include "File.h"
#include "FileSystem.h"
#include "KXMatrix16.h"
#include "LoadBudget.h"
#include "Mask.h"
#include "SplitPath.h"
#include "SpyLog.h"
#include "Utilities.h"

// Cuts the text to nMaxError - 1 characters and terminates it, so a buffer of 5 gets four
// characters and the zero. Without a buffer it just tells whether there is a message.
BOOL CReaderException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  if (pnHelpContext != nullptr) *pnHelpContext = 0;
  if (lpszError == nullptr || nMaxError == 0) return !m_strMessage.IsEmpty();
  const UINT n = std::min<UINT>(static_cast<UINT>(m_strMessage.GetLength()), nMaxError - 1);
  for (UINT i = 0; i < n; ++i) lpszError[i] = m_strMessage.GetString()[i];
  lpszError[n] = 0;
  return !m_strMessage.IsEmpty();
}

namespace {

[[noreturn]] void Fail(const char* pszPrefix, const char* pszWhat, const char* pszSuffix = "") {
  std::string s = pszPrefix;
  s += pszWhat ? pszWhat : "";
  s += pszSuffix;
  throw CReaderException(CString::FromUtf8(s));
}

}  // namespace

void ReaderFailTruncated(const char* pszWhat) { Fail("file truncated: ", pszWhat); }
void ReaderFailBadValue(const char* pszWhat) { Fail("invalid value: ", pszWhat); }
void ReaderFailTooLarge(const char* pszWhat) { Fail("size out of limits: ", pszWhat); }
void ReaderFailUnsupported(const char* pszWhat) { Fail("unsupported variant: ", pszWhat); }
void ReaderFailNotFormat(const char* pszWhat) { Fail("not a ", pszWhat, " file"); }

// The order matters: the sides are bounded first, so the product cannot overflow, and the point
// count is bounded before it is compared with the input. With nElementBytes 0 neither the
// remaining bytes nor the read budget is checked.
void CheckGridSize(int64_t nx, int64_t ny, uint64_t nElementBytes, uint64_t nBytesRemaining, const char* pszWhat) {
  if (nx < 1 || ny < 1 || nx > READER_MAX_SIDE || ny > READER_MAX_SIDE) ReaderFailTooLarge(pszWhat);
  const uint64_t nPoints = static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny);  // < 2^48
  if (nPoints > static_cast<uint64_t>(READER_MAX_POINTS)) ReaderFailTooLarge(pszWhat);
  // Dividing avoids the overflow a product could bring: with 1000 bytes left and 4 per point, 250
  // points pass and 251 are refused.
  if (nElementBytes != 0 && nPoints > nBytesRemaining / nElementBytes) ReaderFailTruncated(pszWhat);
  // Each part fits in what remains; all parts together may not take the input over and over.
  if (nElementBytes != 0 && !CLoadBudget::ChargeRead(nPoints * nElementBytes)) {
    const std::string s = std::string("size out of limits: ") + (pszWhat ? pszWhat : "") + ": " +
                          CLoadBudget::DescribeReadRefusal().ToUtf8();
    throw CReaderException(CString::FromUtf8(s));
  }
}

// The subtraction follows the offset check and so cannot wrap, as nOffset + nLength could. In a
// file of 100 bytes, offset 90 with length 20 fails because 10 remain, while offset 100 with
// length 0 passes.
void CheckSpan(uint64_t nOffset, uint64_t nLength, uint64_t nFileSize, const char* pszWhat) {
  if (nOffset > nFileSize || nLength > nFileSize - nOffset) ReaderFailTruncated(pszWhat);
}

// ---- files -----------------------------------------------------------------------------------------

namespace {
// Top of a stack of heads, one stack per thread, linked through m_pPrevious.
thread_local CSharedFileHead* t_pSharedHead = nullptr;
}  // namespace

// A head for the path already on top stays inactive, so the outer object goes on serving it. An
// active one becomes the top, hence the objects have to be destroyed in reverse order on the
// thread that made them.
CSharedFileHead::CSharedFileHead(const CString& strPath) : m_strPath(strPath), m_pPrevious(t_pSharedHead) {
  if (m_pPrevious != nullptr && m_pPrevious->m_strPath == strPath) return;
  m_bActive = true;
  t_pSharedHead = this;
}

CSharedFileHead::~CSharedFileHead() {
  if (m_bActive) t_pSharedHead = m_pPrevious;
}

// Compares with the top of the stack alone: while a head for another path is active, the outer
// path gets null and its callers read the file themselves.
CSharedFileHead* CSharedFileHead::For(const CString& strPath) {
  CSharedFileHead* p = t_pSharedHead;
  if (p == nullptr || p->m_strPath != strPath) return nullptr;
  ++p->m_nQuestions;
  return p;
}

// Spares Load the stat when the caller already knows the kind. The first answer stands; later
// calls are ignored.
void CSharedFileHead::SetKind(bool bRegular, bool bFolder) {
  if (m_bKindKnown || m_bLoaded) return;
  m_bKindKnown = true;
  m_bRegular = bRegular;
  m_bFolder = bFolder;
}

void CSharedFileHead::Load() {
  if (m_bLoaded) return;
  // Set before the work, so a file that failed is not tried again and the accessors keep giving
  // the same answer.
  m_bLoaded = true;
  if (!m_bKindKnown) {
    struct stat st;
    const bool bFound = ::stat(QPathToNative(m_strPath).c_str(), &st) == 0;
    m_bRegular = bFound && S_ISREG(st.st_mode);
    m_bFolder = bFound && S_ISDIR(st.st_mode);
    m_bKindKnown = true;
  }
  // A folder, a pipe or a missing file is not opened: m_bOpened stays false and the head empty.
  if (!m_bRegular) return;
  try {
    CFile file(m_strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    m_nLength = file.GetLength();
    // Reached once the file is open and its length known. A read error further down leaves this
    // true with a shorter head.
    m_bOpened = true;
    // Up to MAX_WHOLE bytes the entire file is kept, beyond that the first MAX_HEAD. Callers tell
    // the two apart by comparing the head's size with GetLength.
    const size_t nWanted = static_cast<size_t>(m_nLength <= MAX_WHOLE ? m_nLength : MAX_HEAD);
    m_pHead.reset(new BYTE[std::max<size_t>(nWanted, 1)]);
    while (m_nHead < nWanted) {
      const UINT nRead = file.Read(m_pHead.get() + m_nHead, static_cast<UINT>(nWanted - m_nHead));
      if (nRead == 0) break;
      m_nHead += nRead;
    }
  } catch (...) {
    // Whatever was read stays; what lies beyond is asked of the file.
  }
}

// With the kind already known this answers without opening the file; otherwise Load finds the kind
// and reads the head in one go.
bool CSharedFileHead::IsRegular() {
  if (m_bKindKnown) return m_bRegular;
  Load();
  return m_bRegular;
}

bool CSharedFileHead::IsFolder() {
  if (m_bKindKnown) return m_bFolder;
  Load();
  return m_bFolder;
}

bool CSharedFileHead::IsOpened() {
  Load();
  return m_bOpened;
}

uint64_t CSharedFileHead::GetLength() {
  Load();
  return m_nLength;
}

// The span points into m_pHead, so it must not be used after this object is gone.
std::span<const BYTE> CSharedFileHead::GetHead() {
  Load();
  return {m_pHead.get(), m_nHead};
}

BOOL IsRegularFile(const CString& strPath) {
  if (CSharedFileHead* pShared = CSharedFileHead::For(strPath)) return pShared->IsRegular() ? TRUE : FALSE;
  struct stat st;
  // stat follows links, so a link to a regular file counts as one.
  if (::stat(QPathToNative(strPath).c_str(), &st) != 0) return FALSE;
  return S_ISREG(st.st_mode) ? TRUE : FALSE;
}

// Compares the end of the path regardless of case, so pszExtension has to bring its dot: "sdf"
// alone would also match a file named "mysdf".
bool HasFileExtension(const CString& strPath, const char16_t* pszExtension) {
  CString ext(pszExtension);
  const int n = ext.GetLength();
  if (n == 0 || strPath.GetLength() < n) return false;
  CString tail = strPath.Right(n);
  tail.MakeUpper();
  ext.MakeUpper();
  return tail == ext;
}

std::vector<BYTE> ReadWholeFile(const CString& strPath) {
  if (CSharedFileHead* pShared = CSharedFileHead::For(strPath))
    if (pShared->IsOpened() && pShared->GetHead().size() == pShared->GetLength()) {
      CLoadBudget::NoteInputFile(strPath, pShared->GetLength());
      const std::span<const BYTE> head = pShared->GetHead();
      return std::vector<BYTE>(head.begin(), head.end());
    }
  CFile file(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
  const ULONGLONG nLength = file.GetLength();
  // Tested before the vector is allocated, so the file's length cannot ask for more memory than
  // the limit.
  if (nLength > READER_MAX_FILE_BYTES) ReaderFailTooLarge("file");
  CLoadBudget::NoteInputFile(strPath, nLength);
  std::vector<BYTE> data(static_cast<size_t>(nLength));
  size_t nDone = 0;
  while (nDone < data.size()) {
    // Read takes its count as UINT, so a large file is read in pieces of at most 1 GiB.
    const UINT nChunk = static_cast<UINT>(std::min<size_t>(data.size() - nDone, 1u << 30));
    const UINT nRead = file.Read(data.data() + nDone, nChunk);
    if (nRead == 0) break;
    nDone += nRead;
  }
  data.resize(nDone);  // a file that shrank while read: what was there
  return data;
}

// When the shared head holds the entire file, the CMemFile works directly on that buffer without a
// copy. The CSharedFileHead therefore has to outlive the returned file.
std::unique_ptr<CFile> OpenReaderFile(const CString& strPath) {
  std::unique_ptr<CFile> pFile;
  CSharedFileHead* pShared = CSharedFileHead::For(strPath);
  if (pShared && pShared->IsOpened() && pShared->GetHead().size() == pShared->GetLength())
    pFile = std::make_unique<CMemFile>(const_cast<BYTE*>(pShared->GetHead().data()),  // only read
                                       static_cast<UINT>(pShared->GetHead().size()));
  else
    pFile = std::make_unique<CFile>(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
  CLoadBudget::NoteInputFile(strPath, pFile->GetLength());
  return pFile;
}

// Loops because a read may return less than asked. At the end of the file the result is short
// instead of an error, so the caller has to compare it with n. Starting nRead at 1 lets the first
// pass in.
size_t ReadUpTo(CFile& file, BYTE* p, size_t n) {
  size_t nDone = 0;
  for (UINT nRead = 1; nDone < n && nRead != 0; nDone += nRead)
    nRead = file.Read(p + nDone, static_cast<UINT>(std::min<size_t>(n - nDone, 1u << 30)));
  return nDone;
}

std::vector<BYTE> ReadFileHead(const CString& strPath, size_t nMax) {
  return ReadFileRange(strPath, 0, nMax, nullptr);
}

// The span points either into the shared head or into storage, so both have to outlive it. Storage
// is left alone when the shared head serves.
std::span<const BYTE> ViewWholeFile(const CString& strPath, std::vector<BYTE>& storage) {
  if (CSharedFileHead* pShared = CSharedFileHead::For(strPath))
    if (pShared->IsOpened() && pShared->GetHead().size() == pShared->GetLength()) {
      CLoadBudget::NoteInputFile(strPath, pShared->GetLength());
      return pShared->GetHead();
    }
  storage = ReadWholeFile(strPath);
  return storage;
}

std::span<const BYTE> ViewFileHead(const CString& strPath, size_t nMax, std::vector<BYTE>& storage) {
  if (CSharedFileHead* pShared = CSharedFileHead::For(strPath)) {
    // The shared head has already failed on this file, so the disk is not asked a second time.
    if (!pShared->IsRegular() || !pShared->IsOpened()) return {};
    const std::span<const BYTE> head = pShared->GetHead();
    // A file of 100 bytes with nMax 512 needs 100. If the head holds fewer bytes than needed,
    // ReadFileHead below fetches them from the file.
    const uint64_t nWanted = std::min<uint64_t>(pShared->GetLength(), nMax);
    if (nWanted <= head.size()) return std::span<const BYTE>(head.data(), static_cast<size_t>(nWanted));
  }
  storage = ReadFileHead(strPath, nMax);
  return storage;
}

// Gives at most nMax bytes from nOffset on: in a file of 100 bytes, offset 90 with nMax 20 yields
// 10. An offset at or past the end gives an empty vector but still reports the length, whereas a
// file that cannot be opened leaves the length at 0.
std::vector<BYTE> ReadFileRange(const CString& strPath, uint64_t nOffset, size_t nMax, uint64_t* pFileLength) {
  std::vector<BYTE> head;
  if (pFileLength) *pFileLength = 0;
  if (CSharedFileHead* pShared = CSharedFileHead::For(strPath)) {
    if (!pShared->IsRegular() || !pShared->IsOpened()) return head;
    const uint64_t nLength = pShared->GetLength();
    const std::span<const BYTE> shared = pShared->GetHead();
    if (nOffset >= nLength) {
      if (pFileLength) *pFileLength = nLength;
      return head;
    }
    const uint64_t nWanted = std::min<uint64_t>(nLength - nOffset, nMax);
    if (nOffset + nWanted <= shared.size()) {
      CLoadBudget::NoteInputFile(strPath, nLength);
      if (pFileLength) *pFileLength = nLength;
      head.assign(shared.begin() + static_cast<ptrdiff_t>(nOffset), shared.begin() + static_cast<ptrdiff_t>(nOffset + nWanted));
      return head;
    }
  }
  try {
    if (!IsRegularFile(strPath)) return head;
    CFile file(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    const ULONGLONG nLength = file.GetLength();
    CLoadBudget::NoteInputFile(strPath, nLength);
    if (pFileLength) *pFileLength = nLength;
    if (nOffset >= nLength) return head;
    file.Seek(static_cast<LONGLONG>(nOffset), CFile::begin);
    head.resize(static_cast<size_t>(std::min<ULONGLONG>(nLength - nOffset, nMax)));
    size_t nDone = 0;
    while (nDone < head.size()) {
      const UINT nRead = file.Read(head.data() + nDone, static_cast<UINT>(head.size() - nDone));
      if (nRead == 0) break;
      nDone += nRead;
    }
    head.resize(nDone);
  } catch (...) {
    // Bytes read before an exception are dropped, whereas a read that merely ends early keeps what
    // it got.
    head.clear();
  }
  return head;
}

// Lines end at LF, and a CR just before it is dropped; a lone CR does not end a line. A zero byte
// cuts the text but not the line: "ab", zero, "cd", LF gives "ab", and the next call starts after
// the LF. A last line without LF is still returned, and an empty line gives true with empty text.
bool CTextLineReader::NextLine(std::string& strLine) {
  strLine.clear();
  if (m_pos >= m_data.size()) return false;
  const BYTE* p = m_data.data() + m_pos;
  const BYTE* end = m_data.data() + m_data.size();
  const BYTE* lf = std::find(p, end, BYTE('\n'));
  const BYTE* stop = lf;
  if (stop > p && stop[-1] == '\r') --stop;
  const BYTE* nul = std::find(p, stop, BYTE(0));
  strLine.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(nul - p));
  m_pos = static_cast<size_t>((lf == end ? end : lf + 1) - m_data.data());
  return true;
}

// ---- numbers ---------------------------------------------------------------------------------------

namespace {

// A fixed set instead of isspace, so the result does not depend on the locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view SkipBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return text.substr(i);
}

}  // namespace

// The sign is taken off by hand because from_chars refuses a leading plus. It does accept "inf"
// and "nan", so a true result does not promise a finite value.
bool ParseLeadingDouble(std::string_view text, double& d, size_t* pnUsed) {
  const char* const pStart = text.data();
  text = SkipBlanks(text);
  bool bNegative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    bNegative = text[0] == '-';
    text.remove_prefix(1);
  }
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument || r.ptr == text.data()) return false;
  // A number too large or too small for a double still counts as parsed: 1e999 becomes infinity
  // and 1e-999 becomes 0.
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves v untouched: decide between overflow and underflow from the exponent
    v = HUGE_VAL;
    const std::string_view s(text.data(), static_cast<size_t>(r.ptr - text.data()));
    const size_t e = s.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-') v = 0;
  }
  d = bNegative ? -v : v;
  // Counted from the start of the text as passed in, blanks and sign included: "  -2.5mm" gives 6.
  if (pnUsed) *pnUsed = static_cast<size_t>(r.ptr - pStart);
  return true;
}

// Reads the digits up to the first other character, so "12.7" gives 12. Without a digit it returns
// false and leaves n unchanged.
bool ParseLeadingInt(std::string_view text, int64_t& n) {
  text = SkipBlanks(text);
  bool bNegative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    bNegative = text[0] == '-';
    text.remove_prefix(1);
  }
  size_t i = 0;
  uint64_t v = 0;
  bool bOverflow = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    // Tested before multiplying, as v * 10 + digit could wrap. The flag stays set while the
    // remaining digits are passed over.
    if (v > (UINT64_MAX - digit) / 10) bOverflow = true;
    else v = v * 10 + digit;
    ++i;
  }
  if (i == 0) return false;
  // Values beyond 64 bits stick to the nearest limit. The lowest value itself also comes this way,
  // since its magnitude is one above INT64_MAX.
  if (bOverflow || v > static_cast<uint64_t>(INT64_MAX)) n = bNegative ? INT64_MIN : INT64_MAX;
  else n = bNegative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

std::string TrimText(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::string LowerText(std::string_view text) {
  std::string s(text);
  // The cast to unsigned char is needed because tolower is undefined for the negative values a
  // char above 127 may have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string UpperText(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Cuts at the first equals sign, so "a = b=c" gives "b=c". A line without one comes back whole,
// less its leading blanks; trailing blanks are kept.
std::string GetValueAfterEquals(std::string_view line) {
  const size_t eq = line.find('=');
  if (eq != std::string_view::npos) line = line.substr(eq + 1);
  return std::string(SkipBlanks(line));
}

// The tokens are views into the line, so its text has to outlive them.
void SplitTokens(std::string_view line, std::vector<std::string_view>& tokens) {
  tokens.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t b = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > b) tokens.push_back(line.substr(b, i - b));
  }
}

bool IsSampleRepresentable(double x) {
  // RoundToLong adds about a half before truncating: keep the rounded value inside 32 bits
  return std::isfinite(x) && x < 2147483647.0 && x > -2147483648.0;
}

void CheckPositiveStep(double d, const char* pszWhat) {
  // Written as a negated comparison so that a value that is not a number is refused too.
  if (!(d > 0) || !IsStoredStepRepresentable(d)) ReaderFailBadValue(pszWhat);
}

// The sign does not matter here, but zero and anything below the smallest normal float fail: 1e-40
// is refused, and so is 1e39 at the other end.
bool IsStoredStepRepresentable(double d) {
  const double a = std::fabs(d);
  return std::isfinite(d) && a >= FLT_MIN && a <= FLT_MAX;
}

// The span tells whether the range covers n pixels or the n - 1 gaps between points: a range of 10
// with 5 points gives 2 for PIXELS and 2.5 otherwise. Too few intervals are refused before the
// division.
double StepFromRange(double dRange, int64_t n, ERangeSpan span, const char* pszWhat) {
  const int64_t nIntervals = span == ERangeSpan::PIXELS ? n : n - 1;
  if (nIntervals < 1) ReaderFailBadValue(pszWhat);
  const double dStep = dRange / static_cast<double>(nIntervals);
  if (!IsStoredStepRepresentable(dRange) || !IsStoredStepRepresentable(dStep)) ReaderFailBadValue(pszWhat);
  return dStep;
}

CString HeaderText(std::string_view text) {
  if (text.empty()) return CString();
  // Asks just for the length: 0 means the bytes are not valid UTF-8, for example a lone 0xE9, and
  // the text is then read as ANSI. Empty text has left already, as the call would also give 0 for
  // it.
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0) > 0)
    return CString::FromUtf8(text);
  return CString(AnsiToUtf16(text));
}

LONG RoundSampleChecked(double x, const char* pszWhat) {
  if (!IsSampleRepresentable(x)) ReaderFailBadValue(pszWhat);
  return RoundToLong(x);
}

// The trap mask belongs to the calling thread, so the object has to be destroyed on the thread
// that made it. A result of -1 means the mask could not be read, and then nothing is changed.
CDisableFloatingExceptions::CDisableFloatingExceptions() : m_nPrevious(fegetexcept()) {
  if (m_nPrevious != -1) fedisableexcept(FE_ALL_EXCEPT);
}

CDisableFloatingExceptions::~CDisableFloatingExceptions() {
  if (m_nPrevious != -1) {
    // Flags raised meanwhile are cleared before the traps come back, or a pending one could trap
    // on later arithmetic.
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(m_nPrevious);
  }
}

// ---- building studiables ---------------------------------------------------------------------------

CString NameFromFilePath(const CString& strPath) {
  CString strDrive, strDir, strName, strExt;
  SplitPathParts(strPath, strDrive, strDir, strName, strExt);
  return strName;
}

// The caller owns the returned mask and can pass it to AttachMaskIfNeeded once the gaps are
// marked.
CMask* NewMeasuredMask(int nx, int ny) {
  auto pMask = std::make_unique<CMask>(nx, ny);
  pMask->Fill(MASK_MEASURED);
  return pMask.release();
}

// Takes ownership of pMask in any case. A mask without a non-measured point is deleted, and the
// matrix is left without it.
void AttachMaskIfNeeded(CKXMatrix16& matrix, CMask* pMask) {
  std::unique_ptr<CMask> mask(pMask);
  if (!mask) return;
  if (mask->ContainsValue(MASK_NOT_MEASURED)) matrix.SetMask(mask.release());
}

namespace {

// Works on a copy, so the caller's context keeps its own unit system.
CComputationContext MetricContext() {
  CComputationContext context = CurrentComputationContext();
  context.units.bMetricSystem = TRUE;
  return context;
}

}  // namespace

CReaderUnitsScope::CReaderUnitsScope() : CComputationScope(MetricContext()) {}

// The ratio is the number of step units in one length unit: 1000 µm to the mm for X and Y, 1000 nm
// to the µm for Z.
void SetMetricAxes(CKXMatrix16& matrix) {
  for (const SHORT nAxis : {SHORT(1), SHORT(2)}) {
    matrix.SetStepUnit(nAxis, u"\u00B5m");
    matrix.SetLengthUnit(nAxis, u"mm");
    matrix.SetUnitRatio(nAxis, 1000.0);
  }
  matrix.SetStepUnit(3, u"nm");
  matrix.SetLengthUnit(3, u"\u00B5m");
  matrix.SetUnitRatio(3, 1000.0);
}

// The last step of building a matrix, so the samples have to be complete by now. A name the reader
// has set is kept; otherwise the file's name is used.
void FinishMatrix(CKXMatrix16& matrix, const CString& strPath) {
  // The compaction sets the range from its own pass over the samples: a plain matrix that it
  // compacts needs no pass before it.
  if (typeid(matrix) != typeid(CKXMatrix16) || matrix.HasNoUsableHeights()) matrix.RecomputeZRange();
  matrix.CompactZRange(CurrentComputationContext());
  if (matrix.GetName().IsEmpty()) matrix.SetName(NameFromFilePath(strPath));
  matrix.SetFilePath(strPath);
}

// Saves a pass over the samples by using figures gathered while reading. They serve just for a
// plain matrix without a mask and when they count every sample: 900 counted of 1000 falls back to
// the full pass.
void FinishMatrix(CKXMatrix16& matrix, const TSampleStats& stats, const CString& strPath) {
  if (typeid(matrix) != typeid(CKXMatrix16) || matrix.HasNoUsableHeights() || matrix.GetMask() != nullptr ||
      stats.nCount != matrix.GetSampleCount()) {
    FinishMatrix(matrix, strPath);
    return;
  }
  matrix.CompactZRangeOfStats(stats, CurrentComputationContext());
  if (matrix.GetName().IsEmpty()) matrix.SetName(NameFromFilePath(strPath));
  matrix.SetFilePath(strPath);
}

namespace {
thread_local CString t_strLastReaderFailure;
}  // namespace

CString GetLastReaderFailure() { return t_strLastReaderFailure; }
void ClearLastReaderFailure() { t_strLastReaderFailure.Empty(); }
void RestoreLastReaderFailure(const CString& strReason) { t_strLastReaderFailure = strReason; }

// Gives a read past the end the same opening words as ReaderFailTruncated, so both report a short
// file alike.
CString ReaderFailureReason(const std::exception& e) {
  if (const auto* p = dynamic_cast<const CByteStreamPastEnd*>(&e))
    return CString::FromUtf8("file truncated: " + p->Detail());
  return CString::FromUtf8(e.what());
}

void TraceReaderFailure(const char* pszReader, const CString& strPath, const CString& strReason) {
  t_strLastReaderFailure = strReason;
  SpyLogPrintf(u"ERROR: %S(): \"%s\" when reading file \"%s\".\n", pszReader, strReason.GetString(),
               strPath.GetString());
}

// Six bytes: the exponent first, then the fraction from its lowest byte up, with the sign in the
// top bit of the last. An exponent of 130 and a last byte of 0x40 give a fraction of 0.5, hence
// 1.5 * 2 = 3. An exponent of 0 means zero whatever the other bytes hold.
double Real48ToDouble(const BYTE* p) {
  if (p[0] == 0) return 0.0;
  double fraction = 0;
  for (int k = 1; k <= 4; ++k) fraction = (fraction + p[k]) / 256.0;
  fraction = (fraction + (p[5] & 0x7F)) / 128.0;
  const double v = std::ldexp(1.0 + fraction, p[0] - 129);
  return (p[5] & 0x80) ? -v : v;
}

// Tries the path in lower case first, then in its own case with the extension as given or in
// capitals: "/D/Scan.HDR" with ".hdr" and ".img" tries "/d/scan.img", then "/D/Scan.IMG". The
// lower-case path also comes back when neither exists, so the result does not prove that there is
// a file.
CString CompanionPath(const CString& strPath, const CString& strExt, const CString& strCompanionExt) {
  CString lower = strPath;
  lower.MakeLower();
  lower.Replace(strExt, strCompanionExt);
  if (IsRegularFile(lower)) return lower;
  CString own = strPath, ext = strExt, companion = strCompanionExt;
  own.Replace(ext, companion);
  ext.MakeUpper();
  companion.MakeUpper();
  own.Replace(ext, companion);
  return IsRegularFile(own) ? own : lower;
}
