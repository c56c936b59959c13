// What the document tests share: a document with test operators and frames, studiables of small
// sizes, a view that records the hints it is sent, and a registry of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DocView.h"
#include "DocWindows.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "Operator.h"
#include "Registry.h"
#include "Reserve.h"

namespace doc_test {

// A surface (or a profile with ny 1) whose samples start at nFirst, step 1 µm.
inline CKXMatrix16* MakeMatrix(int nx, int ny, LONG nFirst = 0, const char16_t* name = u"S") {
  auto* m = new CKXMatrix16(nx, ny);
  for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = nFirst + static_cast<LONG>(i);
  m->SetStep(AXIS_X, 0.001);
  m->SetStep(AXIS_Y, 0.001);
  m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

// An operator whose results copy its inputs (result j copies input j, or the first input), and
// whose behaviour the tests set. Results are named by the default chain.
class CCopyOperator : public COperator {
  DECLARE_SERIAL(CCopyOperator)

 public:
  CCopyOperator() = default;
  CCopyOperator(CKXDocument* pDoc, std::vector<UINT> inputs, int nResults = 1) : m_pDoc(pDoc), m_nResults(nResults) {
    for (UINT id : inputs) m_aInputIds.Add(id);
  }
  void Serialize(CArchive& ar) override;
  BOOL InitOperator(BOOL) override {
    ++m_nInits;
    return m_bInitOk;
  }
  BOOL DefineOperator(CView*) override {
    ++m_nDefines;
    return m_bDefineOk;
  }
  BOOL RunOperator() override;
  CString GetDescription(int, const CKXObject*) const override { return m_strDescription; }
  BOOL CanLoseInputs() const override { return m_bCanDrop; }
  int GetMinInputCount() const override { return m_nMinInputs; }
  BOOL InputsOutOfDate() const override { return m_bRerunOnInsert; }
  void OnStudiableRemoved(int n) override { m_removed.push_back(n); }
  void OnStudiableInserted(int n) override { m_inserted.push_back(n); }

  // Documents the operators read their inputs from (those read from files use the static one).
  static CKXDocument* s_pDoc;
  CKXDocument* m_pDoc = nullptr;
  int m_nResults = 1;
  LONG m_nAdd = 0;  // added to every copied sample
  BOOL m_bInitOk = TRUE, m_bDefineOk = TRUE, m_bRunOk = TRUE;
  BOOL m_bCanDrop = FALSE, m_bRerunOnInsert = FALSE;
  int m_nMinInputs = 1;
  int m_nInits = 0, m_nDefines = 0, m_nRuns = 0;
  CString m_strDescription = u"Copy";
  std::vector<int> m_removed, m_inserted;
};

// A frame of a fixed minimum size that draws a filled rectangle of its colour.
class CTestFrame : public CReserve {
  DECLARE_SERIAL(CTestFrame)

 public:
  CTestFrame() = default;
  explicit CTestFrame(const CRect& rect, int nBankPosition = -1) {
    SetRect(rect);
    m_nBankPosition = nBankPosition;
  }
  int GetMinWidth() const override { return m_nMin; }
  int GetMinHeight() const override { return m_nMin; }
  void Draw(CDC* pDC, const CRect& rectVisible) override;
  void OnStudiableReplaced(const CStudiableRef* pChange, CKXObject* pNew) override {
    m_replaced.push_back(pNew);
    CReserve::OnStudiableReplaced(pChange, pNew);
  }
  int m_nMin = 25;
  COLORREF m_colour = RGB(200, 0, 0);
  std::vector<CRect> m_drawnAt;
  std::vector<CKXObject*> m_replaced;
};

// Records the hints of UpdateAllViews.
class CRecordingView : public CView {
 public:
  void OnDraw(CDC*) override {}
  void OnUpdate(CView*, LPARAM lHint, CObject* pHint) override { m_hints.push_back({static_cast<int>(lHint), pHint}); }
  void PostNcDestroy() override {}
  std::vector<int> Hints() const {
    std::vector<int> v;
    for (auto& h : m_hints) v.push_back(h.first);
    return v;
  }
  std::vector<std::pair<int, CObject*>> m_hints;
};

// A registry folder of the test's own.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qdoctest-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_root = tmpl;
    setenv("QUORLANDS_REGISTRY", (m_root / "registry").c_str(), 1);
    QRegistryDropCache();
    m_doc = std::make_unique<CKXDocument>();
    CCopyOperator::s_pDoc = m_doc.get();
    m_doc->AddView(&m_view);
  }
  void TearDown() override {
    m_doc->RemoveView(&m_view);
    m_doc.reset();
    CCopyOperator::s_pDoc = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
    QRegistryDropCache();
  }
  // A source entry of an nx x ny surface.
  CKXMatrix16* AddSource(int nx = 4, int ny = 4, LONG first = 0, const char16_t* name = u"S") {
    CKXMatrix16* m = MakeMatrix(nx, ny, first, name);
    m_doc->AddToBank(nullptr, m, FALSE);
    return m;
  }
  // A derived entry (one per result) computed now.
  CCopyOperator* AddDerived(std::vector<UINT> inputs, int nResults = 1) {
    auto* op = new CCopyOperator(m_doc.get(), inputs, nResults);
    op->RunOperator();
    for (INT_PTR i = 0; i < op->m_lstResults.GetSize(); ++i) m_doc->AddToBank(op, op->m_lstResults[i], FALSE);
    op->NameResults();
    for (POSITION pos = m_doc->m_Bank.GetHeadPosition(); pos;) m_doc->m_Bank.GetNext(pos)->RebuildName();
    return op;
  }
  std::vector<int> Ids() const {
    std::vector<int> v;
    for (POSITION pos = m_doc->m_Bank.GetHeadPosition(); pos;) v.push_back(m_doc->m_Bank.GetNext(pos)->m_nId);
    return v;
  }
  CBankItem* Item(int id) const { return m_doc->m_Bank.FindItemById(id); }
  LONG FirstSample(int id) const {
    auto* m = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(id));
    return m ? m->GetSamples()[0] : -1;
  }

  std::filesystem::path m_root;
  std::unique_ptr<CKXDocument> m_doc;
  CRecordingView m_view;
};

// Windows that answer as a main frame with one page view would.
class CTestWindows : public IDocumentWindows {
 public:
  BOOL HasMainFrame() override { return TRUE; }
  CView* GetActivePageView(CKXDocument*) override { return m_pView; }
  int GetCurrentPage(CView*) override { return 2; }
  void UpdateStatusPanes(int nPage, int nBankId) override { m_panes.push_back({nPage, nBankId}); }
  void EnableBankMenu(BOOL b) override { m_bBankMenu = b; }
  void DragAcceptFiles(CView*, BOOL b) override { m_bDrops = b; }
  BOOL IsScreenInterface() override { return m_bScreen; }
  int GetScreenInterfaceKind() override { return m_nKind; }
  CRect GetClientRect(CView*) override { return m_client; }
  BOOL IsSelected(CView*, const CReserve* r) override { return r == m_pSelected; }
  int GetUserMode() override { return m_nUserMode; }
  CString GetVersionString() override { return m_strVersion; }
  // Interface switches and study commands asked of the view, in order: 'S' screen, 'D' document.
  void SwitchToScreenMode(CView*) override { m_calls.push_back('S'); }
  void SwitchToDocumentMode(CView*) override { m_calls.push_back('D'); }
  CReserve* CreateReserve(CView*, UINT nCommand, CKXObject*, int nBankPosition) override {
    m_studies.push_back({nCommand, nBankPosition});
    return nullptr;
  }
  CView* m_pView = nullptr;
  CString m_strVersion;
  std::string m_calls;
  std::vector<std::pair<UINT, int>> m_studies;
  std::vector<std::pair<int, int>> m_panes;
  BOOL m_bBankMenu = TRUE, m_bDrops = TRUE, m_bScreen = FALSE;
  int m_nKind = 6, m_nUserMode = 1;
  CRect m_client;
  const CReserve* m_pSelected = nullptr;
};

// Installs windows for the scope of a test.
struct WindowsScope {
  explicit WindowsScope(IDocumentWindows* p) : m_pPrevious(SetDocumentWindows(p)) {}
  ~WindowsScope() { SetDocumentWindows(m_pPrevious); }
  IDocumentWindows* m_pPrevious;
};

}  // namespace doc_test
