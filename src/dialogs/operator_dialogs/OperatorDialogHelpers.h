// Helpers the operator dialogs share: copying an operator's shape into a preview, and taking one
// zone step out of a list.
#pragma once

#include "Exceptions.h"
#include "WinTypes.h"

class CSnake;

// A copy of the shape, or null for no shape or when the copy is not of the shape's own class (a kind
// whose copy is not written would lose what it adds).
CSnake* CloneIfSameClass(const CSnake* pSnake);

// Deletes the element at the index and moves the following ones down; an index outside the array is
// the caller's fault (the invalid-argument exception).
template <class TArray>
void DeletePtrArrayElementAt(INT_PTR nIndex, TArray& array) {
  if (nIndex < 0 || nIndex >= array.GetSize()) AfxThrowInvalidArgException();
  delete array[nIndex];
  array.RemoveAt(nIndex);
}
