/*
 * Copies a shape for a preview, refusing a copy that lost its derived class.
 */
#include "OperatorDialogHelpers.h"

#include <typeinfo>

#include "Snake.h"

CSnake* CloneIfSameClass(const CSnake* pSnake) {
  if (!pSnake) return nullptr;
  CSnake* pCopy = pSnake->Clone();
  // The caller owns the returned copy.
  if (pCopy && typeid(*pCopy) == typeid(*pSnake)) return pCopy;
  delete pCopy;
  return nullptr;
}
