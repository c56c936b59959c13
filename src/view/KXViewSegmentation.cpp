// "[debug] Test de segmentation": the segmentation workbench on the current surface.
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "PageViewHost.h"
#include "SegmentationDlg.h"

void CKXView::OnTestSegmentation() {
  CKXDocument* doc = GetDocument();
  const auto* surface = doc ? dynamic_cast<const CKXMatrix16*>(doc->m_pCurrentStudiable) : nullptr;
  // The cast gives null without a document or for another class of studiable, so past this line
  // doc is valid. A surface of one line is refused too.
  if (!surface || surface->GetNy() <= 1) return;
  CSegmentationDlg dlg(this);
  dlg.SetSurface(surface);
  IPageViewHost* host = GetPageViewHost();
  CKXPaletteArray* palettes = host ? host->GetApplicationPalettes() : nullptr;
  // The document's own palettes serve when no application palettes are available.
  dlg.SetPalettes(palettes ? palettes : &doc->m_Palettes);
  dlg.DoModal();
}
