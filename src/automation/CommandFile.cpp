#include "CommandFile.h"
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "WinApp.h"
#include "FileSystem.h"
#include "SpyLog.h"

namespace {

constexpr char16_t kDefaultCommandFile[] = u"Quorlands.log";
constexpr char16_t kStatusFile[] = u"murelith.log";
PFN_COMMAND_STATUS_SINK g_pfnStatusSink = nullptr;
constexpr size_t kMaxCommandFileBytes = 16u << 20;  // a command file is a few lines; more is not one

BOOL IsPlainFileName(const CString& name) {
  return !name.IsEmpty() && name.FindOneOf(u"/\\") < 0 && name != u"." && name != u"..";
}

// The length of the strict UTF-8 sequence at b[i] (no overlong forms, surrogates or values above
// U+10FFFF), its value in cp; 0 when no such sequence starts there. The one decoder of this file:
// a lenient one would take C0 A2 for a quote and C0 8A for a line feed.
size_t Utf8SequenceAt(const unsigned char* b, size_t n, size_t i, char32_t& cp) {
  const unsigned char c = b[i];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len = 0;
  char32_t min = 0;
  if ((c & 0xE0) == 0xC0)
    len = 2, min = 0x80, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0)
    len = 3, min = 0x800, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0)
    len = 4, min = 0x10000, cp = c & 0x07;
  else
    return 0;
  if (n - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b[i + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b[i + k] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool IsValidUtf8(const std::string& s) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  char32_t cp = 0;
  for (size_t i = 0, len; i < s.size(); i += len)
    if ((len = Utf8SequenceAt(b, s.size(), i, cp)) == 0) return false;
  return true;
}

// The bytes a text stands for, whatever it holds (a NUL included): UTF-8, with the bytes of a name
// that were no text (held as U+DC00 + byte) given back as they were.
std::string BytesOf(const CString& text) {
  std::string out;
  const WCHAR* p = text.GetString();
  const int n = text.GetLength();
  const auto put = [&out](char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  for (int i = 0; i < n; ++i) {
    const char32_t c = p[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
      put(0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDCFF) {
      out += static_cast<char>(c - 0xDC00);
    } else {
      put(c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
    }
  }
  return out;
}

CString CommandFileName() {
  CString name = kDefaultCommandFile;
  if (CWinApp* app = AfxGetApp()) name = app->GetProfileString(u"General\\LogFile", u"Filename", kDefaultCommandFile);
  if (!IsPlainFileName(name)) {
    SpyLogPrintf(u"WARNING: command file name \"%s\" is not a plain file name; \"%s\" used\n", name.GetString(),
                 kDefaultCommandFile);
    name = kDefaultCommandFile;
  }
  return name;
}

}  // namespace

CString GetCommandFilePath() { return QGetTempFolder() + CommandFileName(); }

CString GetCommandStatusFilePath() { return QGetTempFolder() + kStatusFile; }

CString DecodeCommandLine(const std::string& strBytes) {
  // Every byte kept, a NUL too: the line is refused whole then, never run cut short at it.
  return IsValidUtf8(strBytes) ? CString::FromUtf8(strBytes)
                               : CString(CStringA(strBytes.data(), static_cast<int>(strBytes.size())));
}

BOOL WriteCommandFile(const CString& strText, BOOL bReplace) {
  // A last line without its line feed is taken for a file still being written.
  std::string bytes = strText.ToUtf8();
  if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
  return QReplacePrivateTempFile(CommandFileName(), bytes.data(), bytes.size(), bReplace);
}

BOOL WriteCommandFileLines(const CStringList& lines, BOOL bReplace) {
  CString text;
  for (POSITION pos = lines.GetHeadPosition(); pos;) text += lines.GetNext(pos) + u"\n";
  return WriteCommandFile(text, bReplace);
}

void RemoveCommandStatusFile() { ::unlink(GetCommandStatusFilePath().ToUtf8().c_str()); }

BOOL ReadCommandFile(CStringList& lines, const CString& strPath, CString* pstrError) {
  // Non-blocking: a FIFO put where the file is polled would wait for a writer for good. A file past
  // the bound is refused whole: a cut last line would run as another command.
  CString error;
  std::string bytes;
  if (!QReadRegularFile(strPath, bytes, error, kMaxCommandFileBytes, true)) {
    // The reason alone: the line names the file itself.
    const CString reason = error.Mid(strPath.GetLength() + 2);
    SpyLogPrintf(u"ERROR: unable to parse command file %s (%s)\n", strPath.GetString(), reason.GetString());
    if (pstrError) *pstrError = u"unable to parse command file " + strPath + u" (" + reason + u")";
    return FALSE;
  }
  // A file whose writer has not ended its last line may be taken in the middle of a name: that
  // line would run as another command (a shorter file name), so nothing of the file is taken.
  if (!bytes.empty() && bytes.back() != '\n') {
    const CString reason = u"its last line has no line feed: the file is not whole";
    SpyLogPrintf(u"ERROR: unable to parse command file %s (%s)\n", strPath.GetString(), reason.GetString());
    if (pstrError) *pstrError = u"unable to parse command file " + strPath + u" (" + reason + u")";
    return FALSE;
  }
  CString block;
  BOOL bInBlock = FALSE;
  size_t from = 0;
  while (from < bytes.size()) {
    size_t end = bytes.find('\n', from);
    if (end == std::string::npos) end = bytes.size();
    std::string raw = bytes.substr(from, end - from);
    from = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const CString line = DecodeCommandLine(raw);
    if (bInBlock) {
      if (line.CompareNoCase(u"TEXT_END") == 0) {
        lines.AddTail(block);
        bInBlock = FALSE;
      } else {
        block += line + u"\n";
      }
      continue;
    }
    if (line.IsEmpty()) continue;
    if (line.Left(10).CompareNoCase(u"TEXT_BEGIN") == 0) {
      block = line + u" ";
      bInBlock = TRUE;
      continue;
    }
    lines.AddTail(line);
  }
  if (bInBlock) {
    SpyLogPrintf(u"Error in text bloc %s, missing TEXT_END line!", block.GetString());
    lines.AddTail(block);
  }
  return TRUE;
}

BOOL WriteCommandStatusFile(BOOL bSucceeded, const CStringArray* pMessages) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char head[64];
  std::snprintf(head, sizeof head, "%s (%04d/%02d/%02d %02d:%02d:%02d)\n", bSucceeded ? "LOG_FILE_OK" : "LOG_FILE_ERROR",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  // One line each, whatever the messages hold: the controlling program reads the file line by line.
  std::string text = head;
  SpyLogWrite(CString(head));
  if (pMessages)
    for (INT_PTR i = 0; i < pMessages->GetSize(); ++i) {
      const std::string line = "ERROR_MESSAGE : \"" + EscapeOutputText(pMessages->GetAt(i)) + "\"\n";
      SpyLogWrite(CString::FromUtf8(line));
      text += line;
    }
  if (g_pfnStatusSink) {
    g_pfnStatusSink(head, pMessages);
    return TRUE;
  }
  return QReplacePrivateTempFile(kStatusFile, text.data(), text.size());
}

std::string EscapeOutputText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto octal = [&out](unsigned char c) {
    char digits[5];
    std::snprintf(digits, sizeof digits, "\\%03o", c);
    out += digits;
  };
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = b[i];
    if (c < 0x80) {
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7F) octal(c);
          else out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    char32_t cp = 0;
    const size_t len = Utf8SequenceAt(b, text.size(), i, cp);
    if (len == 0) {
      octal(c);
      ++i;
      continue;
    }
    const bool control = IsControlCharacter(cp);
    for (size_t k = 0; k < len; ++k) {
      if (control) octal(b[i + k]);
      else out += static_cast<char>(b[i + k]);
    }
    i += len;
  }
  return out;
}

std::string EscapeOutputText(const CString& strText) { return EscapeOutputText(BytesOf(strText)); }

BOOL IsControlCharacter(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

int FindControlCharacter(const CString& strLine, BOOL bLineFeeds) {
  for (int i = 0; i < strLine.GetLength(); ++i) {
    const WCHAR c = strLine[i];
    if (IsControlCharacter(c) && c != u'\t' && !(bLineFeeds && c == u'\n')) return i;
  }
  return -1;
}

void SetCommandStatusSink(PFN_COMMAND_STATUS_SINK pfnSink) { g_pfnStatusSink = pfnSink; }
