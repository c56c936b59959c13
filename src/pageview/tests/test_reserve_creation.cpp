// New frames: class and size per studiable kind and command, numbering, settings hand-over, a
// failed computation, placement on the page and legends, through the view's own creation path.
#include <memory>
#include <vector>

#include "BankItem.h"
#include "BinaryMatrix.h"
#include "DiscMatrix.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MetrologyReserve.h"
#include "ReserveClassTable.h"
#include "ResultManager.h"
#include "view_fixture.h"

using namespace view_test;

// Rectangles read in failures.
inline void PrintTo(const CRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// A study frame of the tests: it records the profiles it was asked for and can fail its computation.
class CTestStudy : public CMetrologyReserve {
  DECLARE_DYNAMIC(CTestStudy)

 public:
  CTestStudy(CView* pView, const CRect& rect, int nBankPosition) : CMetrologyReserve(pView, rect, nBankPosition) {}
  BOOL InitReserve() override { return s_bFail ? FALSE : CMetrologyReserve::InitReserve(); }
  BOOL LoadSettings(BOOL, const CString& strProfile) override {
    m_calls.push_back(CStringA(strProfile).GetString());
    return TRUE;
  }
  void DeleteSettings(const CString& strProfile) override { m_calls.push_back("-" + std::string(CStringA(strProfile).GetString())); }
  CString GetStudyMenuText() const override { return u"Test study"; }
  BOOL OnCommand(UINT nID) override {
    m_commands.push_back(nID);
    return TRUE;
  }
  std::vector<UINT> m_commands;
  std::vector<std::string> m_calls;
  static inline BOOL s_bFail = FALSE;
};
IMPLEMENT_DYNAMIC(CTestStudy, CMetrologyReserve)

CReserve* MakeStudy(CView* v, const CRect& r, int b) { return new CTestStudy(v, r, b); }

// A legend of the tests: the study command it was made for arrives as the third argument.
class CTestLegend : public CReserve {
  DECLARE_DYNAMIC(CTestLegend)

 public:
  CTestLegend(CView* v, const CRect& r, UINT nStudy) : CReserve(v, r), m_nStudy(nStudy) {}
  UINT m_nStudy;
};
IMPLEMENT_DYNAMIC(CTestLegend, CReserve)

CReserve* MakeLegend(CView* v, const CRect& r, int nStudy) { return new CTestLegend(v, r, static_cast<UINT>(nStudy)); }

std::unique_ptr<CKXObject> MakeStudiable(int nKind) {
  switch (nKind) {
    case 1: return std::make_unique<CKXMatrix16>(64, 1);
    case 2: return std::make_unique<CKXMatrix16>(16, 16);
    case 3: return std::make_unique<CBinaryMatrix>(16, 16);
    case 4:
    case 5: {
      auto series = std::make_unique<CKXMatrix16Series>();
      for (int i = 0; i < 2; ++i) series->InsertProfile(i, new CKXMatrix16(16, nKind == 4 ? 1 : 8));
      return series;
    }
    default: return std::make_unique<CDiscMatrix>(16, 16);
  }
}

class ReserveCreationTest : public PageViewTest {
 protected:
  void SetUp() override {
    PageViewTest::SetUp();
    m_nAutoplaceBefore = GetPreferences().m_AutoplacePrefs.m_bAutoplace;
    GetPreferences().m_AutoplacePrefs.m_bAutoplace = TRUE;
  }
  void TearDown() override {
    for (const auto& [table, command] : m_registered) UnregisterReserveClass(table, command);
    CTestStudy::s_bFail = FALSE;
    PageViewTest::TearDown();
    m_studiables.clear();
    GetPreferences().m_AutoplacePrefs.m_bAutoplace = m_nAutoplaceBefore;
  }
  // A fresh document of nPages pages.
  void Rebuild(int nPages, int nPageWidth = 600) {
    PageViewTest::TearDown();
    Build(CSize(640, 600), nPages, CSize(nPageWidth, 1000));
  }
  int m_nAutoplaceBefore = 1;
  void Register(int nTable, UINT nCommand) {
    if (nTable == kIllustrationTable)
      RegisterIllustrationReserve(nCommand, nCommand == 33008 ? &MakeLegend : &MakeStudy,
                                  nCommand == 33008 ? "CTestLegend" : "CTestStudy");
    else if (nTable == kStatisticsTable)
      RegisterStatisticsReserve(nCommand, &MakeStudy, "CTestStudy");
    else
      RegisterStudyReserve(nTable, nCommand, &MakeStudy, "CTestStudy");
    m_registered.emplace_back(nTable, nCommand);
  }
  CKXObject* Studiable(int nKind) {
    m_studiables.push_back(MakeStudiable(nKind));
    return m_studiables.back().get();
  }
  // The frame title the result manager holds for the frame id, empty without one.
  std::string TitleOf(int nFrameId) const {
    const TResultList& holders = m_doc->m_pResultManager->GetHolders();
    for (POSITION pos = holders.GetHeadPosition(); pos;) {
      const CResultHolder* h = holders.GetNext(pos);
      if (h->m_nOwnerId == nFrameId && h->m_nKind == RESULT_KIND_FRAME_TITLE) return CStringA(h->m_strLabel).GetString();
    }
    return {};
  }
  std::vector<std::pair<int, UINT>> m_registered;
  std::vector<std::unique_ptr<CKXObject>> m_studiables;
};

// Pages 600 wide, margin 18 (5 mm): paper W1 273, W2 564, H 218, E 253; screen W1 176, W2 370,
// H 140, E 185.
TEST(SizeBasis, TruncatesPerScreenMode) {
  struct Case {
    int P;
    BOOL bScreen;
    int W1, W2, H, E;
  } cases[] = {{600, FALSE, 273, 564, 218, 253}, {600, TRUE, 176, 370, 140, 185}, {1001, FALSE, 473, 965, 378, 434},
               {1001, TRUE, 309, 638, 247, 319}};
  for (const Case& c : cases) {
    const CKXView::TSizeBasis b = CKXView::ComputeSizeBasis(c.P, 18, c.bScreen);
    EXPECT_EQ(b.W1, c.W1) << c.P << " " << c.bScreen;
    EXPECT_EQ(b.W2, c.W2) << c.P << " " << c.bScreen;
    EXPECT_EQ(b.H, c.H) << c.P << " " << c.bScreen;
    EXPECT_EQ(b.E, c.E) << c.P << " " << c.bScreen;
  }
}

TEST_F(ReserveCreationTest, ClassAndSizePerKindAndCommandInBothModes) {
  // Pages 1200 wide, so that every size passes the study frames' minimum: paper W1 573, W2 1164,
  // H 458, E 523; screen W1 376, W2 770, H 300, E 385.
  Rebuild(3, 1200);
  // kind, command given, command registered (0: none), expected width and height in paper mode and
  // screen mode (0 x 0: nothing made).
  struct Case {
    int nKind;
    UINT nCommand, nRegistered;
    int w, h, sw, sh;
  } cases[] = {
      {1, 32909, 32905, 1164, 343, 770, 225},  // a surface command on a profile: the profile curve
      {1, 32909, 0, 0, 0, 0, 0},               // ... only when that class exists
      {1, 32938, 32938, 573, 573, 376, 376},
      {2, 32901, 32901, 1164, 523, 770, 385},
      {2, 32924, 32900, 573, 458, 376, 300},   // unknown for a surface: the pseudo-colour image
      {2, 32951, 32951, 698, 261, 462, 192},
      {2, 32914, 32914, 573, 784, 376, 577},
      {3, 32924, 32924, 598, 458, 401, 300},
      {3, 32907, 32922, 0, 0, 0, 0},           // a listed row without its class does not fall back
      {4, 32950, 32950, 1164, 343, 770, 225},
      {4, 32932, 32962, 0, 0, 0, 0},           // listed, but makes no frame
      {4, 32905, 32962, 1164, 343, 770, 225},
      {5, 32907, 32907, 859, 458, 564, 300},
      {6, 32956, 32956, 573, 523, 376, 385},
      {7, 32910, 32952, 458, 458, 300, 300},
      {0, 33053, 33053, 573, 458, 376, 300},   // statistics
      {0, 33050, 33050, 0, 0, 0, 0},
      {0, 33014, 33014, 458, 458, 300, 300},   // an illustration
  };
  for (const Case& c : cases) {
    for (const BOOL bScreen : {FALSE, TRUE}) {
      const bool bStats = c.nCommand >= 33050, bIllustration = c.nCommand >= 32999 && c.nCommand < 33050;
      if (c.nRegistered) Register(bStats ? kStatisticsTable : bIllustration ? kIllustrationTable : c.nKind, c.nRegistered);
      m_host.m_bScreen = bScreen;
      const int idBefore = m_doc->m_nNextReserveId;
      CReserve* r = m_view->CreateReserve(c.nCommand, c.nKind ? Studiable(c.nKind) : nullptr, 0);
      const int w = bScreen ? c.sw : c.w, h = bScreen ? c.sh : c.h;
      SCOPED_TRACE(testing::Message() << "kind " << c.nKind << " command " << c.nCommand << " screen " << bScreen);
      if (!w) {
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(m_doc->m_nNextReserveId, idBefore);
      } else {
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->GetRuntimeClass()->m_lpszClassName, "CTestStudy");
        EXPECT_EQ(r->m_rect.Width(), w);
        EXPECT_EQ(r->m_rect.Height(), h);
        EXPECT_EQ(r->m_nCreatingCommand, c.nCommand);
        EXPECT_EQ(r->m_nReserveId, idBefore);
        EXPECT_TRUE(m_doc->m_Reserves.Find(r));
        EXPECT_TRUE(m_view->IsSelected(r));
      }
      for (const auto& [table, command] : m_registered) UnregisterReserveClass(table, command);
      m_registered.clear();
      m_doc->m_Reserves.DeleteAll();
      m_view->DeselectReserves(nullptr);
    }
  }
}

TEST_F(ReserveCreationTest, IdsSettingsAndTitles) {
  Register(2, 32900);
  CKXObject* surface = Studiable(2);
  auto* a = dynamic_cast<CTestStudy*>(m_view->CreateReserve(32900, surface, 0));
  auto* b = dynamic_cast<CTestStudy*>(m_view->CreateReserve(32900, surface, 0));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->m_nReserveId, 1);
  EXPECT_EQ(b->m_nReserveId, 2);
  EXPECT_EQ(a->m_calls, (std::vector<std::string>{"Memo", "Default", "-Default"}));
  EXPECT_EQ(TitleOf(2), "[2] Test study");

  // The frame deleted, a new one still takes the next id.
  m_doc->RemoveReserve(b);
  delete b;
  auto* c = m_view->CreateReserve(32900, surface, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_nReserveId, 3);

  // A failed computation leaves neither frame nor title; the id is spent.
  CTestStudy::s_bFail = TRUE;
  const INT_PTR frames = m_doc->m_Reserves.GetCount();
  EXPECT_EQ(m_view->CreateReserve(32900, surface, 0), nullptr);
  EXPECT_EQ(m_doc->m_Reserves.GetCount(), frames);
  EXPECT_EQ(TitleOf(4), "");
  EXPECT_EQ(m_doc->m_nNextReserveId, 5);
}

TEST_F(ReserveCreationTest, NothingOnALockedDocumentOrWithoutTheEditingRight) {
  Register(2, 32900);
  m_doc->m_bLocked = TRUE;
  EXPECT_EQ(m_view->CreateReserve(32900, Studiable(2), 0), nullptr);
  m_doc->m_bLocked = FALSE;
  m_host.m_denied.insert(50145);
  EXPECT_EQ(m_view->CreateReserve(32900, Studiable(2), 0), nullptr);
  EXPECT_TRUE(m_doc->m_Reserves.IsEmpty());
}

TEST_F(ReserveCreationTest, AutomaticPlacementFillsRowsThenPages) {
  Register(2, 32900);
  CKXObject* surface = Studiable(2);
  // W1 273 x H 218 frames, two a row with 18-pixel gaps; page 1 holds four rows (the fifth would
  // pass the page's bottom and goes to page 2's top plus the margin).
  const CRect expected[] = {{18, 18, 291, 236},   {309, 18, 582, 236},   {18, 254, 291, 472},
                            {309, 254, 582, 472}, {18, 490, 291, 708},   {309, 490, 582, 708},
                            {18, 726, 291, 944},  {309, 726, 582, 944},  {18, 1018, 291, 1236}};
  for (const CRect& e : expected) {
    CReserve* r = m_view->CreateReserve(32900, surface, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_rect, e);
    EXPECT_EQ(r->m_nPage, e.top / 1000 + 1);
  }
  EXPECT_EQ(m_doc->m_nPageCount, 3);
}

TEST_F(ReserveCreationTest, APageIsAppendedOnlyWhenTheStartPageIsUsed) {
  Rebuild(1);
  Register(2, 32900);
  CKXObject* surface = Studiable(2);
  AddFrame(CRect(18, 18, 582, 900));
  CReserve* r = m_view->CreateReserve(32900, surface, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(m_doc->m_nPageCount, 2);
  // (The new page takes the printer's page size.)
  EXPECT_EQ(r->m_rect.TopLeft(), CPoint(18, m_doc->m_nPageHeight + 18));
  EXPECT_EQ(r->m_nPage, 2);

  // A master page covering the pages: the start page holds no frame, so no page is added.
  Rebuild(1);
  auto* master = new CPlainFrame;
  master->SetRect(CRect(0, 0, 600, 1000));
  m_doc->m_MasterReserves.AddTail(master);
  r = m_view->CreateReserve(32900, surface, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(m_doc->m_nPageCount, 1);
}

TEST_F(ReserveCreationTest, WithoutAutoplaceMovesIn20PixelStepsFor500Tries) {
  Rebuild(3, 1200);
  GetPreferences().m_AutoplacePrefs.m_bAutoplace = FALSE;
  m_host.m_bScreen = TRUE;  // 376 x 300 frames, no page-boundary moves
  Register(2, 32900);
  CKXObject* surface = Studiable(2);
  const int w = 376, h = 300, P = 1200, T = 3000;
  std::vector<CPoint> steps{{18, 18}};
  while (steps.size() < 700) {
    CPoint p = steps.back() + CPoint(20, 20);
    if (p.x + w > P) p.x = 18;
    if (p.y + h > T) p.y -= 30;
    steps.push_back(p);
  }
  // Frames 4 pixels off the first eleven steps: the twelfth is free.
  for (int i = 0; i < 11; ++i) AddFrame(CRect(steps[i] + CPoint(4, -4), CSize(10, 10)));
  CReserve* r = m_view->CreateReserve(32900, surface, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->m_rect, CRect(steps[11], CSize(w, h)));

  // Every step taken: the frame stays where the last of the 501 tries put it.
  m_doc->m_Reserves.DeleteAll();
  m_view->DeselectReserves(nullptr);
  for (const CPoint& p : steps) AddFrame(CRect(p, CSize(10, 10)));
  r = m_view->CreateReserve(32900, surface, 0);
  ASSERT_NE(r, nullptr);
  CRect last(steps[501], CSize(w, h));
  const int pageTop = last.bottom / 1000 * 1000;
  if (last.top - pageTop < 18) last.OffsetRect(0, 18);
  EXPECT_EQ(r->m_rect, last);
}

TEST_F(ReserveCreationTest, StraddlingFramesMoveToTheNextPage) {
  Register(2, 32900);
  AddFrame(CRect(18, 18, 582, 900));
  CReserve* r = m_view->CreateReserve(32900, Studiable(2), 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->m_rect.TopLeft(), CPoint(18, 1018));
  EXPECT_EQ(m_doc->m_nPageCount, 3);
}

TEST_F(ReserveCreationTest, LegendsUnderEachSelectedStudy) {
  Register(2, 32900);
  Register(2, 32901);
  Register(kIllustrationTable, 33000);
  Register(kIllustrationTable, 33008);
  CKXObject* surface = Studiable(2);
  std::vector<CReserve*> studies{m_view->CreateReserve(32900, surface, 0), m_view->CreateReserve(32901, surface, 0),
                                 m_view->CreateReserve(32900, surface, 0)};
  CReserve* text = m_view->CreateReserve(33000, nullptr, -1);
  ASSERT_TRUE(text);
  m_view->DeselectReserves(nullptr);
  for (CReserve* s : studies) m_view->SelectReserve(s, TRUE);
  m_view->SelectReserve(text, TRUE);
  const int id = m_doc->m_nNextReserveId;
  EXPECT_EQ(m_view->CreateReserve(33008, nullptr, -1), nullptr);
  std::vector<CTestLegend*> legends;
  for (POSITION pos = m_doc->m_Reserves.GetHeadPosition(); pos;)
    if (auto* l = dynamic_cast<CTestLegend*>(m_doc->m_Reserves.GetNext(pos))) legends.push_back(l);
  ASSERT_EQ(legends.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const CRect& s = studies[i]->m_rect;
    EXPECT_EQ(legends[i]->m_rect, CRect(s.left, s.bottom + 18, s.right, s.bottom + 218 / 6));
    EXPECT_EQ(legends[i]->m_nStudy, studies[i]->m_nCreatingCommand);
    EXPECT_EQ(legends[i]->m_nCreatingCommand, 33008u);
    EXPECT_EQ(legends[i]->m_nReserveId, id + static_cast<int>(i));
  }
}

TEST_F(ReserveCreationTest, DefaultStudyFollowsTheLastDisplayStudyWhenOffered) {
  Register(2, 32900);
  CKXObject* surface = Studiable(2);
  m_view->SetLastStudyCommand(32901);  // not offered: no class
  m_view->AddDefaultStudy(surface, 0);
  ASSERT_EQ(m_doc->m_Reserves.GetCount(), 1);
  EXPECT_EQ(m_doc->m_Reserves.GetHead()->m_nCreatingCommand, 32900u);
  EXPECT_EQ(m_view->GetLastStudyCommand(), 32900);

  Register(2, 32901);
  m_view->SetLastStudyCommand(32901);
  m_view->AddDefaultStudy(surface, 0);
  EXPECT_EQ(m_doc->m_Reserves.GetTail()->m_nCreatingCommand, 32901u);

  // A profile is never given a surface study.
  Register(1, 32905);
  m_view->AddDefaultStudy(Studiable(1), 0);
  EXPECT_EQ(m_doc->m_Reserves.GetTail()->m_nCreatingCommand, 32905u);
}

TEST_F(ReserveCreationTest, OneCommentFramePerStudiableUnlessItsFlagAsksForMore) {
  Register(kIllustrationTable, 33013);
  CKXObject* surface = Studiable(2);
  surface->m_nFlagWord = 0;  // (a matrix starts with 1: a new comment frame each time)
  CReserve* first = m_view->CreateReserve(33013, surface, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_rect.Width(), 3 * 273 / 2);
  // Asked again, the first is shown.
  m_view->DeselectReserves(nullptr);
  first->m_bActivatable = TRUE;
  EXPECT_EQ(m_view->CreateReserve(33013, surface, 0), nullptr);
  EXPECT_EQ(m_doc->m_Reserves.GetCount(), 1);
  EXPECT_EQ(m_view->GetActiveReserve(), first);
  // Another bank position has its own; a deleted one of that position goes for good.
  auto* deleted = new CPlainFrame;
  deleted->m_nCreatingCommand = 33013;
  deleted->m_nBankPosition = 1;
  m_view->GetRemovedReserves().AddTail(deleted);
  EXPECT_NE(m_view->CreateReserve(33013, surface, 1), nullptr);
  EXPECT_TRUE(m_view->GetRemovedReserves().IsEmpty());
  // A studiable whose flag is set gets a new one every time.
  surface->m_nFlagWord = 1;
  EXPECT_NE(m_view->CreateReserve(33013, surface, 0), nullptr);
  EXPECT_EQ(m_doc->m_Reserves.GetCount(), 3);
}

TEST_F(ReserveCreationTest, CommandsReachTheirCreators) {
  Register(2, 32900);
  Register(2, 32909);
  for (const UINT id : {33000u, 33011u, 33012u, 33015u, 33016u}) Register(kIllustrationTable, id);
  Register(kStatisticsTable, 33053);
  // The bank owns its studiables.
  auto* item = new CBankItem;
  item->m_pStudiable = MakeStudiable(2).release();
  m_doc->m_Bank.AddTail(item);
  auto* second = new CBankItem;
  second->m_pStudiable = MakeStudiable(2).release();
  m_doc->m_Bank.AddTail(second);
  m_doc->m_pCurrentStudiable = second->m_pStudiable;
  // Tolerance limits need results to track (a disabled command is not run).
  m_doc->m_pResultManager->AddResult(99, u"Sa", u"um", 1.0, u"");
  // command, what is made (class command, bank position) and the commands the frame then received
  struct Case {
    UINT nID;
    bool bMade;
    int nBank;
    std::vector<UINT> commands;
  } cases[] = {
      {32909, true, 1, {}},        // a study of the current studiable
      {33000, true, -1, {}},       // a text block: no studiable
      {33015, true, -1, {}},       // user information: no studiable either
      {33012, true, 1, {}},        // the identity card of the current studiable
      {33011, true, 1, {41076}},   // tolerance limits open their parameter list
      {33016, true, 1, {41076}},   // so does the table of results
      {33053, false, 0, {}},       // statistics: disabled, so not run, without an imported population
      {33050, false, 0, {}},       // nothing for 33050
      {32899, false, 0, {}},       // "No studies"
  };
  for (const Case& c : cases) {
    const INT_PTR before = m_doc->m_Reserves.GetCount();
    m_view->SendMessage(WM_COMMAND, c.nID);
    SCOPED_TRACE(c.nID);
    ASSERT_EQ(m_doc->m_Reserves.GetCount(), before + (c.bMade ? 1 : 0));
    if (!c.bMade) continue;
    auto* made = dynamic_cast<CTestStudy*>(m_doc->m_Reserves.GetTail());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_nCreatingCommand, c.nID);
    EXPECT_EQ(made->m_nBankPosition, c.nBank);
    EXPECT_EQ(made->m_commands, c.commands);
  }
  // Bank items: the second, then one past the end leaves nothing current.
  m_view->SendMessage(WM_COMMAND, 33501);
  EXPECT_EQ(m_doc->m_pCurrentStudiable, item->m_pStudiable);
  m_view->SendMessage(WM_COMMAND, 33503);
  EXPECT_EQ(m_doc->m_pCurrentStudiable, nullptr);
}

}  // namespace
