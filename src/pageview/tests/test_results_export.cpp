// The results of a document into a new or the current text file: the name proposed and the name
// written, the folder chosen, the menu text of the current file, and an old file that a failing
// export leaves as it was.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DialogTestKit.h"
#include "FileDialog.h"
#include "ProfileAccess.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "resource.h"
#include "view_fixture.h"

using namespace view_test;

namespace {

struct TAnswer {
  CString proposed;  // the name the dialog opened with
  CString path;      // what the user chooses (empty: cancel)
  DWORD nFilter = 1;
  int nAsked = 0;
};
TAnswer g_answer;

BOOL Answer(CFileDialog* pDlg, std::vector<CString>& files, DWORD& nFilterIndex) {
  ++g_answer.nAsked;
  g_answer.proposed = pDlg->m_ofn.lpstrFile ? CString(pDlg->m_ofn.lpstrFile) : CString();
  if (g_answer.path.IsEmpty()) return FALSE;
  files = {g_answer.path};
  nFilterIndex = g_answer.nFilter;
  return TRUE;
}

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ResultsExportTest : public PageViewTest {
 protected:
  void SetUp() override {
    PageViewTest::SetUp();
    m_doc->SetTitle(u"Trial.QRL");
    auto* holder = new CResultHolder;
    holder->m_nOwnerId = 1;
    holder->m_strLabel = u"Sa";
    holder->m_strUnit = u"µm";
    holder->m_dValue = 1.25;
    m_doc->m_pResultManager->GetHolders().AddTail(holder);
    m_out = m_dir / "out";
    std::filesystem::create_directories(m_out);
    CFileDialog::s_pfnAnswer = &Answer;
    g_answer = TAnswer();
    ShellWriteProfileString(u"Settings\\ExportCSV", u"Filename", u"");
  }
  void TearDown() override {
    CFileDialog::s_pfnAnswer = nullptr;
    PageViewTest::TearDown();
  }
  void Command(UINT nID) { m_frame->SendMessage(WM_COMMAND, nID, 0); }
  CString Out(const char* name) const { return CString::FromUtf8((m_out / name).string()); }
  std::filesystem::path m_out;
};

TEST_F(ResultsExportTest, TheNameWrittenFollowsTheChosenType) {
  struct Row {
    const char* typed;
    DWORD filter;
    const char* written;
  } rows[] = {
      {"Results", 2, "results.xls"},     {"results.csv", 2, "results.csv.xls"}, {"R.TXT", 3, "r.txt"},
      {"Sheet", 1, "sheet.csv"},         {"sheet.csv", 1, "sheet.csv"},
  };
  for (const Row& row : rows) {
    g_answer.path = Out(row.typed);
    g_answer.nFilter = row.filter;
    Command(ID_EXPORT_RESULTS_NEW_FILE);
    EXPECT_EQ(g_answer.proposed, CString(u"trial")) << row.typed;
    EXPECT_TRUE(std::filesystem::exists(m_out / row.written)) << row.typed;
    EXPECT_EQ(ShellGetProfileString(u"Settings\\ExportCSV", u"Filename", u""), Out(row.written)) << row.typed;
  }
  // Nothing but the tables is left in the folder.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(m_out)) files += e.path().string().find(".part-") == std::string::npos;
  EXPECT_EQ(files, 4);
}

TEST_F(ResultsExportTest, ANewFileReplacesTheOldOneOnlyWhenTheExportWorked) {
  const CString path = Out("results.csv");
  std::ofstream(m_out / "results.csv") << "old table\n";
  // The table cannot be written where it is made: the old file stays.
  std::filesystem::create_directory(m_out / ("results.part-" + std::to_string(getpid()) + ".csv"));
  g_answer.path = path;
  {
    CMessageBoxRecorder boxes;
    Command(ID_EXPORT_RESULTS_NEW_FILE);
    EXPECT_EQ(boxes.m_boxes.size(), 1u);
  }
  EXPECT_EQ(Read(m_out / "results.csv"), "old table\n");
  std::filesystem::remove(m_out / ("results.part-" + std::to_string(getpid()) + ".csv"));
  Command(ID_EXPORT_RESULTS_NEW_FILE);
  const std::string table = Read(m_out / "results.csv");
  EXPECT_EQ(table.find("old table"), std::string::npos);
  EXPECT_FALSE(table.empty());
}

TEST_F(ResultsExportTest, TheCurrentFileIsTheStoredOneOrANewOne) {
  // A stored file that is not there: the new-file dialog asks, and its file becomes the current one.
  ShellWriteProfileString(u"Settings\\ExportCSV", u"Filename", Out("gone.txt"));
  g_answer.path = Out("kept.txt");
  g_answer.nFilter = 3;
  Command(ID_EXPORT_RESULTS_CURRENT_FILE);
  EXPECT_EQ(g_answer.nAsked, 1);
  // Then each export appends a row there, in the stored folder, without a dialog.
  auto size = [&] { return std::filesystem::file_size(m_out / "kept.txt"); };
  const auto first = size();
  Command(ID_EXPORT_RESULTS_CURRENT_FILE);
  const auto second = size();
  Command(ID_EXPORT_RESULTS_CURRENT_FILE);
  EXPECT_EQ(g_answer.nAsked, 1);
  EXPECT_LT(first, second);
  EXPECT_LT(second, size());

  struct Row {
    const char16_t* stored;
    const char16_t* shown;
  } rows[] = {
      {u"C:\\Documents\\Measurements\\Results\\r.csv", u"C:\\...\\r.csv"},
      {u"/home/someone/measurements/r.csv", u"/.../r.csv"},
      {u"C:\\short.csv", u"C:\\short.csv"},
  };
  for (const Row& row : rows) EXPECT_EQ(CKXView::ShortExportPath(row.stored), CString(row.shown));
}

TEST_F(ResultsExportTest, OnlyTheCommandFilePickedRuns) {
  // Cancelled: nothing runs.
  m_frame->SendMessage(WM_COMMAND, ID_EXECUTE_COMMAND_FILE, 0);
  EXPECT_EQ(g_answer.proposed, CString(u"quorlands.log"));
  EXPECT_TRUE(m_host.m_commandFiles.empty());
  g_answer.path = Out("run.log");
  m_frame->SendMessage(WM_COMMAND, ID_EXECUTE_COMMAND_FILE, 0);
  EXPECT_EQ(m_host.m_commandFiles, std::vector<CString>{Out("run.log")});
  m_frame->SendMessage(WM_COMMAND, ID_EXECUTE_COMMAND_FILE, 0);
  EXPECT_EQ(g_answer.proposed, Out("run.log"));
}

}  // namespace
