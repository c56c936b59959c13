/*
 * Exports small sets of results to a temporary folder and compares what was written, byte for byte
 * apart from date and time. One fixture holds an owner and a result manager with two values; a
 * table of cases resets both, applies a lambda of steps and checks the lines left in the table.
 * Further tests follow the end marker, the log, the message boxes and a write cut off by a file
 * size limit. The last ones check the separators and the table name built from units, without
 * writing a table.
 */
#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <regex>
#include <sstream>

#include "NoValue.h"
#include "ProfileAccess.h"
#include "ResultTableExport.h"
#include "ResultsTestEnv.h"

namespace {

namespace fs = std::filesystem;

// The lines of a table with each row's date and time replaced by DATE and TIME.
std::vector<std::string> Lines(const std::string& bytes, char separator) {
  // Splits at the line feed and requires a carriage return before it. A line without one fails the
  // test but is still kept, so the comparison that follows shows the whole table.
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(bytes);
  const std::string s(1, separator);
  // The separator is part of the pattern, so a row written with the wrong one keeps its real date
  // and differs from the expected line. Header lines start with "#" and pass through unchanged.
  const std::regex stamp("^\\d{4}/\\d{1,2}/\\d{1,2}" + s + "\\d{1,2}:\\d{1,2}:\\d{1,2}" + s);
  while (std::getline(in, line, '\n')) {
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::regex_replace(line, stamp, "DATE" + s + "TIME" + s));
  }
  return out;
}

class ExportTest : public ResultsTest {
 protected:
  void SetUp() override {
    ResultsTest::SetUp();
    m_owner.m_strPath = u"/data/doc.qrl";
    // One ordinary value and one without a value: tables show the second as "*****", the parameter
    // list as -8888.
    m_results.AddResult(3, u"Sa", u"µm", 1.5, u"");
    m_results.AddResult(3, u"Sz", u"", NO_VALUE, u"");
  }

 public:
  // Public because the steps below work through an ExportTest reference, and a test class derived
  // from the fixture cannot reach protected members that way. The last two arguments ask for a
  // message to the user and for the parameter list; both are off here.
  BOOL Export(const std::string& name) {
    const CString path = Wide(Path(name));
    m_results.m_strExportFileName = path;
    return ExportResultsToFile(m_results, path, FALSE, FALSE);
  }
  fs::path Marker() const { return TempFolder() / "endxport.log"; }
  // Table name of the running case, set by the loop before the steps read it.
  std::string m_file;
};

TEST_F(ExportTest, RowsGrowUnderAHeaderThatIsRepeatedWhenTheColumnsChange) {
  using Steps = std::function<void(ExportTest&)>;
  struct Case {
    const char* name;
    // Only the part after the first character is used: the loop puts "table-" and the case's index
    // before it.
    std::string file;
    char separator;
    Steps steps;
    std::vector<std::string> lines;
  };
  // The header is three lines: frame numbers, titles, units. The three "#" stand over date, time
  // and document path. The table holds single bytes, so the micro sign is B5, and an empty unit is
  // spelled out.
  const std::vector<std::string> header = {"#,#,#,3,3", "#,#,#,Sa,Sz", "#,#,#,\xB5m,<no unit>"};
  const std::string row = "DATE,TIME,/data/doc.qrl,1.5,*****";
  auto twice = [](ExportTest& t) {
    EXPECT_TRUE(t.Export(t.m_file));
    EXPECT_TRUE(t.Export(t.m_file));
  };
  const Case cases[] = {
      {"two exports, one header", "t.csv", ',', twice, {header[0], header[1], header[2], row, row}},
      {"xls is laid out as csv", "t.XLS", ',', twice, {header[0], header[1], header[2], row, row}},
      {"text uses tabs",
       "t.txt",
       '\t',
       twice,
       {"#\t#\t#\t3\t3", "#\t#\t#\tSa\tSz", "#\t#\t#\t\xB5m\t<no unit>", "DATE\tTIME\t/data/doc.qrl\t1.5\t*****",
        "DATE\tTIME\t/data/doc.qrl\t1.5\t*****"}},
      {"a new study adds a header, and every later export repeats it",
       "t.csv",
       ',',
       [](ExportTest& t) {
         // The third export has the same columns as the second and still gets its own header, so
         // the file ends with 4 + 4 + 4 lines.
         EXPECT_TRUE(t.Export(t.m_file));
         t.m_results.AddResult(4, u"Sq", u"nm", 2e-7, u"");
         EXPECT_TRUE(t.Export(t.m_file));
         EXPECT_TRUE(t.Export(t.m_file));
       },
       {header[0], header[1], header[2], row, "#,#,#,3,3,4", "#,#,#,Sa,Sz,Sq", "#,#,#,\xB5m,<no unit>,nm",
        row + ",2e-07", "#,#,#,3,3,4", "#,#,#,Sa,Sz,Sq", "#,#,#,\xB5m,<no unit>,nm", row + ",2e-07"}},
      {"columns go by the frames' order on the page, whichever frame computed last",
       "t.csv",
       ',',
       [](ExportTest& t) {
         // Frame 4 comes first on the page, so Sq precedes Sa and Sz although it was added after
         // them. Frame 7 is not in the list, and its value closes the row.
         t.m_owner.m_frames = {4, 3};
         t.m_results.AddResult(4, u"Sq", u"nm", 2e-7, u"");
         t.m_results.AddResult(7, u"Ext", u"", 1, u"");  // of no frame: after the frames' values
         EXPECT_TRUE(t.Export(t.m_file));
         t.m_results.MarkResultsStale(4);
         t.m_results.AddResult(4, u"Sq", u"nm", 2e-7, u"");
         t.m_results.PurgeStaleResults(4);
         t.m_results.MarkResultsStale(3);  // frame 3 computes last: its values go to the end of the list
         t.m_results.AddResult(3, u"Sa", u"µm", 1.5, u"");
         t.m_results.AddResult(3, u"Sz", u"", NO_VALUE, u"");
         t.m_results.PurgeStaleResults(3);
         // Frame 5 has no results and adds no column. The order is still 4, 3, 3, 7, so the second
         // export appends a row without a new header.
         t.m_owner.m_frames = {5, 4, 3};
         EXPECT_TRUE(t.Export(t.m_file));
       },
       {"#,#,#,4,3,3,7", "#,#,#,Sq,Sa,Sz,Ext", "#,#,#,nm,\xB5m,<no unit>,<no unit>", "DATE,TIME,/data/doc.qrl,2e-07,1.5,*****,1",
        "DATE,TIME,/data/doc.qrl,2e-07,1.5,*****,1"}},
      {"an identifier holding the separator is written with a space and never matches",
       "t.csv",
       ',',
       [](ExportTest& t) {
         // The identifier, when given, is the column's title in place of Rz. The ohm sign has no
         // single-byte form in the table and becomes "?".
         t.m_results.AddResult(3, u"Rz", u"Ω", 3, u"a,b");
         EXPECT_TRUE(t.Export(t.m_file));
         EXPECT_TRUE(t.Export(t.m_file));
       },
       {"#,#,#,3,3,3", "#,#,#,Sa,Sz,a b", "#,#,#,\xB5m,<no unit>,?", row + ",3", "#,#,#,3,3,3", "#,#,#,Sa,Sz,a b",
        "#,#,#,\xB5m,<no unit>,?", row + ",3"}},
      {"a document never saved",
       "t.csv",
       ',',
       [](ExportTest& t) {
         // With no path to write, the third column holds "?" so that the values stay under their
         // titles.
         t.m_owner.m_strPath.Empty();
         EXPECT_TRUE(t.Export(t.m_file));
       },
       {header[0], header[1], header[2], "DATE,TIME,?,1.5,*****"}},
      {"studiable columns",
       "t.csv",
       ',',
       [](ExportTest& t) {
         ShellWriteProfileInt(u"Settings\\CSV Export", u"Export Studiable Infos", 1);
         // The frame line numbers studiables from 1 by their place in the bank, counting the
         // unloaded one: the first gives 1,1 and the third 3,3, followed by 3,3 of Sa and Sz. A
         // comma becomes a space, hence two spaces in "S1  left", and a blank comment reads as
         // "<no comment>".
         t.m_owner.m_bank = {{TRUE, u"S1, left", u"  "}, {FALSE, u"unloaded", u""}, {TRUE, u"Ω name", u"c"}};
         EXPECT_TRUE(t.Export(t.m_file));
         EXPECT_TRUE(t.Export(t.m_file));
       },
       {"#,#,#,1,1,3,3,3,3", "#,#,#,Studiable Name,Studiable Comment,Studiable Name,Studiable Comment,Sa,Sz",
        "#,#,#,<no unit>,<no unit>,<no unit>,<no unit>,\xB5m,<no unit>",
        "DATE,TIME,/data/doc.qrl,S1  left,<no comment>,? name,c,1.5,*****",
        "DATE,TIME,/data/doc.qrl,S1  left,<no comment>,? name,c,1.5,*****"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Steps may switch this setting on, so it is put back to 0 before each case, like the path,
    // bank, frames and results below.
    ShellWriteProfileInt(u"Settings\\CSV Export", u"Export Studiable Infos", 0);
    // Each case writes a table of its own, such as "table-1.XLS" for the second, so no header or
    // row of an earlier case is found in it.
    m_file = "table-" + std::to_string(&c - cases) + c.file.substr(1);
    m_owner.m_strPath = u"/data/doc.qrl";
    m_owner.m_bank.clear();
    m_owner.m_frames.clear();
    m_results.GetHolders().DeleteAll();
    m_results.AddResult(3, u"Sa", u"µm", 1.5, u"");
    m_results.AddResult(3, u"Sz", u"", NO_VALUE, u"");
    c.steps(*this);
    EXPECT_EQ(Lines(ReadBytes(Path(m_file)), c.separator), c.lines);
  }
}

TEST_F(ExportTest, TheMarkerEndsEveryExportThatHadValues) {
  ASSERT_TRUE(Export("a.csv"));
  // The setting is written when absent.
  EXPECT_EQ(ShellGetProfileInt(u"Settings\\CSV Export", u"Export Studiable Infos", 7), 0u);
  // The match covers the whole file, so nothing may stand before or after this one line.
  const std::regex marker("END_EXPORT \\(\\d{4}/\\d{1,2}/\\d{1,2} \\d{1,2}:\\d{1,2}:\\d{1,2}\\)\r\n");
  EXPECT_TRUE(std::regex_match(ReadBytes(Marker()), marker)) << ReadBytes(Marker());

  // Without values: nothing written, not even the marker.
  fs::remove(Marker());
  // A title is registered but no value, which counts as nothing to export. The call still
  // succeeds.
  CResultManager empty(&m_owner);
  empty.RegisterTitle(2, u"[2] Parameters");
  EXPECT_TRUE(ExportResultsToFile(empty, Wide(Path("b.csv")), TRUE, FALSE));
  EXPECT_FALSE(fs::exists(Path("b.csv")));
  EXPECT_FALSE(fs::exists(Marker()));
  EXPECT_NE(LogText().find("INFOS: Result export from /data/doc.qrl : No value to export."), std::string::npos);

  // The parameter list is written anew each time.
  EXPECT_TRUE(ExportResultsToFile(m_results, Wide(Path("p.txt")), FALSE, TRUE));
  EXPECT_TRUE(ExportResultsToFile(m_results, Wide(Path("p.txt")), FALSE, TRUE));
  // Two lines after two calls, where appending would leave four. Here the missing value is written
  // as the number -8888 and the empty unit as nothing after the last tab.
  EXPECT_EQ(ReadBytes(Path("p.txt")), "PARAMETER\tSa[3]\t1.5\t\xB5m\r\nPARAMETER\tSz[3]\t-8888\t\r\n");
  EXPECT_TRUE(fs::exists(Marker()));

  // The message goes to the user, once written.
  m_results.m_strExportFileName = Wide(Path("a.csv"));
  EXPECT_TRUE(ExportResultsToFile(m_results, Wide(Path("a.csv")), TRUE, FALSE));
  // The export without values also asked for a message, through the same owner, so a count of one
  // shows that it sent none.
  ASSERT_EQ(m_owner.m_timed.size(), 1u);
  EXPECT_EQ(m_owner.m_timed[0],
            u"Information about CSV export|Data writen successfuly in the CSV file : " + Wide(Path("a.csv")));
  EXPECT_EQ(m_owner.m_nTimedMs, 3000u);
}

TEST_F(ExportTest, ATableThatCannotBeOpenedFailsButStillLeavesTheMarker) {
  fs::create_directories(Path("locked.csv"));  // a folder: never a table, whoever runs the test
  for (BOOL bCommandFile : {FALSE, TRUE}) {
    SCOPED_TRACE(bCommandFile ? "command file" : "interactive");
    // Boxes and marker are cleared in each round, since SetUp runs once for both and the second
    // round would otherwise see what the first left.
    s_boxes.clear();
    fs::remove(Marker());
    m_owner.m_bCommandFile = bCommandFile;
    EXPECT_FALSE(Export("locked.csv"));
    const CString path = Wide(Path("locked.csv"));
    if (bCommandFile) {
      // An owner run from a command file gets no box; the failure is told by the return value and
      // the log.
      EXPECT_TRUE(s_boxes.empty());
    } else {
      ASSERT_EQ(s_boxes.size(), 1u);
      EXPECT_EQ(s_boxes[0], u"Warning! The exportation of results has failed : impossible to open the exportation file " +
                                path + u".");
    }
    EXPECT_NE(LogText().find("ERROR: Unable to create export file: \"" + Narrow(path) + "\""), std::string::npos);
    EXPECT_TRUE(fs::exists(Marker()));
  }
}

TEST_F(ExportTest, AWriteThatFailsLeavesNoPartialRow) {
  // Rows enough that the limit below leaves room for the standard error's copy of the trace line.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(Export("full.csv"));
  const std::string before = ReadBytes(Path("full.csv"));
  // The file may grow by a few bytes only: the next row cannot be written whole.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error that the export can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // Only the soft limit is lowered, so it can be raised again afterwards. Ten bytes cannot hold a
  // row, as the path "/data/doc.qrl" alone takes 13.
  limited.rlim_cur = before.size() + 10;
  // The limit holds for the trace log too: a line it cannot take goes to the standard error.
  testing::internal::CaptureStderr();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const BOOL b = Export("full.csv");
  // Limit and signal are restored before any check, so that a failed check can still write its
  // report.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  const std::string traced = LogText() + testing::internal::GetCapturedStderr();
  EXPECT_FALSE(b);
  // Whatever part of the row fitted under the limit must be gone again.
  EXPECT_EQ(ReadBytes(Path("full.csv")), before);
  EXPECT_NE(traced.find("ERROR: Unable to create export file: \"" + Narrow(Wide(Path("full.csv"))) + "\""),
            std::string::npos);
}

TEST_F(ExportTest, SeparatorsFollowTheModeAndTheSystemLocale) {
  struct Case {
    int mode;
    const char16_t* separator;
    const char16_t* decimal;
  };
  // The tests run in the C locale.
  for (const Case& c : {Case{EXPORT_MODE_SPREADSHEET, u",", u"."}, Case{EXPORT_MODE_TEXT, u"\t", u"."},
                        Case{EXPORT_MODE_PARAMETER_LIST, u"\t", u"."}}) {
    CString separator, decimal;
    GetExportSeparators(c.mode, separator, decimal);
    EXPECT_EQ(separator, CString(c.separator)) << c.mode;
    EXPECT_EQ(decimal, CString(c.decimal)) << c.mode;
  }
}

}  // namespace

TEST_F(ExportTest, TheTableNameCarriesTheDistinctUnitsInColumnOrder) {
  // "/", "\", ".", "_", spaces and control characters of a unit are written "-"; the units are joined
  // by "_" before the table's extension (not a folder's), after its name when it has none.
  struct Case {
    const char* what;
    std::vector<const char16_t*> units;
    const char16_t* table;
    const char16_t* name;
  };
  const Case cases[] = {
      {"one unit", {u"µm"}, u"/t/rough.CSV", u"/t/rough.µm.CSV"},
      {"distinct units in column order", {u"µm", u"%", u"µm", u"nm"}, u"/t/rough.CSV", u"/t/rough.µm_%_nm.CSV"},
      {"columns without a unit", {u"", u"µm", u" "}, u"/t/rough.CSV", u"/t/rough.µm.CSV"},
      {"no unit at all", {u""}, u"/t/rough.CSV", u"/t/rough.CSV"},
      {"separators written -", {u"µm/s", u"a\\b", u"1.5x", u"m_2", u"µm 2", u"a\tb"}, u"/t/r.CSV",
       u"/t/r.µm-s_a-b_1-5x_m-2_µm-2_a-b.CSV"},
      {"a name without extension", {u"µm"}, u"/t.d/rough", u"/t.d/rough.µm"},
  };
  for (const Case& c : cases) {
    // A new owner and manager per case keep the fixture's own µm out of the name.
    CRecordingOwner owner;
    CResultManager results(&owner);
    int nFrame = 3;
    // Each unit goes to a frame of its own, numbered from 3, so the name is gathered across
    // frames. In the second case the repeated µm is dropped, giving "µm_%_nm".
    for (const char16_t* unit : c.units) results.AddResult(nFrame++, u"Sa", unit, 1.5, u"");
    EXPECT_EQ(GetUnitsTableName(results, c.table), CString(c.name)) << c.what;
  }
}
