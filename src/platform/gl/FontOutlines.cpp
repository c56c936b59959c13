// Glyph outlines as display lists, from the toolkit's glyph paths tessellated by GLU.
#include <QFont>
#include <QPainterPath>
#include <QRawFont>
#include <array>
#include <cmath>
#include <deque>
#include <vector>

#include "GdiQt.h"
#include "WinGL.h"

namespace {

// the size the outlines are taken at: large enough that flattening the curves stays fine in em units
constexpr double kOutlinePixels = 256.0;

using OutlineVertex = std::array<GLdouble, 3>;

// GLU keeps the pointers it is given, not copies. push_back on a deque leaves existing elements
// where they are, while a vector could move them when a callback adds one.
struct OutlineTessellation {
  std::deque<OutlineVertex> vertices;  // stable addresses until the polygon ends
};

void OutlineBeginCb(GLenum mode) { glBegin(mode); }
void OutlineVertexCb(void* p) { glVertex3dv(static_cast<const GLdouble*>(p)); }
void OutlineEndCb() { glEnd(); }
// GLU asks for a new vertex where contours cross or points coincide. Only its position matters
// here, so the neighbours and weights are ignored; its storage joins the contour points in the
// polygon's data.
void OutlineCombineCb(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
  auto* t = static_cast<OutlineTessellation*>(data);
  t->vertices.push_back({coords[0], coords[1], coords[2]});
  *out = t->vertices.back().data();
}

// Font paths have y pointing down, GL has it up, hence the negated y. An empty path, such as a
// space, emits nothing.
void EmitPolygons(const QPainterPath& path, double scale, int format) {
  const QList<QPolygonF> contours = path.toSubpathPolygons();
  if (contours.isEmpty()) return;
  if (format == WGL_FONT_LINES) {
    for (const QPolygonF& c : contours) {
      glBegin(GL_LINE_LOOP);
      for (const QPointF& p : c) glVertex3d(p.x() * scale, -p.y() * scale, 0);
      glEnd();
    }
    return;
  }
  GLUtesselator* tess = gluNewTess();
  if (!tess) return;
  OutlineTessellation data;
  gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(&OutlineBeginCb));
  gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(&OutlineVertexCb));
  gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(&OutlineEndCb));
  // The _DATA form is needed because it also receives the pointer given to gluTessBeginPolygon.
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&OutlineCombineCb));
  gluTessProperty(tess, GLU_TESS_WINDING_RULE,
                  path.fillRule() == Qt::WindingFill ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
  gluTessNormal(tess, 0, 0, 1);
  gluTessBeginPolygon(tess, &data);
  for (const QPolygonF& c : contours) {
    gluTessBeginContour(tess);
    // a closed subpath repeats its first point at the end
    const int n = c.size() > 1 && c.first() == c.last() ? c.size() - 1 : c.size();
    for (int i = 0; i < n; ++i) {
      data.vertices.push_back({c[i].x() * scale, -c[i].y() * scale, 0});
      // The pointer is passed twice: as the coordinates, and as the value OutlineVertexCb gets
      // back.
      gluTessVertex(tess, data.vertices.back().data(), data.vertices.back().data());
    }
    gluTessEndContour(tess);
  }
  // The callbacks draw during this call, so data has to be alive until it returns.
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
}

}  // namespace

// Compiles character first + k into list listBase + k: with first 32 and listBase 1000, "A" (65)
// lands in list 1033. A character the font lacks still gets a list, empty and without advance, so
// the numbering holds. Extruded outlines are refused.
BOOL wglUseFontOutlinesW(HDC hdc, DWORD first, DWORD count, DWORD listBase, FLOAT, FLOAT extrusion, int format,
                         LPGLYPHMETRICSFLOAT lpgmf) {
  if (!hdc || !wglGetCurrentContext() || listBase == 0 || extrusion != 0 ||
      (format != WGL_FONT_POLYGONS && format != WGL_FONT_LINES))
    return FALSE;
  HGDIOBJ hFont = GetCurrentObject(hdc, OBJ_FONT);
  LOGFONT lf{};
  if (!hFont || !GetObject(hFont, sizeof lf, &lf)) return FALSE;
  QRawFont raw = QRawFont::fromFont(QGdiFontFromLogFont(lf));
  if (!raw.isValid()) return FALSE;
  raw.setPixelSize(kOutlinePixels);
  // the em square is the font's design size
  const double scale = 1.0 / kOutlinePixels;
  for (DWORD k = 0; k < count; ++k) {
    const DWORD code = first + k;
    QPainterPath path;
    double advance = 0;
    if (code <= 0xFFFF && raw.supportsCharacter(QChar(static_cast<char16_t>(code)))) {
      const QChar c(static_cast<char16_t>(code));
      const QList<quint32> glyphs = raw.glyphIndexesForString(QString(c));
      if (!glyphs.isEmpty()) {
        path = raw.pathForGlyph(glyphs.first());
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
        if (!advances.isEmpty()) advance = advances.first().x() * scale;
      }
    }
    glNewList(listBase + k, GL_COMPILE);
    EmitPolygons(path, scale, format);
    // Compiled into the list, so calling it moves the matrix on to where the next character
    // starts.
    glTranslated(advance, 0, 0);
    glEndList();
    if (glGetError() != GL_NO_ERROR) return FALSE;
    if (lpgmf) {
      const QRectF box = path.boundingRect();
      GLYPHMETRICSFLOAT& m = lpgmf[k];
      m.gmfBlackBoxX = static_cast<FLOAT>(box.width() * scale);
      m.gmfBlackBoxY = static_cast<FLOAT>(box.height() * scale);
      // box.top() is negative above the baseline: -192 pixels give an origin 192 / 256 = 0.75 em
      // up.
      m.gmfptGlyphOrigin = {static_cast<FLOAT>(box.left() * scale), static_cast<FLOAT>(-box.top() * scale)};
      m.gmfCellIncX = static_cast<FLOAT>(advance);
      m.gmfCellIncY = 0;
    }
  }
  return TRUE;
}
