// Reading a reserve list completes its frames against the document: titles, recomputation with
// result-tracking frames last, frames that cannot be recomputed dropped with one message.
#include <fstream>
#include <set>
#include <sstream>

#include "DocumentOwned.h"
#include "MessageBoxes.h"
#include "ProxyBarGraph.h"
#include "SpyLog.h"
#include "doc_fixture.h"
#include "objects_fixture.h"
#include "resource.h"

using namespace doc_test;

namespace reserve_list_test {

std::vector<int> g_calls;       // ids of InitReserve (positive) and UpdateAfterRecompute (negative)
std::set<int> g_failing;        // ids whose InitReserve fails
std::set<int> g_publishing;     // ids that publish results
std::vector<UINT> g_boxes;      // string ids of the boxes shown

// A frame whose recomputation the test decides; ids from 100 are result-tracking frames.
class CListFrame : public CReserve {
  DECLARE_SERIAL(CListFrame)

 public:
  BOOL InitReserve() override {
    g_calls.push_back(m_nReserveId);
    return !g_failing.count(m_nReserveId);
  }
  void UpdateAfterRecompute() override { g_calls.push_back(-m_nReserveId); }
  BOOL PublishesResults() const override { return g_publishing.count(m_nReserveId) != 0; }
  BOOL IsResultTracking() const override { return m_nReserveId >= 100; }
  ~CListFrame() override { s_deleted.insert(m_nReserveId); }
  static std::set<int> s_deleted;
};
IMPLEMENT_SERIAL(CListFrame, CReserve, CReserve::kSchema)
std::set<int> CListFrame::s_deleted;

// The frames that hold a holder of the kind in the document's result manager, in list order.
std::vector<int> OwnersOfKind(const CResultManager& results, int nKind) {
  std::vector<int> owners;
  for (POSITION pos = results.GetHolders().GetHeadPosition(); pos;) {
    const CResultHolder* h = results.GetHolders().GetNext(pos);
    if (h->m_nKind == nKind) owners.push_back(h->m_nOwnerId);
  }
  return owners;
}

// A progress window that answers stop at the given step.
class CStoppingBarGraph : public IBarGraph {
 public:
  void PushLevel() override { ++m_nDepth; }
  void PopLevel() override { --m_nDepth; }
  void Reset() override { m_nDepth = 0; }
  void SetStage(double, double) override {}
  int SetProgress(double, double) override { return ++m_nSteps == m_nStopAt ? (Reset(), 0) : 1; }
  void SetText(const CString&) override {}
  void SetTextFromResource(UINT) override {}
  BOOL IsSilent() const override { return FALSE; }
  void SetSilent(BOOL) override {}
  int GetDepth() const override { return m_nDepth; }
  int m_nDepth = 0, m_nSteps = 0, m_nStopAt = -1;
};

int RecordBox(const CString& text, UINT, UINT) {
  for (UINT id : {IDS_RESERVES_LOAD_ERROR, IDS_MASTER_RESERVES_LOAD_ERROR}) {
    CString s;
    s.LoadString(id);
    if (text == s) g_boxes.push_back(id);
  }
  return IDOK;
}

std::string ReadLog() {
  std::ifstream in(std::filesystem::path(CStringA(GetSpyLogPath()).GetString()), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ReserveListTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    g_calls.clear();
    g_failing.clear();
    g_publishing.clear();
    g_boxes.clear();
    CListFrame::s_deleted.clear();
    m_doc->m_pResultManager = std::make_unique<CResultManager>(m_doc.get());
    m_previousBox = SetMessageBoxHook(RecordBox);
  }
  void TearDown() override {
    SetMessageBoxHook(m_previousBox);
    DocumentTest::TearDown();
  }
  CResultManager& Results() { return *m_doc->m_pResultManager; }
  // The archive of a list of frames (id, creating command).
  static objects_test::Bytes ListOf(const std::vector<std::pair<int, UINT>>& frames) {
    CResList list;
    for (auto [id, command] : frames) {
      auto* f = new CListFrame;
      f->m_nReserveId = id;
      f->m_nCreatingCommand = command;
      list.AddTail(f);
    }
    objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) { list.Serialize(ar); });
    list.DeleteAll();
    CListFrame::s_deleted.clear();
    return bytes;
  }
  void Read(const objects_test::Bytes& bytes, CResList& into) {
    objects_test::Load(bytes, [&](CArchive& ar) {
      ar.m_pDocument = m_doc.get();
      into.Serialize(ar);
    });
  }
  static std::vector<int> IdsOf(const CResList& list) {
    std::vector<int> v;
    for (POSITION pos = list.GetHeadPosition(); pos;) v.push_back(static_cast<CReserve*>(list.GetNext(pos))->m_nReserveId);
    return v;
  }
  PFN_MESSAGE_BOX m_previousBox = nullptr;
};

TEST_F(ReserveListTest, RecomputesTrackingFramesLastAndRecordsStudyTitles) {
  // Commands just inside and outside the study range; a publishing illustration.
  g_publishing = {4};
  // A text for the publishing frame, sent before it was read: delivered once the list is there.
  Results().AddExternalTextBlock(u"night shift", 4);
  Read(ListOf({{101, 0}, {1, 32897}, {2, 32898}, {3, 32998}, {4, 40000}, {5, 32999}}), m_doc->m_Reserves);
  EXPECT_EQ(IdsOf(m_doc->m_Reserves), (std::vector<int>{101, 1, 2, 3, 4, 5}));
  // The pending results are handed out before the list is computed, so every frame, the publishing
  // one included, is initialised once.
  EXPECT_EQ(g_calls, (std::vector<int>{1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 101, -101}));
  EXPECT_EQ(OwnersOfKind(Results(), RESULT_KIND_FRAME_TITLE), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(OwnersOfKind(Results(), RESULT_KIND_DELIVERED_TEXT), (std::vector<int>{4}));
  EXPECT_TRUE(OwnersOfKind(Results(), RESULT_KIND_PENDING_TEXT).empty());
  EXPECT_TRUE(g_boxes.empty());
  for (POSITION pos = m_doc->m_Reserves.GetHeadPosition(); pos;)
    EXPECT_EQ(m_doc->m_Reserves.GetNext(pos)->m_pDocument, m_doc.get());
}

TEST_F(ReserveListTest, FramesThatCannotBeRecomputedAreDroppedFromTheListReadWithOneMessage) {
  struct Case {
    const char* name;
    bool bMaster;
    UINT nMessage;
  };
  for (const Case& c : {Case{"page list", false, IDS_RESERVES_LOAD_ERROR},
                        Case{"master list", true, IDS_MASTER_RESERVES_LOAD_ERROR}}) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    g_boxes.clear();
    m_doc->m_pResultManager = std::make_unique<CResultManager>(m_doc.get());
    for (int id : {1, 2, 3, 4}) Results().AddResult(id, u"Sa", u"µm", id, u"");
    CListFrame::s_deleted.clear();
    // A failing result-tracking frame is kept: it is recomputed whatever its initialisation says.
    g_failing = {2, 4, 102};
    CReserveList& list = c.bMaster ? m_doc->m_MasterReserves : m_doc->m_Reserves;
    CReserveList& other = c.bMaster ? m_doc->m_Reserves : m_doc->m_MasterReserves;
    Read(ListOf({{1, 0}, {2, 32900}, {102, 0}, {3, 0}, {4, 0}}), list);
    EXPECT_EQ(IdsOf(list), (std::vector<int>{1, 102, 3}));
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_EQ(CListFrame::s_deleted, (std::set<int>{2, 4}));
    // The results of the dropped frames went with them.
    EXPECT_EQ(OwnersOfKind(Results(), RESULT_KIND_VALUE), (std::vector<int>{1, 3}));
    EXPECT_EQ(g_calls, (std::vector<int>{1, -1, 2, 3, -3, 4, 102, -102}));
    EXPECT_EQ(g_boxes, (std::vector<UINT>{c.nMessage}));
    const std::string log = ReadLog();
    EXPECT_NE(log.find("WARNING: frame 2 of class CListFrame could not be recomputed"), std::string::npos);
    EXPECT_NE(log.find("WARNING: frame 4 of class CListFrame could not be recomputed"), std::string::npos);
    list.DeleteAll();
  }
}

TEST_F(ReserveListTest, NullEntriesAreSkippedAndAStopEndsTheLoad) {
  // A null object reference in the middle of the list.
  objects_test::Bytes bytes = ListOf({{1, 0}});
  objects_test::Bytes withNull = objects_test::B().u16(2).u16(0).v;
  withNull.insert(withNull.end(), bytes.begin() + 2, bytes.end());
  Read(withNull, m_doc->m_Reserves);
  EXPECT_EQ(IdsOf(m_doc->m_Reserves), (std::vector<int>{1}));
  m_doc->m_Reserves.DeleteAll();

  CStoppingBarGraph bar;
  bar.m_nStopAt = 2;
  IBarGraph* previous = SetCurrentBarGraph(&bar);
  g_calls.clear();
  EXPECT_THROW(Read(ListOf({{1, 0}, {2, 0}, {3, 0}}), m_doc->m_Reserves), CArchiveException);
  SetCurrentBarGraph(previous);
  EXPECT_EQ(g_calls, (std::vector<int>{1, -1, 2, -2}));
  EXPECT_EQ(bar.m_nDepth, 0);
  m_doc->m_Reserves.DeleteAll();
}

TEST_F(ReserveListTest, LongListUsesTheWideCount) {
  CResList list;
  const int n = 0xFFFF;
  for (int i = 0; i < n; ++i) {
    auto* f = new CReserve;
    f->m_nReserveId = i + 1;
    list.AddTail(f);
  }
  const objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) { list.Serialize(ar); });
  list.DeleteAll();
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[2] | bytes[3] << 8 | bytes[4] << 16 | bytes[5] << 24, n);
  Read(bytes, m_doc->m_Reserves);
  EXPECT_EQ(m_doc->m_Reserves.GetCount(), n);
  EXPECT_EQ(m_doc->m_Reserves.GetTail()->m_nReserveId, n);
}

}  // namespace reserve_list_test
