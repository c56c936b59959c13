// The studiable open dialog as the document sees it. The dialog with its preview lives above the
// document (it loads in the background and draws studiables): the program installs its maker at
// start-up; without one the document opens a plain file dialog.
#pragma once

#include <memory>
#include <vector>

#include "CString.h"
#include "FileDialog.h"

class IStudiableOpenDialog {
 public:
  virtual ~IStudiableOpenDialog() = default;
  virtual CFileDialog& GetFileDialog() = 0;
  // The format ids parallel to the filter's entries.
  virtual void SetFormatIds(const std::vector<int>& ids) = 0;
  // The first pattern of the selected filter entry without "*." ("vlk"); the default extension for
  // index 0.
  virtual CString GetSelectedExtension() const = 0;
};

using PFN_NEW_STUDIABLE_OPEN_DIALOG = std::unique_ptr<IStudiableOpenDialog> (*)(CWnd* pParent, DWORD dwFlags,
                                                                               const CString& strFilter);
// Returns the previous maker; null restores the plain dialog.
PFN_NEW_STUDIABLE_OPEN_DIALOG SetStudiableOpenDialogMaker(PFN_NEW_STUDIABLE_OPEN_DIALOG pfnMaker);
std::unique_ptr<IStudiableOpenDialog> NewStudiableOpenDialog(CWnd* pParent, DWORD dwFlags, const CString& strFilter);

// The extension of filter entry nIndex (1-based) of a filter string: its first pattern without its
// first two characters; strDefault for 0 or an index past the entries.
CString GetFilterEntryExtension(const CString& strFilter, DWORD nIndex, const CString& strDefault);

// The studiable open dialog's folder when nothing was opened yet: "Example Data" beside the
// program's folder.
CString GetDefaultStudiableFolder(const CString& strProgramFolder);
