/*
 * Lists the shape classes for the archive code, then installs the base drawing.
 */
#include "SnakeClasses.h"

#include "SnakeDrawing.h"

void RegisterSnakeClasses() {
  // Static storage keeps the table of class pointers alive after the call returns, and repeated
  // calls pass the same table.
  static CRuntimeClass* const kClasses[] = {
      RUNTIME_CLASS(CRectangularSnake), RUNTIME_CLASS(CRectangularSnakeWithFixedHeight),
      RUNTIME_CLASS(CVerticalBarSnake), RUNTIME_CLASS(CEllipticSnake),
      RUNTIME_CLASS(CCircularSnake),    RUNTIME_CLASS(COnePointSnake),
      RUNTIME_CLASS(CThreePointsSnake), RUNTIME_CLASS(CObliqueSnake),
      RUNTIME_CLASS(CHorizontalSnake),  RUNTIME_CLASS(CVerticalSnake),
      RUNTIME_CLASS(CFrequencyPortionSnake), RUNTIME_CLASS(CObliqueBarSnake),
      RUNTIME_CLASS(CObliqueBandSnake)};
  AfxRegisterClasses(kClasses);
  RegisterSnakeDrawing();
}
