// The contour that the studies which copy and paste contours share: one for the whole program, kept
// until the next copy replaces it.
#pragma once

class CSnake;

// Stores the shape (taken over) and deletes the one stored before, unless it is the same.
void ReplaceOwnedSnake(CSnake* pSnake);
// The stored contour; null before the first copy.
const CSnake* GetStoredContour();
