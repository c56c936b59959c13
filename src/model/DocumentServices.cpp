/*
 * Maps documents and archives, by address, to the services that answer for their version,
 * compression and messages. Both maps sit in one registry behind a reader-writer lock:
 * registrations and scopes write, lookups share. The getters all go through
 * GetArchiveDocumentServices and supply their own default when it finds nothing.
 */
#include "DocumentServices.h"

#include <cassert>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "Archive.h"
#include "ShellState.h"

namespace {

struct Registry {
  std::shared_mutex mutex;
  std::unordered_map<const CDocument*, IDocumentServices*> documents;
  std::unordered_map<const CArchive*, IDocumentServices*> archives;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

int ShellFormatVersionQuery(const CArchive& ar) {
  const IDocumentServices* p = GetArchiveDocumentServices(ar);
  // Unlike GetArchiveDocumentVersion, which falls back to the current version, this lets the shell
  // tell that no document is known.
  return p ? p->GetDocumentFormatVersion() : -1;
}

// The shell's version query (preference records) answers from the same registry.
void InstallShellQuery() {
  static std::once_flag once;
  // Runs once per process, however many threads register documents or open scopes.
  std::call_once(once, [] { SetArchiveFormatVersionQuery(&ShellFormatVersionQuery); });
}

}  // namespace

void RegisterDocumentServices(const CDocument* pDocument, IDocumentServices* pServices) {
  assert(pDocument && pServices);
  if (!pDocument || !pServices) return;
  InstallShellQuery();
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  r.documents[pDocument] = pServices;
}

void UnregisterDocumentServices(const CDocument* pDocument) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  r.documents.erase(pDocument);
}

// The lock covers only the lookup, so the services must stay registered while the caller uses the
// returned pointer.
IDocumentServices* GetArchiveDocumentServices(const CArchive& ar) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  // The archive's own entry is tried first, which is what lets a scope override the document.
  if (!r.archives.empty()) {
    auto it = r.archives.find(&ar);
    if (it != r.archives.end()) return it->second;
  }
  if (ar.m_pDocument) {
    auto it = r.documents.find(ar.m_pDocument);
    if (it != r.documents.end()) return it->second;
  }
  return nullptr;
}

int GetArchiveDocumentVersion(const CArchive& ar) {
  const IDocumentServices* p = GetArchiveDocumentServices(ar);
  return p ? p->GetDocumentFormatVersion() : CURRENT_DOCUMENT_FORMAT_VERSION;
}

int GetArchiveCompressionLevel(const CArchive& ar) {
  const IDocumentServices* p = GetArchiveDocumentServices(ar);
  return p ? p->GetDocumentCompressionLevel() : 0;
}

PFN_USER_MESSAGE GetArchiveMessageReceiver(const CArchive& ar) {
  const IDocumentServices* p = GetArchiveDocumentServices(ar);
  return p ? p->GetMessageReceiver() : nullptr;
}

CArchiveServicesScope::CArchiveServicesScope(const CArchive& ar, IDocumentServices& services)
    : m_ar(ar), m_pPrevious(nullptr) {
  InstallShellQuery();
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  auto it = r.archives.find(&ar);
  // Null here means the archive had no entry, and the destructor then erases instead of restoring.
  if (it != r.archives.end()) m_pPrevious = it->second;
  r.archives[&ar] = &services;
}

// Scopes on one archive must end in reverse order: with A then B open, ending B restores A and
// ending A removes the entry.
CArchiveServicesScope::~CArchiveServicesScope() {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  if (m_pPrevious)
    r.archives[&m_ar] = m_pPrevious;
  else
    r.archives.erase(&m_ar);
}
