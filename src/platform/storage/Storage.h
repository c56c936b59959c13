// Compound files: reading read-only through a memory map, writing into a new file that replaces the
// destination only once complete, and a CFile over one stream for CArchive.
//
// A file without the compound-file signature reads as a storage holding one stream "Contents" with
// all its bytes (flat files of old versions are seen this way). Stream names compare without case.
// Written files are deterministic: no times, a zero class id.
//
// Saving never touches the destination until the new file is complete and on disk: the new file is
// made in the destination's folder, flushed (fsync), given the destination's mode and renamed over
// it; on any failure it is removed and the destination is as it was. Readers keep their mapping of
// the old file, which a save replaces by a new one and never truncates.
#pragma once

#include <memory>
#include <vector>

#include "CString.h"
#include "File.h"
#include "StgError.h"
#include "WinTypes.h"

// The 8-byte signature at the start of every compound file.
inline constexpr BYTE kCompoundFileSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
BOOL QHasCompoundSignature(const void* pHead, size_t nBytes);

// S_OK for a compound file, S_FALSE for another file, STG_E_* when it cannot be read.
HRESULT StgIsStorageFile(LPCTSTR lpszPath);

struct CStorageEntry {
  CString strName;
  BOOL bStorage = FALSE;  // a sub-storage (else a stream)
  ULONGLONG nSize = 0;    // bytes of a stream
};

class CStorageStream;

class CStorageReader {
 public:
  ~CStorageReader();
  CStorageReader(const CStorageReader&) = delete;
  CStorageReader& operator=(const CStorageReader&) = delete;

  // Opens the file read-only (other readers and writers are not excluded). S_OK or STG_E_*.
  static HRESULT Open(LPCTSTR lpszPath, std::unique_ptr<CStorageReader>& rpStorage);
  // The same over bytes the caller keeps alive and unchanged while the storage and its streams live.
  static HRESULT OpenMemory(const void* pData, size_t nBytes, std::unique_ptr<CStorageReader>& rpStorage);

  // The file had no compound-file signature and is seen as one "Contents" stream.
  BOOL IsConverted() const;
  std::vector<CStorageEntry> GetEntries() const;
  // STG_E_FILENOTFOUND when no stream of that name (compared without case) exists.
  HRESULT OpenStream(LPCTSTR lpszName, std::unique_ptr<CStorageStream>& rpStream) const;
  HRESULT OpenStorage(LPCTSTR lpszName, std::unique_ptr<CStorageReader>& rpStorage) const;

 private:
  struct Source;
  struct Node;
  CStorageReader(std::shared_ptr<Source> pSource, std::shared_ptr<Node> pNode);
  static HRESULT OpenSource(std::shared_ptr<Source> pSource, std::unique_ptr<CStorageReader>& rpStorage);
  int FindChild(LPCTSTR lpszName, BOOL bStorage) const;

  std::shared_ptr<Source> m_pSource;  // the mapped bytes; streams keep it alive
  std::shared_ptr<Node> m_pNode;
};

class CStorageWriter {
 public:
  ~CStorageWriter();  // removes the new file unless Commit succeeded
  CStorageWriter(const CStorageWriter&) = delete;
  CStorageWriter& operator=(const CStorageWriter&) = delete;

  // Starts a new file beside the destination (a symbolic link is followed to the file it names).
  // STG_E_ACCESSDENIED when the destination exists and may not be written, or the folder may not.
  static HRESULT Create(LPCTSTR lpszDestPath, std::unique_ptr<CStorageWriter>& rpStorage);

  // A new stream of the root; streams are written one after the other (opening one closes the one
  // before).
  HRESULT CreateStream(LPCTSTR lpszName, std::unique_ptr<CStorageStream>& rpStream);
  // Completes the file, flushes it to disk and renames it over the destination. On failure the new
  // file is gone and the destination untouched. Once only.
  HRESULT Commit();
  // Drops the new file (the destination stays as it was).
  void Abort();

  const CString& GetDestPath() const { return m_strDestPath; }
  const CString& GetNewFilePath() const { return m_strNewPath; }

  // Tests: make the n-th write operation from now fail (stream writes and closes, the completion
  // of the file, the flush and the rename each count one); 0 turns it off. Returns the operations
  // counted since the last call, so a test learns how many a save takes.
  static int InjectFailureAt(int nOperation);

 private:
  struct Impl;
  CStorageWriter();
  friend class CStorageStream;

  std::shared_ptr<Impl> m_p;
  CString m_strDestPath;
  CString m_strNewPath;
};

// One stream of a storage as a CFile: reading streams of a CStorageReader, or writing a stream of a
// CStorageWriter (sequentially). Failures throw CFileException as files do.
class CStorageStream : public CFile {
  DECLARE_DYNAMIC(CStorageStream)
 public:
  ~CStorageStream() override;

  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetLength() const override;
  void SetLength(ULONGLONG dwNewLen) override;
  ULONGLONG GetPosition() const override;
  void LockRange(ULONGLONG dwPos, ULONGLONG dwCount) override;
  void UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount) override;
  void Flush() override;
  void Close() override;
  void Abort() override;
  CFile* Duplicate() const override;

  BOOL IsWriting() const { return m_bWriting; }

 private:
  friend class CStorageReader;
  friend class CStorageWriter;
  CStorageStream() = default;
  [[noreturn]] void Fail(int nCause) const;

  std::shared_ptr<void> m_pOwner;  // keeps the storage's bytes or writer alive
  void* m_pGsf = nullptr;          // the stream's input or output object
  BOOL m_bWriting = FALSE;
  BOOL m_bClosed = FALSE;
  ULONGLONG m_nSize = 0;      // reading: the stream's size
  ULONGLONG m_nPosition = 0;  // reading
  int m_nWriterIndex = -1;    // writing: its slot in the writer
};
