// The wafer profiler's site files in the started program: dropped into the import folder and taken
// by timer 30583, or picked with "[debug] Import a site from xml ..." in a "/DEBUG" run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BarGraph.h"
#include "FileDialog.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "LogFileActions.h"
#include "Menu.h"
#include "ProxyBarGraph.h"
#include "SequenceToolBar.h"
#include "ShellState.h"
#include "XmlScanFiles.h"
#include "main_window_picture.h"
#include "SpyLog.h"
#include "Z42MapFile.h"
#include "program_child.h"
#include "resource.h"

namespace wafer_import_programs_test {

namespace fs = std::filesystem;

// The report of one run, in the order things happened: lines from Say and the texts of message
// boxes share it. It goes to stderr in one piece at the end of a scenario, where EXPECT_EXIT
// matches it against the expected text.
std::string g_said;
// Formats like printf and appends to g_said. The text is cut at 2047 characters, so a very long
// listing would lose its end and with it the line break that separates it from the next line.
void Say(const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_said += line;
}

// A running total that is not reset between steps: "boxes=1" after a later step can stem from an
// earlier one.
int g_nErrorBoxes = 0;
// Takes the place of the message boxes in the child program, since RunProgram is given its
// address. The text lands in the report between the lines of the steps around it, and the answer
// is IDOK whatever buttons were asked for.
int CountBoxes(const CString& strText, UINT, UINT) {
  ++g_nErrorBoxes;
  Say("box: %s\n", strText.ToUtf8().c_str());
  return IDOK;
}

// Builds the XML of one site file. The cursors go in as they are, without escaping, so a caller
// can pass a malformed box on purpose. The path inside names a profiler folder, not the place
// where Drop writes the file.
std::string Site(const std::string& name, const std::string& cursors) {
  return "<?xml version=\"1.0\"?><ScanData><FilePath>c:\\profiler\\" + name +
         ".xml</FilePath><FileType>ScanData</FileType><ScanDataProperties><RecipeId>R1</RecipeId>"
         "<DataType>surface</DataType><Units>um</Units><CursorProperties><MeasurementCursors>" + cursors +
         "</MeasurementCursors></CursorProperties><CalculateParameters><General><Sa/></General>"
         "</CalculateParameters></ScanDataProperties></ScanData>";
}
// A box with all four sides. DroppedSites uses the same box without its Bottom to get a file that
// is refused.
const char* kGoodCursors = "<Box Left=\"0\" Top=\"0\" Right=\"10\" Bottom=\"10\"/>";

// Writes a site as a pair, name.map and name.xml. The map comes first, so the XML is not there
// before the data it belongs to. The folder must exist already: nothing here creates it, and a
// failed write of the XML would pass unnoticed.
void Drop(const fs::path& folder, const std::string& name, const std::string& cursors) {
  std::unique_ptr<CKXMatrix16> surface(program_child::Filled(new CKXMatrix16(24, 16), u"site"));
  // Exit code 4 ends the child at once, and the test then fails because it expects code 0. A
  // failed setup thus can't be taken for a failed import.
  if (!SaveZ42MapFile(surface.get(), CString::FromUtf8((folder / (name + ".map")).string()))) std::_Exit(4);
  std::ofstream(folder / (name + ".xml")) << Site(name, cursors);
}

// Lists the files below a folder by relative path, without the directories. "-" means the folder
// does not exist and "none" that it holds no file, so the report can tell the two apart. The order
// is that of the file system; callers that compare it pass it through Sorted.
std::string Listing(const fs::path& folder) {
  std::string out;
  if (!fs::exists(folder)) return "-";
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_directory()) continue;
    std::string rel = fs::relative(e.path(), folder).string();
    // The time stamp of the import folder's documents changes from run to run.
    if (rel.rfind("drosk/ScanData/", 0) == 0) rel = "drosk/ScanData/<stamp>" + rel.substr(rel.find_first_of("/.", 34));
    // "drosk/SeqData/" has 14 characters and the stamp 19, so the search for the end of the stamp
    // starts at 33. What follows is kept: "/slot1/step7.qrl" for a file in the stamped folder,
    // ".xml" for the index beside it. The folder name in the block above is one character longer,
    // hence 34 there.
    if (rel.rfind("drosk/SeqData/", 0) == 0) rel = "drosk/SeqData/<stamp>" + rel.substr(rel.find_first_of("/.", 33));
    out += (out.empty() ? "" : " ") + rel;
  }
  return out.empty() ? "none" : out;
}

// Puts the words of a listing in alphabetical order, as directory iteration promises none. It
// splits at blanks, so file names must not contain any; Listing has replaced the time stamps by
// then. "-" and "none" come out unchanged.
std::string Sorted(std::string listing) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < listing.size()) {
    const size_t end = listing.find(' ', at);
    words.push_back(listing.substr(at, end == std::string::npos ? std::string::npos : end - at));
    // Without this exit the last word would set at to npos + 1, which wraps to 0, and the loop
    // would start over from the first word without end.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::sort(words.begin(), words.end());
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Runs in the child process and ticks the import timer three times: with nothing to take, with a
// good site, and with a broken one. Each tick is followed by a report line on the files, so the
// lines depend on this order.
void DroppedSites(CApplication& app, const std::string& folder) {
  const fs::path kestl = fs::path(folder) / "kestl";
  // The import folder is taken from this variable, so it has to be set before the first tick. The
  // change stays in the child process.
  setenv("QUORLANDS_KESTL", kestl.c_str(), 1);
  CMainFrame* frame = GetMainFrame();
  // The timer message is sent by hand rather than waited for. SendMessage returns after the
  // handler has run, so the listing on the next line already shows its result. "none" instead of
  // "-" there also proves that the folder exists by now.
  frame->SendMessage(WM_TIMER, 30583, 0);
  Say("empty: %s timer=%d\n", Listing(kestl).c_str(), CMainFrame::IsXmlFolderTimerRunning());

  Drop(kestl / "datatemp", "site1", kGoodCursors);
  frame->SendMessage(WM_TIMER, 30583, 0);
  auto* doc = dynamic_cast<CKXDocument*>(app.GetActiveDocument());
  Say("dropped: %s\n", Sorted(Listing(kestl)).c_str());
  // Without the profiler's templates beside the program the template step fails and leaves an empty
  // document: the map's load shows in the trace log (the acceptance run has the templates).
  std::ifstream in(GetSpyLogPath().ToUtf8());
  // The whole trace log up to this point. "loaded" below needs both the absence of the load error
  // and the presence of the line about executed commands: an empty or missing log would pass the
  // first check alone.
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  Say("document: title=%s loaded=%d boxes=%d timer=%d\n", doc ? doc->GetTitle().ToUtf8().c_str() : "-",
      log.find("Error when loading studiable") == std::string::npos &&
          log.find("Execution of commands in log file") != std::string::npos,
      g_nErrorBoxes, CMainFrame::IsXmlFolderTimerRunning());

  // Clears the output of the good site, so that the next listing shows what the broken one leaves
  // behind. The good site's site1.map.bak lies in datatemp and therefore still appears there.
  fs::remove_all(kestl / "drosk");
  // The box lacks its Bottom. Expected are one message, the XML moved to datatemp/failed and the
  // map left where it was.
  Drop(kestl / "datatemp", "broken", "<Box Left=\"0\" Top=\"0\" Right=\"10\"/>");
  frame->SendMessage(WM_TIMER, 30583, 0);
  Say("broken: %s boxes=%d\n", Sorted(Listing(kestl)).c_str(), g_nErrorBoxes);
  std::fputs(g_said.c_str(), stderr);
}

CString g_pick;
// Stands in for the file dialog and confirms it with g_pick. The pick is not used up, so several
// commands in a row get the same file until g_pick is changed.
BOOL Answer(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files = {g_pick};
  return TRUE;
}

// The import by menu command instead of the timer. The files lie outside the import folder, and
// the listing afterwards shows both under their old names, without the ".bak" that a dropped map
// gets.
void PickedSite(CApplication& app, const std::string& folder) {
  const fs::path kestl = fs::path(folder) / "kestl";
  setenv("QUORLANDS_KESTL", kestl.c_str(), 1);
  CMainFrame* frame = GetMainFrame();
  const fs::path picked = fs::path(folder) / "picked";
  fs::create_directories(picked);
  Drop(picked, "site2", kGoodCursors);
  CMenu* menu = frame->GetMenu();
  // GetMenuState returns -1 for a popup that does not hold the command, and GetSubMenu gives null
  // for an entry that opens no popup. The item is thus found in whichever top-level menu it sits.
  bool bListed = false;
  for (int k = 0; menu && k < static_cast<int>(menu->GetMenuItemCount()); ++k)
    if (CMenu* popup = menu->GetSubMenu(k); popup && popup->GetMenuState(ID_IMPORT_SITE, MF_BYCOMMAND) != static_cast<UINT>(-1))
      bListed = true;
  Say("menu: listed=%d enabled=%d\n", bListed, program_child::Enabled(frame, ID_IMPORT_SITE));
  g_pick = CString::FromUtf8((picked / "site2.xml").string());
  // The answer is installed just for this one command. It must be in place before the message is
  // sent, because the dialog opens and closes inside SendMessage.
  CFileDialog::s_pfnAnswer = &Answer;
  frame->SendMessage(WM_COMMAND, ID_IMPORT_SITE, 0);
  CFileDialog::s_pfnAnswer = nullptr;
  auto* doc = dynamic_cast<CKXDocument*>(app.GetActiveDocument());
  Say("picked: %s title=%s stored=%d boxes=%d\n", Sorted(Listing(picked)).c_str(),
      doc ? doc->GetTitle().ToUtf8().c_str() : "-",
      app.GetProfileString(u"Settings\\ImportSite", u"Filename", u"") == g_pick, g_nErrorBoxes);
  std::fputs(g_said.c_str(), stderr);
}

// Describes the toolbar as "recipe=R1 sites=slot1 - step7, slot2 - step7". GetCurSel is negative
// when no recipe is selected, and the recipe then stays empty.
std::string SiteList(CMainFrame* frame) {
  std::string out;
  Z42::CSequenceToolBar* bar = frame->GetSequenceToolBar();
  CString text;
  if (bar->m_recipes.GetCurSel() >= 0) bar->m_recipes.GetLBText(bar->m_recipes.GetCurSel(), text);
  out = "recipe=" + text.ToUtf8() + " sites=";
  for (int i = 0; i < bar->m_sites.GetCount(); ++i) {
    bar->m_sites.GetLBText(i, text);
    out += (i ? ", " : "") + text.ToUtf8();
  }
  return out;
}

// Gives the folder and file name of the active document, such as "slot1/step7.qrl". The folder is
// needed because the sites of both slots have the same file name.
std::string OpenDocument(CApplication& app) {
  auto* doc = dynamic_cast<CKXDocument*>(app.GetActiveDocument());
  if (!doc) return "-";
  const fs::path path(doc->GetPathName().ToUtf8());
  return path.parent_path().filename().string() + "/" + path.filename().string();
}

// A sequence is a header file plus a folder of the same name with one subfolder per slot. The
// scenario drops one, switches to its second site, and reopens the sequence from the index file
// that the import wrote.
void DroppedSequence(CApplication& app, const std::string& folder) {
  const fs::path kestl = fs::path(folder) / "kestl";
  setenv("QUORLANDS_KESTL", kestl.c_str(), 1);
  CMainFrame* frame = GetMainFrame();
  frame->SendMessage(WM_TIMER, 30583, 0);
  const fs::path header = kestl / "datatemp" / "seq1";
  for (const char* slot : {"slot1", "slot2"}) {
    fs::create_directories(header / slot);
    Drop(header / slot, "step7", kGoodCursors);
  }
  // The header is written last, when the site files it refers to are in place. One site numbered 7
  // and two slots make two entries, found as slot1/step7 and slot2/step7.
  std::ofstream(kestl / "datatemp" / "seq1.xml")
      << "<?xml version=\"1.0\"?><SequenceData><FileType>SequenceHeader</FileType><FilePath>c:\\keep.txt</FilePath>"
         "<SequenceProperties><RecipeId>R1</RecipeId><Sites><Site SiteNum=\"7\" ScanRecipeId=\"R1\"/></Sites>"
         "<Slots><Slot SlotNum=\"1\"/><Slot SlotNum=\"2\"/></Slots></SequenceProperties></SequenceData>";
  frame->SendMessage(WM_TIMER, 30583, 0);
  Z42::CSequenceToolBar* bar = frame->GetSequenceToolBar();
  Say("dropped: %s\n", Sorted(Listing(kestl)).c_str());
  Say("toolbar: visible=%d %s open=%s boxes=%d\n", bar->IsWindowVisible(), SiteList(frame).c_str(),
      OpenDocument(app).c_str(), g_nErrorBoxes);
  // SetCurSel changes the selection without notifying the parent window. The CBN_SELCHANGE that a
  // user's click would cause is therefore sent on the next line, with the control's id and
  // notification code packed into wParam.
  bar->m_sites.SetCurSel(1);
  bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SEQUENCE_SITE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(bar->m_sites.m_hWnd));
  Say("site: open=%s\n", OpenDocument(app).c_str());
  SaveMainWindowPicture("wafer_sequence_toolbar.png");

  // Reopened from its index file, in a toolbar emptied first.
  bar->SetSequence(Z42::Sequence());
  // The name of the index carries a time stamp, so it is looked up by its extension. The iteration
  // does not descend into the stamped folder beside it, and this scenario builds just one
  // sequence.
  std::string index;
  for (const auto& e : fs::directory_iterator(kestl / "drosk" / "SeqData"))
    if (e.path().extension() == ".xml") index = e.path().string();
  g_pick = CString::FromUtf8(index);
  CFileDialog::s_pfnAnswer = &Answer;
  frame->SendMessage(WM_COMMAND, ID_OPEN_SEQUENCE, 0);
  Say("reopened: %s\n", SiteList(frame).c_str());
  // A file that does not exist: the command is expected to answer with a message, which ends up as
  // the last line of the report.
  g_pick = CString::FromUtf8((fs::path(folder) / "none.xml").string());
  frame->SendMessage(WM_COMMAND, ID_OPEN_SEQUENCE, 0);
  CFileDialog::s_pfnAnswer = nullptr;
  std::fputs(g_said.c_str(), stderr);
}

TEST(WaferImportPrograms, DroppedSequenceBuildsItsSitesAndFillsTheToolbar) {
  // In the "fast" style the forked child goes straight on with the statement, using the folder
  // computed here. The "threadsafe" style would start the test again from its top and call Folder
  // a second time.
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = program_child::Folder("quorlands-wafer-", "sequence");
  // The expected text is a regular expression found anywhere in stderr, but as one unbroken
  // stretch. A message box between two of its lines adds a line of its own and makes the match
  // fail. "[^\"]*" covers the part of a path that depends on the test's folder.
  EXPECT_EXIT(program_child::RunProgram(
                  folder, [&](CApplication& app) { DroppedSequence(app, folder); }, {"quorlands"}, &CountBoxes),
              testing::ExitedWithCode(0),
              "dropped: datatemp/seq1/slot1/step7.map.bak datatemp/seq1/slot2/step7.map.bak "
              "drosk/SeqData/<stamp>.xml drosk/SeqData/<stamp>/R1Stat.sts drosk/SeqData/<stamp>/slot1/step7.qrl "
              "drosk/SeqData/<stamp>/slot2/step7.qrl\n"
              "toolbar: visible=1 recipe=R1 sites=slot1 - step7, slot2 - step7 open=slot1/step7.qrl boxes=0\n"
              "site: open=slot2/step7.qrl\n"
              "reopened: recipe=R1 sites=slot1 - step7, slot2 - step7\n"
              "box: An error occurred when reloading the sequence \"[^\"]*/none.xml\"\n");
  std::filesystem::remove_all(folder);
}

// Selects a site as a user would. In the sequence built here item 0 is slot1, 1 is slot2 and 2 the
// summary.
void PickSite(CMainFrame* frame, int nItem) {
  Z42::CSequenceToolBar* bar = frame->GetSequenceToolBar();
  bar->m_sites.SetCurSel(nItem);
  bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SEQUENCE_SITE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(bar->m_sites.m_hWnd));
}

// Picked with "[debug] Import a sequence from xml ...", with the profiler's summary template: the
// site list ends with the summary; switching sites saves the open one, even when that fails.
void PickedSequenceWithSummary(CApplication& app, const std::string& folder) {
  const fs::path kestl = fs::path(folder) / "kestl";
  setenv("QUORLANDS_KESTL", kestl.c_str(), 1);
  const fs::path templates = fs::path(folder) / "templates";
  fs::create_directories(templates);
  SetZ42TemplateFolder(CString::FromUtf8(templates.string() + "/"));
  CMainFrame* frame = GetMainFrame();
  {
    // A summary template without any frame: the frame command of the summary only logs.
    CStringList lines;
    // The template is made by the program's own commands, so it is a real document file. The order
    // matters: the document that is saved is the one the first line creates.
    lines.AddTail(u"NEWDOCUMENT");
    lines.AddTail(u"SAVE_DOCUMENT " + CString::FromUtf8((templates / "Statistical summary.qrl").string()));
    UINT interval = 100;
    CLogFileActions actions;
    actions.RunCommands(lines, &interval, dynamic_cast<CKXDocument*>(GetCurrentMessageDocument()));
  }
  const fs::path picked = fs::path(folder) / "picked";
  for (const char* slot : {"slot1", "slot2"}) {
    fs::create_directories(picked / "seq1" / slot);
    Drop(picked / "seq1" / slot, "step7", kGoodCursors);
  }
  std::ofstream(picked / "seq1.xml")
      << "<?xml version=\"1.0\"?><SequenceData><FileType>SequenceHeader</FileType><SequenceProperties>"
         "<Sites><Site SiteNum=\"7\" ScanRecipeId=\"R1\"/></Sites>"
         "<Slots><Slot SlotNum=\"1\"/><Slot SlotNum=\"2\"/></Slots></SequenceProperties></SequenceData>";
  Say("menu: enabled=%d\n", program_child::Enabled(frame, ID_IMPORT_SEQUENCE));
  g_pick = CString::FromUtf8((picked / "seq1.xml").string());
  CFileDialog::s_pfnAnswer = &Answer;
  // STOP in the progress window: the building ends at its first site, the window back at rest.
  auto* progress = dynamic_cast<CBarGraph*>(GetCurrentBarGraph());
  // Posted, not sent: the click waits in the queue until the build handles messages. SendMessage
  // would deliver it right away, before there is anything to stop.
  progress->PostMessage(WM_COMMAND, MAKEWPARAM(IDC_BARGRAPH_STOP, BN_CLICKED), 0);
  frame->SendMessage(WM_COMMAND, ID_IMPORT_SEQUENCE, 0);
  Say("cancelled: depth=%d\n", progress->GetDepth());
  // The same file again, this time to the end. The message of the stopped run is the one counted
  // in "boxes=1" further down.
  frame->SendMessage(WM_COMMAND, ID_IMPORT_SEQUENCE, 0);
  CFileDialog::s_pfnAnswer = nullptr;
  Z42::CSequenceToolBar* bar = frame->GetSequenceToolBar();
  Say("picked: %s stored=%d\n", Sorted(Listing(picked)).c_str(),
      app.GetProfileString(u"Settings\\ImportSequence", u"Filename", u"") == g_pick);
  Say("toolbar: visible=%d %s open=%s boxes=%d\n", bar->IsWindowVisible(), SiteList(frame).c_str(),
      OpenDocument(app).c_str(), g_nErrorBoxes);
  // The size-all cursor over the gripper only.
  const HCURSOR sizeAll = ::LoadCursor(nullptr, IDC_SIZEALL);
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  bar->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(Z42::kSequenceGripperRoom + 40, 10));
  // Read before the second mouse move, which changes the cursor again. With the arrow set
  // beforehand, a size-all cursor at this point could only come from the move beside the gripper.
  const bool bBeside = ::GetCursor() == sizeAll;
  bar->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 10));
  Say("gripper: size-all=%d beside=%d\n", ::GetCursor() == sizeAll, bBeside);
  fs::path summary;
  for (const auto& e : fs::recursive_directory_iterator(kestl / "drosk" / "SeqData"))
    if (e.path().filename() == "R1Stat.qrl") summary = e.path();
  std::ifstream in(summary, std::ios::binary);
  // The name is searched as raw UTF-16 bytes, 20 for its 10 characters, in this machine's byte
  // order. If no summary was found, the path is empty, nothing is read and the report says 0.
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const std::u16string wide = u"R1Stat.sts";
  Say("summary: saved with its population=%d\n",
      bytes.find(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)) != std::string::npos);

  // The document that is open already: neither saved nor opened again.
  auto* doc = dynamic_cast<CKXDocument*>(app.GetActiveDocument());
  const fs::path first(doc->GetPathName().ToUtf8());
  // With the file gone from disk, its return shows whether a switch has saved the document: 0
  // after picking the site that is already open, 1 after moving to another.
  fs::remove(first);
  PickSite(frame, 0);
  Say("same: open=%s saved=%d\n", OpenDocument(app).c_str(), fs::exists(first));
  // Another site: the open one is saved first.
  PickSite(frame, 1);
  Say("other: open=%s saved=%d\n", OpenDocument(app).c_str(), fs::exists(first));
  // A document that cannot be saved: its message, and the switch happens all the same.
  const fs::path second(dynamic_cast<CKXDocument*>(app.GetActiveDocument())->GetPathName().ToUtf8());
  fs::remove(second);
  // A directory under the document's own name blocks the save, since no file can be written there.
  // The switch to the summary must still follow the message.
  fs::create_directory(second);
  PickSite(frame, 2);
  Say("summary: open=%s\n", OpenDocument(app).c_str());
  SaveMainWindowPicture("wafer_sequence_summary.png");
  SetZ42TemplateFolder(CString());
  std::fputs(g_said.c_str(), stderr);
}

// The expected text also fixes when each message appears: one before the "cancelled" line, and two
// between "other" and the final "summary" line, the failed save ahead of the question about
// statistics.
TEST(WaferImportPrograms, PickedSequenceListsItsSummaryAndSavesOnEverySwitch) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = program_child::Folder("quorlands-wafer-", "summary");
  EXPECT_EXIT(program_child::RunProgram(
                  folder, [&](CApplication& app) { PickedSequenceWithSummary(app, folder); }, {"quorlands", "/DEBUG"},
                  &CountBoxes),
              testing::ExitedWithCode(0),
              "menu: enabled=1\n"
              "box: Unable to create qrl files used\nby the sequence file \"[^\"]*/picked/seq1.xml\"\n"
              "cancelled: depth=0\n"
              "picked: seq1.xml seq1/slot1/step7.map seq1/slot1/step7.xml seq1/slot2/step7.map seq1/slot2/step7.xml "
              "stored=1\n"
              "toolbar: visible=1 recipe=R1 sites=slot1 - step7, slot2 - step7, Statistical Summary "
              "open=slot1/step7.qrl boxes=1\n"
              "gripper: size-all=1 beside=0\n"
              "summary: saved with its population=1\n"
              "same: open=slot1/step7.qrl saved=0\n"
              "other: open=slot2/step7.qrl saved=1\n"
              "box: Failed to save the site \"[^\"]*/slot2/step7.qrl\"\n"
              // The summary names the population of sites saved without results files: asked on opening.
              "box: Generating statistics can take a few minutes\n"
              "summary: open=[-0-9 ]+/R1Stat.qrl\n");
  std::filesystem::remove_all(folder);
}

// A plain run without "/DEBUG". The good site's XML is gone from datatemp and its map renamed to
// ".map.bak", while the broken site's map keeps its name.
TEST(WaferImportPrograms, DroppedSiteBecomesItsDocumentBrokenSiteKeptAside) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = program_child::Folder("quorlands-wafer-", "dropped");
  EXPECT_EXIT(program_child::RunProgram(
                  folder, [&](CApplication& app) { DroppedSites(app, folder); }, {"quorlands"}, &CountBoxes),
              testing::ExitedWithCode(0),
              "empty: none timer=1\n"
              "dropped: datatemp/site1.map.bak drosk/ScanData/<stamp>.xml drosk/ScanData/<stamp>/site1.qrl\n"
              "document: title=site1.qrl loaded=1 boxes=0 timer=1\n"
              "box: Unable to parse site file \"[^\"]*/datatemp/broken.xml\"\n"
              "broken: datatemp/broken.map datatemp/failed/broken.xml datatemp/site1.map.bak boxes=1\n");
  std::filesystem::remove_all(folder);
}

TEST(WaferImportPrograms, DebugRunPicksASiteItsFilesStay) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = program_child::Folder("quorlands-wafer-", "picked");
  EXPECT_EXIT(program_child::RunProgram(
                  folder, [&](CApplication& app) { PickedSite(app, folder); }, {"quorlands", "/DEBUG"}, &CountBoxes),
              testing::ExitedWithCode(0),
              "menu: listed=1 enabled=1\n"
              "picked: site2.map site2.xml title=site2.qrl stored=1 boxes=0\n");
  std::filesystem::remove_all(folder);
}

}  // namespace wafer_import_programs_test
