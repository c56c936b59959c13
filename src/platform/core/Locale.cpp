/*
 * Answers locale questions from two sources: the environment variables, matched against kLangs,
 * and fixed tables keyed by primary language id. The default locales go to the environment, while
 * explicit ids go to the tables. GetUserDefaultLangID links the two, as the fallback for both the
 * thread locale and the formats of a neutral locale.
 */
#include "Locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <langinfo.h>
#include <locale.h>

namespace {

// MAKELANGID puts sub above the ten bits of primary: "zh" gives 2 << 10 | 0x04 = 0x0804.
struct LangCode {
  const char* posix;     // the environment's language code
  WORD primary;
  WORD sub;
  const char16_t* abbrev;
};

// The environment's codes and Windows' ids and abbreviated names.
const LangCode kLangs[] = {
    {"fr", 0x0C, 1, u"FRA"}, {"en", 0x09, 1, u"ENU"}, {"de", 0x07, 1, u"DEU"}, {"it", 0x10, 1, u"ITA"},
    {"es", 0x0A, 1, u"ESP"}, {"ja", 0x11, 1, u"JPN"}, {"zh", 0x04, 2, u"CHS"}, {"pl", 0x15, 1, u"PLK"},
};

const LangCode* FromEnvironment() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // An empty variable counts as unset, so the next one is tried.
    if (!v || !*v) continue;
    const std::string s(v);
    // The two letters must end the value or meet a separator: "fr_FR.UTF-8" and "fr" match, "fra"
    // does not. "C" matches no entry and gives null.
    for (const LangCode& l : kLangs)
      if (s.compare(0, 2, l.posix) == 0 && (s.size() == 2 || s[2] == '_' || s[2] == '.' || s[2] == '@')) return &l;
    return nullptr;  // the first variable set decides, as for the C library
  }
  return nullptr;
}

// Ignores the sublanguage: 0x080C finds the "fr" entry just as 0x040C does.
const LangCode* FromLangId(LANGID id) {
  for (const LangCode& l : kLangs)
    if (l.primary == PRIMARYLANGID(id)) return &l;
  return nullptr;
}

// 0 means not set; GetThreadLocale then derives the locale from the user's language.
LCID g_threadLocale = 0;
LANGID g_muiLanguage = 0;

struct Formats {
  WORD primary;
  std::vector<const char16_t*> shortDates, longDates, times;
};

// Ours, per primary language; others take the English ones. A dot between date or time fields is
// written \u002E: these are pictures of dates, not names of files.
const Formats kFormats[] = {
    {0x09, {u"M/d/yyyy", u"M/d/yy", u"MM/dd/yy", u"MM/dd/yyyy", u"yy/MM/dd", u"yyyy-MM-dd", u"dd-MMM-yy"},
     {u"dddd, MMMM dd, yyyy", u"MMMM dd, yyyy", u"dddd, dd MMMM, yyyy", u"dd MMMM, yyyy"},
     {u"h:mm:ss tt", u"hh:mm:ss tt", u"H:mm:ss", u"HH:mm:ss"}},
    {0x0C, {u"dd/MM/yyyy", u"dd/MM/yy", u"dd\u002EMM\u002Eyy", u"dd-MM-yy", u"yyyy-MM-dd"},
     {u"dddd d MMMM yyyy", u"d MMM yy", u"d MMMM yyyy"},
     {u"HH:mm:ss", u"HH' h 'mm", u"H:mm:ss", u"H.mm"}},
    {0x07, {u"dd\u002EMM\u002Eyyyy", u"dd\u002EMM\u002Eyy", u"d\u002EM\u002Eyy", u"yyyy-MM-dd"}, {u"dddd, d. MMMM yyyy", u"d. MMMM yyyy", u"d. MMM. yyyy"},
     {u"HH:mm:ss", u"H:mm:ss", u"HH.mm' Uhr '"}},
    {0x10, {u"dd/MM/yyyy", u"dd/MM/yy", u"dd\u002EMM\u002Eyy", u"yyyy-MM-dd"}, {u"dddd d MMMM yyyy", u"dddd d MMM yyyy", u"d MMMM yyyy"},
     {u"H\u002Emm\u002Ess", u"HH\u002Emm\u002Ess", u"H:mm:ss", u"HH:mm:ss"}},
    {0x0A, {u"dd/MM/yyyy", u"dd/MM/yy", u"d/M/yy", u"dd-MM-yy", u"yyyy-MM-dd"}, {u"dddd, dd' de 'MMMM' de 'yyyy", u"dd' de 'MMMM' de 'yyyy"},
     {u"H:mm:ss", u"HH:mm:ss"}},
    {0x11, {u"yyyy/MM/dd", u"yy/MM/dd", u"yy/M/d", u"yyyy/M/d", u"yyyy-MM-dd"}, {u"yyyy'\u5E74'M'\u6708'd'\u65E5'"},
     {u"H:mm:ss", u"HH:mm:ss", u"tt h:mm:ss", u"tt hh:mm:ss"}},
};

// The default locale ids have primary language 0, so they resolve through the environment. A
// language without an entry, such as Polish (0x15), gets kFormats[0], so English must stay first.
const Formats& FormatsOf(LCID locale) {
  LANGID id = LANGIDFROMLCID(locale);
  if (PRIMARYLANGID(id) == LANG_NEUTRAL) id = GetUserDefaultLangID();
  for (const Formats& f : kFormats)
    if (f.primary == PRIMARYLANGID(id)) return f;
  return kFormats[0];
}

// The callback takes a writable pointer, so each format is handed over as a fresh copy that lives
// only for that call. Stopping early still returns TRUE; only a null callback gives FALSE.
template <class Proc>
BOOL Enumerate(Proc proc, const std::vector<const char16_t*>& list) {
  if (!proc) return FALSE;
  for (const char16_t* f : list) {
    std::u16string copy(f);
    if (!proc(copy.data())) break;
  }
  return TRUE;
}

// The decimal symbol of the environment's numeric locale, read without touching the program's own
// (which stays "C"); "." when the system does not have that locale.
std::u16string EnvironmentDecimal() {
  // The empty name selects the locale the environment asks for, as a separate object. The radix
  // string belongs to that object, so it is converted before freelocale.
  const locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return u".";
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  std::u16string decimal = radix && *radix ? Utf8ToUtf16(radix) : std::u16string(u".");
  freelocale(loc);
  return decimal;
}

// Ours, for a language id: a decimal comma in the European languages we know.
std::u16string DecimalOf(LANGID id) {
  // French, German, Italian, Spanish and Polish, by their primary ids in kLangs.
  switch (PRIMARYLANGID(id)) {
    case 0x0C: case 0x07: case 0x10: case 0x0A: case 0x15:
      return u",";
    default:
      return u".";
  }
}

}  // namespace

LANGID GetUserDefaultLangID() {
  const LangCode* l = FromEnvironment();
  return l ? MAKELANGID(l->primary, l->sub) : static_cast<LANGID>(LANG_NEUTRAL);
}

LANGID GetSystemDefaultLangID() { return GetUserDefaultLangID(); }

// Returns the length with the terminator, so "FRA" needs 4 units. A cchData of 0 only asks for
// that length; a null or too short buffer returns 0 and nothing is written.
int GetLocaleInfo(LCID Locale, DWORD LCType, LPWSTR lpLCData, int cchData) {
  // Only the low word names the kind of information; flags in the high word are ignored.
  const DWORD type = LCType & 0xFFFF;
  const bool bDefault = Locale == LOCALE_SYSTEM_DEFAULT || Locale == LOCALE_USER_DEFAULT || Locale == 0;
  std::u16string text;
  if (type == LOCALE_SABBREVLANGNAME) {
    const LangCode* l = bDefault ? FromEnvironment() : FromLangId(LANGIDFROMLCID(Locale));
    // Without a language of ours: English (United States), as a system installed in English.
    text = l ? l->abbrev : u"ENU";
  } else if (type == LOCALE_SDECIMAL || type == LOCALE_SLIST) {
    const std::u16string decimal = bDefault ? EnvironmentDecimal() : DecimalOf(LANGIDFROMLCID(Locale));
    // The separator follows from the decimal symbol so that the two differ: a list of
    // decimal-comma numbers can still be split.
    text = type == LOCALE_SDECIMAL ? decimal : (decimal == u"," ? u";" : u",");
  } else {
    return 0;
  }
  const int len = static_cast<int>(text.size()) + 1;
  if (cchData == 0) return len;
  if (!lpLCData || cchData < len) return 0;
  std::char_traits<char16_t>::copy(lpLCData, text.c_str(), static_cast<size_t>(len));
  return len;
}

BOOL SetThreadLocale(LCID Locale) {
  // Refusing a zero language id also keeps 0 free as the "not set" mark of g_threadLocale.
  if (LANGIDFROMLCID(Locale) == 0) return FALSE;
  g_threadLocale = Locale;
  return TRUE;
}

LCID GetThreadLocale() { return g_threadLocale ? g_threadLocale : MAKELCID(GetUserDefaultLangID(), SORT_DEFAULT); }

void InitMUILanguage(LANGID uiLang) { g_muiLanguage = uiLang; }
LANGID GetMUILanguage() { return g_muiLanguage; }

// Any flags without DATE_LONGDATE select the short formats.
BOOL EnumDateFormats(DATEFMT_ENUMPROCW proc, LCID Locale, DWORD dwFlags) {
  const Formats& f = FormatsOf(Locale);
  return Enumerate(proc, (dwFlags & DATE_LONGDATE) ? f.longDates : f.shortDates);
}

BOOL EnumTimeFormats(TIMEFMT_ENUMPROCW proc, LCID Locale, DWORD) { return Enumerate(proc, FormatsOf(Locale).times); }
