// The translators' report over a small source tree made by the test: access texts with their string
// tokens, studies found through the page view's creation switch, dialog names as written (a blank
// after the equal sign kept), files that
// load no string left out, links not followed, and a tree without its resource header.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DialogTestKit.h"
#include "ResourceFileParsing.h"
#include "ResourceReport.h"

namespace {
namespace fs = std::filesystem;

// Missing parent folders are made first, and an existing file is replaced. The stream is a
// temporary, so the file is flushed and closed when the statement ends, before the report reads
// it.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that can't be opened gives an empty string, the same as a report without blocks, so
// Report checks the writer's result as well.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test starts from a fresh src folder holding only resource.h and view.cpp, and adds the
// files it needs.
class ResourceReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; the removal below clears
    // what an earlier process with the same id may have left.
    m_dir = fs::temp_directory_path() / ("quorlands-rcrep-" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    m_src = m_dir / "src";
    // Only these two tokens are defined. ID_STUDY_B, ID_STUDY_C and IDS_NOWHERE are left out, and
    // the expected blocks show the latter two by name.
    Write(m_src / "resource.h", "#define IDS_KIND_UNKNOWN 9503\n#define ID_STUDY_A 40001\n");
    // Two kinds' creation switches; the surface's creates the same class twice.
    Write(m_src / "view.cpp",
          "void CKXView::NewProfileReserve(UINT nID) {\n"
          "  switch (nID) {\n"
          "    case ID_STUDY_A:\n"
          "      p = new CCurveReserve(this);\n"
          "      break;\n"
          "  }\n"
          "  return;\n"
          "}\n"
          "void CKXView::NewSurfaceReserve(UINT nID) {\n"
          "    case ID_STUDY_B: {\n"
          "      p = new CMapReserve(this);\n"
          "      break;\n"
          "    case ID_STUDY_C:\n"
          "      p = new CMapReserve(this, 1);\n"
          "      break;\n"
          "  return;\n"
          "}\n");
  }
  void TearDown() override { fs::remove_all(m_dir); }
  // The report is written beside src, not in it, so it never becomes part of the tree being read.
  // EXPECT is used because ASSERT can't return from a function with a result.
  std::string Report() {
    EXPECT_TRUE(WriteResourceReportFrom(CString::FromUtf8(m_src.string() + "/"), CString::FromUtf8((m_dir / "RcRepFile.txt").string())));
    return Read(m_dir / "RcRepFile.txt");
  }
  fs::path m_dir, m_src;
};

TEST_F(ResourceReportTest, BlocksOfDialogsAndStudies) {
  // The block is the whole expected report, so an extra block fails the row too.
  struct Row {
    const char* what;
    std::string header, source, block;
  };
  // The blank after the equal sign comes on top of the report's own: "IDD = IDD_A" gives two
  // blanks after Dialog, "IDD =IDD_B" gives one. Of two loads on one line only the first is
  // listed, so IDS_THREE is missing, while the same token on two lines is listed twice.
  // CMapReserve is created under ID_STUDY_B and again under ID_STUDY_C, and the later one is
  // reported.
  const Row rows[] = {
      {"an access token becomes its string", "//ACCESS: #ID#IDS_KIND_UNKNOWN#\nclass CA {\n  enum { IDD = IDD_A };\n};\n",
       "x = LoadStringT(IDS_ONE);\n", "#ELT_BEGIN\n  Dialog  IDD_A\n  Access: \"Unknown\"\n    IDS_ONE\n#ELT_END\n\n"},
      {"no blank after the equal sign, trailing blanks dropped", "enum { IDD =IDD_B   };\n", "s.FormatT(IDS_TWO, n); LoadStringT(IDS_THREE);\n",
       "#ELT_BEGIN\n  Dialog IDD_B\n  Access:\n    IDS_TWO\n#ELT_END\n\n"},
      {"a study takes the later triple of its class", "BOOL InitReserve();\n",
       "BOOL CMapReserve::InitReserve() {\n  LoadStringT(IDS_FOUR);\n  LoadStringT(IDS_FOUR);\n}\n",
       "#ELT_BEGIN\n  Study\n  Access: Menu \"Studies\", #ID#ID_STUDY_C# (Surface)\n    IDS_FOUR\n    IDS_FOUR\n#ELT_END\n\n"},
      {"our own dialogs and string loads", "class CC : public CBaseDialog {};\n",
       "CC::CC() : CBaseDialog(IDD_C, p) {}\nLoadStringById(IDS_FIVE);\nFormatStringById(IDS_SIX, a);\n",
       "#ELT_BEGIN\n  Dialog IDD_C\n  Access:\n    IDS_FIVE\n    IDS_SIX\n#ELT_END\n\n"},
      {"no string loaded, no block", "enum { IDD = IDD_D };\n", "LoadStringT(nID);\nLoadStringT(m_ids[2]);\n", ""},
      {"an unknown token stays", "//ACCESS:#ID#IDS_NOWHERE# then\nenum { IDD = IDD_E };\n", "LoadStringT(IDS_SEVEN);\n",
       "#ELT_BEGIN\n  Dialog  IDD_E\n  Access: #ID#IDS_NOWHERE# then\n    IDS_SEVEN\n#ELT_END\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Both files are overwritten for each row, so no row sees the text of the one before.
    Write(m_src / "dialogs" / "Thing.h", row.header);
    Write(m_src / "dialogs" / "Thing.cpp", row.source);
    EXPECT_EQ(Report(), row.block);
  }
}

TEST_F(ResourceReportTest, LinksAreNotFollowed) {
  const fs::path outside = m_dir / "outside";
  Write(outside / "Far.h", "enum { IDD = IDD_FAR };\n");
  Write(outside / "Far.cpp", "LoadStringT(IDS_FAR);\n");
  fs::create_directory_symlink(outside, m_src / "linked");
  // Here only the header is a link; Near.cpp is a real file that loads a string, and still gives
  // no block.
  fs::create_symlink(outside / "Far.h", m_src / "Near.h");
  Write(m_src / "Near.cpp", "LoadStringT(IDS_NEAR);\n");
  EXPECT_EQ(Report(), "");
}

TEST_F(ResourceReportTest, WithoutTheResourceHeaderTokensStay) {
  fs::remove(m_src / "resource.h");
  Write(m_src / "Thing.h", "//ACCESS: #ID#IDS_KIND_UNKNOWN#\nenum { IDD = IDD_A };\n");
  Write(m_src / "Thing.cpp", "LoadStringT(IDS_ONE);\n");
  // The recorder has to exist before Report runs, because the message comes up during that call.
  CMessageBoxRecorder boxes;
  const std::string report = Report();
  // ASSERT stops the test here, since the next line reads the first box.
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  // The text compared is exactly 20 characters long with its final blank; what follows it in the
  // message is not checked.
  EXPECT_EQ(boxes.m_boxes[0].strText.Left(20), CString(u"Impossible d'ouvrir "));
  EXPECT_EQ(report, "#ELT_BEGIN\n  Dialog  IDD_A\n  Access: #ID#IDS_KIND_UNKNOWN#\n    IDS_ONE\n#ELT_END\n\n");
}

}  // namespace
