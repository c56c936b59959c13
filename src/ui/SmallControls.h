// Small pieces other parts build on: the rich edit control whose text is read as UTF-16, a push
// button toggling between two captions, a metafile that travels in archives, and the folder picker
// of the program's dialogs.
#pragma once

#include "Controls.h"
#include "CString.h"
#include "Object.h"
#include "RichEdit.h"
#include "WinGdi.h"

class CArchive;

// The rich edit library of the process: loaded on first need, kept until exit.
class CRichEd20State {
 public:
  virtual ~CRichEd20State();
  // The library is there (loaded now when it was not).
  BOOL EnsureLoaded();
  HMODULE m_hInstRichEdit20 = nullptr;
};
CRichEd20State& RichEd20State();

class CRichEditCtrl20 : public CRichEditCtrl {
  DECLARE_DYNAMIC(CRichEditCtrl20)

 public:
  // A "RichEdit20W" window; FALSE without the library.
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) override;
  BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) override;
  // The exact number of characters; 0 when the control refuses the request.
  int GetTextLengthUnicode();
  // The whole text, read in requests that double while the text fills them (at most 524,287
  // characters).
  CString GetTextUnicode();
};

class CPushTextButton : public CButton {
 public:
  CPushTextButton(UINT nText1, UINT nText2);
  void Reset();
  void Toggle();
  int GetState() const { return m_nState; }

  CString m_strText1, m_strText2;
  int m_nState = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  // Reflected click: toggles, and lets the parent see the click too.
  BOOL OnClicked();
};

// An enhanced metafile that an archive carries: its size, its bytes, 64 reserved bytes.
class CEnhMetafile : public CObject {
  DECLARE_SERIAL(CEnhMetafile)

 public:
  CEnhMetafile() = default;
  explicit CEnhMetafile(HENHMETAFILE hEnhMetafile) : m_hEnhMetafile(hEnhMetafile) {}
  ~CEnhMetafile() override;
  CEnhMetafile(const CEnhMetafile&) = delete;
  CEnhMetafile& operator=(const CEnhMetafile&) = delete;
  void Serialize(CArchive& ar) override;
  // Takes the metafile (the previous one is deleted).
  void Attach(HENHMETAFILE hEnhMetafile);

  HENHMETAFILE m_hEnhMetafile = nullptr;
};

// The path itself up to 60 characters; else cut back at its last separator while longer than 57, then
// " ..." appended.
CString ShortenPathForStatus(const CString& strPath);

// The folder picker of the program's dialogs: runs at construction; a chosen folder becomes the
// current folder.
class CBrowseForFolder {
 public:
  explicit CBrowseForFolder(CWnd* pOwner);
  virtual ~CBrowseForFolder() = default;
  BOOL Browse(CWnd* pOwner);
  // The chosen folder with a backslash behind it, unconditionally: "\\" alone when nothing was chosen.
  CString GetPathWithBackslash() const { return m_strFolder + u"\\"; }

  int m_iImage = 0;
  CString m_strFolder;
  CString m_strRoot;
  CString m_strUnused;
  CString m_strTitle;
};

// Names the archivable classes of the interface pieces, so that they are linked and registered.
void RegisterUiClasses();
