// The edit and document commands in the started program: a study frame copied (read back through the
// clipboard), pasted, deleted and brought back, a page appended, the document locked, the populations
// dialog, the full-screen switch of a "/DEBUG" run only, and mini-macros saved under names that are
// one file name, applied from their command, and refused for a document of two studiables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Clipboard.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "MiniMacros.h"
#include "Reserve.h"
#include "TestInput.h"
#include "program_child.h"
#include "resource.h"

namespace frame_clipboard_program_test {

// SendMessage returns once the command's handler has run, including a modal dialog the handler
// opens. Counts read on the next line are therefore those after the command, and a dialog's script
// has to be queued before the call.
void Send(UINT nID) { GetMainFrame()->SendMessage(WM_COMMAND, nID, 0); }

// A surface in the bank, current, with its image frame on the page.
CReserve* SurfaceWithFrame(CKXDocument* doc, CKXView*& view) {
  // The view goes back through the reference parameter and the frame as the result. A step that
  // fails ends the child with 3 or 4; the tests expect exit code 0, so the code tells which step
  // broke.
  CKXObject* surface = program_child::Filled(new CKXMatrix16(40, 30), u"Surface");
  doc->AddToBank(nullptr, surface, TRUE);
  doc->m_pCurrentStudiable = surface;
  view = dynamic_cast<CKXView*>(GetMainFrame()->GetActiveView());
  if (!view) std::_Exit(3);
  CReserve* frame = view->CreateReserve(32900, surface, 0);
  if (!frame) std::_Exit(4);
  return frame;
}

// Each step works on what the one before it left: one frame becomes two with the paste, one with
// the delete and two again with the undo. The locking comes last because it turns off the paste
// and the page append, which are then printed as 0.
void CopyPasteDeleteUndo(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXView* view = nullptr;
  CReserve* frame = SurfaceWithFrame(doc, view);
  view->SelectReserve(frame, FALSE);
  const BOOL copyEnabled = program_child::Enabled(GetMainFrame(), ID_EDIT_COPY);
  Send(ID_EDIT_COPY);
  // Each call counts 1 for a format that is present, so 3 means that the copy offered the
  // document's own format, a bitmap and an enhanced metafile together.
  const int formats = IsClipboardFormatAvailable(doc->m_nClipboardFormat) + IsClipboardFormatAvailable(CF_BITMAP) +
                      IsClipboardFormatAvailable(CF_ENHMETAFILE);
  const BOOL pasteEnabled = program_child::Enabled(GetMainFrame(), ID_EDIT_PASTE);
  Send(ID_EDIT_PASTE);
  const INT_PTR afterPaste = doc->m_Reserves.GetCount();
  // The pasted frame is read from the tail of the list while it is still there, before the delete
  // below. The offset is taken from the copied frame, so the expected 10,10 doesn't depend on
  // where that one was placed.
  const CSize moved = doc->m_Reserves.GetTail()->m_rect.TopLeft() - frame->m_rect.TopLeft();
  // Nothing is selected between the paste and this command, so the delete relies on the selection
  // the paste leaves.
  Send(ID_EDIT_CLEAR);
  const INT_PTR afterDelete = doc->m_Reserves.GetCount();
  const BOOL undoEnabled = program_child::Enabled(GetMainFrame(), ID_EDIT_UNDO);
  Send(ID_EDIT_UNDO);
  std::fprintf(stderr, "copy=%d formats=%d paste=%d frames=%d+%d,%d deleted=%d undo=%d back=%d\n", copyEnabled, formats,
               pasteEnabled, static_cast<int>(afterPaste), moved.cx, moved.cy, static_cast<int>(afterDelete), undoEnabled,
               static_cast<int>(doc->m_Reserves.GetCount()));

  // Only the difference is printed, so the check doesn't depend on how many pages a new document
  // has.
  const int pages = doc->m_nPageCount;
  Send(ID_APPEND_PAGE);
  CDialogScriptRunner runner;
  // The same password goes into both edits before OK. The script is queued first because the
  // command below doesn't return until its dialog is closed.
  runner.Then(CDialogScript().Type(IDC_PASSWORD_NEW, u"Key").Type(IDC_PASSWORD_CONFIRM, u"Key").Click(IDOK));
  Send(ID_ALLOW_EDITING);
  std::fprintf(stderr, "pages=+%d locked=%d paste=%d append=%d\n", doc->m_nPageCount - pages, doc->m_bLocked,
               program_child::Enabled(GetMainFrame(), ID_EDIT_PASTE),
               program_child::Enabled(GetMainFrame(), ID_APPEND_PAGE));
}

// The populations source opens its dialog; Cancel leaves the document without a population.
void PopulationsSource(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CDialogScriptRunner runner;
  runner.Then(CDialogScript().Click(IDCANCEL));
  Send(ID_DEFINE_POPULATIONS_SOURCE);
  // "population=none" would also hold if the command had done nothing; the count of shown
  // templates proves that the dialog really opened.
  std::fprintf(stderr, "dialogs=%d population=%s\n", static_cast<int>(runner.m_shownTemplates.size()),
               doc->GetStatPopulationFile().IsEmpty() ? "none" : "some");
}

// Prints whether the frame has caption style bits before and after the command. Without "/DEBUG"
// the command changes nothing and gives 1,1; with it the caption goes and gives 1,0.
void FullScreen(CApplication&) {
  CMainFrame* frame = GetMainFrame();
  const BOOL before = (frame->GetStyle() & WS_CAPTION) != 0;
  Send(ID_TOGGLE_FULL_SCREEN);
  std::fprintf(stderr, "caption=%d,%d\n", before, (frame->GetStyle() & WS_CAPTION) != 0);
}

// The data folder is redirected before the first mini-macro call, so that the folder removed below
// is this run's and not the user's. It is built from QUORLANDS_REGISTRY, which must be set by
// then.
void SaveAndApply(CApplication& app) {
  // Mini-macros go to the user's data folder: this run's own.
  setenv("XDG_DATA_HOME", (std::string(std::getenv("QUORLANDS_REGISTRY")) + "/data").c_str(), 1);
  CKXDocument* doc = app.GetActiveDocument();
  CKXView* view = nullptr;
  SurfaceWithFrame(doc, view);
  const CString folder = GetMiniMacroTypeFolderName(2);
  // A mini-macro left in the folder would change the count of three and shift the positions that
  // the commands below rely on.
  std::filesystem::remove_all(folder.ToUtf8());
  GetMiniMacroTypeFolderName(2);

  // Three names typed; the refused ones leave the dialog open until a good one comes.
  CMessageBoxRecorder boxes;
  // Each pass opens the dialog once and presses OK three times. The names with a slash and a colon
  // each bring a message box, so three passes give 3 x 2 = 6 refusals and three saved files.
  for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"}) {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Type(IDC_MINI_MACRO_NAME, u"../Up")
                    .Click(IDOK)
                    .Type(IDC_MINI_MACRO_NAME, u"a:b")
                    .Click(IDOK)
                    .Type(IDC_MINI_MACRO_NAME, name)
                    .Click(IDOK));
    Send(ID_SAVE_AS_MINI_MACRO);
  }
  CStringArray paths, titles;
  ListMiniMacros(2, paths, &titles);
  // With fewer than three titles the names print empty instead of being read past the end of the
  // array, and the expected line then fails to match.
  std::fprintf(stderr, "saved=%d refused=%d names=%s,%s,%s\n", static_cast<int>(paths.GetSize()),
               static_cast<int>(boxes.m_boxes.size()), titles.GetSize() > 2 ? titles[0].ToUtf8().c_str() : "",
               titles.GetSize() > 2 ? titles[1].ToUtf8().c_str() : "", titles.GetSize() > 2 ? titles[2].ToUtf8().c_str() : "");

  // The third one brings its frame; the fourth does nothing.
  const INT_PTR frames = doc->m_Reserves.GetCount();
  const CString pathBefore = doc->GetPathName(), titleBefore = doc->GetTitle();
  // Building the page may already have marked the document as modified. With the flag cleared
  // here, a set flag later can only come from the mini-macro commands.
  doc->SetModifiedFlag(FALSE);
  // Positions count from zero: with three saved, +3 is the missing fourth and +2 the third. The
  // missing one goes first, so that its check isn't mixed with the changes the third makes.
  Send(ID_MINI_MACRO_FIRST + 3);
  const BOOL untouched = !doc->IsModified() && doc->m_Reserves.GetCount() == frames;
  Send(ID_MINI_MACRO_FIRST + 2);
  std::fprintf(stderr, "fourth=%s third=+%d modified=%d same name=%d\n", untouched ? "nothing" : "something",
               static_cast<int>(doc->m_Reserves.GetCount() - frames), doc->IsModified(),
               doc->GetPathName() == pathBefore && doc->GetTitle() == titleBefore);

  // Two studiables of their own: not a mini-macro.
  doc->AddToBank(nullptr, program_child::Filled(new CKXMatrix16(20, 20), u"Other"), TRUE);
  // This runner has no script, as no dialog should open. The recorder still holds the six earlier
  // refusals, so the new message is the last one, and its first 48 characters are exactly the
  // expected text.
  CDialogScriptRunner runner;
  Send(ID_SAVE_AS_MINI_MACRO);
  std::fprintf(stderr, "two studiables: dialogs=%d told=%s\n", static_cast<int>(runner.m_shownTemplates.size()),
               boxes.m_boxes.back().strText.Left(48).ToUtf8().c_str());
  std::filesystem::remove_all(folder.ToUtf8());
}

// The edit keys typed in the page view do what the Edit menu's items do.
void EditKeys(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXView* view = nullptr;
  CReserve* frame = SurfaceWithFrame(doc, view);
  view->SelectReserve(frame, FALSE);
  const auto frames = [&] { return static_cast<int>(doc->m_Reserves.GetCount()); };
  // From one frame, the copy adds none, the paste makes 2, the duplicate 3, the cut 2 and the undo
  // 3. The lambda counts anew at each call, so the one in the print sees the state after Ctrl+Z.
  QTestCtrlKey(view, 'C');
  QTestCtrlKey(view, 'V');
  const int pasted = frames();
  QTestCtrlKey(view, 'D');
  const int duplicated = frames();
  QTestCtrlKey(view, 'X');
  const int cut = frames();
  QTestCtrlKey(view, 'Z');
  std::fprintf(stderr, "paste=%d duplicate=%d cut=%d undo=%d\n", pasted, duplicated, cut, frames());
}

}  // namespace frame_clipboard_program_test

TEST(FrameClipboardProgram, AStudyFrameThroughTheClipboardAndBack) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-frame-clipboard-", "copy");
  // The text is a regular expression matched against what the child writes to stderr, hence the
  // escaped plus signs. The checks inside the program only print; the comparison happens here, in
  // the parent.
  EXPECT_EXIT(program_child::RunProgram(registry, frame_clipboard_program_test::CopyPasteDeleteUndo),
              testing::ExitedWithCode(0),
              "copy=1 formats=3 paste=1 frames=2\\+10,10 deleted=1 undo=1 back=2\n"
              "pages=\\+1 locked=1 paste=0 append=0\n");
  std::filesystem::remove_all(registry);
}

TEST(FrameClipboardProgram, TheEditKeysWorkInThePageView) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-frame-clipboard-", "keys");
  EXPECT_EXIT(program_child::RunProgram(registry, frame_clipboard_program_test::EditKeys), testing::ExitedWithCode(0),
              "paste=2 duplicate=3 cut=2 undo=3\n");
  std::filesystem::remove_all(registry);
}

TEST(FrameClipboardProgram, ThePopulationsSourceDialogOpensAndCancels) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-frame-clipboard-", "populations");
  EXPECT_EXIT(program_child::RunProgram(registry, frame_clipboard_program_test::PopulationsSource),
              testing::ExitedWithCode(0), "dialogs=1 population=none\n");
  std::filesystem::remove_all(registry);
}

TEST(FrameClipboardProgram, FullScreenOnlyInADebugRun) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-frame-clipboard-", "full");
  EXPECT_EXIT(program_child::RunProgram(registry, frame_clipboard_program_test::FullScreen), testing::ExitedWithCode(0),
              "caption=1,1\n");
  // The second run differs from the first only in its command line, so the changed result comes
  // from "/DEBUG" alone.
  EXPECT_EXIT(program_child::RunProgram(registry, frame_clipboard_program_test::FullScreen, {"quorlands", "/DEBUG"}),
              testing::ExitedWithCode(0), "caption=1,0\n");
  std::filesystem::remove_all(registry);
}

TEST(MiniMacroProgram, SavedNamedAndApplied) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-mini-macro-", "apply");
  EXPECT_EXIT(program_child::RunProgram(registry, frame_clipboard_program_test::SaveAndApply), testing::ExitedWithCode(0),
              "saved=3 refused=6 names=Alpha,Beta,Gamma\n"
              "fourth=nothing third=\\+1 modified=1 same name=1\n"
              "two studiables: dialogs=0 told=If you want to use your document as a mini-macro\n");
  // The folder is removed by the parent, after the child has exited and no longer uses it.
  std::filesystem::remove_all(registry);
}
