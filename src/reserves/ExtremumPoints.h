// The lowest and highest measured point of a profile or surface, and their markers: triangles pointing
// at them on a profile, open cross-hairs with a circle on a surface.
#pragma once

#include "Object.h"
#include "WinTypes.h"

class CDC;
class CKXObject;
class CZAxisDisplayPrefs;

class CExtremumPoints : public CObject {
 public:
  CExtremumPoints() = default;
  CExtremumPoints(const CExtremumPoints& other) : CObject() { *this = other; }
  CExtremumPoints& operator=(const CExtremumPoints& other);
  // Not archived.
  void Serialize(CArchive&) override {}

  // 0 without a profile or surface; otherwise the first point, in row-then-column order, of each extreme.
  BOOL Compute(const CKXObject* pStudiable);
  // The highest point in the first colour, the lowest in the second (a profile's triangles are
  // outlined in the first and filled with the second). A profile needs the Z display settings.
  virtual void Draw(CDC* pDC, LPCRECT lpRect, int nFirstColor, int nSecondColor, const CZAxisDisplayPrefs* pPrefs);

  BOOL m_bComputed = FALSE;
  int m_nLowestColumn = 0, m_nLowestRow = 0;
  int m_nHighestColumn = 0, m_nHighestRow = 0;
  const CKXObject* m_pStudiable = nullptr;

 private:
  void DrawOnProfile(CDC* pDC, LPCRECT lpRect, int nFirstColor, int nSecondColor, const CZAxisDisplayPrefs* pPrefs);
  void DrawOnSurface(CDC* pDC, LPCRECT lpRect, int nFirstColor, int nSecondColor);
};
