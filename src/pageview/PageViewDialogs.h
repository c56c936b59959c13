// The dialogs the page view opens. They live above it (pageview/dialogs) and the program installs them at
// start-up; with none installed the view asks nothing and the command is cancelled.
#pragma once

#include "CString.h"
#include "ImagingHost.h"  // CKXPaletteArray
#include "WinTypes.h"

class CKXDocument;
class CKXMatrix16;
class CWnd;

// What the password prompt shows and what it answers.
struct TPasswordQuestion {
  enum { PURPOSE_LOCK = 100, PURPOSE_USER_MODE = 101 };
  int nPurpose = PURPOSE_LOCK;
  CString strPrompt;
  BOOL bShowChangeButton = TRUE;
  // Opens with the new-password fields only.
  BOOL bNewPasswordOnly = FALSE;
  // Answered on OK.
  CString strPassword, strNewPassword;
  BOOL bNewPasswordEntered = FALSE;
};

class IPageViewDialogs {
 public:
  virtual ~IPageViewDialogs() = default;
  // The password prompt of the document lock and of the user-mode switch; FALSE unless OK.
  virtual BOOL AskPassword(CWnd* pParent, TPasswordQuestion& question) = 0;
  // The name of a new mini-macro of the kind and its shortcut (0 for none); FALSE unless OK.
  virtual BOOL AskMiniMacroName(CWnd* pParent, int nKind, CString& strName, DWORD& dwShortcut) = 0;
  // The mini-macro management dialog, opened on the studiable kind.
  virtual void ManageMiniMacros(CWnd* pParent, int nKind) = 0;
  // The segmentation workbench on the surface, coloured with the palettes.
  virtual void RunSegmentation(CWnd* pParent, const CKXMatrix16* pSurface, CKXPaletteArray* pPalettes) = 0;
  // Waits, with a Cancel button, for the answer of the document's add-on call; TRUE when it answered.
  virtual BOOL WaitAddonAnswer(CWnd* pParent, CKXDocument* pDocument) = 0;
};

// Installs the program's dialogs (null: none); returns the previous ones.
IPageViewDialogs* SetPageViewDialogs(IPageViewDialogs* pDialogs);
// The installed dialogs, or null.
IPageViewDialogs* GetPageViewDialogs();
