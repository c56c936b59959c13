// The one way out for every file the program writes.
//
// A file written whole is checked by its name (nothing there, or a regular file), written to a new
// name beside it, every write and the close checked, and renamed over the name only when all
// succeeded; else the new file is removed and the name keeps what it held. An append opens the name
// without following a link and takes only a regular file. Under strict outputs (batch runs, whose
// folders others may share) a symbolic link at the name, dangling or not, is refused, and an append
// also refuses a file with a second hard link; elsewhere (the desktop, the surface-file library's
// clients) a link to a regular file is followed to it, as saving through a link always did. FIFOs,
// sockets, devices and folders are refused everywhere: a FIFO holds the writer for good, a device
// never holds a file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "WinTypes.h"

// Process-wide; off by default. A shared library with its own copy of the core asks the program's
// copy (the program exports QAreOutputsStrictEntry), so one run has one rule.
void QSetStrictOutputs(BOOL bStrict);
BOOL QAreOutputsStrict();
extern "C" BOOL QAreOutputsStrictEntry();

// TRUE when nothing or a regular file stands at the name (the name itself, a link not followed).
bool QIsFreeOutputName(const std::string& nativePath);

// Why a name may not be written (whole or appended to): 0 when it may, else an errno (ELOOP for a
// link under strict outputs, EISDIR for a folder, EFTYPE-like EINVAL for a FIFO, socket or device,
// EMLINK for an appended file with more than one link). QOutputRefusal says it in words.
int QCheckOutputName(const std::string& nativePath, bool bAppend);
const char* QOutputRefusal(int nError);

class COutputFile {
 public:
  COutputFile() = default;
  ~COutputFile();  // an output never committed is removed; the name keeps what it held
  COutputFile(const COutputFile&) = delete;
  COutputFile& operator=(const COutputFile&) = delete;

  // A file written whole: FALSE with Error() set when the name is refused or nothing can be made
  // beside it. The files a killed writer of the same name left beside it are removed first.
  bool Create(const std::string& nativePath);
  // An append (bRead: read too, for a writer that reads what is there first): the file is made when
  // missing (the umask applies). bNoFollow: a link is refused off strict outputs too.
  bool OpenAppend(const std::string& nativePath, bool bRead = false, bool bNoFollow = false);

  bool IsOpen() const { return m_fd >= 0; }
  int Descriptor() const { return m_fd; }
  const std::string& Path() const { return m_path; }     // the name written (a followed link's target)
  const std::string& Beside() const { return m_beside; } // the new file of a whole one
  int Error() const { return m_nError; }

  // All bytes or FALSE; the first failure is kept and fails Commit.
  bool Write(const void* pData, size_t nBytes);
  // A writer that writes through the descriptor by itself reports its failure here.
  void Fail(int nError);
  // Whole files: permission bits of the file replaced (or those of a new file), optionally flushed to
  // disk, closed, the name checked again and the new file renamed over it. Appends: closed. FALSE when
  // anything failed (a whole file's new name is removed then).
  bool Commit(bool bDurable = false);
  // Closes; a whole file's new name is removed. Never fails.
  void Abandon();
  // Hands the descriptor to a writer that closes it itself; Commit then only checks and renames.
  int ReleaseDescriptor();

 private:
  int m_fd = -1;
  bool m_bAppend = false;
  bool m_bReleased = false;
  int m_nError = 0;
  std::string m_path, m_beside;
};

// A file written in place (a writer that reads and rewrites parts of it, or writes to a device the
// desktop names): the name checked as for an append, opened without following a link (off strict
// outputs, the regular file a link names) and without blocking until its kind is known; a character
// device only when bDevice and off strict outputs. The descriptor (close-on-exec, blocking), or -1
// with nError set.
int QOpenOutputInPlace(const std::string& nativePath, bool bRead, bool bCreate, bool bDevice, int& nError);

// Writes the bytes as a whole file through the layer: 0, or the errno of the failure.
int QWriteOutputFile(const std::string& nativePath, const void* pData, size_t nBytes, bool bDurable = false);

// The older form of the rule for writers that make the file by its name (a PDF or picture writer
// given a new name): the name to write to instead of nativePath, or empty when refused. QCommitBeside
// renames it over the name; QDropBeside removes it.
std::string QBeginBeside(const std::string& nativePath);
bool QCommitBeside(const std::string& temporary, const std::string& nativePath);
void QDropBeside(const std::string& temporary);

// The files this process completed under the rule, in order (for a run to name only what it wrote).
// A library's copy of the core notes them in the program's list.
void QNoteOutputWritten(const std::string& nativePath);
std::vector<std::string> QOutputsWritten();
extern "C" void QNoteOutputWrittenEntry(const char* pszNativePath);
