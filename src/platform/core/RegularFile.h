// Reading files that other programs or users name: only regular files are read. A FIFO would hold
// the open until a writer comes, a socket or device never ends, a folder is no file: each is refused
// at once with the file's name and "not a regular file".
#pragma once

#include <cstddef>
#include <string>

#include "CString.h"
#include "WinTypes.h"

// Opens strPath for reading without blocking, checks with fstat that it is a regular file, then puts
// the descriptor back to blocking reads. bNoFollow: a symbolic link at the name is refused too.
// Returns the descriptor (close-on-exec), or -1 with strError set ("<name>: not a regular file", or
// "<name>: " and the system's reason).
int QOpenRegularFile(const CString& strPath, CString& strError, bool bNoFollow = false);

// Reads the whole of a regular file of at most nMaxBytes (a larger one is refused by its size, before
// any byte is read). FALSE with strError set as QOpenRegularFile does.
BOOL QReadRegularFile(const CString& strPath, std::string& bytes, CString& strError, size_t nMaxBytes,
                      bool bNoFollow = false);
