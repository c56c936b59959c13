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

// Strict UTF-8: no overlong forms, surrogates or values above U+10FFFF.
bool IsValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    unsigned min = 0, value = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, min = 0x80, value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, min = 0x800, value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, min = 0x10000, value = c & 0x07;
    } else {
      return false;
    }
    for (size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      value = (value << 6) | (d & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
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
  return IsValidUtf8(strBytes) ? CString::FromUtf8(strBytes) : CString(strBytes.c_str());
}

BOOL WriteCommandFile(const CString& strText, BOOL bReplace) {
  const std::string bytes = strText.ToUtf8();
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
      const std::string line = "ERROR_MESSAGE : \"" + EscapeOutputText(pMessages->GetAt(i).ToUtf8()) + "\"\n";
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
    const size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    char32_t cp = len == 4 ? c & 0x07 : len == 3 ? c & 0x0F : c & 0x1F;
    bool ok = len > 0 && i + len <= text.size();
    for (size_t k = 1; ok && k < len; ++k) {
      ok = (b[i + k] & 0xC0) == 0x80;
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    ok = ok && !(len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
    if (!ok) {
      octal(c);
      ++i;
      continue;
    }
    const bool control = (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
    for (size_t k = 0; k < len; ++k) {
      if (control) octal(b[i + k]);
      else out += static_cast<char>(b[i + k]);
    }
    i += len;
  }
  return out;
}

void SetCommandStatusSink(PFN_COMMAND_STATUS_SINK pfnSink) { g_pfnStatusSink = pfnSink; }
