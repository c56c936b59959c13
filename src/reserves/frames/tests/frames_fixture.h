// What the frame tests share: a document with the standard palettes and a surface in its bank,
// installed as the active document, a registry of its own, a study frame that defines seven results,
// and archives through the document.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Archive.h"
#include "File.h"
#include "ImagingHost.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "MetrologyReserve.h"
#include "Registry.h"
#include "StandardColors.h"

namespace frames_test {

using Bytes = std::vector<BYTE>;

// A study frame with seven results, a title band and a shadow; it draws its results list.
class CTestStudyFrame : public CMetrologyReserve {
  DECLARE_SERIAL(CTestStudyFrame)
 public:
  CTestStudyFrame();
  BOOL HasTitle() const override { return TRUE; }
  CString GetTitleText() const override { return CString(u"Test study"); }
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  // Three result lines in the list: name, value, unit.
  void FillThreeResults();
};

// The active document of the imaging layer (palettes, format version), as the program's is.
class CDocumentHost : public IImagingHost {
 public:
  explicit CDocumentHost(CKXDocument* pDoc) : m_pDoc(pDoc) { m_previous = SetImagingHost(this); }
  ~CDocumentHost() override { SetImagingHost(m_previous); }
  CKXPaletteArray* GetActivePaletteList() override { return &m_pDoc->m_Palettes; }
  int GetActiveDocumentFormatVersion() override { return m_pDoc->m_nFormatVersion; }
  BOOL AskFileName(BOOL, const CString&, const CString&, CString&, int&, CString&, CWnd*) override { return FALSE; }
  CKXDocument* m_pDoc;
  IImagingHost* m_previous;
};

class FramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qframes-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_root = tmpl;
    setenv("QUORLANDS_REGISTRY", (m_root / "registry").c_str(), 1);
    QRegistryDropCache();
    m_doc = std::make_unique<CKXDocument>();
    CreateDefaultPalettes(m_doc->m_Palettes);
    m_doc->m_nPaletteCount = 4;
    m_host = std::make_unique<CDocumentHost>(m_doc.get());
    auto* m = new CKXMatrix16(100, 80);
    for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = static_cast<LONG>(i % 1000);
    m->SetStep(AXIS_X, 0.001);
    m->SetStep(AXIS_Y, 0.001);
    m->SetStep(AXIS_Z, 0.001);
    m->RecomputeZRange();
    m_doc->AddToBank(nullptr, m, FALSE);
    m_pSurface = m;
  }
  void TearDown() override {
    m_host.reset();
    m_doc.reset();
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
    QRegistryDropCache();
  }
  // A frame on the document, bound to the surface.
  template <class T>
  std::unique_ptr<T> MakeFrame(const CRect& rect = CRect(20, 20, 320, 260)) {
    auto f = std::make_unique<T>();
    f->m_pDocument = m_doc.get();
    f->m_nBankPosition = 0;
    f->SetRect(rect);
    f->InitReserve();
    return f;
  }
  // What f writes into an archive of the document.
  Bytes StoreWith(const std::function<void(CArchive&)>& f, int nVersion = 42) {
    m_doc->m_nFormatVersion = static_cast<WORD>(nVersion);
    CMemFile file;
    {
      CArchive ar(&file, CArchive::store);
      ar.m_pDocument = m_doc.get();
      f(ar);
      ar.Close();
    }
    return Bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
  }
  Bytes Store(const CObject* p, int nVersion = 42) {
    return StoreWith([&](CArchive& ar) { ar.WriteObject(p); }, nVersion);
  }
  // The object read back (owned by the caller), and the DWORD that follows it when asked.
  template <class T>
  std::unique_ptr<T> Load(const Bytes& bytes, int nVersion = 42, DWORD* pAfter = nullptr) {
    m_doc->m_nFormatVersion = static_cast<WORD>(nVersion);
    Bytes copy = bytes;
    CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&file, CArchive::load);
    ar.m_pDocument = m_doc.get();
    std::unique_ptr<CObject> p(ar.ReadObject(nullptr));
    if (pAfter) ar >> *pAfter;
    auto* t = dynamic_cast<T*>(p.get());
    if (t) {
      p.release();
      if constexpr (std::is_base_of_v<CReserve, T>) t->m_pDocument = m_doc.get();
    }
    return std::unique_ptr<T>(t);
  }
  // The object's current form is stable: stored, loaded and stored again, it gives the same bytes.
  template <class T>
  void ExpectStoresStably(const T& object) {
    const Bytes again = Store(&object);
    auto twice = Load<T>(again);
    ASSERT_TRUE(twice);
    EXPECT_EQ(again, Store(twice.get()));
  }
  // What an archive holds loads, and its current form is stable.
  template <class T>
  void ExpectRoundTrip(const Bytes& bytes) {
    auto loaded = Load<T>(bytes);
    ASSERT_TRUE(loaded);
    ExpectStoresStably(*loaded);
  }
  // The archive cause of loading, -1 when it loads.
  int LoadCause(const Bytes& bytes, int nVersion = 42) {
    try {
      Load<CObject>(bytes, nVersion);
    } catch (const CArchiveException& e) {
      return e.m_cause;
    }
    return -1;
  }

  std::filesystem::path m_root;
  std::unique_ptr<CKXDocument> m_doc;
  std::unique_ptr<CDocumentHost> m_host;
  CKXMatrix16* m_pSurface = nullptr;
};

}  // namespace frames_test
