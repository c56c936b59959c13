// XML documents over libxml2. Nothing outside the document is ever fetched: no network, no outside
// DTD, no outside entity (every such load is refused and counted), and validation checks a document
// only against the DTD it carries itself. The automation's readers build on it.
#pragma once

#include <memory>
#include <vector>

#include "CString.h"
#include "WinTypes.h"

// What a reader meets when a node lacks what it asks for (a text child, an attribute, a number):
// each reader catches it where its walk says.
class CXmlException {
 public:
  explicit CXmlException(const CString& strWhat) : m_strWhat(strWhat) {}
  const CString& What() const { return m_strWhat; }

 private:
  CString m_strWhat;
};

class CXmlDocument;

// A node of a document: a light handle, valid while its document lives and is not reloaded.
class CXmlNode {
 public:
  enum EType { kNone, kElement, kText, kCData, kComment, kProcessingInstruction, kOther };

  CXmlNode() = default;
  explicit CXmlNode(void* pNode) : m_pNode(pNode) {}

  BOOL IsNull() const { return m_pNode == nullptr; }
  explicit operator bool() const { return m_pNode != nullptr; }
  EType GetType() const;
  BOOL IsElement() const { return GetType() == kElement; }
  CString GetName() const;
  // The same as GetName() == pszName, without making the name.
  BOOL IsNamed(LPCTSTR pszName) const;

  CXmlNode GetFirstChild() const;
  CXmlNode GetNextSibling() const;
  CXmlNode GetParent() const;
  // The first child element of that name (exact case); null when there is none.
  CXmlNode GetChildElement(LPCTSTR pszName) const;

  // The node's own value: the text of a text, CDATA, comment or processing-instruction node.
  // Throws for other nodes and for a value longer than kMaxTextLength.
  CString GetValue() const;
  // An element's text: the value of its first child node. Throws when there is no such child or it
  // holds no value.
  CString GetText() const;
  // The text read as a whole decimal integer (blanks around allowed); throws otherwise.
  int GetTextAsInt() const;
  // An attribute of an element; throws when it is missing or longer than kMaxTextLength.
  CString GetAttribute(LPCTSTR pszName) const;
  BOOL HasAttribute(LPCTSTR pszName) const;
  // The node written out as XML text.
  CString GetXml() const;

  // XPath from this node: the first match (null without one) and every match in document order.
  // A malformed expression throws.
  CXmlNode SelectSingleNode(LPCTSTR pszXPath) const;
  std::vector<CXmlNode> SelectNodes(LPCTSTR pszXPath) const;

  // Building: a child element, a text child, an attribute (replaced when present).
  CXmlNode AppendElement(LPCTSTR pszName);
  CXmlNode AppendText(LPCTSTR pszText);
  void SetAttribute(LPCTSTR pszName, LPCTSTR pszValue);

  bool operator==(const CXmlNode& o) const { return m_pNode == o.m_pNode; }

 private:
  void* m_pNode = nullptr;
};

class CXmlDocument {
 public:
  // A file larger than this is not read.
  static constexpr long long kMaxFileSize = 64LL * 1024 * 1024;
  // A text or attribute longer than this (in characters) counts as missing.
  static constexpr int kMaxTextLength = 4096;
  // Markup a document may hold, far above any file the program reads: the parser's check for
  // duplicate attributes grows with the square of an element's attributes, and every element and
  // attribute is a node in memory. A document past one of these is refused with a message, before
  // the parser sees it.
  static constexpr long long kMaxAttributesPerElement = 256;
  static constexpr long long kMaxElements = 1000000;
  static constexpr long long kMaxAttributes = 1000000;
  static constexpr long long kMaxDtdSize = 64 * 1024;
  // References to the declaration's entities, and the bytes they stand for once expanded, counted
  // over the whole document before it parses (an entity of 60 KB referenced 4,000 times stands for
  // 240 MB); an attribute's references are summed again before it is expanded.
  static constexpr long long kMaxEntityReferences = 100000;
  static constexpr long long kMaxEntityExpansion = 1024 * 1024;

  CXmlDocument();
  ~CXmlDocument();
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  // With validation, a document carrying a DTD must be valid against it; one that needs anything from
  // outside itself to be validated fails.
  void SetValidateOnParse(BOOL bValidate) { m_bValidate = bValidate; }
  // Parses the text (the previous document goes); FALSE with the parser's message on failure.
  BOOL LoadXml(const CString& strText);
  // Reads a regular file of at most kMaxFileSize bytes; the encoding is the file's own.
  BOOL Load(const CString& strPath);
  // Parses bytes as a file would hold them.
  BOOL LoadBytes(const char* pData, size_t nSize);
  CString GetParseError() const { return m_strError; }

  // The root element's name, empty without a document.
  CString GetRootName() const;
  CXmlNode GetDocumentElement() const;

  // Building a new document: the previous one goes.
  void CreateNew();
  void AppendProcessingInstruction(LPCTSTR pszTarget, LPCTSTR pszData);
  // The document element, made once; null when the document has one already.
  CXmlNode CreateDocumentElement(LPCTSTR pszName);
  // Writes the document as UTF-8 to a temporary file beside the path, then renames it into place.
  BOOL Save(const CString& strPath);

  // Loads of outside resources (DTDs, entities) the parser asked for and was refused, since start.
  static int GetRefusedLoadCount();

 private:
  BOOL Parse(const char* pData, int nSize, const char* pszEncoding);

  struct TImpl;
  std::unique_ptr<TImpl> m_pImpl;
  BOOL m_bValidate = FALSE;
  CString m_strError;
};
