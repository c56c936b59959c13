/*
 * Turns a label image into an 8-bit bitmap through one shared loop, to which each builder passes
 * its own test for the labels to highlight. The thumbnail builds the full-size grain image first,
 * then stretches it into a second bitmap through a memory context.
 */
#include "GrainImages.h"

#include <algorithm>
#include <memory>

#include "BinaryMatrix.h"
#include "DIB.h"

namespace {

constexpr int kNoColourCode = 7;

// Background samples at entry nBack, grains at 1, or 2 where bHighlighted(label) says so.
template <class Highlighted>
CDIB* BuildLabelBitmap(const CBinaryMatrix* pLabels, BYTE nBack, int nBackgroundCode, int nGrainCode,
                       int nHighlightCode, Highlighted bHighlighted) {
  if (pLabels == nullptr) return nullptr;
  const int nx = pLabels->GetNx(), ny = pLabels->GetNy();
  std::unique_ptr<CDIB> d(NewDIB(nx, ny, 8));
  if (!d) return nullptr;
  d->SetColorTableEntry(nBack, nBackgroundCode);
  d->SetColorTableEntry(1, nGrainCode);
  d->SetColorTableEntry(2, nHighlightCode);
  for (int y = 0; y < ny; ++y) {
    // Bitmap rows count from the bottom: with ny = 10, image row 0 is written to bitmap row 9.
    BYTE* row = d->GetPixelAddress(0, ny - 1 - y);
    for (int x = 0; x < nx; ++x) {
      const LONG v = pLabels->At(x, y);
      // Zero is tested first, so a 0 in a selection list highlights nothing. With the list {0, 3},
      // samples 0, 3 and 5 become nBack, 2 and 1.
      row[x] = v == 0 ? nBack : bHighlighted(v) ? 2 : 1;
    }
  }
  return d.release();
}

}  // namespace

CDIB* BuildGrainImageDIB(const CBinaryMatrix* pLabels, int nBackgroundCode, int nGrainCode, int nHighlightLabel,
                         int nHighlightCode) {
  const BYTE back = nBackgroundCode == kNoColourCode ? 253 : 0;
  return BuildLabelBitmap(pLabels, back, nBackgroundCode, nGrainCode, nHighlightCode,
                          [&](LONG v) { return nHighlightLabel != 0 && v == nHighlightLabel; });
}

CDIB* BuildGrainSelectionImageDIB(const CBinaryMatrix* pLabels, int nBackgroundCode, int nGrainCode,
                                  const std::vector<LONG>& labels, int nHighlightCode) {
  return BuildLabelBitmap(pLabels, 0, nBackgroundCode, nGrainCode, nHighlightCode,
                          [&](LONG v) { return std::find(labels.begin(), labels.end(), v) != labels.end(); });
}

CDIB* BuildGrainThumbnailDIB(const CBinaryMatrix* pLabels, int nGrainCode, int nWidth, int nHeight,
                             int nBackgroundCode, int nHighlightLabel, int nHighlightCode) {
  std::unique_ptr<CDIB> grains(BuildGrainImageDIB(pLabels, nBackgroundCode, nGrainCode, nHighlightLabel,
                                                  nHighlightCode));
  if (!grains || nWidth <= 0 || nHeight <= 0) return nullptr;
  std::unique_ptr<CDIB> d(NewDIB(nWidth, nHeight, grains->BitsPerPixel()));
  if (!d) return nullptr;
  // The second bitmap has its own colour table, so the three entries are set again before the
  // stretch.
  d->SetColorTableEntry(0, nBackgroundCode);
  d->SetColorTableEntry(1, nGrainCode);
  d->SetColorTableEntry(2, nHighlightCode);
  CDC mem;
  if (!mem.CreateCompatibleDC(nullptr)) return nullptr;
  CBitmap* old = mem.SelectObject(d.get());
  grains->DrawInRect(&mem, 0, 0, nWidth, nHeight, 1, nullptr, FALSE, 253, SRCCOPY, BLACKONWHITE);
  // The bitmap must leave the context before it is handed over, since GDI allows a bitmap in only
  // one context at a time.
  mem.SelectObject(old);
  return d.release();
}
