// The dialogs the document opens. They live above it (document/dialogs) and the program installs them
// at start-up; with none installed the document asks nothing and the command is cancelled.
#pragma once

#include <vector>

#include "CString.h"
#include "WinTypes.h"

class CKXDocument;
class CView;
class CWnd;

class IDocumentDialogs {
 public:
  virtual ~IDocumentDialogs() = default;
  // The renaming dialog of a bank item's studiable, opened on its default and own names. FALSE when
  // cancelled; else bOwnName says whether an own name was chosen and strName holds it.
  virtual BOOL AskStudiableName(int nOpenMode, const CString& strDefault, const CString& strOwn, CWnd* pParent,
                                BOOL& bOwnName, CString& strName) = 0;
  // "Print a page as an image": the pages, base file name and format, given and taken back. FALSE when
  // cancelled.
  virtual BOOL AskPageImages(CKXDocument* pDocument, CView* pView, CWnd* pParent, std::vector<int>& pages,
                             CString& strFileName, int& nFormat) = 0;
};

// Installs the program's dialogs (null: none); returns the previous ones.
IDocumentDialogs* SetDocumentDialogs(IDocumentDialogs* pDialogs);
// The installed dialogs, or null.
IDocumentDialogs* GetDocumentDialogs();
