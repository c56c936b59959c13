// The studiable open dialog that the open command and the replacement of a bank item share.
#include <climits>
#include <cstdlib>

#include "DocWindows.h"
#include "FileDialogs.h"
#include "FileSystem.h"
#include "FormatTable.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "Preferences.h"
#include "SplitPath.h"
#include "StudiableOpenDialog.h"
#include "ProfileAccess.h"
#include "resource.h"

namespace {

// Lets the user pick studiable files and hands back the paths, the format id and the extension.
// OpenStudiableFiles builds the filter string and a parallel list of format ids, gets a dialog
// from NewStudiableOpenDialog, presets its filter and path from the profile, runs it and stores
// the new choices. The dialog comes from a replaceable maker, with a plain file dialog as the
// fallback. The filter string and the ids must stay in the same order, since the chosen filter
// index is looked up in both.
constexpr char16_t kPreviousFilter[] = u"PreviousFilter";
constexpr char16_t kPreviousPathOpen[] = u"PreviousStudiablePathOpen";
constexpr UINT kReplaceFirstStudiable = 50239;
// Default for a profile without a stored filter; it differs from the -1 that OpenStudiableFiles
// writes when the index matches no format.
constexpr int kNoFilter = INT_MIN;

// Without the program's dialog: the file dialog alone.
class CPlainStudiableOpenDialog : public IStudiableOpenDialog {
 public:
  // The template flag is dropped because this dialog supplies no template of its own.
  CPlainStudiableOpenDialog(CWnd* pParent, DWORD dwFlags, const CString& strFilter)
      : m_strFilter(strFilter), m_dlg(TRUE, nullptr, nullptr, dwFlags & ~OFN_ENABLETEMPLATE, strFilter, pParent) {}
  CFileDialog& GetFileDialog() override { return m_dlg; }
  void SetFormatIds(const std::vector<int>&) override {}
  // Reads the index the dialog left in m_ofn, so the answer follows the filter chosen at the time
  // of the call.
  CString GetSelectedExtension() const override {
    return GetFilterEntryExtension(m_strFilter, m_dlg.m_ofn.nFilterIndex, CString());
  }

 private:
  CString m_strFilter;
  CFileDialog m_dlg;
};

// Null means the plain dialog; one maker serves the whole program.
PFN_NEW_STUDIABLE_OPEN_DIALOG g_pfnMaker = nullptr;

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

}  // namespace

// The former maker is returned so that a caller can put it back later.
PFN_NEW_STUDIABLE_OPEN_DIALOG SetStudiableOpenDialogMaker(PFN_NEW_STUDIABLE_OPEN_DIALOG pfnMaker) {
  PFN_NEW_STUDIABLE_OPEN_DIALOG old = g_pfnMaker;
  g_pfnMaker = pfnMaker;
  return old;
}

std::unique_ptr<IStudiableOpenDialog> NewStudiableOpenDialog(CWnd* pParent, DWORD dwFlags, const CString& strFilter) {
  if (g_pfnMaker) return g_pfnMaker(pParent, dwFlags, strFilter);
  return std::make_unique<CPlainStudiableOpenDialog>(pParent, dwFlags, strFilter);
}

// Filter entries count from 1. With "Text|*.txt;*.csv|All|*.*|", index 1 gives "txt", the first
// pattern without its "*.", and index 2 gives "*". Index 0 or one past the last entry gives
// strDefault, while a pattern of two characters or fewer gives an empty string.
CString GetFilterEntryExtension(const CString& strFilter, DWORD nIndex, const CString& strDefault) {
  if (nIndex == 0) return strDefault;
  // "description|patterns|description|patterns|...|"
  int start = 0;
  for (DWORD entry = 1;; ++entry) {
    const int bar1 = strFilter.Find(u'|', start);
    if (bar1 < 0) return strDefault;
    const int bar2 = strFilter.Find(u'|', bar1 + 1);
    const CString patterns = strFilter.Mid(bar1 + 1, (bar2 < 0 ? strFilter.GetLength() : bar2) - bar1 - 1);
    if (entry == nIndex) {
      const int semi = patterns.Find(u';');
      CString first = semi >= 0 ? patterns.Left(semi) : patterns;
      first.Trim();
      return first.GetLength() > 2 ? first.Mid(2) : CString();
    }
    if (bar2 < 0) return strDefault;
    start = bar2 + 1;
  }
}

CString GetDefaultStudiableFolder(const CString& strProgramFolder) {
  CString folder = strProgramFolder;
  while (!folder.IsEmpty() && IsSeparator(folder[folder.GetLength() - 1])) folder = folder.Left(folder.GetLength() - 1);
  int cut = folder.GetLength() - 1;
  while (cut >= 0 && !IsSeparator(folder[cut])) --cut;
  if (cut >= 0) folder = folder.Left(cut);
  return folder + u"\\Example Data\\";
}

INT_PTR CKXDocument::OpenStudiableFiles(CWnd* pParent, BOOL bSeveralFiles, int* pFormatId, CString* pExtension,
                                        CStringArray* pPaths, LPCTSTR lpszInitialPath) {
  CFileFormatList formats;
  FillFileFormatList(formats, FileFilterFlagsFromPrefs(GetPreferences().m_FileFiltersPrefs));
  CString filter;
  std::vector<int> ids;
  BuildOpenFilterString(formats, &filter, &ids);

  // Several files only when a load does not replace the first studiable of the bank.
  DWORD flags = OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  if (bSeveralFiles && !DocWindows().IsCommandAllowed(kReplaceFirstStudiable)) flags |= OFN_ALLOWMULTISELECT;

  const bool hasInitial = lpszInitialPath && *lpszInitialPath;
  DWORD filterIndex = 1;
  if (!hasInitial) {
    // The profile holds a format id, not a position, because the preferences can change which
    // formats are listed. A match at position i selects filter i + 1; with no match the first
    // filter stays.
    const int previous = static_cast<int>(ShellGetProfileInt(kOpenDialogSection, kPreviousFilter, kNoFilter));
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == previous) {
        filterIndex = static_cast<DWORD>(i + 1);
        break;
      }
  }

  std::unique_ptr<IStudiableOpenDialog> dlg = NewStudiableOpenDialog(pParent, flags, filter);
  CFileDialog& fd = dlg->GetFileDialog();
  const CString title = LoadStringById(IDS_OPEN_A_STUDIABLE);
  // The structure keeps just the pointer, so title has to live until DoModal has returned.
  fd.m_ofn.lpstrTitle = title.GetString();
  fd.m_ofn.nFilterIndex = filterIndex;
  dlg->SetFormatIds(ids);

  CString initial;
  if (hasInitial) {
    initial = lpszInitialPath;
  } else {
    // The example data beside the program when it ships; else the user's home, never the program's
    // own folder (which the dialogs would then keep offering).
    CString fallback = GetDefaultStudiableFolder(QGetProgramFolder());
    const DWORD attributes = GetFileAttributes(fallback);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      const char* home = std::getenv("HOME");
      fallback = home && *home == '/' ? CString::FromUtf8(home) + u"/" : CString();
    }
    // The fallback counts when no earlier path is stored.
    initial = ShellGetProfileString(kOpenDialogSection, kPreviousPathOpen, fallback);
  }
  const CString existing = GetExistingPathForDialog(initial, 3);
  if (fd.m_ofn.lpstrFile && fd.m_ofn.nMaxFile > 0) {
    // One character of the buffer is kept for the closing zero, so a longer path is cut to
    // nMaxFile - 1.
    const int n = std::min(existing.GetLength(), static_cast<int>(fd.m_ofn.nMaxFile) - 1);
    std::copy(existing.GetString(), existing.GetString() + n, fd.m_ofn.lpstrFile);
    fd.m_ofn.lpstrFile[n] = 0;
  }

  const INT_PTR result = fd.DoModal();

  const DWORD index = fd.m_ofn.nFilterIndex;
  // The index counts from 1, so 2 reads ids[1]; zero or an index beyond the list gives -1.
  const int formatId = index >= 1 && index <= ids.size() ? ids[index - 1] : -1;
  // From here on the outputs and the stored filter are written whatever DoModal returned; a caller
  // tells a cancel by the result alone.
  if (pExtension) *pExtension = dlg->GetSelectedExtension();
  if (pFormatId) *pFormatId = formatId;
  ShellWriteProfileInt(kOpenDialogSection, kPreviousFilter, formatId);
  CStringArray paths;
  for (void* pos = fd.GetStartPosition(); pos;) paths.Add(fd.GetNextPathName(pos));
  // The folder to start from next time changes when the first chosen file exists, so a mistyped
  // name does not replace a good one.
  if (paths.GetSize() > 0 && PathFileExists(paths[0]))
    ShellWriteProfileString(kOpenDialogSection, kPreviousPathOpen, GetExistingPathForDialog(paths[0], 3));
  if (pPaths) pPaths->Copy(paths);
  return result;
}
