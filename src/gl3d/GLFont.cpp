/*
 * Measures and draws label text with GL in two ways, as textured quads or as polygon display
 * lists. Create reads the metrics of the font selected in a DC, and the derived classes add their
 * glyphs to it. DrawText3D projects its anchor and passes it to DrawText2D, which sets up a pixel
 * projection, aligns the point and calls the virtual DrawGlyphs. GL errors travel as CGLException
 * pointers through the drawing calls, while CGLMeshFont::Create catches and logs them. The context
 * that holds the texture or lists must be current when drawing.
 */
#include "GLFont.h"

#include <cmath>
#include <cwctype>
#include <memory>

#include "DC.h"
#include "DIB.h"
#include "GLContext.h"
#include "GLException.h"
#include "GdiObject.h"
#include "SpyLog.h"

// ---- the common part

BOOL CGLFont::Create(CDC* pDC) {
  if (!pDC || !pDC->GetTextMetrics(&m_TextMetrics)) return FALSE;
  const UINT first = m_TextMetrics.tmFirstChar, last = m_TextMetrics.tmLastChar;
  if (last < first) return FALSE;
  // Indexed by code minus first character: a font covering 32 to 255 gets 224 entries, with code
  // 65 at index 33.
  m_ABCWidths.assign(last - first + 1, ABCFLOAT{0, 0, 0});
  return pDC->GetCharABCWidthsFloat(first, last, m_ABCWidths.data());
}

void CGLFont::Destroy() {
  m_LogFont = LOGFONTW{};
  m_TextMetrics = TEXTMETRICW{};
  m_ABCWidths.clear();
  m_ABCWidths.shrink_to_fit();
}

ABCFLOAT CGLFont::WidthsOf(WCHAR c) const {
  const UINT first = m_TextMetrics.tmFirstChar;
  // The lower bound is tested first because the unsigned subtraction would wrap for a code below
  // it.
  auto inTable = [&](UINT code) { return code >= first && code - first < m_ABCWidths.size(); };
  if (inTable(c)) return m_ABCWidths[c - first];
  if (inTable(m_TextMetrics.tmDefaultChar)) return m_ABCWidths[m_TextMetrics.tmDefaultChar - first];
  return ABCFLOAT{0, 0, 0};
}

float CGLFont::GetTextWidth(const CString& strText) {
  float width = 0;
  for (int i = 0; i < strText.GetLength(); ++i) {
    const ABCFLOAT w = WidthsOf(strText[i]);
    // The left bearing, the ink width and the right bearing add up to the advance; either bearing
    // may be negative where glyphs overlap their neighbours.
    width += w.abcfA + w.abcfB + w.abcfC;
  }
  return width;
}

int CGLFont::GetTextHeight() { return std::abs(static_cast<int>(m_TextMetrics.tmHeight)); }

int CGLFont::DrawText3D(const CString& strText, const double* pPoint, const float* pColour, int nVAlign,
                        int nHAlign) {
  if (strText.IsEmpty()) return 0;
  double window[3];
  if (!ProjectPoint(window, pPoint)) return GL_INVALID_OPERATION;
  return DrawText2D(strText, window, pColour, nVAlign, nHAlign);
}

int CGLFont::DrawText2D(const CString& strText, const double* pPoint, const float* pColour, int nVAlign,
                        int nHAlign) {
  // Pushes the projection matrix, so the scene's own projection returns when this function ends,
  // also by an exception.
  GLMatrixModeGuard projection(GL_PROJECTION);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glLoadIdentity();
  // Makes one unit equal one pixel: with a viewport of 0, 0, 800, 600 the point (400, 300) lies in
  // its middle.
  glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1, 1);
  CheckGLError();
  const double width = GetTextWidth(strText), height = GetTextHeight();
  double point[3] = {pPoint[0], pPoint[1], pPoint[2]};
  // Text runs right and up from its start point, so alignment moves the start back: with a width
  // of 40 and an anchor at x = 100, it starts at 60 for right and at 80 for centred.
  if (nHAlign == 2) point[0] -= width;
  else if (nHAlign == 4) point[0] -= width / 2;
  // Subtracting the whole height hangs the text below the anchor, its top edge touching the point.
  if (nVAlign == 1) point[1] -= height;
  else if (nVAlign == 4) point[1] -= height / 2;
  return DrawGlyphs(strText, point, pColour);
}

BOOL CreateFontFromLogFont(const LOGFONTW& logFont, CGLFont& font, CDC* pDC) {
  font.Destroy();
  if (!pDC) return FALSE;
  CFont gdiFont;
  if (!gdiFont.CreateFontIndirect(&logFont)) return FALSE;
  CFont* previous = pDC->SelectObject(&gdiFont);
  const BOOL created = font.Create(pDC);
  // The caller's font is put back before the temporary one is deleted, since GDI must not delete a
  // font that is selected in a DC.
  pDC->SelectObject(previous);
  gdiFont.DeleteObject();
  return created;
}

// ---- the bitmap font

int GlyphCellWidth(int cx) { return cx + (cx / 2 > 1 ? cx / 2 : 1); }

CGLBitmapFont::CGLBitmapFont() {
  m_Atlas.m_nMaxSize = 1024;
  m_Atlas.m_nMargin = 4;
}

CGLBitmapFont::~CGLBitmapFont() { m_Glyphs.clear(); }

namespace {

// A memory DC with the font, white text on opaque black.
bool PrepareGlyphDC(CDC& mem, CDC* pCompatible, CFont& font, const LOGFONTW& lf) {
  if (!mem.CreateCompatibleDC(pCompatible) || !font.CreateFontIndirect(&lf)) return false;
  mem.SelectObject(&font);
  mem.SetTextColor(RGB(255, 255, 255));
  mem.SetBkColor(RGB(0, 0, 0));
  mem.SetBkMode(OPAQUE);
  return true;
}

}  // namespace

BOOL CGLBitmapFont::Create(CDC* pDC) {
  if (!CGLFont::Create(pDC)) return FALSE;
  CFont* current = pDC->GetCurrentFont();
  // Kept so that ResetAndAdd can make the same font again later, when the caller's DC is no longer
  // at hand.
  if (!current || !current->GetLogFont(&m_LogFont)) return FALSE;
  m_hRC = wglGetCurrentContext();
  CDC mem;
  CFont font;
  if (!PrepareGlyphDC(mem, pDC, font, m_LogFont)) return FALSE;
  // The end is exclusive and capped at 256: a font covering 32 to 8000 has codes 32 to 255
  // prepared here, and DrawGlyphs asks for others when a text needs them.
  const UINT first = m_TextMetrics.tmFirstChar, end = std::min<UINT>(m_TextMetrics.tmLastChar, 256);
  // Control characters are measured and recorded too, but get no atlas entry.
  for (UINT c = first; c < end; ++c) AddGlyph(&mem, static_cast<WCHAR>(c), !std::iswcntrl(c) && c < 256);
  return TRUE;
}

void CGLBitmapFont::Destroy() {
  CGLFont::Destroy();
  m_Glyphs.clear();
  Clear(m_Atlas);
}

BOOL CGLBitmapFont::AddGlyph(CDC* pDC, WCHAR c, BOOL bPrintable) {
  if (!pDC || !pDC->GetSafeHdc()) return FALSE;
  const CSize extent = pDC->GetTextExtent(&c, 1);
  CharInfos infos;
  infos.character = c;
  // Half the width is added, and at least one pixel: 10 gives 15, 1 gives 2, and 0 still gives 1.
  infos.cellWidth = GlyphCellWidth(extent.cx);
  infos.cellHeight = extent.cy;
  BOOL result = TRUE;
  if (bPrintable && infos.cellWidth > 0 && infos.cellHeight > 0) {
    std::unique_ptr<CDIB> cell(NewDIB(infos.cellWidth, infos.cellHeight, 32));
    if (!cell) return FALSE;
    CBitmap* previous = pDC->SelectObject(cell.get());
    pDC->FillSolidRect(0, 0, infos.cellWidth, infos.cellHeight, RGB(0, 0, 0));
    pDC->SetBkColor(RGB(0, 0, 0));
    pDC->TextOut(0, 0, &c, 1);
    // Deselected before the pixels are read, so the text output is finished and the DIB is free.
    pDC->SelectObject(previous);
    CRGBATexture image;
    if (!image.LoadFromDIB(cell.get())) return FALSE;
    // White on black makes red, green and blue equal, so red alone tells the coverage: a pixel of
    // 128 becomes white with alpha 128. The white lets GL_MODULATE tint the glyph with the label's
    // colour.
    for (CGLRGBATRIPLE& p : image.m_Pixels) p = CGLRGBATRIPLE{255, 255, 255, p.red};
    result = AddTexture(m_Atlas, image, infos.id, CGLRGBATRIPLE{0, 0, 0, 0});
    if (!result) infos.id = -1;
  } else if (bPrintable) {
    result = AddEmpty(m_Atlas, SIZE{infos.cellWidth, infos.cellHeight}, infos.id);
  }
  // Recorded even when the atlas had no room. The id of -1 then makes DrawGlyphs try again through
  // ResetAndAdd.
  m_Glyphs[c] = infos;
  return result;
}

BOOL CGLBitmapFont::ResetAndAdd(WCHAR c) {
  // The ids refer to entries that the next line removes. The records themselves stay, with their
  // cell sizes.
  for (auto& [key, infos] : m_Glyphs) infos.id = -1;
  Clear(m_Atlas);
  CDC mem;
  CFont font;
  if (!PrepareGlyphDC(mem, nullptr, font, m_LogFont)) return FALSE;
  // Passed as printable whatever the code is, so a character that Create left without an entry can
  // get one here.
  return AddGlyph(&mem, c, TRUE);
}

void CGLBitmapFont::BindAtlas() {
  // Bind reports its error as a code instead of throwing; it is turned into the exception the
  // callers expect.
  if (const GLenum e = m_Atlas.m_Texture.Bind(0, GL_RGBA8, 0)) ThrowGLException(e);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  CheckGLError();
}

int CGLBitmapFont::DrawGlyphs(const CString& strText, const double* pPoint, const float* pColour) {
  if (strText.IsEmpty()) return 0;
  const int n = strText.GetLength();
  // Everything is looked up before drawing starts, because this decides between one batch of quads
  // and drawing character by character.
  std::vector<CharInfosSearch> search(static_cast<size_t>(n));
  bool complete = true;
  for (int i = 0; i < n; ++i) {
    const auto it = m_Glyphs.find(strText[i]);
    if (it != m_Glyphs.end()) {
      search[size_t(i)].infos = it->second;
      search[size_t(i)].found = TRUE;
    }
    complete = complete && search[size_t(i)].found && search[size_t(i)].infos.id != -1;
  }
  // Declared outside the block below, so that the matrix is popped while its mode is still
  // selected, and the attributes only afterwards.
  GLAttribGuard attributes(GL_ALL_ATTRIB_BITS);
  {
    GLMatrixModeGuard modelView(GL_MODELVIEW);
    // The model-view matrix drops out, so the point is read directly in the units of the current
    // projection, which are pixels under DrawText2D.
    glLoadIdentity();
    glColor4fv(pColour);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, pColour);
    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    CheckGLError();
    BindAtlas();
    const double y = pPoint[1], z = pPoint[2];
    double pen = pPoint[0];
    // the cell starts where the glyph's origin is: the text engine drew its left bearing into it
    auto quad = [&](const CharInfos& infos, float vMin, float uMin, float vMax, float uMax, double x) {
      glTexCoord2f(uMin, vMin);
      glVertex3d(x, y, z);
      glTexCoord2f(uMax, vMin);
      glVertex3d(x + infos.cellWidth, y, z);
      glTexCoord2f(uMax, vMax);
      glVertex3d(x + infos.cellWidth, y + infos.cellHeight, z);
      glTexCoord2f(uMin, vMax);
      glVertex3d(x, y + infos.cellHeight, z);
    };
    // Between glBegin and glEnd neither a texture bind nor glGetError is allowed. One batch is
    // therefore possible only when every glyph already has its place.
    if (complete) glBegin(GL_QUADS);
    for (int i = 0; i < n; ++i) {
      const WCHAR c = strText[i];
      CharInfosSearch& s = search[size_t(i)];
      if (!complete && (!s.found || s.infos.id == -1)) {
        ResetAndAdd(c);
        BindAtlas();
        const auto it = m_Glyphs.find(c);
        if (it == m_Glyphs.end() || it->second.id == -1) continue;
        s.infos = it->second;
        s.found = TRUE;
      }
      if (s.infos.cellWidth == 0) continue;
      float vMin, uMin, vMax, uMax;
      if (!Find(m_Atlas, s.infos.id, vMin, uMin, vMax, uMax)) continue;
      const ABCFLOAT w = WidthsOf(c);
      // The cell is placed at the pen before the left bearing is added: with the pen at 100 and
      // widths 1, 6 and 1, the quad starts at 100 and the next one at 108.
      const double x = pen;
      pen += w.abcfA;
      if (complete) {
        quad(s.infos, vMin, uMin, vMax, uMax, x);
      } else {
        // Each quad is closed at once, so the atlas may be cleared and filled again for the next
        // character.
        glBegin(GL_QUADS);
        quad(s.infos, vMin, uMin, vMax, uMax, x);
        glEnd();
        CheckGLError();
      }
      pen += w.abcfB + w.abcfC;
    }
    if (complete) glEnd();
    CheckGLError();
  }
  // Popped here rather than left to the destructor, so that a GL error is raised from ordinary
  // code once the state is restored.
  attributes.Pop();
  return 0;
}

// ---- the outline font

CGLMeshFont::~CGLMeshFont() {
  // the lists belong to the context that made them; without it current they stay with it
  if (m_nFirstList && wglGetCurrentContext()) glDeleteLists(m_nFirstList, m_nListCount);
}

BOOL CGLMeshFont::Create(CDC* pDC) {
  // A font that still has lists is refused, as a new range would lose the old ids; Destroy has to
  // come first.
  if (!CGLFont::Create(pDC) || m_nFirstList != 0) return FALSE;
  CFont* current = pDC->GetCurrentFont();
  if (!current || !current->GetLogFont(&m_LogFont)) return FALSE;
  m_hRC = wglGetCurrentContext();
  try {
    m_nFirstList = glGenLists(kGlyphCount);
    // A GL error leaves through the catch below, which logs it and returns FALSE. The exception is
    // not deleted there, being the shared one.
    CheckGLError();
    m_nListCount = kGlyphCount;
    std::vector<GLYPHMETRICSFLOAT> metrics(kGlyphCount);
    // Makes lists for codes 0 to 254, with no deviation from the outline and no extrusion, so the
    // glyphs are flat polygons. On failure the range stays reserved until Destroy or the
    // destructor frees it.
    if (!m_nFirstList ||
        !wglUseFontOutlinesW(pDC->GetSafeHdc(), 0, kGlyphCount, m_nFirstList, 0, 0, WGL_FONT_POLYGONS, metrics.data()))
      return FALSE;
    m_Advances.resize(kGlyphCount);
    for (int i = 0; i < kGlyphCount; ++i) m_Advances[size_t(i)] = metrics[size_t(i)].gmfCellIncX;
    return TRUE;
  } catch (CGLException* e) {
    CString line;
    line.Format(u"ERROR: CGLMeshFont::Create() failed, %s", e->m_strText.GetString());
    SpyLogWrite(line);
    return FALSE;
  }
}

void CGLMeshFont::Destroy() {
  // Unlike the destructor, this does not check for a context: the one that made the lists must be
  // current.
  if (m_nFirstList) glDeleteLists(m_nFirstList, m_nListCount);
  m_nFirstList = 0;
  m_nListCount = 0;
  m_Advances.clear();
  CGLFont::Destroy();
}

float CGLMeshFont::GetTextWidth(const CString& strText) {
  float advance = 0;
  for (int i = 0; i < strText.GetLength(); ++i) {
    const UINT c = strText[i];
    if (c < m_Advances.size()) advance += m_Advances[c];
  }
  // The advances are fractions of the font's size: 0.5 and 0.7 at a height of 20 make 24 pixels.
  return advance * static_cast<float>(GetTextHeight());
}

int CGLMeshFont::DrawGlyphs(const CString& strText, const double* pPoint, const float* pColour) {
  if (strText.IsEmpty() || !m_nFirstList) return 0;
  // codes past the lists call the list of code 0, which draws and advances nothing
  std::vector<GLushort> codes(static_cast<size_t>(strText.GetLength()));
  for (int i = 0; i < strText.GetLength(); ++i) {
    const UINT c = strText[i];
    codes[size_t(i)] = static_cast<GLushort>(c < static_cast<UINT>(m_nListCount) ? c : 0);
  }
  GLAttribGuard attributes(GL_LIST_BIT | GL_TRANSFORM_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT);
  // Applied to the matrix mode current at the call, which under DrawText2D is the pushed
  // projection. On the model-view matrix the move would be wiped out by the identity loaded below.
  glTranslated(pPoint[0], pPoint[1], pPoint[2]);
  CheckGLError();
  {
    GLMatrixModeGuard modelView(GL_MODELVIEW);
    glLoadIdentity();
    glColor4fv(pColour);
    // glCallLists adds this base to each code, so code 65 calls list m_nFirstList + 65.
    // GL_LIST_BIT in the guard brings the former base back.
    glListBase(m_nFirstList);
    glRasterPos3d(0, 0, 0);
    const double h = GetTextHeight();
    // The outlines are about one unit high, so this scales them to pixels.
    glScaled(h, h, h);
    // Each list ends by moving the model-view matrix on by its advance, which places the next
    // glyph; the matrix guard then discards the sum of these moves.
    glCallLists(static_cast<GLsizei>(codes.size()), GL_UNSIGNED_SHORT, codes.data());
    CheckGLError();
  }
  attributes.Pop();
  return 0;
}
