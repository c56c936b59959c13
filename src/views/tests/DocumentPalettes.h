// The active document's palettes for the view tests and benchmarks: the four built-in ones, installed
// as the imaging host for the object's lifetime.
#pragma once

#include "ImagingHost.h"
#include "KXPalette.h"
#include "StandardColors.h"

namespace view_test {

class CDocumentPalettes : public IImagingHost {
 public:
  CDocumentPalettes() {
    CreateDefaultPalettes(m_list);
    m_previous = SetImagingHost(this);
  }
  ~CDocumentPalettes() override {
    SetImagingHost(m_previous);
    for (INT_PTR i = 0; i < m_list.GetSize(); ++i) delete m_list[i];
  }
  CKXPaletteArray* GetActivePaletteList() override { return &m_list; }
  int GetActiveDocumentFormatVersion() override { return 30; }
  BOOL AskFileName(BOOL, const CString&, const CString&, CString&, int&, CString&, CWnd*) override { return FALSE; }
  CKXPaletteArray m_list;
  IImagingHost* m_previous;
};

}  // namespace view_test
