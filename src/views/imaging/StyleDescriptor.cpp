/*
 * Keeps a text style and moves it between memory, the profile, archives and GDI fonts. One table
 * of member pointers drives the integer fields in both the profile and the archive, so reading and
 * writing stay in step. Defaults, copies and archive loads all end in Set, which assigns every
 * field.
 */
#include "StyleDescriptor.h"

#include <algorithm>

#include "Archive.h"
#include "DC.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "ShellState.h"
#include "resource.h"

// With VERSIONABLE_SCHEMA, MFC hands objects of another schema number to Serialize instead of
// throwing a bad schema exception.
IMPLEMENT_SERIAL(CStyleDescriptor, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

// Written and skipped with the same count; a change would shift everything stored after a style.
constexpr size_t kReservedBytes = 64;

// BOOL is an int, so the flags fit the same member pointer as the numbers. The table order is the
// archive layout and must not change.
struct TStyleKey {
  const WCHAR* pszSuffix;
  int CStyleDescriptor::*pField;
};

// the integer fields in their profile and archive order
constexpr TStyleKey kIntegerKeys[] = {
    {u"_FontSize", &CStyleDescriptor::m_nFontSize},   {u"_FontColor", &CStyleDescriptor::m_nFontColor},
    {u"_Bold", &CStyleDescriptor::m_bBold},           {u"_Italic", &CStyleDescriptor::m_bItalic},
    {u"_Underlined", &CStyleDescriptor::m_bUnderlined}, {u"_HorzAlign", &CStyleDescriptor::m_nHorzAlign},
    {u"_VertAlign", &CStyleDescriptor::m_nVertAlign},
};

// Japanese and Chinese interfaces read better one point larger
int UIFontPointSize() { return g_nInterfaceLanguage == 5 || g_nInterfaceLanguage == 6 ? 11 : 10; }

}  // namespace

CStyleDescriptor::CStyleDescriptor() { SetDefaults(); }

void CStyleDescriptor::SetDefaults() {
  // The size follows the interface language at the time of the call; existing styles keep theirs
  // when it changes.
  Set(LoadStringById(IDS_FONT_FACE_SANS), UIFontPointSize(), 0, FALSE, FALSE, FALSE, 1, 4);
}

void CStyleDescriptor::CopyFrom(const CStyleDescriptor& o) {
  Set(o.m_strFontName, o.m_nFontSize, o.m_nFontColor, o.m_bBold, o.m_bItalic, o.m_bUnderlined, o.m_nHorzAlign,
      o.m_nVertAlign);
}

// Values are stored unchecked. A new field has to be added here and in CopyFrom, or copies and
// loads lose it.
void CStyleDescriptor::Set(const CString& strFontName, int nFontSize, int nFontColor, BOOL bBold, BOOL bItalic,
                           BOOL bUnderlined, int nHorzAlign, int nVertAlign) {
  m_strFontName = strFontName;
  m_nFontSize = nFontSize;
  m_nFontColor = nFontColor;
  m_bBold = bBold;
  m_bItalic = bItalic;
  m_bUnderlined = bUnderlined;
  m_nHorzAlign = nHorzAlign;
  m_nVertAlign = nVertAlign;
}

void CStyleDescriptor::MakeLogFont(LOGFONTW& lf, CDC* pDC) const {
  const int dpi = pDC ? pDC->GetDeviceCaps(LOGPIXELSY) : 72;
  lf = LOGFONTW{};
  // a stored size times the resolution may be past an int
  lf.lfHeight = static_cast<LONG>(std::clamp(static_cast<long long>(m_nFontSize) * dpi / -72, -2147483647LL, 2147483647LL));
  lf.lfWeight = m_bBold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = static_cast<BYTE>(m_bItalic);
  lf.lfUnderline = static_cast<BYTE>(m_bUnderlined);
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfQuality = PROOF_QUALITY;
  // At most 31 characters are copied, so the last element, zeroed above, still ends the name.
  const int n = std::min(m_strFontName.GetLength(), LF_FACESIZE - 1);
  for (int i = 0; i < n; ++i) lf.lfFaceName[i] = m_strFontName[i];
}

void CStyleDescriptor::ReadFromProfile(const CString& strSection, const CString& strPrefix) {
  m_strFontName = ShellGetProfileString(strSection, strPrefix + u"_FontName", m_strFontName);
  // The current field value is passed as the default, so the style must hold sensible values
  // before the call.
  for (const TStyleKey& k : kIntegerKeys)
    this->*k.pField = static_cast<int>(ShellGetProfileInt(strSection, strPrefix + k.pszSuffix, this->*k.pField));
}

void CStyleDescriptor::WriteToProfile(const CString& strSection, const CString& strPrefix) const {
  ShellWriteProfileString(strSection, strPrefix + u"_FontName", m_strFontName);
  for (const TStyleKey& k : kIntegerKeys) ShellWriteProfileInt(strSection, strPrefix + k.pszSuffix, this->*k.pField);
}

void CStyleDescriptor::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_strFontName;
    // The cast fixes each field at 4 bytes, so 28 bytes of integers follow the face name.
    for (const TStyleKey& k : kIntegerKeys) ar << static_cast<LONG>(this->*k.pField);
    model_archive::WriteZeros(ar, kReservedBytes);
    return;
  }
  // Reading goes into a temporary, so an archive exception halfway leaves this style untouched.
  CStyleDescriptor read;
  ar >> read.m_strFontName;
  for (const TStyleKey& k : kIntegerKeys) {
    LONG v = 0;
    ar >> v;
    read.*k.pField = v;
  }
  model_archive::SkipBytes(ar, kReservedBytes, CArchiveException::endOfFile);
  CopyFrom(read);
}
