// What the explorers do to the user's folders, kept apart from their windows: which files of a folder
// a filter lists, the one rename they allow, and the form files take when dragged out.
#pragma once

#include <vector>

#include "CString.h"

// The extensions of a filter's patterns ("*.vlk;*.VLK" gives ".vlk", ".VLK"); ".*" stands for all.
std::vector<CString> ExplorerFilterExtensions(const CString& strPatterns);
// Whether a file name's extension (from its last ".") is one of them, case aside; ".*" takes any file.
BOOL ExplorerNameMatches(const CString& strName, const std::vector<CString>& extensions);
// The regular files of a folder that match, full paths sorted by name; empty when it cannot be read.
std::vector<CString> ExplorerListFolder(const CString& strFolder, const std::vector<CString>& extensions);

// Gives the file the new name in its own folder. Refused (FALSE, the file as it was): an empty name,
// one holding "/" or "\", "." or "..", or the name of something that exists; never overwrites.
// *pNewPath receives the new full path on success.
BOOL ExplorerRenameFile(const CString& strPath, const CString& strNewName, CString* pNewPath);

// The "text/uri-list" form of local files: "file://" URIs, reserved bytes escaped, one per line.
CStringA ExplorerUriList(const std::vector<CString>& paths);
