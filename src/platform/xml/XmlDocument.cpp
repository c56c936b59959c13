/*
 * Loads, queries, builds and saves XML on top of libxml2, with a refusing loader installed in
 * place of the library's own. A path, a string or raw bytes end in the same Parse once their size
 * is accepted: CMarkupCounter scans the bytes first, then the parser builds the tree, then DTD
 * validation runs if asked for, then blank texts are dropped. CXmlDocument owns the tree and
 * CXmlNode handles merely point into it, so a handle must not be used after its document is
 * reloaded, renewed or destroyed. Loading reports failure as FALSE with a stored message, whereas
 * reading a node's value, text or attribute throws CXmlException.
 */
#include "XmlDocument.h"
#include "OutputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "FileSystem.h"
#include "RegularFile.h"

namespace {

// One count for the whole process, shared by all documents; atomic because parsers may run on
// several threads.
std::atomic<int> g_nRefusedLoads{0};

// Every outside resource the parser would read (a DTD, an entity, by path or URL) ends here.
xmlParserInputPtr RefuseLoad(const char*, const char*, xmlParserCtxtPtr) {
  // A null input makes libxml2 treat the resource as unavailable, so the count is what shows that
  // a load was attempted.
  ++g_nRefusedLoads;
  return nullptr;
}

// Errors are reported through the callers' own channel, never printed.
void Silent(void*, const char*, ...) {}
void SilentStructured(void*, xmlErrorPtr) {}

// The entity loader is a global setting of libxml2, so this also governs other users of the
// library in the process. The once flag makes concurrent first documents wait until it is in
// place.
void InstallRefusingLoader() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(&RefuseLoad);
  });
}

xmlNodePtr N(void* p) { return static_cast<xmlNodePtr>(p); }
// The pointer borrows from s. Passing a temporary string works within one call, since it lives to
// the end of the full expression, but the result must not be stored.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
// A null pointer and an empty string both give an empty CString, so callers that must tell them
// apart test the pointer first.
CString FromX(const xmlChar* p) { return p ? CString::FromUtf8(reinterpret_cast<const char*>(p)) : CString(); }

// The limit applies to the converted text, so it counts CString units and not UTF-8 bytes.
CString Bounded(const xmlChar* p, const char* what) {
  CString s = FromX(p);
  if (s.GetLength() > CXmlDocument::kMaxTextLength) throw CXmlException(CString::FromUtf8(what) + u" too long");
  return s;
}

// The longest value in UTF-8 bytes that can be kMaxTextLength characters.
constexpr long long kMaxAttributeBytes = 4LL * CXmlDocument::kMaxTextLength;

// The bytes the nodes of a value stand for with their entity references expanded, as the parser's
// string of them expands them; past kMaxAttributeBytes it stops counting.
long long ExpandedBytes(xmlDocPtr doc, xmlNodePtr list, int depth) {
  // For a value written x&e;y, where e holds ten bytes of text, the nodes are text, reference,
  // text and the sum is 1 + 10 + 1 = 12. Nothing is built, so the cost in memory stays small
  // however long the expansion would be.
  long long n = 0;
  for (xmlNodePtr c = list; c && n <= kMaxAttributeBytes; c = c->next) {
    if (c->type == XML_TEXT_NODE && c->content) {
      n += static_cast<long long>(std::strlen(reinterpret_cast<const char*>(c->content)));
    } else if (c->type == XML_ENTITY_REF_NODE) {
      // An entity that leads back to itself would recurse without end; the depth limit answers
      // with a value past the bound, which the caller refuses.
      if (depth > 40) return kMaxAttributeBytes + 1;
      const xmlEntityPtr e = xmlGetDocEntity(doc, c->name);
      if (!e) {
        n += c->content ? static_cast<long long>(std::strlen(reinterpret_cast<const char*>(c->content))) : 0;
      } else {
        // An entity whose content was parsed into nodes is counted through them, so nested
        // references are included; one without nodes counts by its stored length.
        n += e->children ? ExpandedBytes(doc, e->children, depth + 1) : e->length;
      }
    }
  }
  return n;
}

bool IsBlank(const xmlChar* p) {
  if (!p) return true;
  for (; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  return true;
}

// White space between elements makes no nodes, as readers that count children expect.
void DropBlankTexts(xmlNodePtr node) {
  // Recursion follows element nesting, which the parser limits as long as XML_PARSE_HUGE is not
  // among its options. An element holding just white space ends up with no child, so GetText
  // throws for it.
  for (xmlNodePtr c = node ? node->children : nullptr; c;) {
    // The sibling is fetched first because c may be freed below.
    xmlNodePtr next = c->next;
    if (c->type == XML_TEXT_NODE && IsBlank(c->content)) {
      // xmlFreeNode does not detach a node, so without the unlink the parent and siblings would
      // keep pointers to freed memory.
      xmlUnlinkNode(c);
      xmlFreeNode(c);
    } else if (c->type == XML_ELEMENT_NODE) {
      DropBlankTexts(c);
    }
    c = next;
  }
}

// Callback for xmlHashScan: payload is one table entry and data the caller's bool. It sets the
// flag and never clears it, so the order of the entries does not matter.
void FindOutsideEntity(void* payload, void* data, const xmlChar*) {
  const auto* e = static_cast<const xmlEntity*>(payload);
  if (e && (e->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY || e->etype == XML_EXTERNAL_PARAMETER_ENTITY))
    *static_cast<bool*>(data) = true;
}

// Validation that reads nothing from outside: a DTD named outside the document, or an outside
// entity declared in it, fails the document rather than being loaded.
bool ValidateInside(xmlDocPtr doc, CString& strError) {
  xmlDtdPtr dtd = doc->intSubset;
  if (!dtd) return true;
  // These tests must come before xmlValidateDocument, which would itself try to load an external
  // subset named here.
  if (dtd->ExternalID || dtd->SystemID) {
    strError = u"the document's DTD is outside it";
    return false;
  }
  bool bOutside = false;
  if (dtd->entities) xmlHashScan(static_cast<xmlHashTablePtr>(dtd->entities), &FindOutsideEntity, &bOutside);
  if (dtd->pentities) xmlHashScan(static_cast<xmlHashTablePtr>(dtd->pentities), &FindOutsideEntity, &bOutside);
  if (bOutside) {
    strError = u"the document's DTD declares an outside entity";
    return false;
  }
  xmlValidCtxtPtr v = xmlNewValidCtxt();
  if (!v) {
    strError = u"no validator";
    return false;
  }
  // Without handlers of its own the validator could print its messages; callers get the single
  // summary text set below instead.
  v->error = &Silent;
  v->warning = &Silent;
  const int ok = xmlValidateDocument(v, doc);
  xmlFreeValidCtxt(v);
  if (!ok) strError = u"the document is not valid against its DTD";
  return ok != 0;
}

// Counts the markup of a document before the parser sees it (comments, CDATA sections, processing
// instructions and quoted values hold none). UTF-16 is read by its units; other encodings keep the
// ASCII of markup as single bytes. FALSE with the reason once a bound is passed.
class CMarkupCounter {
 public:
  CMarkupCounter(const char* p, size_t n) : m_p(reinterpret_cast<const unsigned char*>(p)), m_n(n) {
    // The unit size comes from the first two bytes: FF FE or 3C 00 means little-endian UTF-16, FE
    // FF or 00 3C big-endian, and anything else is read byte by byte.
    if (n >= 2 && ((m_p[0] == 0xFF && m_p[1] == 0xFE) || (m_p[0] == '<' && m_p[1] == 0))) {
      m_nUnit = 2;
    } else if (n >= 2 && ((m_p[0] == 0xFE && m_p[1] == 0xFF) || (m_p[0] == 0 && m_p[1] == '<'))) {
      m_nUnit = 2;
      m_bBigEndian = true;
    }
    // Positions in this class are unit indexes from here on. An odd last byte is left out: 7 bytes
    // of UTF-16 give 3 units.
    m_nUnits = n / m_nUnit;
  }

  bool Check(CString& strError) {
    long long elements = 0, attributes = 0;
    size_t i = 0, text = 0;
    // Each round handles one piece of markup and leaves i just behind it. For <a b="1">&x;</a> the
    // scan counts one element, one attribute and one reference, the reference being found when the
    // closing tag is reached.
    while ((i = Find('<', i)) < m_nUnits) {
      // Covers the character data between the previous markup and this '<'. Comments, CDATA
      // sections and instructions are skipped as wholes, so an ampersand inside them is not a
      // reference.
      CountReferences(text, i);
      ++i;
      if (Starts(i, "!--")) {
        i = After("-->", i + 3);
      } else if (Starts(i, "![CDATA[")) {
        i = After("]]>", i + 8);
      } else if (Starts(i, "?")) {
        i = After("?>", i + 1);
      } else if (Starts(i, "!")) {
        // a document type declaration: its internal subset may declare entities whose text is
        // markup, which the parser reads again where they are used
        const size_t start = i;
        i = EndOfTag(i, true);
        if (static_cast<long long>((i - start) * m_nUnit) > CXmlDocument::kMaxDtdSize) {
          strError.Format(u"the document type declaration is larger than %lld bytes", CXmlDocument::kMaxDtdSize);
          return false;
        }
        // The declarations have to be known before the references that use them are counted; a
        // document type declaration stands before the root element, so one forward pass is enough.
        ReadEntityDeclarations(start, i);
      } else if (Starts(i, "/")) {
        i = After(">", i);
      } else {
        if (++elements > CXmlDocument::kMaxElements) {
          strError.Format(u"the document holds more than %lld elements", CXmlDocument::kMaxElements);
          return false;
        }
        long long here = 0;
        i = EndOfTag(i, false, &here);
        if (here > CXmlDocument::kMaxAttributesPerElement) {
          strError.Format(u"an element has more than %lld attributes", CXmlDocument::kMaxAttributesPerElement);
          return false;
        }
        attributes += here;
        if (attributes > CXmlDocument::kMaxAttributes) {
          strError.Format(u"the document holds more than %lld attributes", CXmlDocument::kMaxAttributes);
          return false;
        }
      }
      text = i;
      // Testing after every piece of markup ends the scan soon after a bound is passed, without
      // reading the rest.
      if (!ReferencesWithinBounds(strError)) return false;
    }
    // Text behind the last markup has no '<' to trigger the count in the loop.
    CountReferences(text, m_nUnits);
    return ReferencesWithinBounds(strError);
  }

 private:
  // Reads one unit without a range check, so i must be below m_nUnits. The little-endian bytes 3C
  // 00 give 0x3C, which lets the same comparisons serve every unit size.
  unsigned At(size_t i) const {
    if (m_nUnit == 1) return m_p[i];
    const unsigned char a = m_p[2 * i], b = m_p[2 * i + 1];
    return m_bBigEndian ? (a << 8 | b) : (b << 8 | a);
  }
  size_t Find(unsigned c, size_t i) const {
    while (i < m_nUnits && At(i) != c) ++i;
    return i;
  }
  bool Starts(size_t i, const char* s) const {
    for (; *s; ++s, ++i)
      if (i >= m_nUnits || At(i) != static_cast<unsigned char>(*s)) return false;
    return true;
  }
  // The unit after the next occurrence of s, or the end.
  size_t After(const char* s, size_t i) const {
    // When s never occurs the end is returned, which stops the caller's loop; judging the
    // unfinished construct is left to the parser.
    const size_t len = std::strlen(s);
    for (; i < m_nUnits; ++i)
      if (Starts(i, s)) return i + len;
    return m_nUnits;
  }
  // The unit after the '>' that closes a tag, quoted values skipped; a declaration's brackets nest.
  // Each '=' outside quotes in a start tag is one attribute.
  size_t EndOfTag(size_t i, bool bDeclaration, long long* pAttributes = nullptr) {
    // In <!DOCTYPE a [<!ELEMENT a ANY>]> the first '>' is met at depth 1 and passed over, and the
    // one after ']' at depth 0 ends the declaration.
    int depth = 0;
    for (; i < m_nUnits; ++i) {
      const unsigned c = At(i);
      if (c == '"' || c == '\'') {
        const size_t open = i;
        // Jumps to the matching quote, so the '>' in a="x>y" does not end the tag and an '=' in a
        // value is not counted. The loop's own step then moves past the closing quote.
        i = Find(c, i + 1);
        if (pAttributes) CountReferences(open + 1, i);  // an attribute's value
        if (i >= m_nUnits) break;
      } else if (bDeclaration && Starts(i, "<!--")) {
        // One less, because the loop adds one before it looks at the next unit.
        i = After("-->", i + 4) - 1;
      } else if (bDeclaration && c == '[') {
        ++depth;
      } else if (bDeclaration && c == ']') {
        --depth;
      } else if (c == '=' && pAttributes) {
        ++*pAttributes;
      } else if (c == '>' && depth <= 0) {
        return i + 1;
      }
    }
    return m_nUnits;
  }

  static bool IsSpace(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  // Advances the caller's i and leaves it on the delimiter that ended the name, or at end. Units
  // are copied undecoded, so an accented letter in UTF-8 becomes two of them; that is enough for
  // matching, since declarations and references come from the same bytes.
  std::u16string NameAt(size_t& i, size_t end) const {
    std::u16string name;
    for (; i < end; ++i) {
      const unsigned c = At(i);
      if (IsSpace(c) || c == ';' || c == '"' || c == '\'' || c == '>' || c == '&' || c == '<') break;
      name += static_cast<char16_t>(c);
    }
    return name;
  }

  // The general entities of the internal subset [from, to), each with its literal value (the first
  // declaration of a name holds); an outside one stands for nothing here (it is never loaded).
  void ReadEntityDeclarations(size_t from, size_t to) {
    // For <!ENTITY e "abc"> this stores the name e with a range covering abc. Just the range is
    // kept, and the value is read from the document again when it is needed.
    for (size_t i = from; i < to; ++i) {
      if (!Starts(i, "<!ENTITY")) continue;
      i += 8;
      while (i < to && IsSpace(At(i))) ++i;
      // Parameter entities are parsed like the others so that i moves past their values, but they
      // are not stored: &name; cannot refer to them.
      const bool bParameter = i < to && At(i) == '%';
      if (bParameter) ++i;
      while (i < to && IsSpace(At(i))) ++i;
      const std::u16string name = NameAt(i, to);
      while (i < to && IsSpace(At(i))) ++i;
      // An outside entity has a keyword here instead of a quote, so its range stays empty and its
      // expansion is zero.
      TEntity entity;
      if (i < to && (At(i) == '"' || At(i) == '\'')) {
        entity.from = i + 1;
        i = std::min(Find(At(i), i + 1), to);
        entity.to = i;
      }
      // emplace leaves an existing entry alone, which is what makes the first declaration win.
      if (!bParameter && !name.empty()) m_entities.emplace(name, entity);
    }
  }

  // The bytes an entity stands for once expanded, its own references included; past the bound (a
  // loop or too deep a nest counts as past it) the bound plus one.
  long long Expansion(const std::u16string& name, int depth) {
    constexpr long long kPast = CXmlDocument::kMaxEntityExpansion + 1;
    const auto it = m_entities.find(name);
    // Undeclared names add nothing to the size, although CountReferences still counts the
    // reference itself.
    if (it == m_entities.end()) return 0;
    TEntity& e = it->second;
    // Each finished entity is measured once. Without the stored result, a chain of entities that
    // each use the previous one twice would double the work at every level.
    if (e.expansion >= 0) return e.expansion;
    if (depth > 40) return kPast;
    e.expansion = kPast;  // while it is counted: a reference to itself is a loop
    // The literal length includes the text of the references, so the sum leans high. With a =
    // "xxxx" and b = "&a;&a;" in a single-byte encoding, a counts 4 and b counts 6 + 4 + 4 = 14.
    long long n = static_cast<long long>((e.to - e.from) * m_nUnit);
    for (size_t i = e.from; i < e.to && n < kPast; ++i) {
      if (At(i) != '&' || i + 1 >= e.to || At(i + 1) == '#') continue;
      ++i;
      const std::u16string ref = NameAt(i, e.to);
      n += Expansion(ref, depth + 1);
    }
    e.expansion = std::min(n, kPast);
    return e.expansion;
  }

  // The references of text or of a quoted value [from, to), but for character references and the
  // five predefined entities.
  void CountReferences(size_t from, size_t to) {
    to = std::min(to, m_nUnits);
    for (size_t i = from; i < to; ++i) {
      if (At(i) != '&' || i + 1 >= to || At(i + 1) == '#') continue;
      ++i;
      const std::u16string name = NameAt(i, to);
      if (name == u"lt" || name == u"gt" || name == u"amp" || name == u"apos" || name == u"quot") continue;
      ++m_nReferences;
      // Capping at one past the bound keeps the sum from overflowing while still failing
      // ReferencesWithinBounds. Each use adds the full expansion again, so many uses of a modest
      // entity are caught too.
      m_nExpansion = std::min(m_nExpansion + Expansion(name, 0), CXmlDocument::kMaxEntityExpansion + 1);
    }
  }

  bool ReferencesWithinBounds(CString& strError) const {
    if (m_nReferences > CXmlDocument::kMaxEntityReferences) {
      strError.Format(u"the document holds more than %lld entity references", CXmlDocument::kMaxEntityReferences);
      return false;
    }
    if (m_nExpansion > CXmlDocument::kMaxEntityExpansion) {
      strError.Format(u"the document's entity references stand for more than %lld bytes",
                      CXmlDocument::kMaxEntityExpansion);
      return false;
    }
    return true;
  }

  // A negative expansion means not yet measured; zero is a real result, as for an empty value.
  struct TEntity {
    size_t from = 0, to = 0;  // its value's units
    long long expansion = -1;
  };
  std::map<std::u16string, TEntity> m_entities;
  long long m_nReferences = 0, m_nExpansion = 0;

  // Borrowed from the caller, so the bytes must outlive the counter; the entity ranges index into
  // them as well.
  const unsigned char* m_p;
  size_t m_n;
  size_t m_nUnit = 1;
  size_t m_nUnits = 0;
  bool m_bBigEndian = false;
};

}  // namespace

// ---- nodes ---------------------------------------------------------------------------------------

CXmlNode::EType CXmlNode::GetType() const {
  if (!m_pNode) return kNone;
  // Entity references are not substituted when parsing, so one in element content is a node of its
  // own and comes out as kOther.
  switch (N(m_pNode)->type) {
    case XML_ELEMENT_NODE: return kElement;
    case XML_TEXT_NODE: return kText;
    case XML_CDATA_SECTION_NODE: return kCData;
    case XML_COMMENT_NODE: return kComment;
    case XML_PI_NODE: return kProcessingInstruction;
    default: return kOther;
  }
}

CString CXmlNode::GetName() const {
  if (!m_pNode) return CString();
  switch (GetType()) {
    case kText: return u"#text";
    case kCData: return u"#cdata-section";
    case kComment: return u"#comment";
    default: return FromX(N(m_pNode)->name);
  }
}

BOOL CXmlNode::IsNamed(LPCTSTR pszName) const {
  if (!m_pNode || !pszName) return FALSE;
  // The loop below compares ASCII names without building a CString, which matters when
  // GetChildElement tests many siblings. A non-ASCII character on either side falls back to the
  // converted name, as UTF-8 bytes and UTF-16 units no longer correspond.
  if (GetType() != kElement) return GetName() == pszName;
  const xmlChar* a = N(m_pNode)->name;
  const char16_t* b = pszName;
  for (; *a && *b; ++a, ++b) {
    if (*a >= 0x80 || *b >= 0x80) return GetName() == pszName;
    if (*a != *b) return FALSE;
  }
  // Both must end together: "ab" against "abc" leaves the loop with a character over and is no
  // match.
  return *a == 0 && *b == 0;
}

CXmlNode CXmlNode::GetFirstChild() const { return CXmlNode(m_pNode ? N(m_pNode)->children : nullptr); }
CXmlNode CXmlNode::GetNextSibling() const { return CXmlNode(m_pNode ? N(m_pNode)->next : nullptr); }
CXmlNode CXmlNode::GetParent() const {
  xmlNodePtr p = m_pNode ? N(m_pNode)->parent : nullptr;
  // The root's parent in libxml2 is the document itself, which is hidden here so that walking
  // upwards ends with an empty node.
  return CXmlNode(p && p->type != XML_DOCUMENT_NODE ? p : nullptr);
}

CXmlNode CXmlNode::GetChildElement(LPCTSTR pszName) const {
  for (CXmlNode c = GetFirstChild(); c; c = c.GetNextSibling())
    if (c.IsElement() && c.IsNamed(pszName)) return c;
  return CXmlNode();
}

CString CXmlNode::GetValue() const {
  switch (GetType()) {
    case kText:
    case kCData:
    case kComment:
    case kProcessingInstruction: return Bounded(N(m_pNode)->content, "value");
    default: throw CXmlException(u"the node has no value");
  }
}

CString CXmlNode::GetText() const {
  // Reads the first child and no more: for <a>x<b/>y</a> the result is "x", and an element as
  // first child makes GetValue throw.
  const CXmlNode first = GetFirstChild();
  if (!first) throw CXmlException(u"element without text: " + GetName());
  return first.GetValue();
}

int CXmlNode::GetTextAsInt() const {
  const std::string s = GetText().Trim().ToUtf8();
  size_t i = 0;
  bool bNegative = false;
  // Takes at most one sign; if nothing follows it, or the text was empty, the next test refuses
  // it.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) bNegative = s[i++] == '-';
  if (i == s.size()) throw CXmlException(u"not a number");
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') throw CXmlException(u"not a number");
    v = v * 10 + (s[i] - '0');
    // Checked at every digit so that a long run of digits cannot overflow v. The extra one lets
    // 2147483648 through, which is valid after a minus sign and refused below without it.
    if (v > static_cast<long long>(INT_MAX) + 1) throw CXmlException(u"number out of range");
  }
  if (bNegative) v = -v;
  if (v > INT_MAX || v < INT_MIN) throw CXmlException(u"number out of range");
  return static_cast<int>(v);
}

CString CXmlNode::GetAttribute(LPCTSTR pszName) const {
  if (!IsElement()) throw CXmlException(u"not an element");
  const std::string name = CString(pszName).ToUtf8();
  // What the value stands for is summed before it is expanded: a few references to a long entity
  // would otherwise be expanded whole only to be refused.
  if (const xmlAttrPtr a = xmlHasNsProp(N(m_pNode), X(name), nullptr);
      a && a->type == XML_ATTRIBUTE_NODE && ExpandedBytes(N(m_pNode)->doc, a->children, 0) > kMaxAttributeBytes)
    throw CXmlException(u"attribute too long");
  // Returns an allocated copy that must be freed here. A default taken from the DTD is an
  // attribute declaration, not an attribute node, so it skips the sum above and is limited by
  // Bounded alone.
  xmlChar* v = xmlGetNoNsProp(N(m_pNode), X(name));
  if (!v) throw CXmlException(u"missing attribute " + CString(pszName));
  CString s;
  try {
    s = Bounded(v, "attribute");
  } catch (...) {
    // Bounded throws on a long value, so the copy has to be released on this path as well.
    xmlFree(v);
    throw;
  }
  xmlFree(v);
  return s;
}

BOOL CXmlNode::HasAttribute(LPCTSTR pszName) const {
  return IsElement() && xmlHasNsProp(N(m_pNode), X(CString(pszName).ToUtf8()), nullptr) != nullptr;
}

CString CXmlNode::GetXml() const {
  if (!m_pNode) return CString();
  xmlBufferPtr buf = xmlBufferCreate();
  if (!buf) return CString();
  xmlNodeDump(buf, N(m_pNode)->doc, N(m_pNode), 0, 0);
  // The content pointer belongs to buf, so it is converted before the buffer is freed.
  CString s = FromX(xmlBufferContent(buf));
  xmlBufferFree(buf);
  return s;
}

std::vector<CXmlNode> CXmlNode::SelectNodes(LPCTSTR pszXPath) const {
  std::vector<CXmlNode> out;
  if (!m_pNode) return out;
  xmlXPathContextPtr ctx = xmlXPathNewContext(N(m_pNode)->doc);
  if (!ctx) throw CXmlException(u"no XPath context");
  // Relative expressions start at this node, while those beginning with a slash start at the
  // document.
  ctx->node = N(m_pNode);
  ctx->error = &SilentStructured;
  xmlXPathObjectPtr r = xmlXPathEvalExpression(X(CString(pszXPath).ToUtf8()), ctx);
  // Freed before the result is tested, so the throw for a malformed expression does not leak the
  // context.
  xmlXPathFreeContext(ctx);
  if (!r) throw CXmlException(u"malformed XPath expression: " + CString(pszXPath));
  // An expression that yields a number, string or boolean, such as count(b), gives an empty vector
  // rather than an error.
  if (r->type == XPATH_NODESET && r->nodesetval)
    for (int i = 0; i < r->nodesetval->nodeNr; ++i) out.emplace_back(r->nodesetval->nodeTab[i]);
  xmlXPathFreeObject(r);
  return out;
}

CXmlNode CXmlNode::SelectSingleNode(LPCTSTR pszXPath) const {
  std::vector<CXmlNode> all = SelectNodes(pszXPath);
  return all.empty() ? CXmlNode() : all.front();
}

CXmlNode CXmlNode::AppendElement(LPCTSTR pszName) {
  if (!m_pNode) return CXmlNode();
  // With no namespace given, libxml2 lets the new element inherit its parent's.
  return CXmlNode(xmlNewChild(N(m_pNode), nullptr, X(CString(pszName).ToUtf8()), nullptr));
}

CXmlNode CXmlNode::AppendText(LPCTSTR pszText) {
  if (!m_pNode) return CXmlNode();
  // The text is taken literally, so '&' and '<' need no escaping by the caller; they are escaped
  // on output.
  xmlNodePtr t = xmlNewDocText(N(m_pNode)->doc, X(CString(pszText).ToUtf8()));
  // If the last child is already text, xmlAddChild appends to it, frees t and returns the existing
  // node, so t must not be used afterwards.
  return CXmlNode(t ? xmlAddChild(N(m_pNode), t) : nullptr);
}

void CXmlNode::SetAttribute(LPCTSTR pszName, LPCTSTR pszValue) {
  // An existing attribute of that name is overwritten; on anything but an element the call does
  // nothing.
  if (IsElement()) xmlSetProp(N(m_pNode), X(CString(pszName).ToUtf8()), X(CString(pszValue).ToUtf8()));
}

// ---- documents -----------------------------------------------------------------------------------

struct CXmlDocument::TImpl {
  xmlDocPtr pDoc = nullptr;
  void Reset(xmlDocPtr doc = nullptr) {
    // Frees the old tree before taking over the new one, so doc must never be the tree already
    // held.
    if (pDoc) xmlFreeDoc(pDoc);
    pDoc = doc;
  }
  ~TImpl() { Reset(); }
};

CXmlDocument::CXmlDocument() : m_pImpl(std::make_unique<TImpl>()) { InstallRefusingLoader(); }
CXmlDocument::~CXmlDocument() = default;

int CXmlDocument::GetRefusedLoadCount() { return g_nRefusedLoads.load(); }

BOOL CXmlDocument::Parse(const char* pData, int nSize, const char* pszEncoding) {
  // The previous document goes first, so a failed parse leaves an empty document and not the old
  // content.
  m_pImpl->Reset();
  m_strError.Empty();
  // Must run before the parser, since its purpose is to refuse oversized markup before any nodes
  // are allocated.
  if (!CMarkupCounter(pData, static_cast<size_t>(nSize)).Check(m_strError)) return FALSE;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) {
    m_strError = u"no XML parser";
    return FALSE;
  }
  // No DTD loading, no entity substitution, no network; the parser's expansion limits stay on.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  // A null encoding lets libxml2 detect it from the bytes; a given one overrides the document's
  // own declaration.
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, pData, nSize, nullptr, pszEncoding, options);
  bool ok = doc && ctxt->wellFormed;
  if (!ok) {
    // The error record belongs to the context, so its message is copied before xmlFreeParserCtxt.
    const xmlError* err = xmlCtxtGetLastError(ctxt);
    m_strError = err && err->message ? CString::FromUtf8(err->message).Trim() : CString(u"the text is not valid XML");
  } else if (m_bValidate) {
    ok = ValidateInside(doc, m_strError);
  }
  xmlFreeParserCtxt(ctxt);
  if (!ok) {
    if (doc) xmlFreeDoc(doc);
    return FALSE;
  }
  // Done after validation, so the DTD is checked against the document as written.
  DropBlankTexts(xmlDocGetRootElement(doc));
  m_pImpl->Reset(doc);
  return TRUE;
}

BOOL CXmlDocument::LoadXml(const CString& strText) {
  const std::string utf8 = strText.ToUtf8();
  if (utf8.size() > static_cast<size_t>(kMaxFileSize)) {
    m_pImpl->Reset();
    m_strError = u"the text is too long";
    return FALSE;
  }
  // The string has been converted to UTF-8 here, so a declaration inside the text that names
  // another encoding must not count. The size test above keeps the cast to int in range.
  return Parse(utf8.data(), static_cast<int>(utf8.size()), "UTF-8");
}

BOOL CXmlDocument::LoadBytes(const char* pData, size_t nSize) {
  if (nSize > static_cast<size_t>(kMaxFileSize)) {
    m_pImpl->Reset();
    m_strError = u"the document is too large";
    return FALSE;
  }
  return Parse(pData, static_cast<int>(nSize), nullptr);
}

BOOL CXmlDocument::Load(const CString& strPath) {
  m_pImpl->Reset();
  // FIFOs, sockets, devices and folders are refused before any read could wait on them.
  CString error;
  const int fd = QOpenRegularFile(strPath, error);
  if (fd < 0) {
    m_strError = error;
    return FALSE;
  }
  struct stat st {};
  std::string bytes;
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    m_strError = u"cannot open " + strPath;
  } else if (st.st_size > kMaxFileSize) {
    // Refused by its size before the buffer is allocated or anything is read.
    ok = false;
    m_strError = u"the file is too large: " + strPath;
  } else {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // read may return less than asked for or be interrupted by a signal, so it is repeated until
    // the buffer is full or the file ends.
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // A file that became shorter after fstat leaves unused space, which must not reach the parser
    // as zero bytes.
    bytes.resize(got);
  }
  ::close(fd);
  if (!ok) return FALSE;
  return LoadBytes(bytes.data(), bytes.size());
}

CString CXmlDocument::GetRootName() const {
  const xmlNode* root = m_pImpl->pDoc ? xmlDocGetRootElement(m_pImpl->pDoc) : nullptr;
  return root && root->name ? FromX(root->name) : CString();
}

CXmlNode CXmlDocument::GetDocumentElement() const {
  return CXmlNode(m_pImpl->pDoc ? xmlDocGetRootElement(m_pImpl->pDoc) : nullptr);
}

void CXmlDocument::CreateNew() {
  m_pImpl->Reset(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
  m_strError.Empty();
}

void CXmlDocument::AppendProcessingInstruction(LPCTSTR pszTarget, LPCTSTR pszData) {
  if (!m_pImpl->pDoc) CreateNew();
  // The "xml" instruction is the declaration, which saving always writes (as UTF-8).
  if (CString(pszTarget).CompareNoCase(u"xml") == 0) return;
  xmlNodePtr pi = xmlNewDocPI(m_pImpl->pDoc, X(CString(pszTarget).ToUtf8()), X(CString(pszData).ToUtf8()));
  if (!pi) return;
  // Placing each instruction directly before the root keeps several of them in call order. Without
  // a root they are appended, and the root created later follows them.
  if (xmlNodePtr root = xmlDocGetRootElement(m_pImpl->pDoc))
    xmlAddPrevSibling(root, pi);
  else
    xmlAddChild(reinterpret_cast<xmlNodePtr>(m_pImpl->pDoc), pi);
}

CXmlNode CXmlDocument::CreateDocumentElement(LPCTSTR pszName) {
  if (!m_pImpl->pDoc) CreateNew();
  // A document has one root, so a second request gets an empty node and the existing root stays.
  if (xmlDocGetRootElement(m_pImpl->pDoc)) return CXmlNode();
  xmlNodePtr root = xmlNewDocNode(m_pImpl->pDoc, nullptr, X(CString(pszName).ToUtf8()), nullptr);
  if (!root) return CXmlNode();
  xmlDocSetRootElement(m_pImpl->pDoc, root);
  return CXmlNode(root);
}

BOOL CXmlDocument::Save(const CString& strPath) {
  if (!m_pImpl->pDoc) return FALSE;
  xmlChar* mem = nullptr;
  int size = 0;
  // The last argument asks for indentation; the white space it adds between elements is removed
  // again by DropBlankTexts on the next load.
  xmlDocDumpFormatMemoryEnc(m_pImpl->pDoc, &mem, &size, "UTF-8", 1);
  if (!mem) return FALSE;
  // Copied so that libxml2's buffer can be released at once, before the write and whatever its
  // outcome.
  const std::string bytes(reinterpret_cast<const char*>(mem), static_cast<size_t>(size));
  xmlFree(mem);
  return QWriteOutputFile(QPathToNative(strPath), bytes.data(), bytes.size(), true) == 0 ? TRUE : FALSE;
}
