// The date and time pictures of the interface language's locale, as the application lists them:
// short dates, long dates, then times.
#pragma once

#include <vector>

#include "CString.h"
#include "WinTypes.h"

// The locale of an interface language: its primary language from the language table, default
// sublanguage (the user's locale where the table names none).
LCID InterfaceLocale(int nLanguage);
std::vector<CString> LocaleDateTimeFormats(LCID locale);
// Whether a picture holds a date element (d, M, y or gg outside quoted text).
BOOL PictureHasDateElement(const CString& strPicture);
// The moment in the picture: date formatting for pictures with a date element, time formatting for
// the others; empty when the moment's fields are out of range.
CString FormatMoment(LCID locale, const SYSTEMTIME& moment, const CString& strPicture);
