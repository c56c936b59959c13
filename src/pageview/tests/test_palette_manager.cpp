// The palette manager and the palette editor as the user drives them from Options > "Palette
// Manager...": buttons, keys and double clicks on working copies, OK applying both lists, every other
// way out leaving them as they were; the editor's points under buttons, mouse and keys.
#include <QImage>
#include <algorithm>
#include <deque>
#include <fstream>
#include <optional>

#include "ColorDialog.h"
#include "DC.h"
#include "DIB.h"
#include "CustomPaletteDlg.h"
#include "DialogTestKit.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "MessageBoxes.h"
#include "MetrologyReserve.h"
#include "PaletteManager.h"
#include "ProfileAccess.h"
#include "StandardColors.h"
#include "TestInput.h"
#include "WindowLooks.h"
#include "WndDC.h"
#include "resource.h"
#include "view_fixture.h"

using namespace view_test;

namespace {

// The colour dialog's answers, in order (nullopt cancels; none left cancels), and the colours it
// was opened with.
std::deque<std::optional<COLORREF>> g_colours;
std::vector<COLORREF> g_colourStarts;

// SetUp installs this as the colour dialog's answer function. The opening colour is recorded
// before the answer is looked up, so a cancelled dialog leaves an entry in g_colourStarts too. A
// cancel returns FALSE with rColour untouched.
BOOL AnswerColour(CColorDialog*, COLORREF& rColour) {
  g_colourStarts.push_back(rColour);
  if (g_colours.empty()) return FALSE;
  // Copied out by value, because pop_front destroys the element that front() refers to.
  const std::optional<COLORREF> answer = g_colours.front();
  g_colours.pop_front();
  if (!answer) return FALSE;
  rColour = *answer;
  return TRUE;
}

// Returns a heap object that the caller has to place: in a palette list that deletes it later, or
// in a unique_ptr as the editor tests do.
CKXPalette* MakePalette(std::initializer_list<TPaletteCtrlPoint> points) {
  auto* p = new CKXPalette;
  for (const TPaletteCtrlPoint& c : points) p->AddControlPoint(c.nPosition, c.nRed, c.nGreen, c.nBlue);
  return p;
}

// Flattens a palette to four bytes per control point, in the order position, red, green, blue, so
// a palette can be compared by value with a literal. One point at 128 coloured (1, 2, 3) gives
// {128, 1, 2, 3}. Slots compares by identity instead.
std::vector<BYTE> Points(const CKXPalette* p) {
  std::vector<BYTE> out;
  for (INT_PTR i = 0; i < p->m_arrCtrlPoints.GetSize(); ++i) {
    const TPaletteCtrlPoint& c = p->m_arrCtrlPoints[i];
    out.insert(out.end(), {c.nPosition, c.nRed, c.nGreen, c.nBlue});
  }
  return out;
}

// The first n pointers of a list. Comparing two such vectors tells whether the same objects sit in
// the same slots; it says nothing about a palette changed in place, which needs Points. n must not
// exceed the array's size.
std::vector<CKXPalette*> Slots(const CKXPaletteArray& a, int n) {
  std::vector<CKXPalette*> out;
  for (int i = 0; i < n; ++i) out.push_back(a[i]);
  return out;
}

// The program's host with the application's palettes and the bank window's thumbnails.
class CManagerHost : public CTestHost {
 public:
  CKXPaletteArray* GetApplicationPalettes() override { return m_pPalettes; }
  // Handed out as a pointer, so that OK in the manager can change the fixture's own count: the
  // copying test sees m_nAppCount go from 5 to 6.
  int* GetApplicationPaletteCount() override { return m_pCount; }
  void SetBankThumbnailPalette(CKXPalette* pPalette) override { m_pThumbnails = pPalette; }
  CKXPaletteArray* m_pPalettes = nullptr;
  int* m_pCount = nullptr;
  // The last palette passed to SetBankThumbnailPalette; null until a test makes the manager pass
  // one. Not owned here.
  CKXPalette* m_pThumbnails = nullptr;
};

// Palette files chosen by the user: the next path, or a cancel when empty.
class CFileNames : public IImagingHost {
 public:
  CKXPaletteArray* GetActivePaletteList() override { return m_pList; }
  int GetActiveDocumentFormatVersion() override { return 30; }
  BOOL AskFileName(BOOL, const CString&, const CString&, CString&, int&, CString& strPath, CWnd*) override {
    // The path is not used up: every later request gets the same answer until the test assigns
    // another one, so scripts set m_strNext before the click that needs it.
    strPath = m_strNext;
    return !m_strNext.IsEmpty();
  }
  CKXPaletteArray* m_pList = nullptr;
  CString m_strNext;
};

// Unchecked casts: Manager is valid only inside the manager's own script, Editor only inside the
// script of the palette editor.
CPaletteManager* Manager(CDialog* p) { return static_cast<CPaletteManager*>(p); }
CCustomPaletteDlg* Editor(CDialog* p) { return static_cast<CCustomPaletteDlg*>(p); }
BOOL ButtonOn(CDialog* p, UINT nID) { return p->GetDlgItem(static_cast<int>(nID))->IsWindowEnabled(); }

// The list takes the focus (its focus rule runs), then the user picks an item in it.
void Select(CDialog* pDlg, UINT nList, int nIndex) {
  auto* box = static_cast<CListBox*>(pDlg->GetDlgItem(static_cast<int>(nList)));
  // Focus comes before the selection. Taking the focus makes the list select its top item, which
  // would overwrite an index set earlier.
  box->SetFocus();
  ASSERT_EQ(pDlg->GetFocus(), box);
  box->SetCurSel(nIndex);
  // SetCurSel sends no notification, so the LBN_SELCHANGE a user's click would cause is sent by
  // hand; the dialog's reaction to the selection depends on it.
  pDlg->SendMessage(WM_COMMAND, MAKEWPARAM(nList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box->m_hWnd));
}

// The notification carries no item index, so what is acted on is the list's current selection.
// Call Select first, or rely on a selection already made.
void DoubleClick(CDialog* pDlg, UINT nList) {
  pDlg->SendMessage(WM_COMMAND, MAKEWPARAM(nList, LBN_DBLCLK),
                    reinterpret_cast<LPARAM>(pDlg->GetDlgItem(static_cast<int>(nList))->m_hWnd));
}

// Fixture with known slots. Document: 0 to 3 standard, 4 shown by a frame, 5 free, so 6 in all.
// Application: 0 to 3 standard, 4 custom, so 5 in all. The indexes and counts in the tests rest on
// this layout. Slot 4 therefore means a protected palette in the document list but an ordinary one
// in the application list.
class PaletteManagerTest : public PageViewTest {
 protected:
  void SetUp() override {
    // First, because everything below needs the document, view and frame window of the base
    // fixture.
    PageViewTest::SetUp();
    // The document: the four standard palettes, one a frame shows, one no frame shows.
    m_shown = MakePalette({{0, 200, 0, 0}, {255, 0, 0, 200}});
    m_free = MakePalette({{0, 10, 20, 30}, {128, 90, 90, 90}, {255, 250, 240, 230}});
    if (m_doc->m_nPaletteCount == 0) {  // a document made by the test: its standard palettes
      // The array is sized to the maximum while m_nPaletteCount tells how many slots are in use.
      // Slots can then be filled by index without growing the array.
      m_doc->m_Palettes.SetSize(CPaletteManager::kMaxPalettes);
      CreateDefaultPalettes(m_doc->m_Palettes);
      m_doc->m_nPaletteCount = 4;
    }
    ASSERT_EQ(m_doc->m_nPaletteCount, 4);
    m_doc->m_Palettes[4] = m_shown;
    m_doc->m_Palettes[5] = m_free;
    m_doc->m_nPaletteCount = 6;
    // The frame made next refers to bank position 0, so the bank gets its matrix first.
    m_doc->AddToBank(nullptr, new CKXMatrix16(20, 20), TRUE);
    auto* frame = new CMetrologyReserve;
    frame->m_pDocument = m_doc.get();
    frame->m_pView = m_view;
    frame->SetRect(CRect(40, 40, 300, 240));
    frame->m_nBankPosition = 0;
    frame->m_nReserveId = m_doc->m_nNextReserveId++;
    // Showing the palette raises its use count to 1, and this is what sets m_shown apart from
    // m_free: the manager refuses to edit or delete a document palette in use.
    ASSERT_TRUE(frame->SetPalette(m_shown));
    m_doc->m_Reserves.AddTail(frame);
    // The application: the standard palettes and one custom palette, in 32 slots.
    m_app.SetSize(CPaletteManager::kMaxPalettes);
    CreateDefaultPalettes(m_app);
    m_app[4] = MakePalette({{0, 0, 255, 0}, {255, 255, 0, 255}});
    m_nAppCount = 5;
    // The host hands out pointers to members of this fixture, so TearDown has to put the old host
    // back before they are destroyed.
    m_managerHost.m_pPalettes = &m_app;
    m_managerHost.m_pCount = &m_nAppCount;
    SetPageViewHost(&m_managerHost);
    m_files.m_pList = &m_doc->m_Palettes;
    // The previous host is kept for TearDown, as m_files lives no longer than this test.
    m_pPreviousImaging = SetImagingHost(&m_files);
    CColorDialog::s_pfnAnswer = &AnswerColour;
    // These are globals shared by the tests; answers left over from one would otherwise be given
    // in the next.
    g_colours.clear();
    g_colourStarts.clear();
    // Taken once both lists are complete. The tests compare against these to show that the slots
    // still hold the very same objects.
    m_docBefore = Slots(m_doc->m_Palettes, 6);
    m_appBefore = Slots(m_app, 5);
    // Known starting values in the profile, which is not part of the fixture's objects. They
    // differ from the 2 and 3 that the defaults test writes, so a write that did not happen shows
    // up.
    ShellWriteProfileInt(u"Settings\\Palettes\\Default", u"PseudoColor", 0);
    ShellWriteProfileInt(u"Settings\\Palettes\\Default", u"Photo", 1);
  }
  void TearDown() override {
    // The hooks pointing into this fixture are taken out first, before the palettes and the base
    // fixture go.
    CColorDialog::s_pfnAnswer = nullptr;
    SetImagingHost(m_pPreviousImaging);
    SetPageViewHost(&m_host);
    // Runs over the array's full size and not over m_nAppCount: empty slots are null, and deleting
    // null does nothing. The document's palettes are not this loop's business.
    for (INT_PTR i = 0; i < m_app.GetSize(); ++i) delete m_app[i];
    PageViewTest::TearDown();
  }
  // Options > "Palette Manager..." with the scripts of the manager and of the dialogs it opens.
  void Run(std::vector<CDialogScript> scripts) {
    // Scripts are queued in the order in which the dialogs open: the manager's first, then one for
    // each editor it brings up.
    for (CDialogScript& s : scripts) m_runner.Then(std::move(s));
    // Goes through the frame's menu command. SendMessage returns only when the modal manager has
    // closed, so the scripts may capture the test's locals by reference and the results can be
    // checked right after Run.
    m_frame->SendMessage(WM_COMMAND, ID_PALETTE_MANAGER, 0);
  }
  // Counts over the runner's whole life, not just the last Run. A test that runs several times has
  // to compare the count before and after.
  int Shown(UINT nTemplate) const {
    return static_cast<int>(std::count(m_runner.m_shownTemplates.begin(), m_runner.m_shownTemplates.end(), nTemplate));
  }

  CKXPalette* m_shown = nullptr;
  CKXPalette* m_free = nullptr;
  // Owned by the fixture, including palettes that OK adds to it; TearDown deletes them.
  CKXPaletteArray m_app;
  int m_nAppCount = 0;
  CManagerHost m_managerHost;
  CFileNames m_files;
  IImagingHost* m_pPreviousImaging = nullptr;
  CDialogScriptRunner m_runner;
  // Pointers for identity checks, not owned. They do not show a palette whose colours changed in
  // place.
  std::vector<CKXPalette*> m_docBefore, m_appBefore;
};

// ---- the manager

TEST_F(PaletteManagerTest, ButtonsFollowTheActiveListItsSelectionAndTheRoomLeft) {
  // The order here fixes the meaning of each character in Case::expected. "1011001111" reads: to
  // document on, to application off, edit and delete on, both defaults off, then new, new from,
  // load and save on.
  const UINT ids[] = {IDC_PALETTE_TO_DOCUMENT, IDC_PALETTE_TO_APPLICATION, IDC_PALETTE_EDIT, IDC_PALETTE_DELETE,
                      IDC_PALETTE_DEFAULT_PSEUDO, IDC_PALETTE_DEFAULT_PHOTO, IDC_PALETTE_NEW, IDC_PALETTE_NEW_FROM,
                      IDC_PALETTE_LOAD, IDC_PALETTE_SAVE};
  struct Case {
    const char* name;
    UINT list;
    int sel;
    int docTotal, appTotal;  // palettes in each list
    std::string expected;    // one character per button above: 1 enabled
  };
  // Each rule shows as a difference between two rows. Slot 5 against slot 4 of the document turns
  // edit and delete on, as no frame shows it. A document list of 32 turns off copying into it
  // while the application list is active, and new, new from and load while it is active itself.
  // Save stays on throughout.
  const Case cases[] = {
      {"standard application palette", IDC_PALETTE_APP_LIST, 0, 6, 5, "1000111111"},
      {"custom application palette", IDC_PALETTE_APP_LIST, 4, 6, 5, "1011001111"},
      {"standard document palette", IDC_PALETTE_DOC_LIST, 3, 6, 5, "0100111111"},
      {"document palette a frame shows", IDC_PALETTE_DOC_LIST, 4, 6, 5, "0100001111"},
      {"document palette no frame shows", IDC_PALETTE_DOC_LIST, 5, 6, 5, "0111001111"},
      {"full document list, application active", IDC_PALETTE_APP_LIST, 4, 32, 5, "0011001111"},
      {"full document list, document active", IDC_PALETTE_DOC_LIST, 5, 32, 5, "0111000001"},
      {"full application list, document active", IDC_PALETTE_DOC_LIST, 5, 6, 32, "0011001111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pads the list with throwaway palettes up to the total wanted. For a total of 6 the loop does
    // not run, since the fixture already has 6.
    for (int i = m_doc->m_nPaletteCount; i < c.docTotal; ++i) m_doc->m_Palettes[i] = MakePalette({{0, 1, 2, 3}});
    m_doc->m_nPaletteCount = std::max(m_doc->m_nPaletteCount, c.docTotal);
    for (int i = m_nAppCount; i < c.appTotal; ++i) m_app[i] = MakePalette({{0, 1, 2, 3}});
    m_nAppCount = std::max(m_nAppCount, c.appTotal);
    std::string seen;
    Run({CDialogScript()
             .Do([&](CDialog* p) { Select(p, c.list, c.sel); })
             .Do([&](CDialog* p) {
               // Read while the dialog is still open, in the order of ids.
               for (UINT id : ids) seen += ButtonOn(p, id) ? '1' : '0';
             })
             .Do([](CDialog* p) { p->SendMessage(WM_CLOSE); })});
    EXPECT_EQ(seen, c.expected);
    // Back to the lists of the fixture.
    for (int i = 6; i < m_doc->m_nPaletteCount; ++i) delete m_doc->m_Palettes[i], m_doc->m_Palettes[i] = nullptr;
    // The comma operator keeps delete and reset in one loop body, so no slot is left pointing at a
    // deleted palette for TearDown to delete again.
    for (int i = 5; i < m_nAppCount; ++i) delete m_app[i], m_app[i] = nullptr;
    // Reset after the loops, which use the counts as their upper bounds.
    m_doc->m_nPaletteCount = 6;
    m_nAppCount = 5;
  }
}

TEST_F(PaletteManagerTest, AListTakingTheFocusSelectsItsTopItemAndClearsTheOther) {
  Run({CDialogScript()
           .Do([](CDialog* p) {
             // The application list has the focus from the start.
             EXPECT_TRUE(Manager(p)->m_bApplicationActive);
             EXPECT_EQ(Manager(p)->m_wndApplication.GetCurSel(), 0);
             // Moves the selection off the top item, so that the later return to this list can
             // tell "top item selected" from "old selection kept".
             Manager(p)->m_wndApplication.SetCurSel(3);
             Manager(p)->m_wndDocument.SetFocus();
             EXPECT_FALSE(Manager(p)->m_bApplicationActive);
             // Compared with the top index rather than with 0, since the rule is about the first
             // visible item.
             EXPECT_EQ(Manager(p)->m_wndDocument.GetCurSel(), Manager(p)->m_wndDocument.GetTopIndex());
             EXPECT_EQ(Manager(p)->m_wndApplication.GetCurSel(), -1);
             Manager(p)->m_wndDocument.SetTopIndex(2);
             Manager(p)->m_wndApplication.SetFocus();
             EXPECT_TRUE(Manager(p)->m_bApplicationActive);
             // The top item again, not the 3 selected before the focus left.
             EXPECT_EQ(Manager(p)->m_wndApplication.GetCurSel(), 0);
             EXPECT_EQ(Manager(p)->m_wndDocument.GetCurSel(), -1);
           })
           .Do([](CDialog* p) { p->SendMessage(WM_CLOSE); })});
}

TEST_F(PaletteManagerTest, CopiesGoAcrossAndOkAppliesBothLists) {
  // Set inside the script and only tested for null afterwards, as proof that the step ran. The
  // dialog is closed by then, so it must not be dereferenced.
  CPaletteManager* seen = nullptr;
  Run({CDialogScript()
           .Do([](CDialog* p) { Select(p, IDC_PALETTE_APP_LIST, 4); })
           .Click(IDC_PALETTE_TO_DOCUMENT)
           .Do([&](CDialog* p) {
             seen = Manager(p);
             // The list box already shows 6 + 1 palettes, while the document's own count changes
             // only on OK.
             EXPECT_EQ(Manager(p)->m_wndDocument.GetCount(), 7);
             // The focus went to the document list, whose rule selected its top item.
             EXPECT_FALSE(Manager(p)->m_bApplicationActive);
             EXPECT_EQ(Manager(p)->m_wndDocument.GetCurSel(), 0);
             Select(p, IDC_PALETTE_DOC_LIST, 4);  // the palette a frame shows copies too
           })
           .Click(IDC_PALETTE_TO_APPLICATION)
           .Click(IDOK)});
  ASSERT_NE(seen, nullptr);
  ASSERT_EQ(m_doc->m_nPaletteCount, 7);
  ASSERT_EQ(m_nAppCount, 6);
  // OK appends: the palettes present before keep their slots and their objects, so pointers held
  // by frames stay valid.
  EXPECT_EQ(Slots(m_doc->m_Palettes, 6), m_docBefore);
  EXPECT_EQ(Slots(m_app, 5), m_appBefore);
  // New palettes of their own, shown by no frame yet.
  EXPECT_EQ(Points(m_doc->m_Palettes[6]), Points(m_app[4]));
  // Same points but another object. The copy must not take over the use count of the original,
  // which stays at 1 for its one frame while the copy starts at 0.
  EXPECT_EQ(Points(m_app[5]), Points(m_shown));
  EXPECT_NE(m_app[5], m_shown);
  EXPECT_EQ(m_app[5]->m_nRefCount, 0);
  EXPECT_EQ(m_shown->m_nRefCount, 1);
  // The slot after the last one in use stays null.
  EXPECT_EQ(m_doc->m_Palettes[7], nullptr);
}

TEST_F(PaletteManagerTest, ProtectedPalettesAreNeitherEditedNorDeleted) {
  // The ways to ask for an edit or a delete. Keys and double clicks do not pass through the
  // buttons, so greying a button is not enough to protect a palette.
  enum Action { kEditButton, kDeleteButton, kDeleteKey, kBackspaceKey, kDoubleClick };
  struct Case {
    const char* name;
    UINT list;
    int index;
    Action action;
    bool changes;  // the palette is deleted, or the editor opens
  };
  const Case cases[] = {
      {"standard application palette, Edit", IDC_PALETTE_APP_LIST, 0, kEditButton, false},
      {"standard application palette, Delete key", IDC_PALETTE_APP_LIST, 3, kDeleteKey, false},
      {"standard document palette, Backspace", IDC_PALETTE_DOC_LIST, 2, kBackspaceKey, false},
      {"standard document palette, double click", IDC_PALETTE_DOC_LIST, 3, kDoubleClick, false},
      {"shown document palette, Delete", IDC_PALETTE_DOC_LIST, 4, kDeleteButton, false},
      {"shown document palette, double click", IDC_PALETTE_DOC_LIST, 4, kDoubleClick, false},
      {"shown document palette, Delete key", IDC_PALETTE_DOC_LIST, 4, kDeleteKey, false},
      {"custom application palette, double click", IDC_PALETTE_APP_LIST, 4, kDoubleClick, true},
      {"custom application palette, Delete key", IDC_PALETTE_APP_LIST, 4, kDeleteKey, true},
      {"free document palette, Backspace", IDC_PALETTE_DOC_LIST, 5, kBackspaceKey, true},
      {"free document palette, Delete", IDC_PALETTE_DOC_LIST, 5, kDeleteButton, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The runner's list of shown dialogs grows from case to case, so only the difference counts.
    const int editorsBefore = Shown(IDD_CUSTOM_PALETTE);
    int countAfter = -1;
    Run({CDialogScript()
             .Do([&](CDialog* p) {
               Select(p, c.list, c.index);
               CWnd* box = p->GetDlgItem(static_cast<int>(c.list));
               switch (c.action) {
                 case kEditButton: QTestClick(p->GetDlgItem(IDC_PALETTE_EDIT)); break;
                 case kDeleteButton: QTestClick(p->GetDlgItem(IDC_PALETTE_DELETE)); break;
                 // Sent to the list box itself, the window that has the focus after Select.
                 case kDeleteKey: QTestKey(box, VK_DELETE); break;
                 case kBackspaceKey: QTestKey(box, VK_BACK); break;
                 case kDoubleClick: DoubleClick(p, c.list); break;
               }
               // Read while the list box still exists; after Run it is gone.
               countAfter = static_cast<CListBox*>(box)->GetCount();
             })
             .Do([](CDialog* p) { p->SendMessage(WM_CLOSE); })});
    // The fixture's counts hold for every pass, because each one ends with WM_CLOSE and so
    // discards its working copies.
    const int countBefore = c.list == IDC_PALETTE_APP_LIST ? 5 : 6;
    // For a free document palette 6 becomes 5. An editor that opens leaves the count alone and is
    // caught by the next line instead.
    const bool deleted = countAfter == countBefore - 1;
    const bool edited = Shown(IDD_CUSTOM_PALETTE) > editorsBefore;
    EXPECT_EQ(deleted || edited, c.changes);
    // Holds for the cases that do change something too: the change was made to the working list
    // and the dialog was closed without OK.
    EXPECT_EQ(Slots(m_doc->m_Palettes, 6), m_docBefore);
    EXPECT_EQ(Slots(m_app, 5), m_appBefore);
  }
}

TEST_F(PaletteManagerTest, EditingTwiceKeepsOneCopyAndOkChangesThePaletteInPlace) {
  // Kept to compare addresses while the manager is open; the second edit must find the same
  // working copy.
  CKXPalette* firstCopy = nullptr;
  const int useCount = m_free->m_nRefCount;
  g_colours = {RGB(1, 2, 3)};
  Run({CDialogScript()
           .Do([](CDialog* p) { Select(p, IDC_PALETTE_DOC_LIST, 5); })
           .Click(IDC_PALETTE_EDIT)
           .Do([&](CDialog* p) {
             // A list item pairs the real palette, pStored, with the one being worked on, pEdited.
             // They are the same object until an edit is accepted.
             auto* item = static_cast<TPaletteMgrItem*>(Manager(p)->m_wndDocument.GetItemDataPtr(5));
             ASSERT_EQ(item->pStored, m_free);
             firstCopy = item->pEdited;
             EXPECT_NE(firstCopy, m_free);
             // The editor's script removed one of the three points, so the copy has 2 while m_free
             // still has 3.
             EXPECT_EQ(firstCopy->m_nCtrlPoints, 2);
             EXPECT_EQ(m_free->m_nCtrlPoints, 3);  // the real list waits for OK
           })
           .Do([](CDialog* p) { DoubleClick(p, IDC_PALETTE_DOC_LIST); })
           .Do([&](CDialog* p) {
             auto* item = static_cast<TPaletteMgrItem*>(Manager(p)->m_wndDocument.GetItemDataPtr(5));
             // A second edit works on the existing copy. A fresh copy of pStored would lose the
             // first edit.
             EXPECT_EQ(item->pEdited, firstCopy);
           })
           .Click(IDOK),
       // First edit: the current (first) point goes.
       CDialogScript().Do([](CDialog* p) { EXPECT_EQ(p->GetDlgItem(IDC_CUSTOM_PALETTE_POSITION)->IsWindowEnabled(), TRUE); })
           .Click(IDC_CUSTOM_PALETTE_REMOVE)
           .Click(IDOK),
       // Second edit: the current point is recoloured.
       CDialogScript().Click(IDC_CUSTOM_PALETTE_COLOUR).Click(IDOK)});
  // OK writes the new points into the same object, so its address and use count survive.
  EXPECT_EQ(m_doc->m_Palettes[5], m_free);
  EXPECT_EQ(m_free->m_nRefCount, useCount);
  // Traced: points at 0, 128 and 255; the first edit removes the one at 0, which makes 128
  // current; the second edit gives that one the colour (1, 2, 3). The point at 255 is untouched.
  EXPECT_EQ(Points(m_free), (std::vector<BYTE>{128, 1, 2, 3, 255, 250, 240, 230}));
  EXPECT_EQ(m_doc->m_nPaletteCount, 6);
}

TEST_F(PaletteManagerTest, DeletingTheLastSelectsTheNewLastAndAnAddedThenDeletedPaletteLeavesNoTrace) {
  Run({CDialogScript()
           .Do([](CDialog* p) { Select(p, IDC_PALETTE_APP_LIST, 4); })
           .Click(IDC_PALETTE_TO_DOCUMENT)
           .Do([](CDialog* p) { Select(p, IDC_PALETTE_DOC_LIST, 6); })
           .Click(IDC_PALETTE_DELETE)
           .Do([](CDialog* p) {
             // The copy added at index 6 was deleted, so 6 items are left and the selection moves
             // to the new last one, 5. The next click on Delete removes that one, the free
             // palette, without another Select.
             EXPECT_EQ(Manager(p)->m_wndDocument.GetCount(), 6);
             EXPECT_EQ(Manager(p)->m_wndDocument.GetCurSel(), 5);
           })
           .Click(IDC_PALETTE_DELETE)
           .Do([](CDialog* p) { EXPECT_EQ(Manager(p)->m_wndDocument.GetCurSel(), 4); })
           .Click(IDOK)});
  // 6 + 1 copied - 2 deleted = 5. The copy never reaches the document, as it was added and removed
  // before OK.
  EXPECT_EQ(m_doc->m_nPaletteCount, 5);
  EXPECT_EQ(Slots(m_doc->m_Palettes, 5), std::vector<CKXPalette*>(m_docBefore.begin(), m_docBefore.begin() + 5));
  // The slot given up is cleared, not left pointing at the deleted palette.
  EXPECT_EQ(m_doc->m_Palettes[5], nullptr);
  EXPECT_EQ(Slots(m_app, 5), m_appBefore);
}

TEST_F(PaletteManagerTest, DefaultsAreWrittenShownAndTakenByTheBankThumbnails) {
  Run({CDialogScript()
           .Do([](CDialog* p) { Select(p, IDC_PALETTE_APP_LIST, 2); })
           .Click(IDC_PALETTE_DEFAULT_PSEUDO)
           .Do([](CDialog* p) { Select(p, IDC_PALETTE_DOC_LIST, 3); })
           .Click(IDC_PALETTE_DEFAULT_PHOTO)
           .Do([&](CDialog* p) {
             // The pseudo-colour default was picked in the application list, yet the strip shows
             // the document's palette: a default is a position, here 2, looked up in the document
             // list.
             EXPECT_EQ(Manager(p)->m_wndPseudoStrip.m_pPalette, m_doc->m_Palettes[2]);
             EXPECT_EQ(Manager(p)->m_wndPhotoStrip.m_pPalette, m_doc->m_Palettes[3]);
             // Without a selection the buttons stay on and do nothing.
             Manager(p)->m_wndDocument.SetCurSel(-1);
             // Called by hand, because SetCurSel(-1) sends no notification that would bring the
             // buttons up to date.
             Manager(p)->UpdateButtons();
             EXPECT_TRUE(ButtonOn(p, IDC_PALETTE_DEFAULT_PSEUDO));
           })
           .Click(IDC_PALETTE_DEFAULT_PSEUDO)
           .Click(IDOK)});
  // Still 2, so the last click, made with nothing selected, wrote nothing. The fallback -1 would
  // expose a missing entry.
  EXPECT_EQ(ShellGetProfileInt(u"Settings\\Palettes\\Default", u"PseudoColor", -1), 2);
  EXPECT_EQ(ShellGetProfileInt(u"Settings\\Palettes\\Default", u"Photo", -1), 3);
  // The bank gets the pseudo-colour default, not the photo one.
  EXPECT_EQ(m_managerHost.m_pThumbnails, m_doc->m_Palettes[2]);
}

TEST_F(PaletteManagerTest, CloseAndEscapeLeaveEveryListAndPaletteAsItWas) {
  // Taken by value: an edit in place would leave the pointers in Slots unchanged, so the colours
  // need a check of their own.
  const std::vector<BYTE> freePoints = Points(m_free);
  // The second pass starts from the same lists only if the first one really left them alone.
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "close box");
    // Leaves one change of each kind pending: a palette added to the document, the free one
    // edited, and one deleted from the application. The added copy goes to the end, so index 5 is
    // still m_free.
    Run({CDialogScript()
             .Do([](CDialog* p) { Select(p, IDC_PALETTE_APP_LIST, 4); })
             .Click(IDC_PALETTE_TO_DOCUMENT)
             .Do([](CDialog* p) { Select(p, IDC_PALETTE_DOC_LIST, 5); })
             .Click(IDC_PALETTE_EDIT)
             .Do([](CDialog* p) { Select(p, IDC_PALETTE_APP_LIST, 4); })
             .Click(IDC_PALETTE_DELETE)
             .Do([escape](CDialog* p) {
               if (escape)
                 QTestKey(p, VK_ESCAPE);
               else
                 p->SendMessage(WM_CLOSE);
             }),
         CDialogScript().Click(IDC_CUSTOM_PALETTE_REMOVE).Click(IDOK)});
    EXPECT_EQ(m_doc->m_nPaletteCount, 6);
    EXPECT_EQ(m_nAppCount, 5);
    EXPECT_EQ(Slots(m_doc->m_Palettes, 6), m_docBefore);
    EXPECT_EQ(Slots(m_app, 5), m_appBefore);
    EXPECT_EQ(Points(m_free), freePoints);
    // Each dialog opened by the scripts was also closed.
    EXPECT_EQ(m_runner.m_nLeftOpen, 0);
  }
}

TEST_F(PaletteManagerTest, PaletteFilesLoadIntoTheActiveListAndSaveTheWorkingColours) {
  const std::filesystem::path good = m_dir / "good.qpl", shortFile = m_dir / "short.qpl", saved = m_dir / "saved.qpl";
  {
    // One count byte, then position, red, green and blue for each point: 1 + 2 * 4 = 9 bytes. The
    // length is given explicitly because the data contains a zero byte. The temporary stream
    // closes at the end of the statement, so the file is complete before the dialog reads it.
    std::ofstream(good, std::ios::binary).write("\x02\x00\x01\x02\x03\xff\x04\x05\x06", 9);
    // The same 9 bytes, but the count says 3 points, which would need 1 + 3 * 4 = 13.
    std::ofstream(shortFile, std::ios::binary).write("\x03\x00\x01\x02\x03\xff\x04\x05\x06", 9);
  }
  // Answers message boxes with OK and records them, so the refusal of the short file can be
  // counted without stopping the script.
  CMessageBoxRecorder boxes(IDOK);
  Run({CDialogScript()
           .Do([&](CDialog* p) {
             Select(p, IDC_PALETTE_DOC_LIST, 5);
             m_files.m_strNext = CString::FromUtf8(shortFile.string());
           })
           .Click(IDC_PALETTE_LOAD)
           .Do([&](CDialog* p) {
             // A refused file adds nothing, not even the points that could be read.
             EXPECT_EQ(Manager(p)->m_wndDocument.GetCount(), 6);
             m_files.m_strNext = CString::FromUtf8(good.string());
           })
           .Click(IDC_PALETTE_LOAD)
           .Do([&](CDialog* p) {
             // The loaded palette goes to the end of the active list and becomes the selection;
             // the script then goes back to 5 to edit and save that one.
             EXPECT_EQ(Manager(p)->m_wndDocument.GetCount(), 7);
             EXPECT_EQ(Manager(p)->m_wndDocument.GetCurSel(), 6);
             Select(p, IDC_PALETTE_DOC_LIST, 5);
           })
           .Click(IDC_PALETTE_EDIT)
           .Do([&](CDialog*) { m_files.m_strNext = CString::FromUtf8(saved.string()); })
           .Click(IDC_PALETTE_SAVE)
           .Click(IDOK),
       CDialogScript().Click(IDC_CUSTOM_PALETTE_REMOVE).Click(IDOK)});
  EXPECT_EQ(boxes.m_boxes.size(), 1u);  // the short file's refusal
  ASSERT_EQ(m_doc->m_nPaletteCount, 7);
  EXPECT_EQ(Points(m_doc->m_Palettes[6]), (std::vector<BYTE>{0, 1, 2, 3, 255, 4, 5, 6}));
  std::ifstream in(saved, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Two points, so 9 bytes again. The file was written before OK, when m_free itself still had
  // three points, so the colours came from the working copy.
  EXPECT_EQ(bytes, (std::vector<BYTE>{2, 128, 90, 90, 90, 255, 250, 240, 230}));
}

TEST_F(PaletteManagerTest, NewAndNewFromAddPalettesAndEditorCancelLeavesThePaletteAsItWas) {
  const std::vector<BYTE> freePoints = Points(m_free);
  // A single answer, for the one Add in the last editor; the editors before it open no colour
  // dialog.
  g_colours = {RGB(9, 8, 7)};
  Run({CDialogScript()
           .Do([](CDialog* p) { Select(p, IDC_PALETTE_DOC_LIST, 5); })
           .Click(IDC_PALETTE_EDIT)  // cancelled below
           .Do([&](CDialog* p) {
             auto* item = static_cast<TPaletteMgrItem*>(Manager(p)->m_wndDocument.GetItemDataPtr(5));
             // After Cancel the item still points at the real palette: a working copy is kept only
             // when the editor is accepted.
             EXPECT_EQ(item->pEdited, m_free);
             Select(p, IDC_PALETTE_DOC_LIST, 5);
           })
           .Click(IDC_PALETTE_NEW_FROM)
           .Click(IDC_PALETTE_NEW)
           .Do([](CDialog* p) { EXPECT_EQ(Manager(p)->m_wndDocument.GetCurSel(), 7); })
           .Click(IDOK),
       CDialogScript().Click(IDC_CUSTOM_PALETTE_REMOVE).Click(IDC_CUSTOM_PALETTE_REMOVE).Click(IDCANCEL),
       CDialogScript()
           .Do([](CDialog* p) {
             CString caption;
             p->GetWindowText(caption);
             EXPECT_EQ(caption, CString(u"Creation of a new palette from an existing one"));
           })
           .Click(IDC_CUSTOM_PALETTE_REMOVE)
           .Click(IDOK),
       CDialogScript().Click(IDC_CUSTOM_PALETTE_ADD).Click(IDOK)});
  EXPECT_EQ(Points(m_free), freePoints);
  // 6 + 2: the palette made from the free one, then the new one.
  ASSERT_EQ(m_doc->m_nPaletteCount, 8);
  // The free palette without its first point. The original keeps all three, as the check above
  // shows.
  EXPECT_EQ(Points(m_doc->m_Palettes[6]), (std::vector<BYTE>{128, 90, 90, 90, 255, 250, 240, 230}));
  // A point added to an empty palette lands at position 0.
  EXPECT_EQ(Points(m_doc->m_Palettes[7]), (std::vector<BYTE>{0, 9, 8, 7}));
}

TEST_F(PaletteManagerTest, LooksOfTheManagerAndItsStrips) {
  Run({CDialogScript()
           .Do([&](CDialog* p) {
             QSaveWindowPicture(p->m_hWnd, PngPath("palette_manager_lists").string().c_str());
             EXPECT_EQ(DialogLooksProblems(p), std::vector<std::string>{});
             // Each strip: the 250 colours stretched inside its frame.
             for (CPaletteStrip* strip : {&Manager(p)->m_wndPseudoStrip, &Manager(p)->m_wndPhotoStrip}) {
               // Paints what is pending now, so that the surface read below is up to date.
               strip->UpdateWindow();
               CRect rc;
               strip->GetClientRect(&rc);
               const QImage* surface = QWindowSurface(strip->m_hWnd);
               ASSERT_TRUE(surface && !surface->isNull());
               const QImage& shown = *surface;
               // The same bitmap stretched by us into the same rectangle.
               QImage expected(rc.Width(), rc.Height(), QImage::Format_RGB32);
               expected.fill(Qt::white);
               {
                 // The inner scope ends the DC before the image's pixels are read.
                 CDC dc;
                 ASSERT_TRUE(dc.CreateOnImage(&expected));
                 std::unique_ptr<CDIB> ramp(NewDIB(250, 1, 8));
                 // A ramp 250 pixels wide and 1 high whose pixel i holds index i; applying the
                 // palette turns each index into its colour.
                 for (int i = 0; i < 250; ++i) *ramp->GetPixelAddress(i, 0) = static_cast<BYTE>(i);
                 ApplyPaletteToDIB(250, strip->m_pPalette, ramp.get());
                 // One pixel in from each edge, the room taken by the strip's frame. The
                 // comparison below skips the same border.
                 ramp->DrawInRect(&dc, 1, 1, rc.Width() - 1, rc.Height() - 1);
               }
               // Both images are brought to one pixel format, so that equal colours compare equal
               // as numbers.
               const QImage got = shown.convertToFormat(QImage::Format_RGB32);
               for (int y = 1; y < rc.Height() - 1; ++y)
                 for (int x = 1; x < rc.Width() - 1; ++x)
                   ASSERT_EQ(got.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
               // The mask drops the alpha byte; what is left must be black.
               EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0u);  // the frame
             }
             Select(p, IDC_PALETTE_APP_LIST, 4);
           })
           .Click(IDC_PALETTE_TO_DOCUMENT)
           .Grab(PngPath("palette_manager_copied").string())
           .Do([](CDialog* p) { Select(p, IDC_PALETTE_DOC_LIST, 6); })
           .Click(IDC_PALETTE_DELETE)
           .Grab(PngPath("palette_manager_deleted").string())
           .Click(IDOK)});
}

// ---- the editor

class PaletteEditorTest : public PaletteManagerTest {
 protected:
  // The editor run on its own, from the points given (none: a new palette).
  INT_PTR RunEditor(CCustomPaletteDlg& dlg, const CKXPalette* pStart, CDialogScript script) {
    // Without a start palette the dialog stays in its new-palette state, which its caption shows.
    // The dialog belongs to the caller, so its palette can still be read after it has closed.
    if (pStart) dlg.SetStartPalette(pStart, 2);
    return RunScripted(dlg, std::move(script));
  }
  static int Count(CDialog* p) { return static_cast<int>(Editor(p)->m_wndPalette.m_Palette.m_arrCtrlPoints.GetSize()); }
  // The client point used to hit or drag to a position, 3 pixels below what MarkerPoint gives. The
  // position need not have a point on it: the drag test asks for 230.
  static CPoint Marker(CDialog* p, int nPosition) { return Editor(p)->m_wndPalette.MarkerPoint(nPosition) + CPoint(0, 3); }
};

TEST_F(PaletteEditorTest, ANewPaletteHasNoPointAndAddingStopsAtTwentySix) {
  // More answers than the 26 adds need. With the queue empty the colour dialog would cancel, and
  // the limit would seem to hold for the wrong reason. The reds go up in steps of 8, so a colour
  // tells which add it came from.
  for (int i = 0; i < 30; ++i) g_colours.push_back(RGB(i * 8, 0, 0));
  CCustomPaletteDlg dlg(nullptr);
  CDialogScript script;
  script.Do([&](CDialog* p) {
    CString caption;
    p->GetWindowText(caption);
    EXPECT_EQ(caption, CString(u"Creation of a new palette"));
    EXPECT_EQ(Count(p), 0);
    for (UINT id : {IDC_CUSTOM_PALETTE_REMOVE, IDC_CUSTOM_PALETTE_COLOUR, IDC_CUSTOM_PALETTE_POSITION})
      EXPECT_FALSE(ButtonOn(p, id)) << id;
    EXPECT_TRUE(ButtonOn(p, IDC_CUSTOM_PALETTE_ADD));
    // A palette without points is the grey ramp.
    RGBQUAD table[250];
    ASSERT_TRUE(Editor(p)->m_wndPalette.m_Palette.BuildColourTable(table, 250));
    // Grey means equal red, green and blue in each of the 250 entries.
    for (const RGBQUAD& e : table) EXPECT_TRUE(e.rgbRed == e.rgbGreen && e.rgbGreen == e.rgbBlue);
    QSaveWindowPicture(p->m_hWnd, PngPath("palette_editor_empty").string().c_str());
    std::vector<std::string> problems = DialogLooksProblems(p);
    // The control-point window lies over the strip's and the band's statics by design.
    std::erase_if(problems, [](const std::string& s) { return s.find("overlaps") != std::string::npos && s.find("1192") != std::string::npos; });
    EXPECT_EQ(problems, std::vector<std::string>{});
  });
  for (int i = 0; i < 26; ++i) {
    script.Click(IDC_CUSTOM_PALETTE_ADD);
    // i counts from 0, so the picture is taken after the fifth point.
    if (i == 4) script.Grab(PngPath("palette_editor_five").string());
  }
  script.Do([&](CDialog* p) {
    EXPECT_EQ(Count(p), 26);
    EXPECT_FALSE(ButtonOn(p, IDC_CUSTOM_PALETTE_ADD));
    // Remembered because a refused add must be refused before the user is asked for a colour, not
    // after.
    const size_t asked = g_colourStarts.size();
    Editor(p)->m_wndPalette.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(200, 8));
    EXPECT_EQ(Count(p), 26);
    EXPECT_EQ(g_colourStarts.size(), asked);  // no colour dialog either
    QSaveWindowPicture(p->m_hWnd, PngPath("palette_editor_26").string().c_str());
  });
  script.Click(IDC_CUSTOM_PALETTE_REMOVE).Do([](CDialog* p) {
    EXPECT_EQ(Count(p), 25);
    EXPECT_TRUE(ButtonOn(p, IDC_CUSTOM_PALETTE_ADD));
    // A double click in the band away from the markers adds a point there, in the last colour.
    Editor(p)->m_wndPalette.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(300, 8));
    EXPECT_EQ(Count(p), 26);
    // The 26th add took 25 * 8 = 200 as its red. This dialog opens with that colour, the last one
    // chosen.
    EXPECT_EQ(g_colourStarts.back(), RGB(25 * 8, 0, 0));
  });
  script.Click(IDOK);
  EXPECT_EQ(RunEditor(dlg, nullptr, std::move(script)), IDOK);
}

TEST_F(PaletteEditorTest, ThePositionFieldTakesBytesOnlyAndBackspaceEditsItWhileFocused) {
  // The editor works on a copy of its own; the check at the end of the test shows that this
  // palette is unchanged.
  std::unique_ptr<CKXPalette> start(MakePalette({{0, 0, 0, 0}, {255, 255, 255, 255}}));
  CCustomPaletteDlg dlg(nullptr);
  CMessageBoxRecorder boxes(IDOK);
  // The program shows the exchange's refusals in its message box.
  g_pfnQDataExchangeMessage = [](const CString& strText) { MessageBoxText(strText, MB_OK | MB_ICONEXCLAMATION, 0); };
  RunEditor(dlg, start.get(),
            CDialogScript()
                .Type(IDC_CUSTOM_PALETTE_POSITION, u"300")
                .Do([&](CDialog* p) {
                  // The field is checked as the text grows: 3 and 30 are accepted and 300 is
                  // refused, so there is one message and the point stays at 30.
                  ASSERT_EQ(boxes.m_boxes.size(), 1u);
                  EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"Please enter an integer between 0 and 255."));
                  EXPECT_EQ(Editor(p)->m_wndPalette.m_Palette.m_arrCtrlPoints[0].nPosition, 30);
                })
                .Type(IDC_CUSTOM_PALETTE_POSITION, u"12")
                .Key(VK_BACK)
                .Do([](CDialog* p) {
                  CString text;
                  p->GetDlgItemText(IDC_CUSTOM_PALETTE_POSITION, text);
                  EXPECT_EQ(text, CString(u"1"));
                  // Backspace with the field focused shortened "12" to "1" and removed no point.
                  // After the click below the same key deletes the selected point.
                  EXPECT_EQ(Count(p), 2);
                  // A click on a marker; the release gives the focus back to the dialog.
                  QTestMouseButton(&Editor(p)->m_wndPalette, Marker(p, 255), 1, true);
                  // Without the release the focus would not leave the control-point window, and
                  // the keys that follow are meant for the dialog.
                  QTestMouseButton(&Editor(p)->m_wndPalette, Marker(p, 255), 1, false);
                  EXPECT_EQ(Editor(p)->m_wndPalette.m_nSelectedPoint, 1);
                })
                .Key(VK_BACK)
                .Do([](CDialog* p) {
                  EXPECT_EQ(Count(p), 1);
                  // The point left over is the first one, which the typing above had moved to
                  // position 1.
                  EXPECT_EQ(Editor(p)->m_nPosition, 1);
                })
                .Key(VK_DELETE)
                .Do([](CDialog* p) {
                  // The last point gone: 0 shown in the disabled field, nothing else touched.
                  EXPECT_EQ(Count(p), 0);
                  EXPECT_EQ(Editor(p)->m_wndPalette.m_nSelectedPoint, -1);
                  CString text;
                  p->GetDlgItemText(IDC_CUSTOM_PALETTE_POSITION, text);
                  EXPECT_EQ(text, CString(u"0"));
                  EXPECT_FALSE(ButtonOn(p, IDC_CUSTOM_PALETTE_POSITION));
                })
                .Click(IDCANCEL));
  // The hook is global and has to be taken out again for the tests that follow.
  g_pfnQDataExchangeMessage = nullptr;
  EXPECT_EQ(Points(start.get()), (std::vector<BYTE>{0, 0, 0, 0, 255, 255, 255, 255}));
}

TEST_F(PaletteEditorTest, DraggingPastANeighbourReordersAtOnceAndKeepsTheDraggedPointCurrent) {
  // The reds 1, 2 and 3 serve as names, so the checks can tell which point has moved to which
  // index.
  std::unique_ptr<CKXPalette> start(MakePalette({{0, 1, 1, 1}, {100, 2, 2, 2}, {200, 3, 3, 3}}));
  CCustomPaletteDlg dlg(nullptr);
  RunEditor(dlg, start.get(), CDialogScript().Do([](CDialog* p) {
    CCustomPaletteWnd& w = Editor(p)->m_wndPalette;
    QTestMouseButton(&w, Marker(p, 100), 1, true);
    EXPECT_EQ(w.m_nSelectedPoint, 1);
    // Moves past the neighbour at 200 with the button still down. The checks up to the release
    // therefore see the order as it is in mid-drag.
    QTestMouseMove(&w, Marker(p, 230));
    // The selection follows the point and not the index: the point dragged was at 1 and is at 2
    // after the swap.
    EXPECT_EQ(w.m_nSelectedPoint, 2);
    EXPECT_EQ(w.m_Palette.m_arrCtrlPoints[1].nRed, 3);
    EXPECT_EQ(w.m_Palette.m_arrCtrlPoints[2].nRed, 2);
    // A pixel is turned back into a position here, and rounding may move it by one.
    EXPECT_NEAR(w.m_Palette.m_arrCtrlPoints[2].nPosition, 230, 1);
    EXPECT_EQ(Editor(p)->m_nPosition, w.m_Palette.m_arrCtrlPoints[2].nPosition);
    QTestMouseButton(&w, Marker(p, 230), 1, false);
  }));
}

TEST_F(PaletteEditorTest, TheColourDialogOffersThePointsColourAndItsCancelRestoresTheLastColour) {
  std::unique_ptr<CKXPalette> start(MakePalette({{0, 10, 20, 30}, {255, 40, 50, 60}}));
  CCustomPaletteDlg dlg(nullptr);
  // In order of use: the Add, the Colour button (cancelled), and the double click on the marker.
  g_colours = {RGB(70, 80, 90), std::nullopt, RGB(1, 1, 1)};
  RunEditor(dlg, start.get(),
            CDialogScript()
                .Click(IDC_CUSTOM_PALETTE_ADD)  // at position 0, in a new colour that becomes the last
                .Do([](CDialog* p) {
                  // Black, the last colour before one is chosen, and not the (10, 20, 30) of the
                  // point already at position 0.
                  EXPECT_EQ(g_colourStarts.back(), RGB(0, 0, 0));
                  EXPECT_EQ(Editor(p)->m_crLast, RGB(70, 80, 90));
                  CCustomPaletteWnd& w = Editor(p)->m_wndPalette;
                  QTestMouseButton(&w, Marker(p, 255), 1, true);
                  QTestMouseButton(&w, Marker(p, 255), 1, false);
                })
                .Click(IDC_CUSTOM_PALETTE_COLOUR)  // cancelled
                .Do([](CDialog* p) {
                  // The dialog offers the selected point's own colour, not the last colour (70,
                  // 80, 90). After the cancel the last colour must be back, or the next Add would
                  // start from (40, 50, 60).
                  EXPECT_EQ(g_colourStarts.back(), RGB(40, 50, 60));
                  EXPECT_EQ(Editor(p)->m_crLast, RGB(70, 80, 90));
                  // A double click on a marker edits its colour.
                  CCustomPaletteWnd& w = Editor(p)->m_wndPalette;
                  const CPoint m = Marker(p, 255);
                  w.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(m.x, m.y));
                  // Index 2, because the Add put a second point at position 0 ahead of the one at
                  // 255. Recolouring leaves the position as it was.
                  EXPECT_EQ(w.m_Palette.m_arrCtrlPoints[2].nRed, 1);
                  EXPECT_EQ(w.m_Palette.m_arrCtrlPoints[2].nPosition, 255);
                  // A colour accepted for an existing point becomes the last colour too.
                  EXPECT_EQ(Editor(p)->m_crLast, RGB(1, 1, 1));
                })
                .Click(IDOK));
  // Two points at the start and one added; the double click recoloured a point and did not add a
  // fourth.
  ASSERT_EQ(dlg.m_wndPalette.m_Palette.m_arrCtrlPoints.GetSize(), 3);
}

}  // namespace
