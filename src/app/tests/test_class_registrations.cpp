// Every archivable class of the program, created from the name an archive stores, writes itself and
// reads back what it wrote.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Archive.h"
#include "ClassRegistrations.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "File.h"
#include "Object.h"
#include "RegisteredClasses.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes StoreObject(const CObject* pObject) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    CFixedDocumentServices services;
    {
      CArchiveServicesScope scope(ar, services);
      ar.WriteObject(pObject);
    }
    ar.Close();
  }
  return Bytes(file.GetBuffer(), file.GetBuffer() + static_cast<size_t>(file.GetLength()));
}

// The object read back, and whether the read used every byte.
std::unique_ptr<CObject> LoadObject(Bytes bytes, bool* pbAllRead) {
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  CFixedDocumentServices services;
  CArchiveServicesScope scope(ar, services);
  std::unique_ptr<CObject> p(ar.ReadObject(RUNTIME_CLASS(CObject)));
  *pbAllRead = ar.IsBufferEmpty() && file.GetPosition() == file.GetLength();
  return p;
}

// Classes whose fresh, empty object is not a state the program ever stores; they are created from
// their names but not written.
struct TContextBound {
  const char* pszName;
  const char* pszWhy;
};
constexpr TContextBound kContextBound[] = {
    {"CKXDocument", "the document is the archive's root, read by its own file reading"},
    {"CResList", "the result lists read their results through their document"},
    {"CBankItem", "a bank item holds a studiable or the operator and sources of a derived one"},
    {"CMeasurementReserve", "a measurement frame always has the cursor of its type"},
    {"CDIB", "an image of no pixels is never stored"},
    {"CDefineDrawParam", "a record of older documents, read and dropped, never written"},
    {"CParametersReserve", "a parameter table reads back only bound to a matrix or a series of the bank"},
    {"CSeriesParametersReserve", "a series table reads back only bound to a series of the bank"},
    {"CWaferStressReserve", "a wafer stress text is stored only bound to a series of the bank"},
};

const char* ContextBound(const char* pszName) {
  for (const TContextBound& c : kContextBound)
    if (std::strcmp(c.pszName, pszName) == 0) return c.pszWhy;
  return nullptr;
}

// The offset of the first byte in which a and b differ (the length of the shorter when one is the
// start of the other; b's length when they are equal).
size_t FirstDifference(const Bytes& a, const Bytes& b) {
  size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
  return a.size() == b.size() && k == a.size() ? b.size() : k;
}

// Every class is made here, windows and drawing contexts of the frames among them: in a child of its
// own, so that nothing they leave in this process reaches the programs later tests start.
void EveryArchivableClassReadsBackWhatItWrote() {
  RegisterApplicationClasses();
  for (CRuntimeClass* pClass : GetRegisteredClasses()) {
    if (!pClass->IsSerializable() || pClass->m_pfnCreateObject == nullptr) continue;
    const std::string name = pClass->m_lpszClassName;
    SCOPED_TRACE(name);
    EXPECT_EQ(CRuntimeClass::FromName(name.c_str()), pClass);
    std::unique_ptr<CObject> fresh(CRuntimeClass::CreateObject(name.c_str()));
    if (fresh == nullptr) continue;  // an abstract base: archived only as a schema
    EXPECT_EQ(fresh->GetRuntimeClass(), pClass);
    if (ContextBound(name.c_str()) != nullptr) continue;
    try {
      // A fresh object may be normalised by its first read (a fixed shape without points gets its
      // default points), so the check is on the second round: what was read writes itself again
      // byte for byte.
      bool bAllRead = false;
      std::unique_ptr<CObject> first = LoadObject(StoreObject(fresh.get()), &bAllRead);
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(first->GetRuntimeClass(), pClass);
      EXPECT_TRUE(bAllRead);
      const Bytes written = StoreObject(first.get());
      std::unique_ptr<CObject> back = LoadObject(written, &bAllRead);
      ASSERT_NE(back, nullptr);
      EXPECT_TRUE(bAllRead);
      const Bytes again = StoreObject(back.get());
      EXPECT_EQ(FirstDifference(again, written), written.size()) << "bytes written: " << written.size();
    } catch (const CArchiveException& e) {
      ADD_FAILURE() << "archive error, cause " << e.m_cause;
    } catch (const CException& e) {
      ADD_FAILURE() << e.GetRuntimeClass()->m_lpszClassName;
    }
  }
}

TEST(ClassRegistry, EveryArchivableClassReadsBackWhatItWrote) {
  EXPECT_EXIT(
      {
        EveryArchivableClassReadsBackWhatItWrote();
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
