// Files dragged onto the bank window through the window system's drop path: a single surface over a
// source surface's row replaces it, other drops add, a document file opens, one refused file among
// several loads nothing; the list's own mouse buttons; the operator strip's recall button.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BankItem.h"
#include "DockingWindow.h"
#include "FloatingBankWnd.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "TestInput.h"
#include "VelkBridge.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"

namespace bank_drops_test {

// A check the rest of a body depends on: the child ends at once with a failure when it does not hold.
void Require(bool bCondition, const char* what) {
  if (bCondition) return;
  std::fprintf(stderr, "required: %s\n", what);
  std::_Exit(1);
}

std::vector<CString> g_boxes;
int Answer(const CString& text, UINT, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}

std::string g_folder;

CString FileIn(const char* name) { return CString::FromUtf8(g_folder + "/" + name); }

// A surface file whose samples start at nFirst.
CString SurfaceFile(const char* name, LONG nFirst) {
  std::unique_ptr<CKXMatrix16> m(program_child::Filled(new CKXMatrix16(8, 8), u"file"));
  m->GetSamples()[0] = nFirst;
  m->RecomputeZRange();
  const CString path = FileIn(name);
  if (!SaveVelkObject(path, m.get())) std::_Exit(4);
  return path;
}

// The bank "A" (a source surface) and "B" (derived from it), the first row current. New sources go
// before the derived items.
CKXDocument* FillBank(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  doc->m_Bank.DeleteAll();
  doc->m_nNextBankId = 1;
  doc->AddToBank(nullptr, program_child::Filled(new CKXMatrix16(8, 8), u"A"), FALSE);
  doc->AddToBank(nullptr, program_child::Filled(new CKXMatrix16(8, 8), u"B"), FALSE);
  doc->m_Bank.GetItemAt(1)->m_SourceIds.Add(1);
  doc->UpdateViewsAndBars(nullptr, HINT_BANK, nullptr);
  GetMainFrame()->GetBankWnd()->SelectItemAt(0);
  return doc;
}

// The centre of a row's picture in the bank window's client coordinates.
CPoint OverRow(CFloatingBankWnd* bank, int row) {
  CRect r;
  bank->GetList().GetItemRect(row, &r, LVIR_BOUNDS);
  CPoint at(r.left + 80, r.CenterPoint().y);
  bank->GetList().MapWindowPoints(bank, &at, 1);
  return at;
}

LONG FirstSample(CKXDocument* doc, int row) {
  return static_cast<CKXMatrix16*>(doc->m_Bank.GetItemAt(row)->m_pStudiable)->GetSamples()[0];
}

std::string Names(CKXDocument* doc) {
  std::string s;
  for (POSITION pos = doc->m_Bank.GetHeadPosition(); pos;) {
    if (!s.empty()) s += ",";
    s += doc->m_Bank.GetNext(pos)->m_pStudiable->GetName().ToUtf8();
  }
  return s;
}

void Drops(CApplication& app) {
  CFloatingBankWnd* bank = GetMainFrame()->GetBankWnd();
  const CString one = SurfaceFile("one.vlk", 777), two = SurfaceFile("two.vlk", 5);
  // A folder: no reader takes it (text would go to the text import).
  const CString text = FileIn("folder.vlk");
  std::filesystem::create_directories(text.ToUtf8());
  struct Case {
    const char* what;
    std::vector<CString> files;
    int row;
    const char* names;
    size_t boxes;
  };
  for (const Case& c : {Case{"one surface on a source row replaces it", {one}, 0, "one,B", 0},
                        Case{"one surface on a derived row adds it", {one}, 1, "A,one,B", 0},
                        Case{"two surfaces add both", {one, two}, 0, "A,one,two,B", 0},
                        Case{"a refused second file loads nothing", {one, text, two}, 0, "A,B", 1}}) {
    CKXDocument* doc = FillBank(app);
    g_boxes.clear();
    const CPoint at = OverRow(bank, c.row);
    EXPECT_TRUE(QTestDragFiles(bank, c.files, {CPoint(at.x, at.y - 3), at}, true)) << c.what;
    EXPECT_EQ(Names(doc), c.names) << c.what;
    EXPECT_EQ(g_boxes.size(), c.boxes) << c.what;
    if (!g_boxes.empty()) {
      EXPECT_EQ(g_boxes[0], CString(u"Unexpected file format.")) << c.what;
    }
  }
  // The replacing surface brought its samples.
  CKXDocument* doc = FillBank(app);
  const LONG before = FirstSample(doc, 0);
  QTestDragFiles(bank, {one}, {OverRow(bank, 0)}, true);
  EXPECT_NE(FirstSample(doc, 0), before);

  // A damaged surface file dragged around and away: no message, nothing loaded.
  const CString damaged = FileIn("damaged.vlk");
  {
    std::ifstream in(one.ToUtf8(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes[16] = 99;  // the version
    std::ofstream(damaged.ToUtf8(), std::ios::binary) << bytes.substr(0, 600);
  }
  FillBank(app);
  g_boxes.clear();
  QTestDragFiles(bank, {damaged}, {OverRow(bank, 0), OverRow(bank, 1), OverRow(bank, 0)}, false);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(Names(app.GetActiveDocument()), "A,B");

  // A document file first: the document opens, the other files are ignored.
  doc = FillBank(app);
  doc->DeleteBankItem(doc->m_Bank.FindPositionById(2));
  const CString saved = FileIn("saved.qrl");
  Require(doc->OnSaveDocument(saved), "the document saved");
  doc->AddToBank(nullptr, program_child::Filled(new CKXMatrix16(8, 8), u"C"), FALSE);
  doc->UpdateViewsAndBars(nullptr, HINT_BANK, nullptr);
  doc->SetModifiedFlag(FALSE);
  g_boxes.clear();
  QTestDragFiles(bank, {saved, two}, {OverRow(bank, 0)}, true);
  EXPECT_EQ(Names(app.GetActiveDocument()), "A");
  EXPECT_TRUE(g_boxes.empty());
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

// A right press selects the row under it; a click on a source row's button reloads it from its file.
void ListButtons(CApplication& app) {
  CFloatingBankWnd* bank = GetMainFrame()->GetBankWnd();
  CKXDocument* doc = FillBank(app);
  CKXListCtrl& list = bank->GetList();
  CRect r;
  list.GetItemRect(1, &r, LVIR_BOUNDS);
  QTestMouseButton(&list, CPoint(r.left + 80, r.CenterPoint().y), 2, true);
  EXPECT_EQ(bank->GetCurrentRow(), 1);
  EXPECT_EQ(doc->m_pCurrentStudiable, doc->m_Bank.GetItemAt(1)->m_pStudiable);

  const CString file = SurfaceFile("source.vlk", 321);
  const LONG before = FirstSample(doc, 0);
  doc->m_Bank.GetItemAt(0)->m_pStudiable->SetFilePath(file);
  list.GetItemRect(0, &r, LVIR_BOUNDS);
  const CPoint button(r.left + 20, r.CenterPoint().y);
  QTestMouseButton(&list, button, 1, true);
  QTestMouseButton(&list, button, 1, false);
  EXPECT_NE(FirstSample(doc, 0), before);
  EXPECT_EQ(Names(doc), "A,B");
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

// The strip carries its toolbar with the recall button, enabled by the strip itself.
void OperatorStrip(CApplication&) {
  CMainFrame* frame = GetMainFrame();
  CFloatingOperatorWnd strip;
  Require(strip.Create(CRect(0, 0, 260, 160), frame) == 1, "the strip created");
  frame->FloatControlBar(&strip, CPoint(300, 200), CBRS_ALIGN_TOP);
  frame->ShowControlBar(&strip, TRUE, FALSE);
  Require(strip.m_pMiniFrame != nullptr, "the strip's frame");
  CKXToolBar& bar = strip.m_pMiniFrame->m_ToolBar;
  const int index = bar.CommandToIndex(ID_RECALL_OPERATOR);
  Require(index >= 0, "the recall button");
  // The button's command is the strip's own: enabled whatever is current.
  CTestCmdUI ui;
  ui.m_nID = ID_RECALL_OPERATOR;
  ui.DoUpdate(strip.m_pMiniFrame, FALSE);
  EXPECT_TRUE(ui.m_bEnableChanged && ui.m_bEnabled);
  SaveWindowPicture(&strip, "operator-strip.png");
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace bank_drops_test

TEST(BankWindowDrops, DroppedFilesReplaceAddOpenOrLoadNothing) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-bank-drops-", "drops");
  bank_drops_test::g_folder = registry;
  EXPECT_EXIT(program_child::RunProgram(registry, bank_drops_test::Drops, {"quorlands"}, &bank_drops_test::Answer),
              testing::ExitedWithCode(0), "");
}

TEST(BankWindowDrops, ListSelectsOnTheRightButtonAndReloadsByItsButton) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-bank-drops-", "buttons");
  bank_drops_test::g_folder = registry;
  EXPECT_EXIT(program_child::RunProgram(registry, bank_drops_test::ListButtons, {"quorlands"}, &bank_drops_test::Answer),
              testing::ExitedWithCode(0), "");
}

TEST(OperatorStrip, ItsToolbarOffersTheRecallButton) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-bank-drops-", "strip");
  EXPECT_EXIT(program_child::RunProgram(registry, bank_drops_test::OperatorStrip), testing::ExitedWithCode(0), "");
}
