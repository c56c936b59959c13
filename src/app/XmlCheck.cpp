#include "XmlCheck.h"

#include "SpyLog.h"
#include "XmlDocument.h"

BOOL TestXmlParser() {
  CXmlDocument doc;
  doc.SetValidateOnParse(TRUE);
  const CString text =
      u"<?xml version=\"1.0\"?>\n"
      u"<!DOCTYPE check [<!ELEMENT check (item+)><!ELEMENT item (#PCDATA)>]>\n"
      u"<check><item>1</item><item>2</item></check>\n";
  if (doc.LoadXml(text) && doc.GetRootName() == u"check") return TRUE;
  SpyLogPrintf(u"ERROR: TestXmlParser(), %s\n", doc.GetParseError().GetString());
  return FALSE;
}
