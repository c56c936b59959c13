/*
 * Tests the XML parser by using it: a built-in text is loaded, walked node by node and one number
 * read back, so a wrongly built tree fails as surely as a load error.
 */
#include "XmlCheck.h"

#include "SpyLog.h"
#include "XmlDocument.h"

BOOL TestXmlParser() {
  CXmlDocument doc;
  doc.SetValidateOnParse(TRUE);
  const CString text =
      u"<test>\n<value>2</value>\n<value>3</value>\n<othervalue>\n"
      u"  <question>The Answer to Life, the Universe, and Everything</question>\n"
      u"  <answer>42</answer>\n</othervalue>\n</test>";
  if (!doc.LoadXml(text)) {
    SpyLogPrintf(u"ERROR: TestXmlParser(), %s\n", doc.GetParseError().GetString());
    return FALSE;
  }
  try {
    // Child 2 of the root is othervalue, its child 1 the answer: blank text between elements makes no nodes.
    CXmlNode node = doc.GetDocumentElement().GetFirstChild();
    // Two steps lead from the first value over the second to othervalue; a shorter tree ends the
    // walk early.
    for (int i = 0; i < 2 && node; ++i) node = node.GetNextSibling();
    node = node.GetFirstChild().GetNextSibling();
    // A missing node or another number gives FALSE without a log line, unlike the two error paths.
    return node && node.GetTextAsInt() == 42;
  } catch (const CXmlException& e) {
    SpyLogPrintf(u"ERROR: TestXmlParser(), %s\n", e.What().GetString());
    return FALSE;
  }
}
