// Writing small compound files for the storage tests, and reading one independently of the layer.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Archive.h"
#include "Storage.h"
#include "test_system_util.h"

namespace stgtest {

using Streams = std::vector<std::pair<std::u16string, std::string>>;

// Writes the streams (in order) through the layer; the HRESULT of the commit.
inline HRESULT WriteStorage(const CString& strPath, const Streams& streams) {
  std::unique_ptr<CStorageWriter> pWriter;
  HRESULT hr = CStorageWriter::Create(strPath, pWriter);
  if (FAILED(hr)) return hr;
  for (const auto& [name, bytes] : streams) {
    std::unique_ptr<CStorageStream> pStream;
    hr = pWriter->CreateStream(name.c_str(), pStream);
    if (FAILED(hr)) return hr;
    try {
      CArchive ar(pStream.get(), CArchive::store);
      ar.Write(bytes.data(), static_cast<UINT>(bytes.size()));
      ar.Close();
      pStream->Close();
    } catch (const CException&) {
      return STG_E_WRITEFAULT;
    }
  }
  return pWriter->Commit();
}

// Every stream of the root read through the layer.
inline std::map<std::u16string, std::string> ReadStorage(CStorageReader& storage) {
  std::map<std::u16string, std::string> out;
  for (const CStorageEntry& e : storage.GetEntries()) {
    if (e.bStorage) continue;
    std::unique_ptr<CStorageStream> pStream;
    if (FAILED(storage.OpenStream(e.strName, pStream))) continue;
    std::string bytes(static_cast<size_t>(pStream->GetLength()), '\0');
    const UINT n = pStream->Read(bytes.data(), static_cast<UINT>(bytes.size()));
    bytes.resize(n);
    out[e.strName.str()] = bytes;
  }
  return out;
}

inline std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace stgtest
