/*
 * Keeps a font record and a pen record and moves them through the object, text and archive
 * interfaces. Both values work alike: Set and Get test the dynamic type of the passed CObject and
 * return 0 for a foreign one, and Refresh takes the record from a value of the same kind by way of
 * Set. Serialize stores the fields one by one, and its loading branch must read them in the same
 * order. The force flag and the archive options play no part here.
 */
#include "AttribValueFontPen.h"

#include <cstring>

#include "Archive.h"

CRodizFont::CRodizFont() {
  // The cast limits the clearing to the record; the CObject part, with its virtual table pointer,
  // must stay untouched. The fields set below depend on this coming first.
  std::memset(static_cast<LOGFONTW*>(this), 0, sizeof(LOGFONTW));
  lfHeight = -310;
  lfWeight = 400;
  lfCharSet = 1;
  const char16_t kArial[] = u"Arial";
  // The size includes the terminating zero: six characters of two bytes, 12 bytes in all.
  std::memcpy(lfFaceName, kArial, sizeof kArial);
}

void CAttribValueFont::Serialize(CArchive& ar, WORD) {
  LOGFONTW& lf = m_Font;
  if (ar.IsStoring()) {
    ar << CString(lf.lfFaceName);
    ar << lf.lfHeight << lf.lfWidth << lf.lfEscapement << lf.lfOrientation << lf.lfWeight;
    ar << lf.lfItalic << lf.lfUnderline << lf.lfStrikeOut << lf.lfCharSet << lf.lfOutPrecision
       << lf.lfClipPrecision << lf.lfQuality << lf.lfPitchAndFamily;
    return;
  }
  CString strFace;
  ar >> strFace;
  ar >> lf.lfHeight >> lf.lfWidth >> lf.lfEscapement >> lf.lfOrientation >> lf.lfWeight;
  ar >> lf.lfItalic >> lf.lfUnderline >> lf.lfStrikeOut >> lf.lfCharSet >> lf.lfOutPrecision >>
      lf.lfClipPrecision >> lf.lfQuality >> lf.lfPitchAndFamily;
  // the record holds 31 characters and the terminating zero: a longer name is cut
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  // The loop writes at most indexes 0 to 30, and the clearing before it leaves index 31 as the
  // terminator. A 40-character name keeps its first 31 characters.
  const int n = std::min(strFace.GetLength(), LF_FACESIZE - 1);
  for (int i = 0; i < n; ++i) lf.lfFaceName[i] = strFace[i];
}

int CAttribValueFont::Set(const CObject& o, int) {
  const auto* p = dynamic_cast<const CRodizFont*>(&o);
  if (!p) return 0;
  m_Font = *p;
  return 1;
}

int CAttribValueFont::Get(CObject& o) const {
  auto* p = dynamic_cast<CRodizFont*>(&o);
  if (!p) return 0;
  *p = m_Font;
  return 1;
}

int CAttribValueFont::Get(CObject*& p) {
  // The caller gets the held record itself, so changes through the pointer alter this value
  // without passing Set.
  p = &m_Font;
  return 1;
}

int CAttribValueFont::Get(CString& str) const {
  const LOGFONTW& lf = m_Font;
  // The face name comes first, then thirteen numbers, with the byte fields widened for the format.
  // A font as constructed gives "Arial,-310,0,0,0,400,0,0,0,1,0,0,0,0".
  str.Format(u"%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", CString(lf.lfFaceName).GetString(), lf.lfHeight,
             lf.lfWidth, lf.lfEscapement, lf.lfOrientation, lf.lfWeight, unsigned(lf.lfItalic),
             unsigned(lf.lfUnderline), unsigned(lf.lfStrikeOut), unsigned(lf.lfCharSet), unsigned(lf.lfOutPrecision),
             unsigned(lf.lfClipPrecision), unsigned(lf.lfQuality), unsigned(lf.lfPitchAndFamily));
  return 1;
}

int CAttribValueFont::Refresh(const CAttribValue& other) {
  const auto* p = dynamic_cast<const CAttribValueFont*>(&other);
  // A value of another kind gives a null pointer here and is refused with 0.
  return p ? Set(p->m_Font, 0) : 0;
}

void CAttribValuePen::Serialize(CArchive& ar, WORD) {
  LOGPEN& lp = m_Pen;
  if (ar.IsStoring()) {
    // Style and colour are unsigned in the record but travel as LONG; the casts in the loading
    // branch restore the same bits, so 0xFFFFFFFF is stored as -1 and comes back unchanged.
    ar << static_cast<LONG>(lp.lopnStyle) << lp.lopnWidth.x << lp.lopnWidth.y << static_cast<LONG>(lp.lopnColor);
    return;
  }
  LONG nStyle, nColour;
  ar >> nStyle >> lp.lopnWidth.x >> lp.lopnWidth.y >> nColour;
  lp.lopnStyle = static_cast<UINT>(nStyle);
  lp.lopnColor = static_cast<COLORREF>(nColour);
}

int CAttribValuePen::Set(const CObject& o, int) {
  const auto* p = dynamic_cast<const CRodizPen*>(&o);
  if (!p) return 0;
  m_Pen = *p;
  return 1;
}

int CAttribValuePen::Get(CObject& o) const {
  auto* p = dynamic_cast<CRodizPen*>(&o);
  if (!p) return 0;
  *p = m_Pen;
  return 1;
}

int CAttribValuePen::Get(CObject*& p) {
  p = &m_Pen;
  return 1;
}

int CAttribValuePen::Get(CString& str) const {
  // The order is style, width x, width y, colour, all in decimal: style 1, width 2 and colour 255
  // give "1,2,0,255".
  str.Format(u"%d,%d,%d,%d", static_cast<int>(m_Pen.lopnStyle), m_Pen.lopnWidth.x, m_Pen.lopnWidth.y,
             static_cast<int>(m_Pen.lopnColor));
  return 1;
}

int CAttribValuePen::Refresh(const CAttribValue& other) {
  const auto* p = dynamic_cast<const CAttribValuePen*>(&other);
  return p ? Set(p->m_Pen, 0) : 0;
}
