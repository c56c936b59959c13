// An XML document parsed from text, in memory: never fetches anything (no network, no outside
// entities). The automation code builds on it.
#pragma once

#include <memory>

#include "CString.h"
#include "WinTypes.h"

class CXmlDocument {
 public:
  CXmlDocument();
  ~CXmlDocument();
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  // With validation, a document carrying a DTD must be valid against it.
  void SetValidateOnParse(BOOL bValidate) { m_bValidate = bValidate; }
  // Parses the text (the previous document goes); FALSE with the parser's message on failure.
  BOOL LoadXml(const CString& strText);
  CString GetParseError() const { return m_strError; }
  // The root element's name, empty without a document.
  CString GetRootName() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> m_pImpl;
  BOOL m_bValidate = FALSE;
  CString m_strError;
};
