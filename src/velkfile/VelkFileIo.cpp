/*
 * Moves byte blocks of 64-bit length through CFile and manages the temporary file behind a writer.
 * CVelkTempFile pairs an output file with a CFile on the same descriptor: Create opens both, the
 * writes go through the CFile, and Commit or Discard lets go of the CFile before finishing the
 * output file.
 */
#include "VelkFileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Exceptions.h"
#include "FileSystem.h"

namespace velk {

namespace {

constexpr uint64_t kChunk = 1u << 30;  // CFile counts are 32-bit

[[noreturn]] void ThrowErrno(int nErrno, const std::string& native) {
  const CString strName = CString::FromUtf8(native);
  // A zero error number would carry no cause, so EIO is used instead. The throw after it keeps the
  // noreturn promise should ThrowErrno return.
  CFileException::ThrowErrno(nErrno != 0 ? nErrno : EIO, strName);
  AfxThrowFileException(CFileException::genericException, -1, strName);
}

}  // namespace

void ReadExact(CFile& file, void* pBuffer, uint64_t nBytes) {
  auto* p = static_cast<uint8_t*>(pBuffer);
  while (nBytes > 0) {
    const UINT nAsk = static_cast<UINT>(std::min(nBytes, kChunk));
    // A short read just goes round again, and only zero bytes count as the end; 3 GiB takes at
    // least three reads.
    const UINT nGot = file.Read(p, nAsk);
    if (nGot == 0) AfxThrowFileException(CFileException::endOfFile, -1, file.GetFilePath());
    p += nGot;
    nBytes -= nGot;
  }
}

void WriteAll(CFile& file, const void* pBuffer, uint64_t nBytes) {
  const auto* p = static_cast<const uint8_t*>(pBuffer);
  while (nBytes > 0) {
    const UINT n = static_cast<UINT>(std::min(nBytes, kChunk));
    file.Write(p, n);
    p += n;
    nBytes -= n;
  }
}

CVelkTempFile::~CVelkTempFile() { Discard(); }

void CVelkTempFile::Create(const CString& strDestination) {
  Discard();
  const std::string dest = QPathToNative(strDestination.GetString());
  if (dest.empty()) ThrowErrno(ENOENT, dest);
  if (!m_output.Create(dest)) {
    const int err = m_output.Error();
    // A link, FIFO, device or folder at the name is no file to replace.
    if (err == ELOOP || err == ENXIO || err == EISDIR || err == EMLINK)
      AfxThrowFileException(CFileException::accessDenied, 5, CString::FromUtf8(dest));
    ThrowErrno(err, dest);
  }
  m_destination = dest;
  m_pFile = std::make_unique<CFile>(m_output.Descriptor());
  m_pFile->SetFilePath(CString::FromUtf8(m_output.Beside()));
}

void CVelkTempFile::Commit() {
  if (!m_output.IsOpen()) ThrowErrno(EBADF, m_destination);
  // Dropping the CFile first also makes IsOpen false, even if the commit then fails.
  m_pFile.reset();
  // Flushed to disk, closed and renamed, each checked; the rename made durable with its folder.
  if (!m_output.Commit(true)) ThrowErrno(m_output.Error(), m_destination);
}

void CVelkTempFile::Discard() noexcept {
  m_pFile.reset();
  m_output.Abandon();
}

}  // namespace velk
