/*
 * Reads and writes compound files through libgsf. For reading, a mapped file or the caller's
 * memory becomes a source shared by readers, nested readers and streams, so a stream may outlive
 * the reader that opened it; data without the compound signature appears as a single stream,
 * Contents. For writing, Create makes a new file beside the destination, CreateStream adds streams
 * one after another, and Commit closes, syncs and moves the file into place. A write failure
 * sticks and makes Commit drop the new file. Storage calls return status codes, while stream calls
 * report failures by exception.
 */
#include "Storage.h"

#include <fcntl.h>
#include <gsf/gsf.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

#include "FileSystem.h"
#include "LoadBudget.h"
#include "OutputFiles.h"

IMPLEMENT_DYNAMIC(CStorageStream, CFile)

namespace {

// Both ways in, OpenSource and Create, call this before they touch the library; the once flag
// makes repeated and concurrent calls harmless.
void InitGsf() {
  static std::once_flag once;
  std::call_once(once, [] {
    gsf_init();
    // A damaged file makes the library complain on stderr; its failure reaches the caller as a code.
    for (const char* pszDomain : {"libgsf", "libgsf:msole"})
      g_log_set_handler(pszDomain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_MESSAGE),
                        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  });
}

// Lets a unique_ptr give back a library object's reference on every return path.
struct GObjectUnref {
  void operator()(void* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};

// Write operations counted for the failure injection of the tests.
std::atomic<int> g_nOperations{0};
// The number of the operation to fail, counted from 1; 0 means that none fails.
std::atomic<int> g_nFailAt{0};

// FALSE when the injected failure falls on this operation.
bool CountOperation() {
  // The count goes up even when no failure is set, which lets a test measure a run first and then
  // fail its operations one by one.
  const int n = ++g_nOperations;
  return g_nFailAt.load() == 0 || n != g_nFailAt.load();
}

std::string Native(LPCTSTR lpszPath) { return QPathToNative(lpszPath); }

// ENOENT does not say which part of the path is missing. If the folder exists the file is missing,
// otherwise the path is.
HRESULT MissingCode(const std::string& path) {
  struct stat st {};
  const std::string folder = QFolderOf(path);
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? STG_E_FILENOTFOUND : STG_E_PATHNOTFOUND;
}


}  // namespace

// The length is tested first, so a null pointer with 0 bytes is not read and gives FALSE.
BOOL QHasCompoundSignature(const void* pHead, size_t nBytes) {
  return nBytes >= sizeof(kCompoundFileSignature) &&
                 std::memcmp(pHead, kCompoundFileSignature, sizeof(kCompoundFileSignature)) == 0
             ? TRUE
             : FALSE;
}

// S_FALSE, for a readable file that is no compound file, is a success code too, so callers must
// compare with S_OK instead of testing for success.
HRESULT StgIsStorageFile(LPCTSTR lpszPath) {
  if (lpszPath == nullptr || *lpszPath == 0) return STG_E_INVALIDNAME;
  const std::string path = Native(lpszPath);
  // Non-blocking: a FIFO would hold the open until a writer came.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? MissingCode(path) : QStgErrorFromErrno(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return STG_E_ACCESSDENIED;
  }
  BYTE head[8];
  ssize_t n;
  do n = ::pread(fd, head, sizeof(head), 0);
  while (n < 0 && errno == EINTR);
  // Saved before the close, which may change errno.
  const int nErr = errno;
  ::close(fd);
  if (n < 0) return QStgErrorFromErrno(nErr);
  // A file shorter than the signature gives a short read and so S_FALSE, not an error.
  return QHasCompoundSignature(head, static_cast<size_t>(n)) ? S_OK : S_FALSE;
}

// ---- reading ---------------------------------------------------------------------------------------

struct CStorageReader::Source {
  // Points into the mapping or, after OpenMemory, at the caller's own memory. That memory is
  // neither copied nor freed here, so it must outlive every reader and stream that shares this
  // source.
  const BYTE* pData = nullptr;
  size_t nBytes = 0;
  void* pMap = nullptr;  // our mapping, unmapped with the source
  // Set when the data has no compound signature and is presented as one flat stream.
  BOOL bConverted = FALSE;
  ~Source() {
    if (pMap != nullptr) ::munmap(pMap, nBytes);
  }
};

// One storage level, the root or a nested one, with its own reference to the library object.
struct CStorageReader::Node {
  GsfInfile* pInfile = nullptr;  // null for a converted flat file
  ~Node() {
    if (pInfile != nullptr) g_object_unref(pInfile);
  }
};

CStorageReader::CStorageReader(std::shared_ptr<Source> pSource, std::shared_ptr<Node> pNode)
    : m_pSource(std::move(pSource)), m_pNode(std::move(pNode)) {}

CStorageReader::~CStorageReader() = default;

HRESULT CStorageReader::Open(LPCTSTR lpszPath, std::unique_ptr<CStorageReader>& rpStorage) {
  // Cleared first, so a failed open leaves the caller with null and not with an earlier reader.
  rpStorage.reset();
  if (lpszPath == nullptr || *lpszPath == 0) return STG_E_INVALIDNAME;
  const std::string path = Native(lpszPath);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? MissingCode(path) : QStgErrorFromErrno(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int nErr = errno;
    ::close(fd);
    return QStgErrorFromErrno(nErr);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return STG_E_ACCESSDENIED;
  }
  auto pSource = std::make_shared<Source>();
  pSource->nBytes = static_cast<size_t>(st.st_size);
  // mmap refuses a length of 0. An empty file therefore keeps a null pointer, has no signature and
  // opens as a converted file with an empty stream.
  if (pSource->nBytes > 0) {
    void* p = ::mmap(nullptr, pSource->nBytes, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      const int nErr = errno;
      ::close(fd);
      return nErr == ENOMEM ? STG_E_INSUFFICIENTMEMORY : STG_E_READFAULT;
    }
    pSource->pMap = p;
    pSource->pData = static_cast<const BYTE*>(p);
  }
  ::close(fd);  // the mapping stays
  CLoadBudget::NoteInputFile(lpszPath, pSource->nBytes);
  return OpenSource(std::move(pSource), rpStorage);
}

HRESULT CStorageReader::OpenMemory(const void* pData, size_t nBytes, std::unique_ptr<CStorageReader>& rpStorage) {
  rpStorage.reset();
  if (pData == nullptr && nBytes != 0) return STG_E_INVALIDPOINTER;
  auto pSource = std::make_shared<Source>();
  pSource->pData = static_cast<const BYTE*>(pData);
  pSource->nBytes = nBytes;
  // Memory has no path, so its address serves as the name under which the budget is told of it.
  CLoadBudget::NoteInputFile(CString::FromUtf8("memory:" + std::to_string(reinterpret_cast<uintptr_t>(pData))), nBytes);
  return OpenSource(std::move(pSource), rpStorage);
}

// The common end of Open and OpenMemory. Data without the signature is accepted as a flat file;
// data with it must parse, or the open fails as corrupt.
HRESULT CStorageReader::OpenSource(std::shared_ptr<Source> pSource, std::unique_ptr<CStorageReader>& rpStorage) {
  InitGsf();
  auto pNode = std::make_shared<Node>();
  if (!QHasCompoundSignature(pSource->pData, pSource->nBytes)) {
    pSource->bConverted = TRUE;
  } else {
    static const guint8 kEmpty = 0;
    // This reference ends with the block; the infile holds what it needs of the input itself.
    std::unique_ptr<GsfInput, GObjectUnref> pInput(
        gsf_input_memory_new(pSource->pData != nullptr ? pSource->pData : &kEmpty,
                             static_cast<gsf_off_t>(pSource->nBytes), FALSE));
    if (!pInput) return STG_E_INSUFFICIENTMEMORY;
    GError* pError = nullptr;
    pNode->pInfile = gsf_infile_msole_new(pInput.get(), &pError);
    if (pError != nullptr) g_error_free(pError);
    if (pNode->pInfile == nullptr) return STG_E_DOCFILECORRUPT;
  }
  rpStorage.reset(new CStorageReader(std::move(pSource), std::move(pNode)));
  // Every stream of the root must fit in the file before anyone reads it.
  const int n = rpStorage->m_pNode->pInfile != nullptr ? gsf_infile_num_children(rpStorage->m_pNode->pInfile) : 0;
  // A converted file has no infile, so the count is 0 and the loop is skipped. Only direct
  // children of the root are looked at; OpenStream repeats the size test for streams in nested
  // storages.
  for (int i = 0; i < n; ++i) {
    std::unique_ptr<GsfInput, GObjectUnref> pChild(gsf_infile_child_by_index(rpStorage->m_pNode->pInfile, i));
    // The library's size is signed, so a negative one is ruled out before the cast. In a file of
    // 4096 bytes, a stream that claims 1000000 makes the whole open fail.
    if (!pChild || gsf_input_size(pChild.get()) < 0 ||
        static_cast<ULONGLONG>(gsf_input_size(pChild.get())) > rpStorage->m_pSource->nBytes) {
      rpStorage.reset();
      return STG_E_DOCFILECORRUPT;
    }
  }
  return S_OK;
}

BOOL CStorageReader::IsConverted() const { return m_pSource->bConverted; }

// A converted file lists one made-up entry with the size of the whole file. In a compound file,
// children without a name or that cannot be opened are skipped, so the list can be shorter than
// the child count.
std::vector<CStorageEntry> CStorageReader::GetEntries() const {
  std::vector<CStorageEntry> entries;
  if (m_pNode->pInfile == nullptr) {
    entries.push_back({CString(u"Contents"), FALSE, m_pSource->nBytes});
    return entries;
  }
  const int n = gsf_infile_num_children(m_pNode->pInfile);
  for (int i = 0; i < n; ++i) {
    const char* pszName = gsf_infile_name_by_index(m_pNode->pInfile, i);
    std::unique_ptr<GsfInput, GObjectUnref> pChild(gsf_infile_child_by_index(m_pNode->pInfile, i));
    if (pszName == nullptr || !pChild) continue;
    CStorageEntry e;
    e.strName = CString::FromUtf8(pszName);
    // The type alone does not decide, since a stream can also come as an infile object. A count of
    // 0 is an empty storage, a negative one a stream.
    e.bStorage = GSF_IS_INFILE(pChild.get()) && gsf_infile_num_children(GSF_INFILE(pChild.get())) >= 0;
    e.nSize = e.bStorage ? 0 : static_cast<ULONGLONG>(std::max<gsf_off_t>(0, gsf_input_size(pChild.get())));
    entries.push_back(std::move(e));
  }
  return entries;
}

// Needs a node with an infile, which both callers check first. Names match without regard to case,
// and a match of the wrong kind does not end the search; -1 means none was found.
int CStorageReader::FindChild(LPCTSTR lpszName, BOOL bStorage) const {
  const int n = gsf_infile_num_children(m_pNode->pInfile);
  for (int i = 0; i < n; ++i) {
    const char* pszName = gsf_infile_name_by_index(m_pNode->pInfile, i);
    if (pszName == nullptr || CString::FromUtf8(pszName).CompareNoCase(lpszName) != 0) continue;
    std::unique_ptr<GsfInput, GObjectUnref> pChild(gsf_infile_child_by_index(m_pNode->pInfile, i));
    if (!pChild) continue;
    const BOOL bIsStorage = GSF_IS_INFILE(pChild.get()) && gsf_infile_num_children(GSF_INFILE(pChild.get())) >= 0;
    if (bIsStorage == bStorage) return i;
  }
  return -1;
}

HRESULT CStorageReader::OpenStream(LPCTSTR lpszName, std::unique_ptr<CStorageStream>& rpStream) const {
  rpStream.reset();
  if (lpszName == nullptr || *lpszName == 0) return STG_E_INVALIDNAME;
  GsfInput* pInput = nullptr;
  if (m_pNode->pInfile == nullptr) {
    if (CString(u"Contents").CompareNoCase(lpszName) != 0) return STG_E_FILENOTFOUND;
    // An empty file has a null data pointer; this byte gives the library a valid address to go
    // with the length 0.
    static const guint8 kEmpty = 0;
    pInput = gsf_input_memory_new(m_pSource->pData != nullptr ? m_pSource->pData : &kEmpty,
                                  static_cast<gsf_off_t>(m_pSource->nBytes), FALSE);
    if (pInput == nullptr) return STG_E_INSUFFICIENTMEMORY;
  } else {
    const int i = FindChild(lpszName, FALSE);
    if (i < 0) return STG_E_FILENOTFOUND;
    pInput = gsf_infile_child_by_index(m_pNode->pInfile, i);
    if (pInput == nullptr) return STG_E_DOCFILECORRUPT;
  }
  const gsf_off_t nSize = gsf_input_size(pInput);
  // Until the stream object takes it over, the reference is a raw pointer and has to be released
  // by hand here.
  if (nSize < 0 || static_cast<ULONGLONG>(nSize) > m_pSource->nBytes) {
    g_object_unref(pInput);
    return STG_E_DOCFILECORRUPT;
  }
  rpStream.reset(new CStorageStream());
  // Keeps the mapping alive for as long as the stream lives, even after the reader is gone.
  rpStream->m_pOwner = m_pSource;
  // The reference passes to the stream, whose destructor releases it.
  rpStream->m_pGsf = pInput;
  rpStream->m_nSize = static_cast<ULONGLONG>(nSize);
  rpStream->m_strFileName = lpszName;
  return S_OK;
}

// The nested reader shares the source but has a node of its own, so it stays usable after its
// parent is destroyed.
HRESULT CStorageReader::OpenStorage(LPCTSTR lpszName, std::unique_ptr<CStorageReader>& rpStorage) const {
  rpStorage.reset();
  if (lpszName == nullptr || *lpszName == 0) return STG_E_INVALIDNAME;
  if (m_pNode->pInfile == nullptr) return STG_E_FILENOTFOUND;
  const int i = FindChild(lpszName, TRUE);
  if (i < 0) return STG_E_FILENOTFOUND;
  auto pNode = std::make_shared<Node>();
  GsfInput* pChild = gsf_infile_child_by_index(m_pNode->pInfile, i);
  if (pChild == nullptr) return STG_E_DOCFILECORRUPT;
  pNode->pInfile = GSF_INFILE(pChild);
  rpStorage.reset(new CStorageReader(m_pSource, std::move(pNode)));
  return S_OK;
}

// ---- writing ---------------------------------------------------------------------------------------

struct CStorageWriter::Impl {
  std::string destPath;  // the file the new one replaces (links followed)
  std::string newPath;
  COutputFile output;     // the new file beside it; the stream below writes a copy of its descriptor
  // Opened on a duplicate descriptor, so it must be closed separately from the output layer's own.
  FILE* pFile = nullptr;
  GsfOutput* pSink = nullptr;
  GsfOutfile* pOutfile = nullptr;
  struct Child {
    GsfOutput* pOutput;
    bool bClosed;
  };
  // Streams refer to their child by index. Entries are added but not removed, so an index stays
  // good even when the vector moves its contents.
  std::vector<Child> children;
  bool bCommitted = false;
  // Once set it stays set, and Commit refuses the file.
  bool bFailed = false;

  // Closes the child; FALSE when that fails (or an injected failure falls on it).
  bool CloseChild(Child& c) {
    if (c.bClosed) return true;
    // Set before the close is tried, so a failed close is not repeated. A later call then returns
    // true, and bFailed is what remembers the failure.
    c.bClosed = true;
    const bool bInjected = !CountOperation();
    // The real close runs even when a failure is injected; just its result is spoiled.
    const bool bOk = gsf_output_close(c.pOutput) && !bInjected;
    if (!bOk) bFailed = true;
    return bOk;
  }

  // Works from the inside out: streams, compound file, sink, then the C file they write to.
  // Pointers are cleared on the way, so calling it again does nothing. Children are marked closed,
  // which makes a stream that outlives the writer refuse further writes.
  void Release() {
    for (Child& c : children) {
      if (c.pOutput == nullptr) continue;
      if (!gsf_output_is_closed(c.pOutput)) gsf_output_close(c.pOutput);
      g_object_unref(c.pOutput);
      c.pOutput = nullptr;
      c.bClosed = true;
    }
    if (pOutfile != nullptr) {
      if (!gsf_output_is_closed(GSF_OUTPUT(pOutfile))) gsf_output_close(GSF_OUTPUT(pOutfile));
      g_object_unref(pOutfile);
      pOutfile = nullptr;
    }
    if (pSink != nullptr) {
      if (!gsf_output_is_closed(pSink)) gsf_output_close(pSink);
      g_object_unref(pSink);
      pSink = nullptr;
    }
    if (pFile != nullptr) {
      std::fclose(pFile);
      pFile = nullptr;
    }
  }

  void Drop() {
    Release();
    // After a commit the new file is the destination itself and must not be abandoned.
    if (!bCommitted) output.Abandon();
    newPath.clear();
  }

  ~Impl() { Drop(); }
};

CStorageWriter::CStorageWriter() : m_p(std::make_shared<Impl>()) {}

// A writer destroyed without a successful Commit leaves the destination as it was, since the data
// went to the new file.
CStorageWriter::~CStorageWriter() { Abort(); }

// Restarts the count and returns the old one. A run with one stream, two non-empty writes and a
// Commit counts 7: two writes, the stream's close, the compound file, the sink, the sync and the
// replacement. InjectFailureAt(3) would hit the stream's close.
int CStorageWriter::InjectFailureAt(int nOperation) {
  const int n = g_nOperations.exchange(0);
  g_nFailAt = nOperation;
  return n;
}

HRESULT CStorageWriter::Create(LPCTSTR lpszDestPath, std::unique_ptr<CStorageWriter>& rpStorage) {
  rpStorage.reset();
  if (lpszDestPath == nullptr || *lpszDestPath == 0) return STG_E_INVALIDNAME;
  InitGsf();
  std::string dest = Native(lpszDestPath);
  // A name that ends in a slash can only mean a folder.
  if (!dest.empty() && dest.back() == '/') return STG_E_INVALIDNAME;
  // Held locally until everything is set up: each early return below destroys it, which closes
  // what was opened and abandons the new file.
  std::unique_ptr<CStorageWriter> p(new CStorageWriter());
  Impl& impl = *p->m_p;
  // The output layer checks the name (under strict outputs nothing but a regular file, no link; else
  // a link is saved through, into the file it names) and makes the new file beside it.
  if (!impl.output.Create(dest)) {
    const int nErr = impl.output.Error();
    if (nErr == ELOOP || nErr == ENXIO || nErr == EISDIR || nErr == EMLINK) return STG_E_ACCESSDENIED;
    return nErr == ENOENT ? STG_E_PATHNOTFOUND : QStgErrorFromErrno(nErr, true);
  }
  dest = impl.output.Path();
  impl.destPath = dest;
  impl.newPath = impl.output.Beside();
  struct stat st {};
  // An existing destination must itself be writable. Replacing it would otherwise need rights on
  // the folder alone, and a read-only file would be overwritten.
  if (::stat(dest.c_str(), &st) == 0) {
    // the rights the process writes with (effective ids and capabilities), not those of its user
    if (::faccessat(AT_FDCWD, dest.c_str(), W_OK, AT_EACCESS) != 0) return STG_E_ACCESSDENIED;
    (void)::fchown(impl.output.Descriptor(), static_cast<uid_t>(-1), st.st_gid);  // keeps the group where we may
  }
  // The stream writes a copy of the layer's descriptor; the layer closes its own when it renames.
  impl.pFile = ::fdopen(::dup(impl.output.Descriptor()), "wb");
  if (impl.pFile == nullptr) return STG_E_INSUFFICIENTMEMORY;
  // TRUE tells the sink not to close the C file, which Commit still has to flush and sync after
  // the sink is closed.
  impl.pSink = gsf_output_stdio_new_FILE(impl.newPath.c_str(), impl.pFile, TRUE);
  if (impl.pSink == nullptr) return STG_E_INSUFFICIENTMEMORY;
  impl.pOutfile = gsf_outfile_msole_new(impl.pSink);
  if (impl.pOutfile == nullptr) return STG_E_INSUFFICIENTMEMORY;
  p->m_strDestPath = QPathFromNative(dest);
  p->m_strNewPath = QPathFromNative(impl.newPath);
  rpStorage = std::move(p);
  return S_OK;
}

HRESULT CStorageWriter::CreateStream(LPCTSTR lpszName, std::unique_ptr<CStorageStream>& rpStream) {
  rpStream.reset();
  Impl& impl = *m_p;
  // Release clears pOutfile, so this also refuses a writer that was aborted or whose Commit
  // failed.
  if (impl.pOutfile == nullptr || impl.bCommitted) return STG_E_REVERTED;
  // The format stores a name in 32 UTF-16 units including the terminator, which leaves 31.
  if (lpszName == nullptr || *lpszName == 0 || CString(lpszName).GetLength() > 31) return STG_E_INVALIDNAME;
  // One stream is open at a time: a new one closes those before it, and a later Write to an
  // earlier stream throws invalidFile.
  for (Impl::Child& c : impl.children)
    if (!impl.CloseChild(c)) return STG_E_WRITEFAULT;
  GsfOutput* pOutput = gsf_outfile_new_child(impl.pOutfile, CString(lpszName).ToUtf8().c_str(), FALSE);
  if (pOutput == nullptr) return STG_E_INSUFFICIENTMEMORY;
  // The child entry owns this reference and the stream takes another below, so either may be
  // released first.
  impl.children.push_back({pOutput, false});
  rpStream.reset(new CStorageStream());
  rpStream->m_pOwner = m_p;
  rpStream->m_pGsf = g_object_ref(pOutput);
  rpStream->m_bWriting = TRUE;
  rpStream->m_nWriterIndex = static_cast<int>(impl.children.size()) - 1;
  rpStream->m_strFileName = lpszName;
  return S_OK;
}

// The steps run in a fixed order, and a step starts only if those before it succeeded: streams,
// compound file, sink, sync, close, replacement. A failure before the replacement leaves the
// destination untouched. After any failure the writer is spent and a second Commit returns
// STG_E_REVERTED.
HRESULT CStorageWriter::Commit() {
  Impl& impl = *m_p;
  if (impl.pOutfile == nullptr || impl.bCommitted) return STG_E_REVERTED;
  HRESULT hr = impl.bFailed ? STG_E_WRITEFAULT : S_OK;
  // Goes on closing the remaining streams after a failure but keeps the first error.
  for (Impl::Child& c : impl.children)
    if (!impl.CloseChild(c) && hr == S_OK) hr = STG_E_WRITEFAULT;
  if (hr == S_OK) {
    const bool bInjected = !CountOperation();
    if (!gsf_output_close(GSF_OUTPUT(impl.pOutfile)) || bInjected) hr = STG_E_WRITEFAULT;
  }
  if (hr == S_OK) {
    // Closing the compound file closes its sink; a sink error shows there.
    const bool bInjected = !CountOperation();
    if ((!gsf_output_is_closed(impl.pSink) && !gsf_output_close(impl.pSink)) || gsf_output_error(impl.pSink) != nullptr ||
        bInjected)
      hr = STG_E_WRITEFAULT;
  }
  if (hr == S_OK) {
    const bool bInjected = !CountOperation();
    // Cleared so that an injected failure, which sets no errno, is not reported with a stale one.
    errno = 0;
    // The data must be on disk before the file takes over the name, or a crash could leave the
    // name on an incomplete file.
    if (std::fflush(impl.pFile) != 0 || QFsync(fileno(impl.pFile)) != 0 || bInjected)
      hr = errno != 0 ? QStgErrorFromErrno(errno, true) : STG_E_WRITEFAULT;
  }
  if (hr == S_OK) {
    FILE* pFile = impl.pFile;
    // fclose gives up the stream even when it fails, so the pointer is cleared first to keep
    // Release from closing it again.
    impl.pFile = nullptr;
    if (std::fclose(pFile) != 0) hr = QStgErrorFromErrno(errno, true);
  }
  if (hr == S_OK) {
    const bool bInjected = !CountOperation();
    // Unlike the steps above, an injected failure here skips the real operation, so the
    // destination is not replaced.
    if (bInjected) {
      hr = STG_E_CANTSAVE;
    } else if (!impl.output.Commit()) {
      const int nErr = impl.output.Error();
      hr = nErr == ELOOP || nErr == ENXIO || nErr == EISDIR ? STG_E_ACCESSDENIED
           : nErr != 0                                       ? QStgErrorFromErrno(nErr, true)
                                                             : STG_E_CANTSAVE;
    }
  }
  if (hr != S_OK) {
    impl.Drop();
    return hr;
  }
  impl.bCommitted = true;
  impl.Release();
  // Makes the changed folder entry durable. The replacement has already happened, so no result is
  // looked at.
  QFsyncFolder(QFolderOf(impl.destPath));
  return S_OK;
}

void CStorageWriter::Abort() {
  if (m_p) m_p->Drop();
}

// ---- streams ---------------------------------------------------------------------------------------

CStorageStream::~CStorageStream() {
  if (m_pGsf != nullptr) g_object_unref(m_pGsf);
}

void CStorageStream::Fail(int nCause) const { throw CFileException(nCause, -1, m_strFileName); }

// Reads at most up to the end: with size 100 and position 90, a request for 50 returns 10 and the
// next one 0.
UINT CStorageStream::Read(void* lpBuf, UINT nCount) {
  if (m_bWriting) Fail(CFileException::accessDenied);
  if (m_bClosed) Fail(CFileException::invalidFile);
  const ULONGLONG nLeft = m_nSize - std::min(m_nSize, m_nPosition);
  const UINT n = static_cast<UINT>(std::min<ULONGLONG>(nCount, nLeft));
  if (n == 0) return 0;
  GsfInput* pInput = static_cast<GsfInput*>(m_pGsf);
  // Seeks only when the library stands elsewhere than m_nPosition, since Seek on a reading stream
  // just sets that number. gsf_input_seek returns TRUE on failure, the reverse of gsf_output_seek
  // below.
  if (gsf_input_tell(pInput) != static_cast<gsf_off_t>(m_nPosition) &&
      gsf_input_seek(pInput, static_cast<gsf_off_t>(m_nPosition), G_SEEK_SET))
    Fail(CFileException::badSeek);
  // Each stream fits in the file; all streams read in a load take its bytes a few times at most,
  // however many of them share sectors.
  if (!CLoadBudget::ChargeRead(n)) Fail(CFileException::genericException);
  if (gsf_input_read(pInput, n, static_cast<guint8*>(lpBuf)) == nullptr) Fail(CFileException::hardIO);
  // Moved after the read succeeded, so a failed read leaves the position as it was.
  m_nPosition += n;
  return n;
}

void CStorageStream::Write(const void* lpBuf, UINT nCount) {
  if (!m_bWriting) Fail(CFileException::accessDenied);
  // The owner pointer is untyped: a writer's Impl for a writing stream, a Source for a reading
  // one. The test of m_bWriting must come before this cast.
  auto* pImpl = static_cast<CStorageWriter::Impl*>(m_pOwner.get());
  // The stream's own flag is not enough, as CreateStream, Commit and Abort of the writer close the
  // child without telling the stream.
  if (m_bClosed || pImpl->children[static_cast<size_t>(m_nWriterIndex)].bClosed) Fail(CFileException::invalidFile);
  if (nCount == 0) return;
  if (!CountOperation() ||
      !gsf_output_write(static_cast<GsfOutput*>(m_pGsf), nCount, static_cast<const guint8*>(lpBuf))) {
    // Even if the caller catches the exception and goes on, Commit will refuse the file.
    pImpl->bFailed = true;
    // The cause is looked up on the sink, where the file is really written, to tell a full disk
    // from other faults.
    const GError* pError = gsf_output_error(pImpl->pSink);
    Fail(pError != nullptr && pError->domain == G_FILE_ERROR && pError->code == G_FILE_ERROR_NOSPC
             ? CFileException::diskFull
             : CFileException::hardIO);
  }
}

ULONGLONG CStorageStream::Seek(LONGLONG lOff, UINT nFrom) {
  if (m_bWriting) {
    GsfOutput* pOutput = static_cast<GsfOutput*>(m_pGsf);
    const GSeekType whence = nFrom == begin ? G_SEEK_SET : nFrom == current ? G_SEEK_CUR : G_SEEK_END;
    if (!gsf_output_seek(pOutput, lOff, whence)) Fail(CFileException::badSeek);
    return static_cast<ULONGLONG>(gsf_output_tell(pOutput));
  }
  LONGLONG base = nFrom == begin ? 0 : nFrom == current ? static_cast<LONGLONG>(m_nPosition) : static_cast<LONGLONG>(m_nSize);
  if (nFrom > end) Fail(CFileException::badSeek);
  const LONGLONG pos = base + lOff;
  // The end itself is a valid position, past it is not. With size 100 and position 40, moving by
  // -50 gives -10 and fails, while moving by 60 gives 100, where Read returns 0.
  if (pos < 0 || static_cast<ULONGLONG>(pos) > m_nSize) Fail(CFileException::badSeek);
  m_nPosition = static_cast<ULONGLONG>(pos);
  return m_nPosition;
}

ULONGLONG CStorageStream::GetLength() const {
  if (m_bWriting) return static_cast<ULONGLONG>(gsf_output_size(static_cast<GsfOutput*>(m_pGsf)));
  return m_nSize;
}

void CStorageStream::SetLength(ULONGLONG) { throw CNotSupportedException(); }

ULONGLONG CStorageStream::GetPosition() const {
  if (m_bWriting) return static_cast<ULONGLONG>(gsf_output_tell(static_cast<GsfOutput*>(m_pGsf)));
  return m_nPosition;
}

void CStorageStream::LockRange(ULONGLONG, ULONGLONG) { throw CNotSupportedException(); }
void CStorageStream::UnlockRange(ULONGLONG, ULONGLONG) { throw CNotSupportedException(); }
// Nothing is forced out here; the data is flushed and synced in Commit.
void CStorageStream::Flush() {}

void CStorageStream::Close() {
  if (m_bClosed) return;
  // Set before the child is closed, so a Close that threw is not tried again by a second call.
  m_bClosed = TRUE;
  if (m_bWriting) {
    auto* pImpl = static_cast<CStorageWriter::Impl*>(m_pOwner.get());
    if (!pImpl->CloseChild(pImpl->children[static_cast<size_t>(m_nWriterIndex)])) Fail(CFileException::hardIO);
  }
}

// For a writing stream this gives up the whole file, not just the stream: the next Commit returns
// STG_E_WRITEFAULT and drops it. A reading stream is merely marked closed.
void CStorageStream::Abort() {
  if (m_bClosed) return;
  m_bClosed = TRUE;
  if (m_bWriting) {
    auto* pImpl = static_cast<CStorageWriter::Impl*>(m_pOwner.get());
    pImpl->bFailed = true;  // an abandoned stream leaves the file incomplete
  }
}

CFile* CStorageStream::Duplicate() const { throw CNotSupportedException(); }
