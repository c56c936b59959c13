// A list of profile motifs (each the two bounding peaks and the lowest point) with a depth
// threshold: combination of elementary motifs, their stepped drawing and the removal of the motifs
// shallower than the threshold.
#pragma once

#include "KXMatrix16.h"
#include "List.h"
#include "Lpe.h"

class CLpeMotifList : public CObject {
  DECLARE_DYNAMIC(CLpeMotifList)
 public:
  explicit CLpeMotifList(double dThreshold);
  // Frees the list's nodes, not the motifs.
  ~CLpeMotifList() override;
  CLpeMotifList(const CLpeMotifList&) = delete;
  CLpeMotifList& operator=(const CLpeMotifList&) = delete;

  // Deletes every motif of the list and empties it (for the owner of the motifs).
  void DeleteMotifs();

  double m_dThreshold;
  CTypedPtrList<CPtrList, CLpeMotif*> m_motifs;
  double m_dMinimum;
};

// A new list (threshold 0) of new motifs, owned by the caller: copies of the elementary motifs, two
// neighbours sharing a peak combined into one when that peak lies at or below the line joining the
// outer peaks and stands at most 0.6 of the smaller outer depth above one of the two lowest points.
// An unflagged motif is tried with the last motif of the new list, a flagged one with the next
// elementary motif. Null for a null argument.
CLpeMotifList* CombineProfileMotifs(const CKXMatrix16* pProfile, const CLpeMotifList* pElementary);

// A copy of the profile in which each motif is drawn as a step: right - 1 .. right + 1 at the right
// peak's height, then right - 1 down to left + 3 at the lowest point's height. Null for a null
// argument.
CKXMatrix16* DrawMotifsAsSteps(const CLpeMotifList* pList, const CKXMatrix16* pProfile);

// A new profile of the same size and steps in which every motif shallower than the list's threshold
// is filled up to its lower bounding peak (the left one when flagged, else the right one). The list
// runs from right to left along the profile. Null for a null argument.
CKXMatrix16* RemoveShallowMotifs(const CKXMatrix16* pProfile, const CLpeMotifList* pList);
