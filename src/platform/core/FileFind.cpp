/*
 * Reads a folder once and then serves the listing from memory. FindFile splits its argument into
 * folder and pattern, keeps the entries that MatchName accepts together with their stat data,
 * sorts them and leaves the cursor before the first one. FindNextFile moves the cursor, and the
 * getters read whatever entry Current returns, so they give empty values, 0 or FALSE until
 * FindNextFile has been called once. Close, or the next FindFile, drops the listing; later changes
 * on disk do not show in it.
 */
#include "FileFind.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "FileSystem.h"

IMPLEMENT_DYNAMIC(CFileFind, CObject)

namespace {

char16_t Fold(char16_t c) { return WCharToUpper(c); }

// Example: "abcbd" against "a*bd". The star first matches nothing, "b" fits but "d" meets "c", so
// the star takes "b", then "c", and "bd" fits the rest.
bool MatchFrom(const std::u16string& n, size_t ni, const std::u16string& p, size_t pi) {
  // Iterative '*' matching with one backtrack point: linear in practice, no recursion depth.
  size_t starP = std::u16string::npos, starN = 0;
  while (ni < n.size()) {
    // The pattern's '*' is kept out of the literal comparison because a Linux name may itself
    // contain '*', which would otherwise use up the wildcard as one ordinary character.
    if (pi < p.size() && (p[pi] == u'?' || (p[pi] != u'*' && Fold(p[pi]) == Fold(n[ni])))) {
      ++ni;
      ++pi;
    } else if (pi < p.size() && p[pi] == u'*') {
      // Remembering the latest star is enough: whatever an earlier star could take by growing, the
      // latest one can take as well.
      starP = pi++;
      starN = ni;
    } else if (starP != std::u16string::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == u'*') ++pi;
  // The name is used up here, so anything but stars left in the pattern is a mismatch: "ab" fails
  // against "ab?".
  return pi == p.size();
}

}  // namespace

bool CFileFind::MatchName(const std::u16string& name, const std::u16string& pattern) {
  if (MatchFrom(name, 0, pattern, 0)) return true;
  // "name.*" also finds "name" without an extension, as Win32 does ("*.*" therefore finds all).
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, u".*") == 0)
    return MatchFrom(name, 0, pattern.substr(0, pattern.size() - 2), 0);
  return false;
}

CFileFind::CFileFind() = default;
CFileFind::~CFileFind() { Close(); }

// FindFile starts with this reset, so a failed search leaves no entries of the previous one to
// read.
void CFileFind::Close() {
  m_entries.clear();
  m_strRoot.Empty();
  m_nIndex = -1;
}

BOOL CFileFind::FindFile(LPCTSTR pstrName, DWORD) {
  Close();
  std::u16string text = (pstrName && *pstrName) ? std::u16string(pstrName) : std::u16string(u"*.*");
  const size_t sep = text.find_last_of(u"/\\");
  std::u16string folder = sep == std::u16string::npos ? std::u16string() : text.substr(0, sep + 1);
  const std::u16string pattern = sep == std::u16string::npos ? text : text.substr(sep + 1);
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }

  // The root is absolute; an absolute folder keeps the caller's own text and separators.
  if (folder.empty() || (folder[0] != u'/' && folder[0] != u'\\')) {
    CString full = QGetFullPathName(folder.empty() ? u"." : CString(folder).GetString());
    if (full.IsEmpty()) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    if (full.GetAt(full.GetLength() - 1) != u'/') full += u'/';
    folder = full.str();
  }
  const std::string nativeFolder = QPathToNative(CString(folder));

  DIR* dir = ::opendir(nativeFolder.c_str());
  if (dir == nullptr) {
    // The general mapping would turn ENOENT into "file not found" when the parent exists, which
    // callers could not tell from a pattern without matches.
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                     : QWin32ErrorFromErrno(errno, nativeFolder));
    return FALSE;
  }
  std::vector<Entry> found;
  while (struct dirent* de = ::readdir(dir)) {
    const std::string nativeName = de->d_name;
    const std::u16string name = QPathFromNative(nativeName).str();
    if (!MatchName(name, pattern)) continue;
    const std::string full = nativeFolder + (nativeFolder.back() == '/' ? "" : "/") + nativeName;
    struct stat st;
    // stat describes the target of a symbolic link; a dangling link falls back to lstat and is
    // listed as itself.
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;  // vanished meanwhile
    Entry e;
    e.name = CString(name);
    e.size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
    e.attributes = QFileAttributesFromStat(full, st);
    e.mtime = st.st_mtim.tv_sec;
    e.mtimeNs = st.st_mtim.tv_nsec;
    e.atime = st.st_atim.tv_sec;
    e.atimeNs = st.st_atim.tv_nsec;
    e.ctime = st.st_ctim.tv_sec;
    e.ctimeNs = st.st_ctim.tv_nsec;
    found.push_back(std::move(e));
  }
  ::closedir(dir);
  if (found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // Names that differ only in case compare equal here, so their order among themselves is not
  // defined.
  std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
    CString ua = a.name, ub = b.name;
    ua.MakeUpper();
    ub.MakeUpper();
    return ua.str() < ub.str();
  });
  m_entries = std::move(found);
  m_strRoot = CString(folder);
  m_nIndex = -1;
  return TRUE;
}

// FALSE can still come with a fresh entry. With two entries the first call moves to entry 0 and
// returns TRUE, the second moves to entry 1 and returns FALSE, and a third stays on entry 1.
// Callers therefore read the entry after the call and use the result only to end their loop.
BOOL CFileFind::FindNextFile() {
  if (m_entries.empty() || m_nIndex + 1 >= static_cast<int>(m_entries.size())) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  ++m_nIndex;
  if (m_nIndex + 1 >= static_cast<int>(m_entries.size())) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

// The pointer leads into m_entries and dies with the next Close or FindFile.
const CFileFind::Entry* CFileFind::Current() const {
  if (m_nIndex < 0 || m_nIndex >= static_cast<int>(m_entries.size())) return nullptr;
  return &m_entries[static_cast<size_t>(m_nIndex)];
}

CString CFileFind::GetFileName() const {
  const Entry* e = Current();
  return e ? e->name : CString();
}

CString CFileFind::GetFilePath() const {
  const Entry* e = Current();
  return e ? m_strRoot + e->name : CString();
}

CString CFileFind::GetFileTitle() const {
  const Entry* e = Current();
  if (!e) return CString();
  const int dot = e->name.ReverseFind(u'.');
  // A dot in first place is no extension: ".profile" stays whole, while "a.tar.gz" gives "a.tar".
  return dot > 0 ? e->name.Left(dot) : e->name;
}

CString CFileFind::GetRoot() const { return m_strRoot; }

ULONGLONG CFileFind::GetLength() const {
  const Entry* e = Current();
  return e ? e->size : 0;
}

BOOL CFileFind::GetLastWriteTime(CTime& refTime) const {
  const Entry* e = Current();
  if (!e) return FALSE;
  refTime = CTime(e->mtime);
  return TRUE;
}

BOOL CFileFind::GetLastWriteTime(FILETIME* pTimeStamp) const {
  const Entry* e = Current();
  if (!e || !pTimeStamp) return FALSE;
  *pTimeStamp = QFileTimeFromUnix(e->mtime, e->mtimeNs);
  return TRUE;
}

BOOL CFileFind::GetLastAccessTime(CTime& refTime) const {
  const Entry* e = Current();
  if (!e) return FALSE;
  refTime = CTime(e->atime);
  return TRUE;
}

BOOL CFileFind::GetLastAccessTime(FILETIME* pTimeStamp) const {
  const Entry* e = Current();
  if (!e || !pTimeStamp) return FALSE;
  *pTimeStamp = QFileTimeFromUnix(e->atime, e->atimeNs);
  return TRUE;
}

// Linux keeps no creation time that stat reports; the status-change time stands in for it.
BOOL CFileFind::GetCreationTime(CTime& refTime) const {
  const Entry* e = Current();
  if (!e) return FALSE;
  refTime = CTime(e->ctime);
  return TRUE;
}

BOOL CFileFind::GetCreationTime(FILETIME* pTimeStamp) const {
  const Entry* e = Current();
  if (!e || !pTimeStamp) return FALSE;
  *pTimeStamp = QFileTimeFromUnix(e->ctime, e->ctimeNs);
  return TRUE;
}

BOOL CFileFind::IsDots() const {
  const Entry* e = Current();
  return e && (e->name == u"." || e->name == u"..") ? TRUE : FALSE;
}

BOOL CFileFind::MatchesMask(DWORD dwMask) const {
  const Entry* e = Current();
  return e && (e->attributes & dwMask) ? TRUE : FALSE;
}
