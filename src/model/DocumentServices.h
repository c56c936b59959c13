// What studiables, masks and side records ask of the document they are archived in: its format
// version, its compression level and where a message of their reading goes.
//
// The archive only knows its document as an opaque CDocument pointer (m_pDocument), and the model
// sits below the document layer, so the document registers itself here under that pointer:
//
//   class CKXDocument : public CDocument, public IDocumentServices {
//     CKXDocument()  { RegisterDocumentServices(this, this); }
//     ~CKXDocument() { UnregisterDocumentServices(this); }
//   };
//   ar.m_pDocument = pDoc;   // before serialising studiables
//
// An archive without a document (a copy through the clipboard, a test) can be given services for
// a while with CArchiveServicesScope. Lookups are thread-safe: background loaders archive on their
// own threads.
#pragma once

#include "UserMessage.h"
#include "WinTypes.h"

class CArchive;
class CDocument;

// The format version of documents this program writes.
constexpr int CURRENT_DOCUMENT_FORMAT_VERSION = 42;

class IDocumentServices {
 public:
  virtual ~IDocumentServices() = default;
  // 1 to 42; set from the file's signature before anything is read, to 42 before writing.
  virtual int GetDocumentFormatVersion() const = 0;
  // 0 (no compression) or the zlib level 1 to 9 used for samples and masks.
  virtual int GetDocumentCompressionLevel() const = 0;
  // The receiver of what an object tells while it is read or written (memory run out): the
  // document's, which the interface above installs; none by default.
  virtual PFN_USER_MESSAGE GetMessageReceiver() const { return nullptr; }
};

// pServices must stay valid until it is unregistered. Registering a document again replaces its
// services.
void RegisterDocumentServices(const CDocument* pDocument, IDocumentServices* pServices);
void UnregisterDocumentServices(const CDocument* pDocument);

// The services of the archive: those attached to the archive itself, else those of its document,
// else null.
IDocumentServices* GetArchiveDocumentServices(const CArchive& ar);

// The document's format version, or 42 (current) when the archive has no document.
int GetArchiveDocumentVersion(const CArchive& ar);
// The shell's GetArchiveFormatVersion (preference records) sees the same document through the query
// this module installs; it answers -1 for an archive without document.
// The document's compression level, or 0 (none) when the archive has no document.
int GetArchiveCompressionLevel(const CArchive& ar);
// The receiver of the archive's services, or null.
PFN_USER_MESSAGE GetArchiveMessageReceiver(const CArchive& ar);

// Attaches services to one archive for the lifetime of the scope; they take precedence over the
// document's. Scopes on one archive nest.
class CArchiveServicesScope {
 public:
  CArchiveServicesScope(const CArchive& ar, IDocumentServices& services);
  ~CArchiveServicesScope();
  CArchiveServicesScope(const CArchiveServicesScope&) = delete;
  CArchiveServicesScope& operator=(const CArchiveServicesScope&) = delete;

 private:
  const CArchive& m_ar;
  IDocumentServices* m_pPrevious;
};

// Fixed values, for archives made outside a document and for tests.
class CFixedDocumentServices : public IDocumentServices {
 public:
  explicit CFixedDocumentServices(int nFormatVersion = CURRENT_DOCUMENT_FORMAT_VERSION,
                                  int nCompressionLevel = 0)
      : m_nFormatVersion(nFormatVersion), m_nCompressionLevel(nCompressionLevel) {}
  int GetDocumentFormatVersion() const override { return m_nFormatVersion; }
  int GetDocumentCompressionLevel() const override { return m_nCompressionLevel; }

  int m_nFormatVersion;
  int m_nCompressionLevel;
};
