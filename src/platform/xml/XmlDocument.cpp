#include "XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

struct CXmlDocument::TImpl {
  xmlDocPtr pDoc = nullptr;
  ~TImpl() {
    if (pDoc) xmlFreeDoc(pDoc);
  }
};

CXmlDocument::CXmlDocument() : m_pImpl(std::make_unique<TImpl>()) {}
CXmlDocument::~CXmlDocument() = default;

BOOL CXmlDocument::LoadXml(const CString& strText) {
  if (m_pImpl->pDoc) xmlFreeDoc(m_pImpl->pDoc);
  m_pImpl->pDoc = nullptr;
  m_strError.Empty();
  const std::string utf8 = strText.ToUtf8();
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) {
    m_strError = u"no XML parser";
    return FALSE;
  }
  // No network, no outside entities or DTDs loaded: only what the text itself holds.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  if (m_bValidate) options |= XML_PARSE_DTDVALID;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", options);
  const BOOL bValid = doc && ctxt->wellFormed && (!m_bValidate || ctxt->valid);
  if (!bValid) {
    const xmlError* err = xmlCtxtGetLastError(ctxt);
    m_strError = err && err->message ? CString::FromUtf8(err->message).Trim() : CString(u"the text is not valid XML");
    if (doc) xmlFreeDoc(doc);
    doc = nullptr;
  }
  xmlFreeParserCtxt(ctxt);
  m_pImpl->pDoc = doc;
  return bValid;
}

CString CXmlDocument::GetRootName() const {
  const xmlNode* root = m_pImpl->pDoc ? xmlDocGetRootElement(m_pImpl->pDoc) : nullptr;
  return root && root->name ? CString::FromUtf8(reinterpret_cast<const char*>(root->name)) : CString();
}
