// Archive images in memory for the library's tests.
#pragma once

#include <vector>

#include "Archive.h"
#include "File.h"

template <class F>
std::vector<BYTE> StoreImage(F&& write) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    write(ar);
    ar.Close();
  }
  // Taken only after Close, which flushes the archive's buffer; before that the last bytes may be
  // missing from the file.
  const BYTE* p = file.GetBuffer();
  return std::vector<BYTE>(p, p + file.GetLength());
}

template <class F>
void LoadImage(const std::vector<BYTE>& bytes, F&& read) {
  // CMemFile attaches to writable memory, so it gets a copy and the caller's const image stays
  // unchanged.
  std::vector<BYTE> copy(bytes);
  CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  read(ar);
}

inline std::vector<BYTE> Bytes(std::initializer_list<int> list) {
  std::vector<BYTE> v;
  for (int b : list) v.push_back(static_cast<BYTE>(b));
  return v;
}
