#include "CommandFile.h"

#include <fcntl.h>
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
constexpr size_t kMaxCommandFileBytes = 16u << 20;  // a command file is a few lines; more is not one

BOOL IsPlainFileName(const CString& name) {
  return !name.IsEmpty() && name.FindOneOf(u"/\\") < 0 && name != u"." && name != u"..";
}

}  // namespace

CString GetCommandFilePath() {
  CString name = kDefaultCommandFile;
  if (CWinApp* app = AfxGetApp()) name = app->GetProfileString(u"General\\LogFile", u"Filename", kDefaultCommandFile);
  if (!IsPlainFileName(name)) {
    SpyLogPrintf(u"WARNING: command file name \"%s\" is not a plain file name; \"%s\" used\n", name.GetString(),
                 kDefaultCommandFile);
    name = kDefaultCommandFile;
  }
  return QGetTempFolder() + name;
}

BOOL ReadCommandFile(CStringList& lines, const CString& strPath) {
  const int fd = QOpenNoFollow(strPath.ToUtf8(), O_RDONLY);
  if (fd < 0) {
    const int error = errno;
    SpyLogPrintf(u"ERROR: unable to parse command file %s (%S)\n", strPath.GetString(), std::strerror(error));
    return FALSE;
  }
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < kMaxCommandFileBytes;)
    bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  CString block;
  BOOL bInBlock = FALSE;
  size_t from = 0;
  while (from < bytes.size()) {
    size_t end = bytes.find('\n', from);
    if (end == std::string::npos) end = bytes.size();
    std::string raw = bytes.substr(from, end - from);
    from = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const CString line(raw.c_str());  // 8-bit text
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
  std::vector<CString> lines{CString(head)};
  if (pMessages)
    for (INT_PTR i = 0; i < pMessages->GetSize(); ++i)
      lines.push_back(u"ERROR_MESSAGE : \"" + pMessages->GetAt(i) + u"\"\n");
  std::string text;
  for (const CString& line : lines) {
    SpyLogWrite(line);
    text += Utf16ToAnsi(std::u16string_view(line.GetString(), static_cast<size_t>(line.GetLength())));  // 8-bit text, as the command file
  }
  const int fd = QOpenPrivateTempFile(kStatusFile, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return FALSE;
  const BOOL ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}
