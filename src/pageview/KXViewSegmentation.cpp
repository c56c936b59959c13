// "[debug] Test de segmentation": the segmentation workbench on the current surface.
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "PageViewDialogs.h"
#include "PageViewHost.h"

// A current studiable that is not a matrix casts to null and is refused like a surface of one row.
// The host's application palettes come before the document's own, which serve when there is no
// host.
void CKXView::OnTestSegmentation() {
  CKXDocument* doc = GetDocument();
  const auto* surface = doc ? dynamic_cast<const CKXMatrix16*>(doc->m_pCurrentStudiable) : nullptr;
  if (!surface || surface->GetNy() <= 1) return;
  IPageViewDialogs* dialogs = GetPageViewDialogs();
  if (!dialogs) return;
  IPageViewHost* host = GetPageViewHost();
  CKXPaletteArray* palettes = host ? host->GetApplicationPalettes() : nullptr;
  dialogs->RunSegmentation(this, surface, palettes ? palettes : &doc->m_Palettes);
}
