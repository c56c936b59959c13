// Parsing from text: well-formedness, validation against the text's own DTD, and no outside fetch.
#include <gtest/gtest.h>

#include "XmlDocument.h"

TEST(XmlDocument, ParsesValidatesAndNeverFetches) {
  const CString dtd = u"<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a (b)><!ELEMENT b (#PCDATA)>]>";
  struct Case {
    const char* what;
    CString text;
    BOOL bValidate;
    BOOL bParsed;
  } cases[] = {
      {"valid", dtd + u"<a><b>x</b></a>", TRUE, TRUE},
      {"invalid against its DTD", dtd + u"<a><c/></a>", TRUE, FALSE},
      {"invalid, not validated", dtd + u"<a><c/></a>", FALSE, TRUE},
      {"not well formed", u"<a><b></a>", FALSE, FALSE},
      {"empty", u"", FALSE, FALSE},
      // An outside DTD is neither fetched nor found: validation fails rather than reach the network.
      {"outside DTD", u"<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>", TRUE, FALSE},
  };
  for (const Case& c : cases) {
    CXmlDocument doc;
    doc.SetValidateOnParse(c.bValidate);
    EXPECT_EQ(doc.LoadXml(c.text), c.bParsed) << c.what;
    EXPECT_EQ(doc.GetParseError().IsEmpty(), c.bParsed) << c.what;
    EXPECT_EQ(doc.GetRootName(), c.bParsed ? CString(u"a") : CString()) << c.what;
  }
}
