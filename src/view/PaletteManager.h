// "Palette Manager": the application's palettes beside the document's, each drawn as its colour ramp.
// Copying, creating, editing, files and defaults come with the palette editor; until then the dialog
// shows the two lists and changes nothing.
#pragma once

#include <memory>
#include <vector>

#include "Dialog.h"
#include "ImagingHost.h"
#include "KXPaletteListBox.h"

class CPaletteManager : public CDialog {
 public:
  CPaletteManager(CKXPaletteArray* pApplication, CKXPaletteArray* pDocument, CWnd* pParent);
  BOOL OnInitDialog() override;

  CKXPaletteListBox m_wndApplication, m_wndDocument;

 private:
  void Fill(CKXPaletteListBox& list, CKXPaletteArray* pPalettes);
  CKXPaletteArray* m_pApplication;
  CKXPaletteArray* m_pDocument;
  std::vector<std::unique_ptr<TPalettePair>> m_items;  // the lists' item data
};
