/*
 * Packs messages into one string and unpacks them again, a backslash marking the character after
 * it as plain text.
 */
#include "MaskedMessages.h"

void AppendMaskedMessage(CString& strErrors, const CString& strMessage) {
  CString escaped;
  for (int i = 0; i < strMessage.GetLength(); ++i) {
    const WCHAR c = strMessage[i];
    // The message a;b\c is stored as a\;b\\c.
    if (c == u'\\' || c == u';') escaped += u'\\';
    escaped += c;
  }
  strErrors += (strErrors.IsEmpty() ? CString() : CString(u";")) + escaped;
}

void SplitMaskedMessages(const CString& strErrors, CStringArray& messages) {
  if (strErrors.IsEmpty()) return;
  CString message;
  for (int i = 0; i < strErrors.GetLength(); ++i) {
    const WCHAR c = strErrors[i];
    // A lone backslash at the very end escapes nothing and is kept as text.
    if (c == u'\\' && i + 1 < strErrors.GetLength()) {
      message += strErrors[++i];
    } else if (c == u';') {
      messages.Add(message);
      message.Empty();
    } else {
      message += c;
    }
  }
  // The last message has no separator after it.
  messages.Add(message);
}
