// Parsing from text and files: well-formedness, validation against the document's own DTD only, no
// outside fetch of any kind; walking, XPath, building and saving.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "XmlDocument.h"

namespace {

namespace fs = std::filesystem;

// The process id in the name keeps test processes that run at the same time apart. Tests within
// one process share the folder, so each test that uses it removes it at its end: a file left
// behind would upset the round trip test, which expects to count exactly one.
fs::path TempFolder() {
  const fs::path dir = fs::temp_directory_path() / ("xmldoc-" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

}  // namespace

TEST(XmlDocument, ParsesValidatesAndNeverFetches) {
  // The DTD asks for exactly one b inside a, so an a holding a c is well formed but not valid.
  // That text appears in two cases that differ only in the flag, which shows that the flag alone
  // decides the result.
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
  // A new document for each case, so that no message or root name from the case before can satisfy
  // the checks.
  for (const Case& c : cases) {
    CXmlDocument doc;
    doc.SetValidateOnParse(c.bValidate);
    EXPECT_EQ(doc.LoadXml(c.text), c.bParsed) << c.what;
    // The message must be empty exactly when the parse succeeded, so the one flag bParsed serves
    // for the result, the message and the root name.
    EXPECT_EQ(doc.GetParseError().IsEmpty(), c.bParsed) << c.what;
    // A failed load must leave no document behind, not even a partial one: the text that is not
    // well formed starts with a good a element, and its name must still not show.
    EXPECT_EQ(doc.GetRootName(), c.bParsed ? CString(u"a") : CString()) << c.what;
  }
}

// Hostile documents: each is refused, or read with nothing loaded from outside; a local file that an
// outside reference names is never read (its secret never shows).
TEST(XmlDocument, HostileDocumentsLoadNothingFromOutside) {
  const fs::path dir = TempFolder();
  const std::string secret = (dir / "secret.txt").string();
  // The unnamed stream closes at the end of the statement, so the file is complete before any
  // document refers to it.
  std::ofstream(secret) << "SECRET";
  const std::string localDtd = (dir / "outside.tmp").string();
  // Reaching the secret through this file takes two outside loads: the DTD itself, then the entity
  // e that it declares.
  std::ofstream(localDtd) << "<!ELEMENT a (#PCDATA)><!ENTITY e SYSTEM \"file://" << secret << "\">";
  // Each level is ten references to the one below, so l1 stands for 10 copies of the three
  // letters, l2 for 100 and l9 for 1,000,000,000: about 3 GB from a document of well under a
  // kilobyte.
  const std::string lol =
      "<!DOCTYPE a [<!ENTITY l0 \"lol\">"
      "<!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">"
      "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">"
      "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">"
      "<!ENTITY l4 \"&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;\">"
      "<!ENTITY l5 \"&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;\">"
      "<!ENTITY l6 \"&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;\">"
      "<!ENTITY l7 \"&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;\">"
      "<!ENTITY l8 \"&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;\">"
      "<!ENTITY l9 \"&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;\">]><a>&l9;</a>";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"outside DTD by path", "<!DOCTYPE a SYSTEM \"" + localDtd + "\"><a>&e;</a>"},
      {"outside DTD by URL", "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>"},
      {"outside entity", "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!ENTITY e SYSTEM \"" + secret + "\">]><a>&e;</a>"},
      {"outside parameter entity",
       "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + localDtd + "\"> %p;]><a>&e;</a>"},
      {"nested expansion", lol},
      {"not well formed", "<a><b></a>"},
  };
  for (const BOOL bValidate : {FALSE, TRUE}) {
    for (const Case& c : cases) {
      CXmlDocument doc;
      doc.SetValidateOnParse(bValidate);
      const BOOL parsed = doc.LoadBytes(c.text.data(), c.text.size());
      // Refusal is a good outcome for every case here; only a document that did parse has to show
      // that it holds nothing from outside.
      if (!parsed) continue;
      // Read at most without what lies outside: the element's text is missing or unexpanded.
      EXPECT_EQ(doc.GetDocumentElement().GetXml().Find(u"SECRET"), -1) << c.what;
      // The label takes part in the check: find gives 0 only for labels that begin with "outside",
      // and those documents must not pass validation. Renaming such a case would silently drop it
      // from this test.
      EXPECT_FALSE(bValidate && std::string(c.what).find("outside") == 0) << c.what << " validated";
      // A throw passes too: an element without children, such as the bare a of the URL case, has
      // no text to give.
      try {
        const CString text = doc.GetDocumentElement().GetText();
        EXPECT_EQ(text.Find(u"SECRET"), -1) << c.what;
        // GetText throws by itself past kMaxTextLength (4096), so this line catches a partial
        // expansion that is shorter than that but still 1,000 characters or more.
        EXPECT_LT(text.GetLength(), 1000) << c.what;
      } catch (const CXmlException&) {
      }
    }
  }

  // Too large a file is not even parsed; a folder is not a file.
  const std::string big = (dir / "big.xml").string();
  {
    // The inner block closes the stream, so the file has its full size on disk when Load looks at
    // it.
    std::ofstream out(big, std::ios::binary);
    out << "<a>";
    // Seeking past the end makes the file large without writing its contents: the closing tag
    // lands at 65 MB, just over the 64 MB of kMaxFileSize.
    out.seekp(65LL * 1024 * 1024);
    out << "</a>";
  }
  CXmlDocument doc;
  EXPECT_FALSE(doc.Load(CString::FromUtf8(big)));
  EXPECT_FALSE(doc.Load(CString::FromUtf8(dir.string())));
  EXPECT_FALSE(doc.Load(CString::FromUtf8((dir / "missing.xml").string())));
  fs::remove_all(dir);
}

TEST(XmlDocument, WalksNodesSkippingBlanksAndReadsTextsAttributesAndNumbers) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.LoadXml(
      u"<r>\n  <!-- note -->\n  <v n=\"7\">12</v>\n  <e/>\n  <w>  x &amp; y </w>\n</r>"));
  // A line break and two blanks come before the comment inside r, yet the first child is the
  // comment: white space that only separates nodes is not met on the walk.
  CXmlNode c = doc.GetDocumentElement().GetFirstChild();
  EXPECT_EQ(c.GetType(), CXmlNode::kComment);
  c = c.GetNextSibling();
  EXPECT_EQ(c.GetName(), u"v");
  EXPECT_EQ(c.GetText(), u"12");
  EXPECT_EQ(c.GetTextAsInt(), 12);
  EXPECT_EQ(c.GetAttribute(u"n"), u"7");
  EXPECT_THROW(c.GetAttribute(u"m"), CXmlException);
  const CXmlNode e = c.GetNextSibling();
  // The element e is empty, so there is no first child to take a text from, and GetText throws
  // instead of returning an empty string.
  EXPECT_THROW(e.GetText(), CXmlException);
  const CXmlNode w = e.GetNextSibling();
  // Blanks that belong to a text with other characters are kept, and the entity arrives as a plain
  // ampersand.
  EXPECT_EQ(w.GetText(), u"  x & y ");
  EXPECT_THROW(w.GetTextAsInt(), CXmlException);
  // Only a line break follows w, and it does not count as a sibling.
  EXPECT_TRUE(w.GetNextSibling().IsNull());
  EXPECT_EQ(e.GetXml(), u"<e/>");

  // Over-long texts and attributes count as missing.
  const CString longText(u'x', CXmlDocument::kMaxTextLength + 1);
  // Both values are 4,097 characters, one past the limit. The load itself succeeds; the limit
  // applies when a value is read.
  ASSERT_TRUE(doc.LoadXml(u"<r a=\"" + longText + u"\">" + longText + u"</r>"));
  EXPECT_THROW(doc.GetDocumentElement().GetText(), CXmlException);
  EXPECT_THROW(doc.GetDocumentElement().GetAttribute(u"a"), CXmlException);
}

TEST(XmlDocument, XPathFindsFirstAndAllMatches) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.LoadXml(u"<r><h><FileType>ScanData</FileType></h><s n=\"1\"/><s n=\"2\"/></r>"));
  const CXmlNode root = doc.GetDocumentElement();
  // The expression starts with two slashes, so it searches the whole document and finds FileType
  // below h; the plain "s" further down looks only at the children of root.
  EXPECT_EQ(root.SelectSingleNode(u"//FileType").GetText(), u"ScanData");
  EXPECT_TRUE(root.SelectSingleNode(u"//Nothing").IsNull());
  const std::vector<CXmlNode> all = root.SelectNodes(u"s");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].GetAttribute(u"n"), u"2");
  // A malformed expression must throw, so that it cannot be mistaken for one that matched nothing.
  EXPECT_THROW(root.SelectNodes(u"//["), CXmlException);
}

TEST(XmlDocument, BuiltDocumentRoundTripsThroughAFile) {
  const fs::path dir = TempFolder();
  const CString path = CString::FromUtf8((dir / "built.xml").string());
  CXmlDocument doc;
  doc.CreateNew();
  doc.AppendProcessingInstruction(u"xml", u"version=\"1.0\" encoding=\"utf-8\" ");
  CXmlNode root = doc.CreateDocumentElement(u"Sequence");
  // The second request gives a null node and must leave the first element in place, since the rest
  // of the test builds on root.
  EXPECT_TRUE(doc.CreateDocumentElement(u"Another").IsNull());
  CXmlNode slot = root.AppendElement(u"Slot");
  slot.SetAttribute(u"SlotNum", u"0");
  CXmlNode site = slot.AppendElement(u"Site");
  // The value holds a letter outside ASCII and three markup characters, so it comes back unchanged
  // only if saving encodes and escapes it and loading undoes both.
  site.SetAttribute(u"QrlPath", u"/data/é & <b>.qrl");
  site.AppendText(u"t");
  ASSERT_TRUE(doc.Save(path));

  std::ifstream in((dir / "built.xml").string());
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // file begins with the declaration. The encoding is expected in capitals although it was given
  // in small letters.
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << bytes;

  CXmlDocument back;
  ASSERT_TRUE(back.Load(path));
  const CXmlNode s = back.GetDocumentElement().SelectSingleNode(u"Slot/Site");
  EXPECT_EQ(s.GetAttribute(u"QrlPath"), u"/data/é & <b>.qrl");
  EXPECT_EQ(s.GetText(), u"t");
  EXPECT_EQ(s.GetParent().GetAttribute(u"SlotNum"), u"0");
  // Nothing is left beside the file.
  int n = 0;
  for ([[maybe_unused]] const auto& f : fs::directory_iterator(dir)) ++n;
  // Save goes through a temporary file in the same folder; a count of one shows that it was
  // renamed and not left behind.
  EXPECT_EQ(n, 1);
  // A folder that does not exist: no file, FALSE.
  EXPECT_FALSE(doc.Save(CString::FromUtf8((dir / "no" / "x.xml").string())));
  fs::remove_all(dir);
}

namespace {

std::string ManyAttributes(long long n, const char* quote = "\"") {
  std::string s = "<a";
  // The names x0, x1 and so on are all different, so the element is well formed at any count and
  // only a bound can refuse it. With n = 2 the result is an a element with x0 and x1, both set to
  // 1.
  for (long long k = 0; k < n; ++k) s += " x" + std::to_string(k) + "=" + quote + "1" + quote;
  return s + "/>";
}

// A document whose type declaration runs nUnits characters from its "!" to its ">" (its one entity
// is plain text).
std::string WithDeclaration(size_t nUnits) {
  // The head has 24 characters and the tail 4, so a declaration of 65,536 gets 65,508 letters of
  // filling. nUnits must be at least 28, as the unsigned subtraction would wrap below that. The
  // opening angle bracket is added outside the count.
  const std::string head = "!DOCTYPE a [<!ENTITY e \"", tail = "\">]>";
  return "<" + head + std::string(nUnits - head.size() - tail.size(), 'x') + tail + "<a>&e;</a>";
}

std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  // The braces make a string of two characters, the letter and a zero byte; with parentheses the
  // letter would be taken as a repeat count. This is right for ASCII input only.
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

std::string Repeated(const std::string& s, long long n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (long long k = 0; k < n; ++k) out += s;
  return out;
}

constexpr long long kExpansion = CXmlDocument::kMaxEntityExpansion;

// One entity of nBytes referenced nTimes, in an attribute or in text.
std::string References(size_t nBytes, long long nTimes, bool bAttribute) {
  // The entity stands for nBytes times nTimes bytes in all. nBytes has to stay below kMaxDtdSize,
  // or the declaration's own bound refuses the document first; the 58 KB cases fit within its 64
  // KB.
  const std::string head = "<!DOCTYPE a [<!ENTITY e \"" + std::string(nBytes, 'x') + "\">]>";
  const std::string refs = Repeated("&e;", nTimes);
  return head + (bAttribute ? "<a v=\"" + refs + "\"/>" : "<a>" + refs + "</a>");
}

// Entities e0 (ten bytes) .. e<nDepth>, each nWidth references of the one below; the document
// refers to the top one once.
std::string Nested(int nDepth, int nWidth) {
  std::string dtd = "<!DOCTYPE a [<!ENTITY e0 \"0123456789\">";
  // The top entity stands for 10 times nWidth to the power nDepth bytes: Nested(2, 4) gives 160,
  // Nested(10, 10) gives 100,000,000,000.
  for (int d = 1; d <= nDepth; ++d)
    dtd += "<!ENTITY e" + std::to_string(d) + " \"" + Repeated("&e" + std::to_string(d - 1) + ";", nWidth) + "\">";
  return dtd + "]><a>&e" + std::to_string(nDepth) + ";</a>";
}

}  // namespace

// The parser's duplicate-attribute check grows with the square of an element's attributes (40,000 on
// one element took seconds, 200,000 minutes): markup past the bounds is refused before it parses,
// in any of the encodings a file may be in; markup within them, quoted values, comments, CDATA
// sections and instructions holding look-alikes, still parses.
TEST(XmlDocument, ManyAttributesOrElementsAreRefusedBeforeParsing) {
  const long long per = CXmlDocument::kMaxAttributesPerElement;
  std::string manyElements = "<r>";
  // The loop includes its bound, so it makes 1,000,001 b elements, too many even without counting
  // r.
  for (long long k = 0; k <= CXmlDocument::kMaxElements; ++k) manyElements += "<b/>";
  manyElements += "</r>";
  std::string manyInTotal = "<r>";
  // 1,000,000 / 256 rounds down to 3,906 and the loop runs once more, giving 3,907 elements with
  // 1,000,192 attributes. Each element is exactly at its own bound, so only the total can refuse
  // the document.
  for (long long k = 0; k <= CXmlDocument::kMaxAttributes / per; ++k) manyInTotal += ManyAttributes(per);
  manyInTotal += "</r>";
  // The attributes sit in an entity's value, where they are not yet an element's. They take about
  // 209 KB, so the size of the declaration refuses them. Their single quotes keep them from ending
  // the double-quoted value.
  const std::string bigDtd =
      "<!DOCTYPE a [<!ENTITY e \"" + ManyAttributes(20000, "'") + "\">]><a>&e;</a>";
  struct Case {
    const char* what;
    // The UTF-16 cases contain zero bytes, so the length has to travel with the data; a plain C
    // string would end at the first one.
    std::string bytes;
    // Some fragments spell out 256, 1000000 or 100000, so changing those constants in CXmlDocument
    // means changing the cases too. Bounds on bytes count the document's own encoding: 512 UTF-16
    // characters referenced 1,024 times make 1,048,576 bytes, exactly kMaxEntityExpansion.
    const char* error;  // empty: parses
  } cases[] = {
      {"40,000 attributes", ManyAttributes(40000), "more than 256 attributes"},
      {"one past the bound", ManyAttributes(per + 1, "'"), "an element has more than"},
      {"at the bound", ManyAttributes(per), ""},
      {"UTF-16 past the bound", Utf16Le(ManyAttributes(per + 1)), "an element has more than"},
      {"UTF-16 at the bound", Utf16Le(ManyAttributes(per)), ""},
      {"too many elements", manyElements, "more than 1000000 elements"},
      {"too many attributes in all", manyInTotal, "more than 1000000 attributes"},
      {"attributes hidden in an entity", bigDtd, "document type declaration is larger"},
      // the declaration's bound is in bytes: a UTF-16 one holds half as many characters
      {"declaration at its bound", WithDeclaration(CXmlDocument::kMaxDtdSize), ""},
      {"declaration one byte past its bound", WithDeclaration(CXmlDocument::kMaxDtdSize + 1),
       "document type declaration is larger"},
      {"UTF-16 declaration at its bound", Utf16Le(WithDeclaration(CXmlDocument::kMaxDtdSize / 2)), ""},
      {"UTF-16 declaration one character past its bound", Utf16Le(WithDeclaration(CXmlDocument::kMaxDtdSize / 2 + 1)),
       "document type declaration is larger"},
      // references counted, and the bytes they stand for summed, before anything expands
      {"an entity of 58 KB referenced 200 times in an attribute", References(58 * 1024, 200, true),
       "entity references stand for more than"},
      {"an entity of 58 KB referenced 200 times in text", References(58 * 1024, 200, false),
       "entity references stand for more than"},
      {"references at the expansion bound", References(1024, kExpansion / 1024, false), ""},
      {"references one byte past the expansion bound", References(1025, kExpansion / 1025 + 1, false),
       "entity references stand for more than"},
      {"UTF-16 references at the expansion bound", Utf16Le(References(512, kExpansion / 1024, false)), ""},
      {"UTF-16 references past the expansion bound", Utf16Le(References(512, kExpansion / 1024 + 1, false)),
       "entity references stand for more than"},
      {"references at their bound", References(1, CXmlDocument::kMaxEntityReferences, false), ""},
      {"one reference past their bound", References(1, CXmlDocument::kMaxEntityReferences + 1, false),
       "more than 100000 entity references"},
      {"entities nested ten deep, each ten of the one below", Nested(10, 10), "entity references stand for more than"},
      {"entities nested within the bound", Nested(2, 4), ""},
      {"an entity that refers to itself through another",
       "<!DOCTYPE a [<!ENTITY e \"&f;\"><!ENTITY f \"x&e;\">]><a>&e;</a>", "entity references stand for more than"},
      {"predefined and character references count for nothing",
       "<a v=\"" + Repeated("&amp;&lt;&#65;&#x42;", CXmlDocument::kMaxEntityReferences) + "\"/>", ""},
      {"look-alikes in values, comments, sections and instructions",
       "<!DOCTYPE a [<!ENTITY e \"x=y\">]><a v=\"=>'b c=d>\" w='\"=>'><!-- <c d=e f=g> --><![CDATA[<x y=z>]]><?p q=r?>&e;</a>",
       ""},
  };
  for (const Case& c : cases) {
    CXmlDocument doc;
    const BOOL parsed = doc.LoadBytes(c.bytes.data(), c.bytes.size());
    if (!*c.error) {
      EXPECT_TRUE(parsed) << c.what << ": " << doc.GetParseError().ToUtf8();
    } else {
      EXPECT_FALSE(parsed) << c.what;
      // Matching the message shows that the intended bound refused the document, and not another
      // bound or the parser.
      EXPECT_NE(doc.GetParseError().ToUtf8().find(c.error), std::string::npos)
          << c.what << ": " << doc.GetParseError().ToUtf8();
    }
  }
}
