// Templates, batches and exports driven by command files: the template replayed on the document's
// studiables and the document renamed after it, every data file of a mask taken through a template,
// documents exported in turn, and the two exports of the results.
#include <gtest/gtest.h>

#include "FileFind.h"
#include "ParameterCatalogue.h"
#include "ParametersReserve.h"
#include "ResultManager.h"
#include "keyword_fixture.h"

namespace keyword_commands_test {

IMPLEMENT_SERIAL(CPointsFrame, CReserve, CReserve::kSchema)

// A parameter table that counts its computations.
class CCountedParametersTable : public CParametersReserve {
  DECLARE_SERIAL(CCountedParametersTable)
 public:
  void ComputeParameters(CKXMatrix16* pStudiable, CKXMatrix16* pDisplay) override {
    ++s_nComputed;
    CParametersReserve::ComputeParameters(pStudiable, pDisplay);
  }
  static inline int s_nComputed = 0;
};
IMPLEMENT_SERIAL(CCountedParametersTable, CParametersReserve, VERSIONABLE_SCHEMA | CParametersReserve::kSchema)

namespace {

size_t Lines(const std::string& text) {
  size_t n = 0;
  for (char ch : text) n += ch == '\n';
  return n;
}

}  // namespace

class TemplateCommandsTest : public KeywordTest {
 protected:
  // A document of one named studiable of nx x ny points with a frame that publishes its point count,
  // saved as a template; the test's document is new again afterwards.
  CString MakeTemplate(const std::string& name, int nx, int ny) {
    fs::create_directories(m_dir / "templates");
    auto m = ftest::MakeSurface(nx, ny);
    m->SetName(u"template data");
    m_doc->OnNewDocument();
    m_doc->AddToBank(nullptr, m.release(), TRUE);
    auto* frame = new CPointsFrame(1, 0);
    frame->m_pDocument = m_doc.get();
    m_doc->m_Reserves.AddTail(frame);
    const CString path = CString::FromUtf8((m_dir / "templates" / name).string());
    EXPECT_TRUE(m_doc->DoSave(path, TRUE));
    m_doc->OnNewDocument();
    return path;
  }
  // A studiable file of the data folder named inside as well.
  CString Named(const std::string& file, int nx, int ny, const char16_t* name) {
    auto m = ftest::MakeSurface(nx, ny);
    m->SetName(name);
    EXPECT_TRUE(SaveVelkObject(Data(file), m.get()));
    return Data(file);
  }
  double Points() const {
    const CResultHolder* h = m_doc->m_pResultManager->FindResultByName(1, u"Points");
    return h ? h->m_dValue : -1;
  }
};

TEST_F(TemplateCommandsTest, ApplyTemplateReplaysTheTemplateOnTheDocumentsStudiables) {
  const CString rough = MakeTemplate("rough.qrl", 20, 1);
  const CString part = Named("part7.vlk", 24, 1, u"part7");
  fs::create_directories(m_dir / "templates" / "x.y");
  std::ofstream(m_dir / "templates" / "x.y" / "not a document") << "text";
  const CString notDocument = CString::FromUtf8((m_dir / "templates" / "x.y" / "not a document").string());
  const CString section = u"Settings\\OpenDialog";
  struct Case {
    const char* what;
    bool bLoad;           // part7 in the bank first
    CString line;
    bool bClearRunFlag;   // the program drops the run while the template opens
    bool bOk;
    int nBank;
    CString path;         // the document's path after the command
    int nPoints;          // the frame's result; -1 none
  } cases[] = {
      {"empty path", true, u"APPLY_TEMPLATE \"\"", false, false, 1, u"", -1},
      {"not a document", true, u"TEMPLATE " + notDocument, false, false, 0, u"", -1},
      {"the run dropped", true, u"APPLY_TEMPLATE \"" + rough + u"\"", true, false, 1, CString(), 24},
      {"empty bank", false, u"APPLY_TEMPLATE \"" + rough + u"\"", false, true, 0, rough, -1},
      {"part7", true, u"apply_template \"" + rough + u"\"", false, true, 1,
       CString::FromUtf8((m_dir / "templates" / "rough -part7").string()), 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_doc->OnNewDocument();
    if (c.bLoad) ASSERT_TRUE(m_doc->LoadAndInsertSurface(part, -1, nullptr));
    m_doc->SetModifiedFlag(FALSE);
    m_host.m_bClearRunFlagOnOpen = c.bClearRunFlag;
    EXPECT_EQ(Run({u"STOP_ON_ERROR", c.line}), c.bOk);
    m_host.m_bClearRunFlagOnOpen = FALSE;
    EXPECT_EQ(StatusOk(), c.bOk) << Status();
    EXPECT_EQ(BankCount(), c.nBank);
    if (!c.path.IsEmpty() || c.bOk) {
      EXPECT_EQ(m_doc->GetPathName().ToUtf8(), c.path.ToUtf8());
    }
    if (c.nPoints >= 0) {
      EXPECT_EQ(Points(), c.nPoints);
    }
    // Whatever happened after the substitutes were taken, they are gone and the mode is back.
    EXPECT_EQ(m_doc->m_SourceStudiables.GetCount(), 0);
    EXPECT_EQ(m_doc->m_nOpenMode, OPEN_PLAIN);
    EXPECT_EQ(m_doc->m_nMacroMode, 0);
    EXPECT_EQ(m_doc->IsModified() != FALSE, c.line != u"APPLY_TEMPLATE \"\"");
    if (!c.bOk) {
      EXPECT_NE(Log().find("Error when applying template document"), std::string::npos);
    }
  }

  // The folder of the template for the screen interface's open dialogs: created on, kept off.
  struct Folder {
    int nBefore;  // -1 absent
    CString line;
    int nAfter;
    std::string stored;
  } folders[] = {
      {-1, u"APPLY_TEMPLATE " + rough, 1, fs::path(m_dir / "templates").string() + "/"},
      {0, u"APPLY_TEMPLATE " + rough, 0, "unchanged"},
      {1, u"APPLY_TEMPLATE   \"" + rough + u"\"", 1, fs::path(m_dir / "templates").string() + "/"},
  };
  for (const Folder& f : folders) {
    SCOPED_TRACE(f.line.ToUtf8());
    QRegistryDropCache();
    fs::remove_all(m_dir / "registry");
    QRegistryDropCache();
    if (f.nBefore >= 0) ShellWriteProfileInt(section, u"ScreenUserModeDocPathIsTemplatePath", f.nBefore);
    ShellWriteProfileString(section, u"ScreenUserModeDocPath", u"unchanged");
    m_doc->OnNewDocument();
    ASSERT_TRUE(m_doc->LoadAndInsertSurface(part, -1, nullptr));
    ASSERT_TRUE(Run({f.line}));
    EXPECT_EQ(static_cast<int>(ShellGetProfileInt(section, u"ScreenUserModeDocPathIsTemplatePath", 7)), f.nAfter);
    EXPECT_EQ(ShellGetProfileString(section, u"ScreenUserModeDocPath", u"").ToUtf8(), f.stored);
  }
}

TEST_F(TemplateCommandsTest, BatchApplyTemplateSavesAndExportsEveryDataFileThatTakesTheTemplate) {
  const CString rough = MakeTemplate("rough.qrl", 20, 1);
  Named("p3.vlk", 23, 1, u"p3");
  Named("p1.vlk", 21, 1, u"p1");
  Named("p2.vlk", 22, 1, u"p2");
  Named("s.vlk", 4, 3, u"surface");  // of another kind than the template's studiable
  std::ofstream(m_dir / "data" / "notes.txt") << "not matched";
  const CString mask = CString::FromUtf8((m_dir / "data").string()) + u"/*.vlk";
  ASSERT_TRUE(Run({u"MESSAGES OFF", u"BATCH_APPLY_TEMPLATE \"" + rough + u"\" \"" + mask + u"\" SAVE EXPORT"}));
  for (const char* name : {"rough--p1.qrl", "rough--p2.qrl", "rough--p3.qrl"})
    EXPECT_TRUE(fs::exists(m_dir / "data" / name)) << name;
  EXPECT_FALSE(fs::exists(m_dir / "data" / "rough--s.qrl"));
  // Three rows under the table's header, in name order.
  const std::string table = Read(m_dir / "data" / "rough.CSV");
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(Lines(table), 3u + 3u) << table;
  // By the saved files' names: the test's own folder name is random and may hold "p1".
  const size_t p1 = table.find("--p1.qrl"), p2 = table.find("--p2.qrl"), p3 = table.find("--p3.qrl");
  EXPECT_TRUE(p1 < p2 && p2 < p3) << table;
  EXPECT_EQ(BankCount(), 0);
  EXPECT_TRUE(m_doc->GetPathName().IsEmpty());
  EXPECT_FALSE(m_doc->IsModified());
  // A saved result reopens with its data file's studiable.
  ASSERT_TRUE(m_doc->OnOpenDocument(Data("rough--p2.qrl")));
  EXPECT_EQ(NxOfItem(1), 22);

  // A table that cannot be written stops the batch at the first export.
  fs::remove(m_dir / "data" / "rough.CSV");
  fs::create_directories(m_dir / "data" / "rough.CSV");
  for (const char* name : {"rough--p1.qrl", "rough--p2.qrl", "rough--p3.qrl"}) fs::remove(m_dir / "data" / name);
  EXPECT_FALSE(Run({u"STOP_ON_ERROR", u"BATCH_APPLY_TEMPLATE \"" + rough + u"\" \"" + mask + u"\" SAVE EXPORT"}));
  EXPECT_TRUE(fs::exists(m_dir / "data" / "rough--p1.qrl"));
  EXPECT_FALSE(fs::exists(m_dir / "data" / "rough--p2.qrl"));
  EXPECT_NE(Log().find("Error when exporting values in Excel file!"), std::string::npos);
}

TEST_F(TemplateCommandsTest, ATemplatesParameterTableIsComputedOnceAtEachOpening) {
  // The template: a surface and its table of areal parameters as frame 3.
  fs::create_directories(m_dir / "templates");
  m_doc->OnNewDocument();
  m_doc->AddToBank(nullptr, ftest::MakeSurface(16, 12).release(), TRUE);
  auto* table = new CCountedParametersTable;
  table->m_pDocument = m_doc.get();
  table->m_nReserveId = 3;
  table->m_nBankPosition = 0;
  table->SetRect(CRect(10, 10, 600, 500));
  CParamList list;
  list.Set2D(FALSE);
  for (int i = 0; i < AREAL_PARAMETER_COUNT; ++i) {
    const CString name = ArealParameterCatalogue()[i].name;
    if (name == u"Sa" || name == u"Sq" || name == u"Sz") {
      list.SetSize(list.GetCount() + 1);
      list.SetEntry(list.GetCount() - 1, ArealParameterCatalogue()[i]);
    }
  }
  ASSERT_EQ(list.GetCount(), 3);
  table->m_ParamList.Copy(list);
  m_doc->m_Reserves.AddTail(table);
  const CString path = CString::FromUtf8((m_dir / "templates" / "table.qrl").string());
  ASSERT_TRUE(m_doc->DoSave(path, TRUE));
  const CString data = Surface("part.vlk", 40, 30);

  struct Case {
    const char* what;
    bool bWaiting;   // a command file's value for frame 3 waits for it
    bool bTemplate;  // applied as a template on the data; else opened as it was saved
  } cases[] = {
      {"applied", false, true},
      {"applied, a value waiting for the table", true, true},
      {"opened", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_doc->OnNewDocument();
    m_doc->m_pResultManager->RemoveExternalResults();
    if (c.bWaiting) ASSERT_TRUE(Run({u"PARAMETER Thickness 2.5 UM TEXTRES=3"}));
    CCountedParametersTable::s_nComputed = 0;
    if (c.bTemplate) {
      ASSERT_TRUE(m_doc->LoadAndInsertSurface(data, -1, nullptr));
      ASSERT_TRUE(CLogFileActions::ApplyTemplate(path, m_doc.get()));
    } else {
      ASSERT_TRUE(m_doc->OnOpenDocument(path));
    }
    EXPECT_EQ(CCountedParametersTable::s_nComputed, 1);
    auto* opened = dynamic_cast<CCountedParametersTable*>(m_doc->FindReserveById(3));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->FindExternalParameter(u"Thickness") != nullptr, c.bWaiting);
    // The values published are those of the list computed on the studiable the table reads.
    auto* surface = dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.GetHead()->m_pStudiable);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetNx(), c.bTemplate ? 40 : 16);
    CParamList reference;
    reference.Copy(list);
    ComputeInStudiableUnits(reference, surface, surface);
    for (int i = 0; i < reference.GetCount(); ++i) {
      const CResultHolder* h = m_doc->m_pResultManager->FindResultByName(3, reference.GetEntry(i)->name);
      ASSERT_NE(h, nullptr) << CString(reference.GetEntry(i)->name).ToUtf8();
      EXPECT_DOUBLE_EQ(h->m_dValue, reference.GetEntry(i)->value) << CString(reference.GetEntry(i)->name).ToUtf8();
    }
  }
}

TEST(BatchResultNames, JoinTheNamesWithoutTheirExtensions) {
  struct Case {
    const char16_t* first;
    const char16_t* second;
    const char16_t* name;
  } cases[] = {
      {u"rough", u"part7.vlk", u"rough--part7.qrl"},
      {u"rough.qrl", u"part7", u"rough--part7.qrl"},
      {u"a.b.c", u"d.e.vlk", u"a.b--d.e.qrl"},
      {u"", u".vlk", u"--.qrl"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CLogFileActions::BuildBatchResultName(c.first, c.second), CString(c.name)) << CString(c.second).ToUtf8();
}

TEST_F(TemplateCommandsTest, BatchPrintDocumentsExportsEveryDocumentThatOpens) {
  MakeTemplate("a.qrl", 5, 1);
  MakeTemplate("b.qrl", 5, 2);
  std::ofstream(m_dir / "templates" / "c.qrl") << "not a document";
  const CString table = Data("all.csv");
  ASSERT_TRUE(Run({u"MESSAGES OFF", u"BATCH_PRINT_DOCUMENTS \"" + CString::FromUtf8((m_dir / "templates").string()) +
                                        u"/*.qrl\" \"" + table + u"\""}));
  EXPECT_EQ(Lines(Read(m_dir / "data" / "all.csv")), 3u + 2u) << Read(m_dir / "data" / "all.csv");
  // Without an export file, nothing is exported; an export that fails ends the command.
  EXPECT_TRUE(Run({u"BATCH_PRINT_DOCUMENTS " + CString::FromUtf8((m_dir / "templates").string()) + u"/a.qrl"}));
  EXPECT_FALSE(Run({u"STOP_ON_ERROR", u"BATCH_PRINT_DOCUMENTS \"" + CString::FromUtf8((m_dir / "templates").string()) +
                                          u"/*.qrl\" \"" + CString::FromUtf8((m_dir / "data").string()) + u"\""}));
}

TEST_F(TemplateCommandsTest, ExportCsvKeepsItsTableAndExportParametersDoesNot) {
  m_doc->m_pResultManager->AddResult(1, u"Sa", u"\u00B5m", 1.5, u"");
  const CString before = m_doc->m_pResultManager->m_strExportFileName;
  ASSERT_TRUE(Run({u"EXPORT_PARAMETERS \"" + Data("list.txt") + u"\""}));
  EXPECT_TRUE(StatusOk()) << Status();
  EXPECT_NE(Read(m_dir / "data" / "list.txt").find("1.5"), std::string::npos) << Read(m_dir / "data" / "list.txt");
  EXPECT_EQ(m_doc->m_pResultManager->m_strExportFileName, before);

  ASSERT_TRUE(Run({u"EXPORT_CSV \"" + Data("table.csv") + u"\"", u"EXPORT_RESULTS \"" + Data("table.csv") + u"\""}));
  EXPECT_TRUE(StatusOk()) << Status();
  EXPECT_EQ(m_doc->m_pResultManager->m_strExportFileName, Data("table.csv"));
  EXPECT_EQ(Lines(Read(m_dir / "data" / "table.csv")), 3u + 2u) << Read(m_dir / "data" / "table.csv");

  // A folder in place of the file: both fail, and say so.
  for (const CString& line : {u"EXPORT_CSV \"" + Data("") + u"\"", u"EXPORT_PARAMETERS \"" + Data("") + u"\""}) {
    const size_t logged = Log().size();
    EXPECT_FALSE(Run({u"STOP_ON_ERROR", line})) << line.ToUtf8();
    EXPECT_NE(Log().substr(logged).find("Error when exporting values in Excel file!"), std::string::npos);
  }
}

}  // namespace keyword_commands_test
