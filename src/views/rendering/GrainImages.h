// Label images (0 background, 1..N grains, -1 set pixels not yet labelled) as 8-bit palette bitmaps:
// entry 0 the background (253 when its colour code is 7, the "no colour" the frames leave transparent),
// 1 the grains, 2 the highlighted grain; colours are standard colour indexes and the other entries keep
// the grey ramp of a new bitmap. Image row 0 is shown at the top. New bitmaps owned by the caller.
#pragma once

#include <vector>

#include "WinTypes.h"

class CBinaryMatrix;
class CDIB;

CDIB* BuildGrainImageDIB(const CBinaryMatrix* pLabels, int nBackgroundCode, int nGrainCode, int nHighlightLabel,
                         int nHighlightCode);
// As the grain image, but the background always at entry 0 (whatever its code) and highlighted every
// grain whose label is a non-zero element of the list (a view's selected grains: a short list).
CDIB* BuildGrainSelectionImageDIB(const CBinaryMatrix* pLabels, int nBackgroundCode, int nGrainCode,
                                  const std::vector<LONG>& labels, int nHighlightCode);
// The grain image stretched into a bitmap of width x height (black-on-white stretch mode), entries 0,
// 1 and 2 as the grain image's; null when either bitmap cannot be made.
CDIB* BuildGrainThumbnailDIB(const CBinaryMatrix* pLabels, int nGrainCode, int nWidth, int nHeight,
                             int nBackgroundCode, int nHighlightLabel, int nHighlightCode);
// The same with the argument order the studiable thumbnails know.
inline CDIB* BuildScaledGrainImageDIB(int nGrainCode, const CBinaryMatrix* pLabels, int nWidth, int nHeight,
                                      int nBackgroundCode, int nHighlightLabel, int nHighlightCode) {
  return BuildGrainThumbnailDIB(pLabels, nGrainCode, nWidth, nHeight, nBackgroundCode, nHighlightLabel,
                                nHighlightCode);
}
