// Initialisation files (GetPrivateProfileString and friends). Lines the calls do not touch are kept as
// they were, and the file keeps its encoding and line ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "CString.h"
#include "Registry.h"
#include "FileSystem.h"
#include "RegistryInternal.h"

namespace {

// Reads and edits section/key text files without caching: each call loads the whole file into a
// vector of lines, scans it for the section and then the key. Reads copy out a value or a list of
// names; a write changes just the lines concerned, encodes them all again and replaces the file.
// Threads of this process take turns through g_iniMutex. A write also holds a lock on the folder
// from before the load until after the replacement, so two writers using that lock cannot lose
// each other's edits. Reads take no folder lock and rely on the file being replaced whole by a
// rename.
enum class Encoding { Utf8, Utf8Bom, Utf16Le, Ansi };

struct IniFile {
  std::vector<std::u16string> lines;
  Encoding encoding = Encoding::Utf8;
  // Set by Load as soon as one line ends in CR LF; Encode then ends every line that way.
  bool crlf = false;
};

std::mutex g_iniMutex;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Compares unit by unit after upper-casing, so texts of different length can be rejected at once.
bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (WCharToUpper(a[i]) != WCharToUpper(b[i])) return false;
  return true;
}

// A bare file name lives in the registry folder; other paths are taken as they are.
std::string IniPath(LPCTSTR lpFileName) {
  std::string path = qreg::EncodeUtf8(lpFileName ? std::u16string_view(lpFileName) : std::u16string_view());
  // Done before the search for a slash, so that a name such as sub\a.ini counts as a path and not
  // as a bare name.
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty()) return path;
  if (path.find('/') == std::string::npos) {
    std::string folder = qreg::RegistryFolder();
    if (folder.empty()) return std::string();
    return folder + "/" + path;
  }
  return path;
}

// false when the file exists but cannot be read; a missing file is an empty one.
bool Load(const std::string& path, IniFile& f) {
  // Resetting first means a missing file leaves no lines and the defaults for a new one: UTF-8
  // without a mark, LF line ends.
  f = IniFile();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  std::string bytes;
  LONG err = qreg::ReadWholeFile(fd, bytes);
  close(fd);
  if (err != ERROR_SUCCESS) return false;

  std::u16string text;
  // The order of the tests matters: byte order marks first, then strict UTF-8, and ANSI only when
  // the bytes are not valid UTF-8. Pure ASCII therefore counts as UTF-8.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    f.encoding = Encoding::Utf16Le;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    f.encoding = Encoding::Utf8Bom;
    if (!qreg::DecodeUtf8(std::string_view(bytes).substr(3), text)) text = AnsiToUtf16(bytes.substr(3));
  } else if (qreg::DecodeUtf8(bytes, text)) {
    f.encoding = Encoding::Utf8;
  } else {
    f.encoding = Encoding::Ansi;
    text = AnsiToUtf16(bytes);
  }

  size_t pos = 0;
  // A final newline adds no empty line: "a\nb\n" gives two lines, because pos then equals the
  // text's size. Encode ends each line with a newline, so the count stays the same over a load and
  // a write.
  while (pos < text.size()) {
    size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == u'\r') {
      line.pop_back();
      f.crlf = true;
    }
    f.lines.push_back(std::move(line));
    pos = end + 1;
  }
  return true;
}

std::string Encode(const IniFile& f) {
  std::u16string text;
  for (const auto& line : f.lines) {
    text += line;
    text += f.crlf ? u"\r\n" : u"\n";
  }
  switch (f.encoding) {
    case Encoding::Utf16Le: {
      std::string out = "\xFF\xFE";
      for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
      }
      return out;
    }
    case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + qreg::EncodeUtf8(text);
    case Encoding::Ansi: return Utf16ToAnsi(text);
    case Encoding::Utf8: break;
  }
  return qreg::EncodeUtf8(text);
}

// Text after the first closing bracket is ignored, so "[ Main ] x" yields "Main". The name is a
// view into the line passed in and lives no longer than that line.
bool SectionName(std::u16string_view line, std::u16string_view& name) {
  line = Trim(line);
  if (line.empty() || line.front() != u'[') return false;
  size_t close = line.find(u']');
  if (close == std::u16string_view::npos) return false;
  name = Trim(line.substr(1, close - 1));
  return true;
}

// Splits at the first equals sign, so "a = b=c" gives key "a" and value "b=c". Both results are
// views into the line; lines starting with a semicolon or lacking an equals sign are no entries.
bool KeyLine(std::u16string_view line, std::u16string_view& key, std::u16string_view& value) {
  std::u16string_view t = Trim(line);
  if (t.empty() || t.front() == u';') return false;
  size_t eq = line.find(u'=');
  if (eq == std::u16string_view::npos) return false;
  key = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  return true;
}

// Line range [header, end) of the first section of that name; header == lines.size() when absent.
void FindSection(const IniFile& f, std::u16string_view section, size_t& header, size_t& end) {
  header = end = f.lines.size();
  for (size_t i = 0; i < f.lines.size(); ++i) {
    std::u16string_view name;
    if (!SectionName(f.lines[i], name)) continue;
    if (header == f.lines.size()) {
      if (SameText(name, section)) header = i;
    } else {
      end = i;
      return;
    }
  }
}

// Returns end when the key is missing; of duplicate keys the first wins. Call it only with a
// header that FindSection found.
size_t FindKey(const IniFile& f, size_t header, size_t end, std::u16string_view key) {
  for (size_t i = header + 1; i < end; ++i) {
    std::u16string_view k, v;
    if (KeyLine(f.lines[i], k, v) && SameText(k, key)) return i;
  }
  return end;
}

// Removes one matching pair of quotes. KeyLine has already trimmed the value, so quotes are how an
// entry keeps blanks at its ends; a lone quote character stays as it is.
std::u16string Unquote(std::u16string_view v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::u16string(v);
}

// Copies a list of zero-terminated names with the final extra zero, cut to fit as Windows cuts it.
DWORD CopyList(const std::vector<std::u16string>& names, LPTSTR out, DWORD nSize) {
  std::u16string all;
  for (const auto& n : names) {
    all += n;
    all += u'\0';
  }
  if (all.size() + 1 <= nSize) {
    std::copy(all.begin(), all.end(), out);
    out[all.size()] = 0;
    return static_cast<DWORD>(all.size());
  }
  // With room for one unit, nSize - 2 would wrap around, as DWORD is unsigned.
  if (nSize < 2) {
    out[0] = 0;
    return 0;
  }
  std::copy(all.begin(), all.begin() + (nSize - 2), out);
  out[nSize - 2] = 0;
  out[nSize - 1] = 0;
  return nSize - 2;
}

// nSize must be at least 1, or nSize - 1 wraps. "hello" with nSize 4 becomes "hel" and returns 3;
// the terminator is not counted.
DWORD CopyText(std::u16string_view s, LPTSTR out, DWORD nSize) {
  size_t n = std::min<size_t>(s.size(), nSize - 1);
  std::copy(s.begin(), s.begin() + n, out);
  out[n] = 0;
  return static_cast<DWORD>(n);
}

// The value of an entry, or false when the file, section or entry is missing.
bool ReadEntry(LPCTSTR lpAppName, LPCTSTR lpKeyName, LPCTSTR lpFileName, std::u16string& value) {
  std::string path = IniPath(lpFileName);
  IniFile f;
  if (path.empty() || !Load(path, f)) return false;
  size_t header, end;
  FindSection(f, lpAppName, header, end);
  if (header == f.lines.size()) return false;
  size_t i = FindKey(f, header, end, lpKeyName);
  if (i == end) return false;
  std::u16string_view k, v;
  KeyLine(f.lines[i], k, v);
  // The copy is needed: v points into a line of f, which is destroyed on return.
  value = Unquote(v);
  return true;
}

}  // namespace

DWORD GetPrivateProfileString(LPCTSTR lpAppName, LPCTSTR lpKeyName, LPCTSTR lpDefault,
                              LPTSTR lpReturnedString, DWORD nSize, LPCTSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  std::lock_guard<std::mutex> guard(g_iniMutex);
  // A null section asks for the section names, a null key for the keys of one section. The default
  // text plays no part here, so an unreadable file gives an empty list.
  if (!lpAppName || !lpKeyName) {
    std::vector<std::u16string> names;
    std::string path = IniPath(lpFileName);
    IniFile f;
    if (!path.empty() && Load(path, f)) {
      size_t header = 0, end = f.lines.size();
      if (lpAppName) FindSection(f, lpAppName, header, end);
      // For an absent section header and end both equal the line count, so the loop starts beyond
      // end and lists nothing.
      for (size_t i = lpAppName ? header + 1 : 0; i < end; ++i) {
        std::u16string_view name, value;
        if (!lpAppName && SectionName(f.lines[i], name)) names.emplace_back(name);
        if (lpAppName && KeyLine(f.lines[i], name, value)) names.emplace_back(name);
      }
    }
    return CopyList(names, lpReturnedString, nSize);
  }
  std::u16string value;
  // An entry that is present but empty counts as found and does not bring in the default.
  if (!ReadEntry(lpAppName, lpKeyName, lpFileName, value)) {
    std::u16string_view def = lpDefault ? std::u16string_view(lpDefault) : std::u16string_view();
    while (!def.empty() && IsBlank(def.back())) def.remove_suffix(1);
    value = def;
  }
  return CopyText(value, lpReturnedString, nSize);
}

UINT GetPrivateProfileInt(LPCTSTR lpAppName, LPCTSTR lpKeyName, INT nDefault, LPCTSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
  std::u16string value;
  {
    std::lock_guard<std::mutex> guard(g_iniMutex);
    if (!ReadEntry(lpAppName, lpKeyName, lpFileName, value)) return static_cast<UINT>(nDefault);
  }
  // Leading decimal digits with an optional sign; no digits read as 0.
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == u'-' || value[i] == u'+')) negative = value[i++] == u'-';
  long long x = 0;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
    x = x * 10 + (value[i] - u'0');
    // Clamping at each digit keeps x far from overflow however long the number is: 99999999999
    // ends as 4294967295.
    if (x > 0xFFFFFFFFLL) x = 0xFFFFFFFFLL;
  }
  // A negative number wraps modulo 2^32, so "-5" returns 4294967291, which the caller reads as -5
  // once cast back to INT.
  return static_cast<UINT>(negative ? -x : x);
}

// A null key deletes the section, a null string deletes the entry, and otherwise the entry is set.
BOOL WritePrivateProfileString(LPCTSTR lpAppName, LPCTSTR lpKeyName, LPCTSTR lpString,
                               LPCTSTR lpFileName) {
  if (!lpAppName) return FALSE;
  std::string path = IniPath(lpFileName);
  if (path.empty()) return FALSE;
  std::lock_guard<std::mutex> guard(g_iniMutex);
  const std::string folder = QFolderOf(path);
  // The folder must exist before it can be opened for the lock. Only the registry folder is
  // created here; for another path a missing folder makes the lock, and so the call, fail.
  if (folder == qreg::RegistryFolder() && QMakeFolders(folder) != 0) return FALSE;
  // The lock is on the folder because the write renames a new file over the old one; a lock on the
  // file itself would stay with the replaced one.
  qreg::FileLock lock = qreg::FileLock::OnFolder(folder);
  if (!lock.Ok()) return FALSE;
  IniFile f;
  // Stopping here keeps an existing file that cannot be read from being replaced by one holding
  // just the new entry.
  if (!Load(path, f)) return FALSE;

  size_t header, end;
  FindSection(f, lpAppName, header, end);
  const bool hasSection = header < f.lines.size();
  bool changed = false;
  if (!lpKeyName) {
    if (hasSection) {
      f.lines.erase(f.lines.begin() + header, f.lines.begin() + end);
      changed = true;
    }
  } else {
    size_t i = hasSection ? FindKey(f, header, end, lpKeyName) : end;
    const bool hasKey = hasSection && i < end;
    if (!lpString) {
      if (hasKey) {
        f.lines.erase(f.lines.begin() + i);
        changed = true;
      }
    } else {
      std::u16string line = std::u16string(lpKeyName) + u"=" + lpString;
      if (hasKey) {
        // The whole line is compared, so "Key = 1" is rewritten as "Key=1" even though the value
        // is the same.
        changed = f.lines[i] != line;
        f.lines[i] = line;
      } else if (hasSection) {
        // With [A], x=1, a blank line and [B], end is 3 and at moves back to 2, so the new entry
        // joins x=1 and the blank line still separates the sections.
        size_t at = end;  // after the section's last non-blank line
        while (at > header + 1 && Trim(f.lines[at - 1]).empty()) --at;
        f.lines.insert(f.lines.begin() + at, line);
        changed = true;
      } else {
        if (!f.lines.empty() && !Trim(f.lines.back()).empty()) f.lines.emplace_back();
        f.lines.push_back(u"[" + std::u16string(lpAppName) + u"]");
        f.lines.push_back(line);
        changed = true;
      }
    }
  }
  // Deleting something absent or setting an identical line succeeds without touching the disk, and
  // creates no file.
  if (!changed) return TRUE;
  return qreg::WriteFileAtomic(path, Encode(f), 0600) == ERROR_SUCCESS ? TRUE : FALSE;
}
