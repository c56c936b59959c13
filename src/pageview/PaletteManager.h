// "Palette Manager": the application's palettes beside the document's. Palettes are copied from one
// list to the other, made, derived, edited, deleted, loaded and saved on working copies; OK applies
// both lists, any other way out leaves them as they were.
#pragma once

#include "ImagingHost.h"
#include "KXDialog.h"
#include "KXPaletteListBox.h"
#include "List.h"

// What the manager keeps for a palette it lists: pStored is the palette of the real list (null for
// one made while the dialog is open), pEdited the palette shown, copied, saved and edited: the stored
// one until the first accepted edit, a separate one after it, null once deleted.
using TPaletteMgrItem = TPalettePair;

// The items of one list, in list order, deleted ones included (they leave the list box only).
class CPaletteMgrList : public CPtrList {
  DECLARE_SERIAL(CPaletteMgrList)

 public:
  CPaletteMgrList() : CPtrList(10) {}
  void Serialize(CArchive&) override {}
};

// A palette as a 250-colour strip inside a black frame, in place of a static frame of the template.
class CPaletteStrip : public CWnd {
 public:
  // Takes the static's place (and id); FALSE when the static or the window is missing.
  BOOL Replace(CWnd* pDialog, UINT nID);
  CKXPalette* m_pPalette = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
};

class CPaletteManager : public CKXDialog {
 public:
  static constexpr int kMaxPalettes = 32;
  static constexpr int kStandardPalettes = 4;

  // The real lists: the palette slots and the number in use of each.
  CPaletteManager(CKXPaletteArray* pApplication, int* pApplicationCount, CKXPaletteArray* pDocument,
                  int* pDocumentCount, CWnd* pParent);
  ~CPaletteManager() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void UpdateButtons();

  CKXPaletteListBox m_wndApplication, m_wndDocument;
  CPaletteMgrList m_listApplication, m_listDocument;
  BOOL m_bApplicationActive = TRUE;
  CPaletteStrip m_wndPseudoStrip, m_wndPhotoStrip;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnOK() override;
  void OnCancel() override;
  void OnClose();
  void OnApplicationFocus() { OnListFocus(TRUE); }
  void OnDocumentFocus() { OnListFocus(FALSE); }
  void OnListFocus(BOOL bApplication);
  void OnSelChange() { UpdateButtons(); }
  void OnDoubleClick();
  void OnToDocument();
  void OnToApplication();
  void OnNew();
  void OnNewFrom();
  void OnEdit();
  void OnDelete();
  void OnDefaultPseudoColor();
  void OnDefaultPhoto();
  void OnLoad();
  void OnSave();
  void OnHelpButton() { OnCommandHelp(0, 0); }
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnListLeave();
  void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);

 private:
  CKXPaletteListBox& Active() { return m_bApplicationActive ? m_wndApplication : m_wndDocument; }
  CPaletteMgrList& ActiveItems() { return m_bApplicationActive ? m_listApplication : m_listDocument; }
  TPaletteMgrItem* Selected(int* pIndex = nullptr);
  void Append(BOOL bApplication, TPaletteMgrItem* pItem);
  void CopyAcross(BOOL bToDocument);
  BOOL CanEditOrDelete();
  void WriteDefault(const WCHAR* pszValue);
  void ShowStrips();
  void Apply(CPaletteMgrList& items, CKXPaletteArray* pArray, int* pCount);
  void Discard(CPaletteMgrList& items);
  CKXPalette* DefaultPalette(const WCHAR* pszValue, int nDefault) const;
  BOOL m_bFocusAway = FALSE;  // the active list lost the focus to another window

  CKXPaletteArray* m_pApplication;
  int* m_pApplicationCount;
  CKXPaletteArray* m_pDocument;
  int* m_pDocumentCount;
};
