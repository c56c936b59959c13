/*
 * Lists the date and time pictures of a locale and writes a moment in one of them. InterfaceLocale
 * turns an interface language into the locale the other functions take, LocaleDateTimeFormats
 * collects its pictures through a callback, and FormatMoment chooses date or time formatting by
 * looking at the picture.
 */
#include "DateFormats.h"

#include "DateFormat.h"
#include "Locale.h"
#include "Resources.h"

namespace {
constexpr UINT kLanguageTable = 102;  // RCDATA: one primary language id per interface language
constexpr int kFormatBuffer = 256;
// The enumeration callback has no argument for a target, so the list goes through this pointer,
// which is set only while LocaleDateTimeFormats runs. Two listings must not overlap.
std::vector<CString>* g_pCollecting = nullptr;
BOOL Collect(LPWSTR picture) {
  if (g_pCollecting) g_pCollecting->push_back(CString(picture));
  return TRUE;
}
}  // namespace

LCID InterfaceLocale(int nLanguage) {
  WORD primary = 0;
  const QRcRawResource* r = QFindRawResource(QRC_TYPE_RCDATA, kLanguageTable);
  // Two bytes per language, low byte first: language 3 needs bytes 6 and 7, so a table of at least
  // 8. Otherwise the primary language stays 0.
  if (r && r->pData && nLanguage >= 0 && static_cast<UINT>(nLanguage + 1) * 2 <= r->nSize) {
    const auto* b = static_cast<const BYTE*>(r->pData) + static_cast<size_t>(nLanguage) * 2;
    primary = static_cast<WORD>(b[0] | b[1] << 8);
  }
  // 0x400 is the default sublanguage: primary 0x0C gives 0x040C.
  return MAKELCID(static_cast<WORD>(primary | 0x400), SORT_DEFAULT);
}

std::vector<CString> LocaleDateTimeFormats(LCID locale) {
  std::vector<CString> formats;
  g_pCollecting = &formats;
  EnumDateFormats(&Collect, locale, DATE_SHORTDATE);
  EnumDateFormats(&Collect, locale, DATE_LONGDATE);
  EnumTimeFormats(&Collect, locale, 0);
  g_pCollecting = nullptr;
  return formats;
}

// Letters between quotes are skipped, so "HH'd'mm" is a time, while a capital M makes a date and a
// small m does not.
BOOL PictureHasDateElement(const CString& strPicture) {
  bool quoted = false;
  for (int i = 0; i < strPicture.GetLength(); ++i) {
    const WCHAR c = strPicture[i];
    if (c == u'\'') quoted = !quoted;
    else if (!quoted && (c == u'd' || c == u'M' || c == u'y')) return TRUE;
    else if (!quoted && c == u'g' && i + 1 < strPicture.GetLength() && strPicture[i + 1] == u'g') return TRUE;
  }
  return FALSE;
}

CString FormatMoment(LCID locale, const SYSTEMTIME& moment, const CString& strPicture) {
  WCHAR buffer[kFormatBuffer] = {};
  // A picture without date elements is a time: quoted text would otherwise make the date
  // formatting's copy differ from the picture.
  const int n = PictureHasDateElement(strPicture)
                    ? GetDateFormat(locale, 0, &moment, strPicture, buffer, kFormatBuffer)
                    : GetTimeFormat(locale, 0, &moment, strPicture, buffer, kFormatBuffer);
  return n > 0 ? CString(buffer) : CString();
}
