// The fonts of the 3-D view's labels: a bitmap font whose glyphs are rendered by GDI into an atlas
// texture and drawn as textured quads, and an outline font whose glyphs are display lists of
// polygons. Both measure text, project a 3-D anchor to the window and align text around it.
#pragma once

#include <unordered_map>
#include <vector>

#include "CString.h"
#include "GLAtlas.h"
#include "Object.h"
#include "WinGL.h"

class CDC;

class CGLFont : public CObject {
 public:
  CGLFont() = default;
  ~CGLFont() override = default;
  CGLFont(const CGLFont&) = delete;
  CGLFont& operator=(const CGLFont&) = delete;

  // The metrics and widths of the font selected in the DC.
  virtual BOOL Create(CDC* pDC);
  virtual void Destroy();
  // The text at a model point: 0, 1282 when the point cannot be projected, or DrawText2D's result.
  virtual int DrawText3D(const CString& strText, const double* pPoint, const float* pColour, int nVAlign, int nHAlign);
  // The text at a window point (pixels from the bottom left, depth kept). Horizontal alignment 2
  // right, 4 centred; vertical 1 top, 4 centred; others leave the point where the text starts.
  virtual int DrawText2D(const CString& strText, const double* pPoint, const float* pColour, int nVAlign, int nHAlign);
  // The glyphs of the text, the first one starting at the point.
  virtual int DrawGlyphs(const CString& strText, const double* pPoint, const float* pColour) = 0;
  // Pixels. A character the width table does not cover counts as the font's default character.
  virtual float GetTextWidth(const CString& strText);
  virtual int GetTextHeight();

  TEXTMETRICW m_TextMetrics{};
  std::vector<ABCFLOAT> m_ABCWidths;  // first .. last character of the metrics
  LOGFONTW m_LogFont{};
  HGLRC m_hRC = nullptr;
  BOOL m_bDebug = FALSE;

 protected:
  // The widths of the character, or of the default character outside the table (zeros when that
  // lies outside too).
  ABCFLOAT WidthsOf(WCHAR c) const;
};

class CGLBitmapFont : public CGLFont {
 public:
  struct CharInfos {
    WCHAR character = 0;
    int id = -1;  // atlas entry; -1 without a place
    int cellWidth = 0, cellHeight = 0;
  };
  struct CharInfosSearch {
    CharInfos infos;
    BOOL found = FALSE;
  };

  CGLBitmapFont();
  ~CGLBitmapFont() override;
  // Glyphs 32 to 255 (printable ones) rendered into the atlas.
  BOOL Create(CDC* pDC) override;
  void Destroy() override;
  int DrawGlyphs(const CString& strText, const double* pPoint, const float* pColour) override;
  // The character measured and, when printable, rendered white on black into a cell added to the
  // atlas (alpha = coverage). FALSE when it cannot be measured or placed.
  BOOL AddGlyph(CDC* pDC, WCHAR c, BOOL bPrintable);

  CGLAtlas<CRGBATexture> m_Atlas;
  std::unordered_map<WCHAR, CharInfos> m_Glyphs;

 private:
  // Frees the atlas entries and takes the character alone into it; FALSE when that fails.
  BOOL ResetAndAdd(WCHAR c);
  // Binds the atlas texture (uploaded when it changed).
  void BindAtlas();
};

class CGLMeshFont : public CGLFont {
 public:
  static constexpr int kGlyphCount = 255;
  CGLMeshFont() = default;
  ~CGLMeshFont() override;
  // One display list per character code below 255, with its advance in em units.
  BOOL Create(CDC* pDC) override;
  void Destroy() override;
  int DrawGlyphs(const CString& strText, const double* pPoint, const float* pColour) override;
  // The advances times the font height; characters from 255 on advance by nothing.
  float GetTextWidth(const CString& strText) override;

  GLuint m_nFirstList = 0;
  int m_nListCount = 0;
  std::vector<float> m_Advances;  // kGlyphCount em advances
};

// The width of a glyph's cell in the atlas for a character cx pixels wide: room for what leans out.
int GlyphCellWidth(int cx);

// Makes the font anew from the description (through a GDI font selected into the DC); Create's result.
BOOL CreateFontFromLogFont(const LOGFONTW& logFont, CGLFont& font, CDC* pDC);
