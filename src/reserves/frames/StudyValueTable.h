// The values a study frame lists in its results band: their descriptors made from the frame's table
// of names, and the results list emptied and sized for the frame's table before it is filled.
#pragma once

#include "DisplayedValues.h"
#include "WinTypes.h"

class CMetrologyReserve;
class CResultManager;

// One value named by its string, appended; the owner word is the frame's to use.
void AddValueDescriptor(TDisplayedValueDescriptorArray& a, UINT nNameId, BOOL bVisible = TRUE, DWORD dwOwnerData = 0);

namespace value_table {
inline UINT NameOf(UINT nId) { return nId; }
template <class Row>
UINT NameOf(const Row& row) {
  return row.nNameId;
}
inline BOOL VisibleOf(UINT) { return TRUE; }
template <class Row>
BOOL VisibleOf(const Row& row) {
  if constexpr (requires { row.bVisible; }) return row.bVisible;
  else return TRUE;
}
}  // namespace value_table

// The descriptors anew from a names table: string ids, or rows with nNameId and, where some values
// start hidden, bVisible.
template <class Names>
void SetValueDescriptors(TDisplayedValueDescriptorArray& a, const Names& names) {
  DeleteObArrayElements(a);
  for (const auto& n : names) AddValueDescriptor(a, value_table::NameOf(n), value_table::VisibleOf(n));
}

struct TResultsTableSize {
  int nColumns = 0, nRows = 0;
};
// Empties the results list and gives it the frame's table size (GetResultsTableSize): nCellsPerColumn
// list columns a table column, at least nMinColumns table columns. Nothing without a list. Returns
// the table's size.
TResultsTableSize ResetResultsList(CMetrologyReserve& frame, int nMinColumns = 0, int nCellsPerColumn = 1);
// The results the frame published are stale until it fills its table again. Returns the document's
// result manager, null without one.
CResultManager* MarkFrameResultsStale(const CMetrologyReserve& frame);
// Both, the start of a frame's UpdateResultsTable.
CResultManager* BeginResultsTable(CMetrologyReserve& frame, int nMinColumns = 0);
