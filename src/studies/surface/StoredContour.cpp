/*
 * Holds the shared contour in a function-local static, so it exists however early in the program
 * it is asked for.
 */
#include "StoredContour.h"

#include <memory>

#include "Snake.h"

namespace {
std::unique_ptr<CSnake>& Stored() {
  static std::unique_ptr<CSnake> s_pContour;
  return s_pContour;
}
}  // namespace

void ReplaceOwnedSnake(CSnake* pSnake) {
  std::unique_ptr<CSnake>& stored = Stored();
  if (stored.get() == pSnake) return;
  stored.reset(pSnake);
}

const CSnake* GetStoredContour() { return Stored().get(); }
