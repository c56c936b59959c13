/*
 * Turns system state and numeric codes into text for messages and diagnostics, and adds a few
 * shell helpers. ThrowLastWin32Error reads the last error, has FormatSystemErrorMessage word it
 * and throws both together. The desktop folder comes from the registry or, when its key cannot be
 * opened, from the user's XDG settings. The formatters map a code to a name through a switch or
 * table and answer an unrecognised code with a fallback text. WriteBufferToFile is best effort and
 * reports no outcome.
 */
#include "Win32Errors.h"

#include <cfenv>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <fstream>
#include <string>

#include "File.h"
#include "FileSystem.h"
#include "PathText.h"
#include "Registry.h"
#include "ShellState.h"

// The error code is read before anything else, because building the message makes further calls
// that could replace it. The exception carries the code as well as the text, so a handler can test
// the number.
void ThrowLastWin32Error(const WCHAR* pszContext) {
  const DWORD dwError = GetLastError();
  CString strMessage;
  if (pszContext)
    strMessage.Format(u"%s : %s", pszContext, FormatSystemErrorMessage(dwError).GetString());
  else
    strMessage = FormatSystemErrorMessage(dwError);
  throw CWin32ErrorException(dwError, strMessage);
}

// The thread's last error is saved first and restored after the lookup, so callers can format a
// message without disturbing the error they are handling. A code without a system text gives an
// empty string.
CString FormatSystemErrorMessage(DWORD dwError) {
  const DWORD dwKeep = GetLastError();
  WCHAR buf[4096] = {};
  // Inserts are ignored because no arguments are passed; a placeholder such as %1 in a system text
  // stays as it is. The size is counted in characters, not bytes.
  const DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError,
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, 4096, nullptr);
  SetLastError(dwKeep);
  return n == 0 ? CString() : CString(buf, static_cast<int>(n));
}

void DebugPrintf(const WCHAR* pszFormat, ...) {
  CString str;
  va_list args;
  va_start(args, pszFormat);
  // va_end has to run even when formatting throws, so the exception is caught, the list closed and
  // the exception passed on.
  try {
    str.FormatV(pszFormat, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  WriteDebugOutput(str);
}

namespace {

// The desktop folder of the user's XDG settings, empty when the home folder is unknown.
CString XdgDesktopFolder() {
  const char* pszHome = std::getenv("HOME");
  if (pszHome == nullptr || *pszHome == 0) return CString();
  const std::string home = pszHome;
  const char* pszConfig = std::getenv("XDG_CONFIG_HOME");
  // The XDG convention puts the settings in ~/.config when the variable is unset or empty.
  const std::string config = (pszConfig && *pszConfig) ? std::string(pszConfig) : home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  // A missing or unreadable file ends this loop at once, which leads to the Desktop folder under
  // the home folder.
  while (std::getline(in, line)) {
    // Searching backwards from position 0 can match only at the start of the line, so
    // commented-out entries are passed over.
    if (line.rfind("XDG_DESKTOP_DIR=", 0) != 0) continue;
    // The key with its equals sign is 16 characters long. With the home folder /home/u, the value
    // "$HOME/Desk" loses its quotes and then becomes /home/u/Desk.
    std::string v = line.substr(16);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    // Only an absolute path is accepted; after any other value the search goes on with the next
    // line.
    if (!v.empty() && v[0] == '/') return CString::FromUtf8(v);
  }
  return CString::FromUtf8(home + "/Desktop");
}

}  // namespace

// The result is TRUE on both return paths. When no folder is found, strFolder keeps its previous
// value, so a caller that needs to know should clear it first and look at it afterwards.
BOOL GetDesktopFolder(CString& strFolder, int nFlag) {
  CString strFound;
  bool bFound = false;
  HKEY hKey = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                   KEY_READ, &hKey) == ERROR_SUCCESS) {
    WCHAR buf[MAX_PATH] = {};
    // The size offered is one character less than the zeroed buffer, so the text stays terminated
    // even if the registry value was stored without a terminator.
    DWORD dwType = 0, cb = sizeof buf - sizeof(WCHAR);
    if (RegQueryValueEx(hKey, u"Desktop", nullptr, &dwType, reinterpret_cast<BYTE*>(buf), &cb) == ERROR_SUCCESS &&
        (dwType == REG_SZ || dwType == REG_EXPAND_SZ))
      strFound = buf;
    RegCloseKey(hKey);
    bFound = true;
  } else {
    strFound = XdgDesktopFolder();
    bFound = !strFound.IsEmpty();
  }
  if (!bFound) return TRUE;

  const int n = strFound.GetLength();
  // nFlag 1 asks for a path ending in a separator, ready for a file name to be appended:
  // /home/u/Desktop becomes /home/u/Desktop/. Any other value removes one trailing separator if
  // there is one.
  if (nFlag == 1) {
    if (n == 0 || !IsPathSeparator(strFound[n - 1])) strFound += PreferredSeparator(strFound);
  } else if (n > 0 && IsPathSeparator(strFound[n - 1])) {
    strFound.Truncate(n - 1);
  }
  strFolder = strFound;
  return TRUE;
}

// ---- diagnostic formatters -----------------------------------------------------------------------

CString GetFPUStatusText() {
  // the status bits of the x87/SSE status word as the runtime reports them
  const int raised = std::fetestexcept(FE_ALL_EXCEPT);
  // The FE_ constants differ between platforms, so each is translated to a fixed bit and the
  // printed number means the same everywhere. The flags are only read, not cleared; they
  // accumulate on the thread until something resets them.
  DWORD dwStatus = 0;
  if (raised & FE_INEXACT) dwStatus |= 0x01;
  if (raised & FE_UNDERFLOW) dwStatus |= 0x02;
  if (raised & FE_OVERFLOW) dwStatus |= 0x04;
  if (raised & FE_DIVBYZERO) dwStatus |= 0x08;
  if (raised & FE_INVALID) dwStatus |= 0x10;
  CString str;
  str.Format(u"_statusfp() = 0x%0X\n", static_cast<unsigned>(dwStatus));
  static const struct {
    DWORD dwBit;
    const char16_t* pszFormat;
  } kBits[] = {{0x01, u"_SW_INEXACT (0x%0X)\n"},
               {0x02, u"_SW_UNDERFLOW (0x%0X)\n"},
               {0x04, u"_SW_OVERFLOW (0x%0X)\n"},
               {0x08, u"_SW_ZERODIVIDE (0x%0X)\n"},
               {0x10, u"_SW_INVALID (0x%0X)\n"}};
  // One line follows for each set bit, in table order. After an inexact result and a division by
  // zero the status is 0x9, followed by the lines for 0x1 and 0x8.
  for (const auto& b : kBits)
    if (dwStatus & b.dwBit) str.AppendFormat(b.pszFormat, static_cast<unsigned>(b.dwBit));
  return str;
}

CString GetFPClassText(double x) {
  const char16_t* pszName;
  const char16_t* pszDescription;
  // signbit is used because a comparison with 0 cannot tell -0 from +0.
  const bool bNegative = std::signbit(x);
  switch (std::fpclassify(x)) {
    case FP_NAN:
      // fpclassify has one class for both kinds of NaN, so they are separated here. The sign of a
      // NaN is not reported.
      if (issignaling(x)) {
        pszName = u"_FPCLASS_SNAN";
        pszDescription = u"Signaling NaN";
      } else {
        pszName = u"_FPCLASS_QNAN";
        pszDescription = u"Quiet NaN";
      }
      break;
    case FP_INFINITE:
      pszName = bNegative ? u"_FPCLASS_NINF" : u"_FPCLASS_PINF";
      pszDescription = bNegative ? u"Negative infinity (-INF)" : u"Positive infinity (+INF)";
      break;
    case FP_NORMAL:
      pszName = bNegative ? u"_FPCLASS_NN" : u"_FPCLASS_PN";
      pszDescription = bNegative ? u"Negative normalized non-zero" : u"Positive normalized non-zero";
      break;
    case FP_SUBNORMAL:
      pszName = bNegative ? u"_FPCLASS_ND" : u"_FPCLASS_PD";
      pszDescription = bNegative ? u"Negative denormalized" : u"Positive denormalized";
      break;
    case FP_ZERO:
      pszName = bNegative ? u"_FPCLASS_NZ" : u"_FPCLASS_PZ";
      pszDescription = bNegative ? u"Negative zero (-0)" : u"Positive 0 (+0)";
      break;
    default:
      // Neither text pointer is set on this path, so it returns before the common formatting
      // below.
      return CString(u"ERROR: GetClassFPValue(), _fpclass() returned an unknown value.\n");
  }
  CString str;
  // For -0.0 this gives "_FPCLASS_NZ: Negative zero (-0)." and a line break.
  str.Format(u"%s: %s.\n", pszName, pszDescription);
  return str;
}

// The names stand in the order of the standard format numbers, which begin at 1, so the index is
// the number less one: 13 gives CF_UNICODETEXT. Inserting or reordering a name would shift the
// answers. 0 and anything above 14 give the fallback text.
CString GetClipboardFormatText(UINT nFormat) {
  static const char16_t* const kNames[] = {u"CF_TEXT",     u"CF_BITMAP",  u"CF_METAFILEPICT", u"CF_SYLK",
                                           u"CF_DIF",      u"CF_TIFF",    u"CF_OEMTEXT",      u"CF_DIB",
                                           u"CF_PALETTE",  u"CF_PENDATA", u"CF_RIFF",         u"CF_WAVE",
                                           u"CF_UNICODETEXT", u"CF_ENHMETAFILE"};
  if (nFormat >= 1 && nFormat <= 14) return CString(kNames[nFormat - 1]);
  return CString(u"unknown format");
}

// The values are single bits that can be combined, but only one medium at a time is named. A
// combination such as 1 | 4 = 5 reaches the default case and is shown as a number.
CString GetTymedName(DWORD dwTymed) {
  switch (dwTymed) {
    case 0: return CString(u"TYMED_NULL");
    case 1: return CString(u"TYMED_HGLOBAL");
    case 2: return CString(u"TYMED_FILE");
    case 4: return CString(u"TYMED_ISTREAM");
    case 8: return CString(u"TYMED_ISTORAGE");
    case 16: return CString(u"TYMED_GDI");
    case 32: return CString(u"TYMED_MFPICT");
    case 64: return CString(u"TYMED_ENHMF");
    default: {
      CString str;
      str.Format(u"unknown TYMED value (%#0x)", static_cast<unsigned>(dwTymed));
      return str;
    }
  }
}

namespace {

// Both pointers refer to string literals, so entries own nothing and need no cleanup.
struct TExceptionCode {
  DWORD dwCode;
  const char16_t* pszName;
  const char16_t* pszDescription;
};

// The table is searched from the front, so its order is free, but a code entered twice would only
// ever yield its first entry.
const TExceptionCode kExceptionCodes[] = {
    {0xC0000005, u"EXCEPTION_ACCESS_VIOLATION",
     u"The thread tried to read from or write to a virtual address for which it does not have the appropriate "
     u"access. "},
    {0xC000008C, u"EXCEPTION_ARRAY_BOUNDS_EXCEEDED",
     u"The thread tried to access an array element that is out of bounds and the underlying hardware supports "
     u"bounds checking. "},
    {0x80000003, u"EXCEPTION_BREAKPOINT", u"A breakpoint was encountered. "},
    {0x80000002, u"EXCEPTION_DATATYPE_MISALIGNMENT",
     u"The thread tried to read or write data that is misaligned on hardware that does not provide alignment. "
     u"For example, 16-bit values must be aligned on 2-byte boundaries; 32-bit values on 4-byte boundaries, "
     u"and so on. "},
    {0xC000008D, u"EXCEPTION_FLT_DENORMAL_OPERAND",
     u"One of the operands in a floating-point operation is denormal. A denormal value is one that is too small "
     u"to represent as a standard floating-point value. "},
    {0xC000008E, u"EXCEPTION_FLT_DIVIDE_BY_ZERO",
     u"The thread tried to divide a floating-point value by a floating-point divisor of zero. "},
    {0xC000008F, u"EXCEPTION_FLT_INEXACT_RESULT",
     u"The result of a floating-point operation cannot be represented exactly as a decimal fraction. "},
    {0xC0000090, u"EXCEPTION_FLT_INVALID_OPERATION",
     u"This exception represents any floating-point exception not included in this list. "},
    {0xC0000091, u"EXCEPTION_FLT_OVERFLOW",
     u"The exponent of a floating-point operation is greater than the magnitude allowed by the corresponding "
     u"type. "},
    {0xC0000092, u"EXCEPTION_FLT_STACK_CHECK",
     u"The stack overflowed or underflowed as the result of a floating-point operation. "},
    {0xC0000093, u"EXCEPTION_FLT_UNDERFLOW",
     u"The exponent of a floating-point operation is less than the magnitude allowed by the corresponding "
     u"type. "},
    {0xC000001D, u"EXCEPTION_ILLEGAL_INSTRUCTION", u"The thread tried to execute an invalid instruction. "},
    {0xC0000006, u"EXCEPTION_IN_PAGE_ERROR",
     u"The thread tried to access a page that was not present, and the system was unable to load the page. For "
     u"example, this exception might occur if a network connection is lost while running a program over the "
     u"network. "},
    {0xC0000094, u"EXCEPTION_INT_DIVIDE_BY_ZERO",
     u"The thread tried to divide an integer value by an integer divisor of zero. "},
    {0xC0000095, u"EXCEPTION_INT_OVERFLOW",
     u"The result of an integer operation caused a carry out of the most significant bit of the result. "},
    {0xC0000026, u"EXCEPTION_INVALID_DISPOSITION",
     u"An exception handler returned an invalid disposition to the exception dispatcher. Programmers using a "
     u"high-level language such as C should never encounter this exception. "},
    {0xC0000025, u"EXCEPTION_NONCONTINUABLE_EXCEPTION",
     u"The thread tried to continue execution after a noncontinuable exception occurred. "},
    {0xC0000096, u"EXCEPTION_PRIV_INSTRUCTION",
     u"The thread tried to execute an instruction whose operation is not allowed in the current machine mode. "},
    {0x80000004, u"EXCEPTION_SINGLE_STEP",
     u"A trace trap or other single-instruction mechanism signaled that one instruction has been executed. "},
    {0xC00000FD, u"EXCEPTION_STACK_OVERFLOW", u"The thread used up its stack."},
};

// The pointer leads into the constant table and stays valid for the whole run. It is null for an
// unlisted code, which both callers check before use.
const TExceptionCode* FindExceptionCode(DWORD dwCode) {
  for (const TExceptionCode& e : kExceptionCodes)
    if (e.dwCode == dwCode) return &e;
  return nullptr;
}

}  // namespace

// 0xC0000094, for example, gives EXCEPTION_INT_DIVIDE_BY_ZERO.
CString GetExceptionCodeName(DWORD dwCode) {
  const TExceptionCode* p = FindExceptionCode(dwCode);
  return CString(p ? p->pszName : u"unknown exception");
}

// The text comes back as stored, including the trailing blank that most entries have, which
// matters when it is joined to other text or compared.
CString GetExceptionCodeDescription(DWORD dwCode) {
  const TExceptionCode* p = FindExceptionCode(dwCode);
  return CString(p ? p->pszDescription : u"no description available");
}

// pData must hold at least dwSize bytes. A null pointer or a file that cannot be opened ends the
// call silently, so a caller that depends on the file has to check for it.
void WriteBufferToFile(const WCHAR* pszPath, const void* pData, DWORD dwSize) {
  if (pszPath == nullptr || pData == nullptr) return;
  try {
    CFile file;
    if (!file.Open(pszPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return;
    file.Write(pData, dwSize);
    // Closing inside the try block means that a file error raised here is swallowed just like one
    // from Write. Exceptions of other types still reach the caller.
    file.Close();
  } catch (const CFileException&) {
  }
}
