// Archive fixtures for the studiable classes: a byte builder in the archive's little-endian wire
// form, and store/load through a memory file with a document of a given format version and
// compression level.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "Archive.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "File.h"
#include "WinTypes.h"

namespace objects_test {

using Bytes = std::vector<BYTE>;

struct B {
  Bytes v;
  B& u8(unsigned x) {
    v.push_back(static_cast<BYTE>(x));
    return *this;
  }
  B& u16(unsigned x) { return u8(x & 0xFF).u8((x >> 8) & 0xFF); }
  B& u32(DWORD x) { return u16(x & 0xFFFF).u16(x >> 16); }
  B& i32(LONG x) { return u32(static_cast<DWORD>(x)); }
  B& f64(double d) {
    unsigned long long bits;
    std::memcpy(&bits, &d, 8);
    return u32(static_cast<DWORD>(bits)).u32(static_cast<DWORD>(bits >> 32));
  }
  B& ascii(const char* s) {
    while (*s) u8(static_cast<BYTE>(*s++));
    return *this;
  }
  // An archived string in its narrow form: a length byte, then the characters.
  B& narrow(const char* s) {
    u8(static_cast<unsigned>(std::strlen(s)));
    return ascii(s);
  }
  // An archived string in its Unicode form.
  B& wide(const char16_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    u8(0xFF).u16(0xFFFE).u8(static_cast<unsigned>(n));
    for (size_t i = 0; i < n; ++i) u16(s[i]);
    return *this;
  }
  // A new-class record: 0xFFFF, schema, name length, name.
  B& newClass(const char* name, unsigned schema) {
    u16(0xFFFF).u16(schema).u16(static_cast<unsigned>(std::strlen(name)));
    return ascii(name);
  }
  B& zeros(size_t n) {
    v.insert(v.end(), n, 0);
    return *this;
  }
  B& bytes(const Bytes& b) {
    v.insert(v.end(), b.begin(), b.end());
    return *this;
  }
};

inline Bytes Store(const std::function<void(CArchive&)>& f, int nVersion = CURRENT_DOCUMENT_FORMAT_VERSION,
                   int nLevel = 0) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    CFixedDocumentServices services(nVersion, nLevel);
    {
      CArchiveServicesScope scope(ar, services);
      f(ar);
    }
    ar.Close();
  }
  const size_t n = static_cast<size_t>(file.GetLength());
  return Bytes(file.GetBuffer(), file.GetBuffer() + n);
}

inline void Load(const Bytes& bytes, const std::function<void(CArchive&)>& f,
                 int nVersion = CURRENT_DOCUMENT_FORMAT_VERSION, int nLevel = 0) {
  Bytes copy = bytes;
  CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  CFixedDocumentServices services(nVersion, nLevel);
  CArchiveServicesScope scope(ar, services);
  f(ar);
}

// Reads one object reference of the archive; the caller owns the result.
template <class T>
T* LoadObject(const Bytes& bytes, int nVersion = CURRENT_DOCUMENT_FORMAT_VERSION, int nLevel = 0) {
  CObject* p = nullptr;
  Load(bytes, [&](CArchive& ar) { p = ar.ReadObject(nullptr); }, nVersion, nLevel);
  return dynamic_cast<T*>(p);
}

inline Bytes StoreObject(const CObject* p, int nVersion = CURRENT_DOCUMENT_FORMAT_VERSION, int nLevel = 0) {
  return Store([&](CArchive& ar) { ar.WriteObject(p); }, nVersion, nLevel);
}

// The cause of the CArchiveException that f throws, or -1 when it throws none.
inline int ArchiveCause(const std::function<void()>& f) {
  try {
    f();
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  return -1;
}

// Whole-buffer zlib stream at level 6, as a document compresses samples and masks.
inline Bytes Deflate(const Bytes& raw) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(n);
  EXPECT_EQ(Z_OK, compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 6));
  out.resize(n);
  return out;
}

// The archive cause of loading one object reference from bytes, or -1 when it loads.
inline int LoadCause(const Bytes& bytes, int nVersion = CURRENT_DOCUMENT_FORMAT_VERSION, int nLevel = 0) {
  return ArchiveCause([&] { std::unique_ptr<CObject> p(LoadObject<CObject>(bytes, nVersion, nLevel)); });
}

}  // namespace objects_test
