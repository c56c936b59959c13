// File plumbing of the surface-file classes: exact reads and writes on a CFile, and the private
// temporary file beside a destination that replaces it only once complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <new>

#include "CString.h"
#include "Exceptions.h"
#include "File.h"
#include "OutputFiles.h"
#include "VelkAPI.h"

namespace velk {

// Runs an operation of the classes, turning a file exception into nFileError, memory exhaustion into
// VELK_E_MEMORY and any other exception of the framework into 0.
template <class F>
int32_t Guard(int32_t nFileError, F&& fn) {
  try {
    return fn();
  } catch (CFileException&) {
    return nFileError;
  } catch (std::bad_alloc&) {
    return VELK_E_MEMORY;
  } catch (CException&) {
    return 0;
  }
}

// Reads exactly nBytes or throws CFileException (endOfFile on a short read).
void ReadExact(CFile& file, void* pBuffer, uint64_t nBytes);
// Writes all nBytes (any size) or throws CFileException.
void WriteAll(CFile& file, const void* pBuffer, uint64_t nBytes);

// The destination written through the output layer: a new file beside it (off batch runs, beside
// the file a link names), renamed over it by Commit. Until then the destination is untouched; a file
// never committed is removed.
class CVelkTempFile {
 public:
  CVelkTempFile() = default;
  ~CVelkTempFile();
  CVelkTempFile(const CVelkTempFile&) = delete;
  CVelkTempFile& operator=(const CVelkTempFile&) = delete;

  // Throws CFileException when the temporary file cannot be created.
  void Create(const CString& strDestination);
  bool IsOpen() const { return m_pFile != nullptr; }
  CFile& File() { return *m_pFile; }
  // Flushes to disk, gives the file the destination's permission bits (a new file: the usual ones
  // for new files) and renames it over the destination. Throws CFileException; the temporary file is
  // removed then.
  void Commit();
  // Closes and removes the temporary file; never throws.
  void Discard() noexcept;

 private:
  std::string m_destination;  // native path
  COutputFile m_output;
  std::unique_ptr<CFile> m_pFile;
};

}  // namespace velk
