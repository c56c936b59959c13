// The first pieces of GDI+: half-transparent fills and lines blended into the bitmap of a memory
// device context (24 and 32 bits exactly; paletted bitmaps take the nearest colour), without
// antialiasing. Coordinates are the context's logical units.
#pragma once

#include "WinGdi.h"

namespace Gdiplus {

typedef DWORD ARGB;
typedef int INT;
typedef float REAL;

enum Status { Ok = 0, GenericError = 1, InvalidParameter = 2, NotImplemented = 6 };

class Color {
 public:
  Color() = default;
  explicit Color(ARGB argb) : m_argb(argb) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : m_argb((DWORD(a) << 24) | (DWORD(r) << 16) | (DWORD(g) << 8) | b) {}
  Color(BYTE r, BYTE g, BYTE b) : Color(255, r, g, b) {}
  ARGB GetValue() const { return m_argb; }
  BYTE GetA() const { return static_cast<BYTE>(m_argb >> 24); }
  BYTE GetR() const { return static_cast<BYTE>(m_argb >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(m_argb >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(m_argb); }

 private:
  ARGB m_argb = 0xFF000000;
};

class Brush {
 public:
  virtual ~Brush() = default;
  virtual Color GetColorValue() const = 0;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& color) : m_color(color) {}
  Color GetColorValue() const override { return m_color; }
  Status GetColor(Color* pColor) const {
    if (!pColor) return InvalidParameter;
    *pColor = m_color;
    return Ok;
  }

 private:
  Color m_color;
};

class Pen {
 public:
  explicit Pen(const Color& color, REAL width = 1.0f) : m_color(color), m_width(width) {}
  Color GetColorValue() const { return m_color; }
  REAL GetWidth() const { return m_width; }

 private:
  Color m_color;
  REAL m_width;
};

class Graphics {
 public:
  explicit Graphics(HDC hdc) : m_hdc(hdc) {}
  // The rectangle's pixels x..x+width-1, y..y+height-1 blended with the brush's colour.
  Status FillRectangle(const Brush* pBrush, INT x, INT y, INT width, INT height);
  // Every pixel of the segment, both ends included, blended with the pen's colour (width 1).
  Status DrawLine(const Pen* pPen, INT x1, INT y1, INT x2, INT y2);

 private:
  HDC m_hdc;
};

}  // namespace Gdiplus
