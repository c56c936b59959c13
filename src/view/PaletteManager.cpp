/*
 * Fills two list boxes with palette rows whose item data points at pairs the dialog owns.
 */
#include "PaletteManager.h"

#include "resource.h"

CPaletteManager::CPaletteManager(CKXPaletteArray* pApplication, CKXPaletteArray* pDocument, CWnd* pParent)
    : CDialog(IDD_PALETTE_MANAGER, pParent), m_pApplication(pApplication), m_pDocument(pDocument) {}

void CPaletteManager::Fill(CKXPaletteListBox& list, CKXPaletteArray* pPalettes) {
  for (INT_PTR i = 0; pPalettes && i < pPalettes->GetSize(); ++i) {
    // Each pair has its own heap block, so the pointer kept by a row stays valid when the vector
    // grows.
    m_items.push_back(std::make_unique<TPalettePair>(TPalettePair{(*pPalettes)[i], nullptr}));
    list.SetItemDataPtr(list.AddString(u""), m_items.back().get());
  }
}

BOOL CPaletteManager::OnInitDialog() {
  CDialog::OnInitDialog();
  m_wndApplication.SubclassDlgItem(IDC_PALETTE_APP_LIST, this);
  m_wndDocument.SubclassDlgItem(IDC_PALETTE_DOC_LIST, this);
  Fill(m_wndApplication, m_pApplication);
  Fill(m_wndDocument, m_pDocument);
  return TRUE;
}
