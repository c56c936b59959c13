/*
 * Prepares a frame's results band before it is filled: adds value descriptors, empties and sizes
 * the list, and marks the results published earlier as stale.
 */
#include "StudyValueTable.h"

#include <algorithm>

#include "KXDocument.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "MetrologyReserve.h"
#include "ResultManager.h"

void AddValueDescriptor(TDisplayedValueDescriptorArray& a, UINT nNameId, BOOL bVisible, DWORD dwOwnerData) {
  // The array holds a raw pointer, which SetValueDescriptors deletes before it fills the array
  // anew.
  a.Add(new CDisplayedValueDescriptor(CStyleDescriptor(), dwOwnerData, bVisible, FALSE, static_cast<int>(nNameId),
                                      LoadStringById(nNameId), CString()));
}

TResultsTableSize ResetResultsList(CMetrologyReserve& frame, int nMinColumns, int nCellsPerColumn) {
  TResultsTableSize size;
  frame.GetResultsTableSize(size.nColumns, size.nRows);
  if (frame.m_pListText) {
    frame.m_pListText->ClearTexts();
    // With 3 table columns, a minimum of 5 and 2 cells a column the list gets 2 * 5 = 10 columns;
    // the size returned still says 3.
    frame.m_pListText->SetLineCount(nCellsPerColumn * std::max(size.nColumns, nMinColumns), size.nRows, FALSE);
  }
  return size;
}

CResultManager* MarkFrameResultsStale(const CMetrologyReserve& frame) {
  CResultManager* results = frame.m_pDocument ? frame.m_pDocument->m_pResultManager.get() : nullptr;
  if (results) results->MarkResultsStale(frame.m_nReserveId);
  return results;
}

CResultManager* BeginResultsTable(CMetrologyReserve& frame, int nMinColumns) {
  ResetResultsList(frame, nMinColumns);
  return MarkFrameResultsStale(frame);
}
