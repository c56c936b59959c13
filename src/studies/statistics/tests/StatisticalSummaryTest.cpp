/*
 * Checks the statistical summary frame, a table with a row per parameter and a column per
 * statistic or site, through its computation, resizing, site tags, document command, lists dialog,
 * drawing and archives. The tests work on two small populations made in SetUp and on frames from
 * the Summary helper, which carry the document's lists; InitReserve then fills the table.
 * InitReserve also prunes entries that no longer resolve, so several tests edit a list, call it
 * and read back both the list and the cells. Expected statistics are asked of the document's
 * result manager and formatted with the user's number preferences instead of being written as
 * text.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <functional>

#include "CmdUI.h"
#include "Controls.h"
#include "DC.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXMenu.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "Preferences.h"
#include "SpreadSheet.h"
#include "StatisticalSummaryReserve.h"
#include "StudyFrameParts.h"
#include "resource.h"
#include "statistics_fixture.h"

using statistics_test::StatisticsFramesTest;
using statistics_test::WriteOldBase;

namespace {

class SummaryTest : public StatisticsFramesTest {
 protected:
  // Populations "P1" (uid 11) and "P2" (uid 12) with three parameters.
  void SetUp() override {
    StatisticsFramesTest::SetUp();
    // The populations are numbered from the value after this one, which gives the uids 11 and 12
    // that the site tags and archives below spell out.
    m_nUid = 10;
    MakePopulations({{u"P1", {1, 2, 3}, u"µm", u"Sa", {{u"Sq", {4, 5, 6}}, {u"Sz", {7, 8, 9}}}},
                     {u"P2", {10, 20, 30, 40, 50}, u"µm", u"Sa", {{u"Sq", {1, 1, 1, 1, 1}}, {u"Sz", {2, 4, 6, 8, NO_VALUE}}}}});
  }
  // The document must be set before SetDefaults, which takes the lists from it. The table is left
  // to the caller, who runs InitReserve once the lists are as the test wants them.
  std::unique_ptr<CStatisticalSummaryReserve> Summary(const CRect& rect = CRect(16, 16, 464, 200)) {
    auto f = std::make_unique<CStatisticalSummaryReserve>();
    f->m_pDocument = m_doc.get();
    f->SetRect(rect);
    f->SetDefaults();  // as a frame made on the page starts, with the document's lists
    return f;
  }
  static CString Cell(const CStatisticalSummaryReserve& f, int nColumn, int nRow) {
    const CSpreadSheetCell* c = f.m_pTable->FindCell(nRow, nColumn);
    return c ? c->m_strText : CString(u"<none>");
  }
  // Row 0 is the header, so the first parameter is row 1. Columns 0 and 1 hold the name and the
  // unit, and the values start at column 2.
  static std::vector<CString> Row(const CStatisticalSummaryReserve& f, int nRow) {
    std::vector<CString> r;
    for (int c = 0; c < f.m_pTable->m_nColumns; ++c) r.push_back(Cell(f, c, nRow));
    return r;
  }
  static std::vector<CString> List(const CStringArray& a) {
    std::vector<CString> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) v.push_back(a[i]);
    return v;
  }
  // Without a group the statistic covers all populations: the name is passed empty and the flag
  // after it is true. The result goes through the same number preferences as the cells, so a
  // change of format does not break the comparison.
  CString Statistic(const char16_t* parameter, const char16_t* label, const char16_t* group = nullptr) {
    double v = 0;
    CString unit;
    EXPECT_TRUE(m_doc->m_pResultManager->GetParameterStatistic(group ? CString(group) : CString(), !group, parameter,
                                                                label, v, unit));
    return FormatNumberWithPrefs(v);
  }
};

}  // namespace

TEST_F(SummaryTest, DefaultColumnsRowsAndValues) {
  ASSERT_EQ(m_doc->m_pResultManager->GetStatisticsGroupUidByName(u"P2"), 12);
  auto f = Summary();
  EXPECT_EQ(List(f->m_ColumnList), (std::vector<CString>{u"Mean", u"Std dev", u"Min", u"Max"}));
  ASSERT_TRUE(f->InitReserve());
  EXPECT_EQ(Row(*f, 0), (std::vector<CString>{u"", u"Units", u"Mean", u"Std dev", u"Min", u"Max"}));
  EXPECT_EQ(Row(*f, 1), (std::vector<CString>{u"Sa", u"µm", Statistic(u"Sa", u"Mean"), Statistic(u"Sa", u"Std dev"),
                                              Statistic(u"Sa", u"Min"), Statistic(u"Sa", u"Max")}));
  EXPECT_EQ(Cell(*f, 0, 3), CString(u"Sz"));
  EXPECT_EQ(f->GetTitleText(), CString(u"Statistical summary of all populations"));
  // Three rows and the title band: 20 + 4 × 22 pixels; a resize to 128 makes the rows 27 high.
  EXPECT_EQ(f->m_rect.Height(), 108);
  // Without the magnetic grid the frame takes the height asked.
  const BOOL grid = GetPreferences().m_MagneticGridPrefs.m_bActivateGrid;
  // This preference is shared by the whole process, so it is saved and put back. The checks in
  // between are EXPECTs, since a failed ASSERT would leave the test before the restore.
  GetPreferences().m_MagneticGridPrefs.m_bActivateGrid = FALSE;
  f->MoveHandleTo(6, f->m_rect.right, f->m_rect.top + 128, nullptr);  // the bottom edge
  EXPECT_EQ(f->m_rect.Height(), 128);
  // The title band keeps its 20 pixels and the four rows share the rest: (128 - 20) / 4 = 27.
  EXPECT_DOUBLE_EQ(f->m_dRowHeight, 27.0);
  GetPreferences().m_MagneticGridPrefs.m_bActivateGrid = grid;
  // The header and three parameters at 13 pixels each, 52 in all.
  EXPECT_EQ(f->GetMinHeight(), 4 * 13);
  // One population: its statistics.
  f->m_bAllData = FALSE;
  f->m_nGroupUid = 12;
  ASSERT_TRUE(f->Recompute());
  EXPECT_EQ(Cell(*f, 2, 1), Statistic(u"Sa", u"Mean", u"P2"));
  EXPECT_EQ(f->GetTitleText(), CString(u"Statistical summary of population \"P2\""));
  // A population that went away: all of them again.
  f->m_nGroupUid = 77;
  // Uid 77 belongs to neither population. Recompute still succeeds and changes the frame's own
  // choice, so the flag is checked after it.
  ASSERT_TRUE(f->Recompute());
  EXPECT_TRUE(f->m_bAllData);
  // This frame was never given a document, so there are no results to compute from.
  CStatisticalSummaryReserve orphan;
  EXPECT_FALSE(orphan.InitReserve());
}

// Two levels are told apart: ParseSiteTagText judges the text alone, while ParseSiteTag also needs
// the population and the document to exist. The tag "[#SITE_DEF#12#-1#]x" passes the first and
// fails the second.
TEST_F(SummaryTest, SiteTagsParsedWithBounds) {
  struct Case {
    const char16_t* tag;
    bool wellFormed, valid;
    // The index counts from 0 and the label from 1, so index 3 goes with "S4". P2 has five
    // documents, which makes 4 the last valid index. The -1 defaults are not compared, as they
    // belong to refused tags.
    int uid = -1, index = -1;
  } cases[] = {
      {u"[#SITE_DEF#12#3#]P2-S4", true, true, 12, 3},
      {u"[#SITE_DEF#11#0#]S1", true, true, 11, 0},
      {u"[#SITE_DEF#12#5#]P2-S6", true, false},  // past the population's documents
      {u"[#SITE_DEF#99#0#]P9-S1", true, false},  // no such population
      {u"[#SITE_DEF#12#-1#]x", true, false},
      {u"[#SITE_DEF#12#x#]P2", false, false},
      {u"[#SITE_DEF#12#3", false, false},
      {u"[#SITE_DEF#12#3#P2-S4", false, false},
      {u"[#SITE_DEF##3#]P2", false, false},
      {u"[#SITE_DEF#99999999999#0#]P", false, false},  // past an integer
      {u"[#SITE_DEF#12#3#]P2-S4 with a label far longer than any the dialog makes", false, false},
      {u"Mean", false, false},
  };
  auto f = Summary();
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.tag).ToUtf8());
    TSiteTag tag;
    EXPECT_EQ(CStatisticalSummaryReserve::ParseSiteTagText(c.tag, tag), c.wellFormed);
    int uid = 0, index = 0;
    EXPECT_EQ(f->ParseSiteTag(c.tag, uid, index), c.valid);
    if (c.valid) {
      EXPECT_EQ(uid, c.uid);
      EXPECT_EQ(index, c.index);
    }
  }
  // A valid site reads its document's value; the others are dropped at the next computation.
  f->m_ColumnList.RemoveAll();
  // The whole table goes in, good and bad tags mixed, to show that the survivors keep their order.
  // "Mean", refused as a tag, stays because it is the label of a statistic.
  for (const Case& c : cases) f->m_ColumnList.Add(c.tag);
  f->m_ColumnList.Add(u"Median");
  f->m_ColumnList.Add(u"median");  // labels are compared exactly
  ASSERT_TRUE(f->InitReserve());
  EXPECT_EQ(List(f->m_ColumnList),
            (std::vector<CString>{u"[#SITE_DEF#12#3#]P2-S4", u"[#SITE_DEF#11#0#]S1", u"Mean", u"Median"}));
  EXPECT_EQ(Row(*f, 0), (std::vector<CString>{u"", u"Units", u"P2-S4", u"S1", u"Mean", u"Median"}));
  EXPECT_EQ(Row(*f, 1)[2], FormatNumberWithPrefs(40));  // Sa of the fourth document of population 12
  EXPECT_EQ(Row(*f, 1)[1], CString(u"µm"));             // the first column's unit
  EXPECT_EQ(Row(*f, 3)[2], FormatNumberWithPrefs(8));
  // A document without the value: "*****".
  f->m_ColumnList.RemoveAll();
  f->m_ColumnList.Add(u"[#SITE_DEF#12#4#]P2-S5");
  ASSERT_TRUE(f->InitReserve());
  // Index 4 is P2's fifth document, whose Sz is NO_VALUE. The same column still shows its Sa, 50,
  // so a gap affects one cell and not the column.
  EXPECT_EQ(Cell(*f, 2, 3), CString(u"*****"));
  EXPECT_EQ(Cell(*f, 2, 1), FormatNumberWithPrefs(50));
  // No column: the names and an empty units column, no value cell.
  f->m_ColumnList.RemoveAll();
  ASSERT_TRUE(f->InitReserve());
  EXPECT_EQ(f->m_pTable->m_nColumns, 2);
  EXPECT_EQ(Row(*f, 1), (std::vector<CString>{u"Sa", u"<none>"}));
}

TEST_F(SummaryTest, DisplayAllParametersThroughTheDocument) {
  // The document takes the frame over, and the raw pointer is kept to look at it after each
  // command. ModifyReserve finds it by the id 7 set next.
  auto* f = Summary().release();
  f->m_nReserveId = 7;
  m_doc->AddReserve(f, ID_STATISTICS_SUMMARY);
  struct Case {
    const char16_t* command;
    int handled;
  } cases[] = {
      {u"DISPLAY_ALL_PARAMETERS", 1},
      {u"DISPLAY_ALL_PARAMETERS now and again", 1},
      {u"display_all_parameters", 0},
      {u"DISPLAY_ALL_PARAMETERSX", 0},
      {u"DISPLAY_ALL", 0},
  };
  for (const Case& c : cases) {
    // Each case starts from one row, so a handled command shows as 3 rows and a refused one as 1.
    // The command must match as a whole word and in its case; text after a space is accepted.
    f->m_RowList.RemoveAll();
    f->m_RowList.Add(u"Sq");
    EXPECT_EQ(m_doc->ModifyReserve(7, c.command), c.handled) << CString(c.command).ToUtf8();
    EXPECT_EQ(f->m_RowList.GetSize(), c.handled ? 3 : 1) << CString(c.command).ToUtf8();
  }
  // The header and three parameters, from the last handled command. The refused ones after it
  // changed neither the table nor the list, which by now holds just "Sq".
  EXPECT_EQ(f->m_pTable->m_nRows, 4);
  // A row that is no longer declared goes at the next computation.
  f->m_RowList.Add(u"Sv");
  ASSERT_TRUE(f->InitReserve());
  EXPECT_EQ(List(f->m_RowList), (std::vector<CString>{u"Sq"}));
}

TEST_F(SummaryTest, ListsDialogBackgroundMenuAndPictures) {
  auto f = Summary(CRect(10, 10, 470, 118));
  f->m_ColumnList.Add(u"[#SITE_DEF#12#3#]P2-S4");
  ASSERT_TRUE(f->InitReserve());
  // The lists dialog: one population, and one parameter unchecked.
  {
    // The script is queued before OnCommand opens the dialog, because the call returns only when
    // the dialog has closed.
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Do([](CDialog* d) {
                      auto* names = static_cast<CCheckListBox*>(d->GetDlgItem(IDC_STAT_CHECK_NAMES));
                      // Entry 1 is "Sq", which is why "Sa" and "Sz" remain afterwards.
                      names->SetCheck(1, 0);
                    })
                    .ClickRadio(IDC_STAT_ONE_POPULATION)
                    .Do([](CDialog* d) {
                      // LB_SETCURSEL does not notify the parent, so the selection change that a
                      // click would cause is sent by hand.
                      d->SendDlgItemMessage(IDC_STAT_POPULATIONS, LB_SETCURSEL, 1, 0);
                      d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STAT_POPULATIONS, LBN_SELCHANGE),
                                     reinterpret_cast<LPARAM>(d->GetDlgItem(IDC_STAT_POPULATIONS)->m_hWnd));
                    })
                    .Grab(DialogPicture("statistics-summary-lists"))
                    .Click(IDOK));
    EXPECT_TRUE(f->OnCommand(ID_STUDY_PARAMETER_LIST));
  }
  EXPECT_EQ(List(f->m_RowList), (std::vector<CString>{u"Sa", u"Sz"}));
  EXPECT_FALSE(f->m_bAllData);
  EXPECT_EQ(f->GetGroupName(), CString(u"P2"));
  EXPECT_EQ(f->m_pTable->m_nRows, 3);

  // The background: every cell takes the pick; the colour it has changes nothing.
  f->m_nPendingFillInCommand = ID_STUDY_BACKGROUND_COLOR;
  // The colour travels as an offset from the first automatic command, and the pending command set
  // above says what it applies to.
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 26));
  EXPECT_EQ(f->m_nBkColor, 26);
  EXPECT_EQ(f->m_pTable->FindCell(1, 2)->m_nBackColor, 26);
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 26));
  CTestCmdUI ui;
  ui.m_nID = ID_STUDY_PARAMETER_LIST;
  // Starts disabled, so that finding it enabled proves the frame's handler acted.
  ui.m_bEnabled = FALSE;
  f->OnUpdateCommandUI(&ui);
  EXPECT_TRUE(ui.m_bEnabled);
  ASSERT_TRUE(f->BuildContextMenu());
  std::vector<UINT> items;
  for (UINT i = 0; i < f->m_pMenu->GetMenuItemCount(); ++i) items.push_back(f->m_pMenu->GetMenuItemID(i));
  // GetMenuItemID gives -1 for a submenu and 0 for a separator.
  EXPECT_EQ(items, (std::vector<UINT>{static_cast<UINT>(-1), 0, ID_STUDY_PARAMETER_LIST}));

  // Three rows with statistics and a site, the title band shown and hidden.
  f->m_RowList.Add(u"Sq");
  f->m_bAllData = TRUE;
  f->m_nBkColor = 6;
  for (BOOL title : {TRUE, FALSE}) {
    f->SetShowTitle(title);
    // Set again on each pass, so that both heights follow from 22-pixel rows: 108 with the title
    // band and 88 without.
    f->m_dRowHeight = 22;
    ASSERT_TRUE(f->InitReserve());
    EXPECT_EQ(f->m_rect.Height(), (title ? 20 : 0) + 4 * 22);
    QImage img(480, 140, QImage::Format_RGB32);
    img.fill(Qt::white);
    CDC dc;
    EXPECT_TRUE(dc.CreateOnImage(&img));
    f->Draw(&dc, f->m_rect);
    dc.DeleteDC();
    EXPECT_TRUE(img.save(QCoreApplication::applicationDirPath() + (title ? "/stat_summary_title.png" : "/stat_summary.png")));
    // The names' column fits its widest name, and the table is not wider than the frame.
    const auto& infos = f->m_pTable->GetColumnInfos();
    // Names, units and at least one value column. This is an ASSERT because infos[0] is read
    // below.
    ASSERT_GE(infos.size(), 3u);
    int total = 0;
    for (const auto& c : infos) total += c.Width;
    EXPECT_LE(total, f->m_rect.Width());
    EXPECT_EQ(f->GetMinWidth(), static_cast<int>(0.6 * infos[0].Width));
  }
}

TEST_F(SummaryTest, ArchivesOfEverySchema) {
  // Builds the bytes of a summary in an older schema: class tag, common base, then the part given
  // by the tail. The base always names population 12, so a schema that expects something else must
  // take it from its tail or fall back to all populations.
  auto write = [&](UINT schema, std::function<void(CArchive&)> tail) {
    frames_test::Bytes b = StoreWith([&](CArchive& ar) {
      ar.WriteClass(RUNTIME_CLASS(CStatisticalSummaryReserve));
      CStatisticalReserve base;
      // Takes the place in the archive's object map that WriteObject would have given the frame,
      // so that later object numbers agree with what the loader counts.
      ar.MapObject(&base);
      base.m_bAllData = FALSE;
      base.m_nGroupUid = 12;
      WriteOldBase(ar, base, schema == 5);
      tail(ar);
    });
    // A new class starts with the tag 0xFFFF and then its schema, so byte 2 is the schema's low
    // byte. WriteClass wrote the current one there.
    b[2] = static_cast<BYTE>(schema);
    return b;
  };
  // Writes the counts as asked but at most three names, so a count of 0x7FFFFFFF makes a short
  // archive that claims far more than it holds, and a count of -1 writes no name.
  auto lists = [](CArchive& ar, double height, LONG rows, LONG columns) {
    ar << height << rows;
    for (LONG i = 0; i < rows && i < 3; ++i) ar << CString(i == 0 ? u"Sz" : u"Sa");
    ar << columns;
    for (LONG i = 0; i < columns && i < 3; ++i) ar << CString(u"Max");
    model_archive::WriteZeros(ar, 64);
  };
  struct Case {
    UINT schema;
    std::function<void(CArchive&)> tail;
    bool allData;
    int rows;
  } cases[] = {
      {1, [](CArchive&) {}, true, 3},
      {2, [&](CArchive& ar) { ar << LONG(5); lists(ar, 30, 1, 1); }, true, 1},
      {3, [&](CArchive& ar) { ar << LONG(5) << LONG(0) << CString(u"P2"); lists(ar, 30, 1, 1); }, false, 1},
      {3, [&](CArchive& ar) { ar << LONG(5) << LONG(0) << CString(u"gone"); lists(ar, 30, 1, 1); }, true, 1},
      {4, [&](CArchive& ar) { ar << LONG(5) << LONG(0) << LONG(12); lists(ar, 30, 2, 1); }, false, 2},
      {5, [&](CArchive& ar) { ar << LONG(5); lists(ar, 30, 2, 1); }, false, 2},
  };
  for (const Case& c : cases) {
    auto back = Load<CStatisticalSummaryReserve>(write(c.schema, c.tail));
    ASSERT_TRUE(back) << c.schema;
    EXPECT_EQ(back->m_bAllData, c.allData) << c.schema;
    if (!c.allData) {
      EXPECT_EQ(back->GetGroupName(), CString(u"P2")) << c.schema;
    }
    EXPECT_EQ(back->m_RowList.GetSize(), c.rows) << c.schema;
    // The schema 1 archive ends at the base, so it has no colour, height or lists to compare and
    // its three rows are the defaults.
    if (c.schema > 1) {
      EXPECT_EQ(back->m_nBkColor, 5);
      EXPECT_EQ(back->m_dRowHeight, 30.0);
      EXPECT_EQ(back->m_RowList[0], CString(u"Sz"));
    }
    // An old archive is stored back in the current schema, so its bytes cannot be compared with
    // the input. The first store is compared with a second one made after loading it.
    const frames_test::Bytes again = Store(back.get());
    EXPECT_EQ(Store(Load<CStatisticalSummaryReserve>(again).get()), again) << c.schema;
  }
  // A row height below 1 or not a number, a count past what remains, a colour outside the table.
  EXPECT_EQ(LoadCause(write(5, [&](CArchive& ar) { ar << LONG(5); lists(ar, 0.5, 1, 1); })), CArchiveException::badIndex);
  // Not a number compares false with every bound, so a plain "below 1" test would let it through.
  EXPECT_EQ(LoadCause(write(5, [&](CArchive& ar) { ar << LONG(5); lists(ar, std::nan(""), 1, 1); })),
            CArchiveException::badIndex);
  EXPECT_EQ(LoadCause(write(5, [&](CArchive& ar) { ar << LONG(5); lists(ar, 22, 0x7FFFFFFF, 1); })),
            CArchiveException::endOfFile);
  EXPECT_EQ(LoadCause(write(5, [&](CArchive& ar) { ar << LONG(5); lists(ar, 22, 1, -1); })), CArchiveException::badIndex);
  EXPECT_EQ(LoadCause(write(5, [&](CArchive& ar) { ar << LONG(45); lists(ar, 22, 1, 1); })), CArchiveException::badIndex);
  // A row taller than a document is no layout; at the bound the table's height saturates there.
  for (double height : {2147483648.0, 4e9, 1e308})
    EXPECT_EQ(LoadCause(write(5, [&](CArchive& ar) { ar << LONG(5); lists(ar, height, 1, 1); })), CArchiveException::badIndex)
        << height;
  // Two parameters and the header make three rows, each as tall as the limit, so their sum must be
  // held at the limit instead of running past it.
  auto tallest = Load<CStatisticalSummaryReserve>(
      write(5, [&](CArchive& ar) { ar << LONG(5); lists(ar, kMaxDocumentCoordinate, 2, 1); }));
  ASSERT_TRUE(tallest);
  tallest->BuildTable();
  EXPECT_EQ(tallest->GetRect().bottom, kMaxDocumentCoordinate);
  // A copy has the lists, not the cells.
  auto f = Summary();
  ASSERT_TRUE(f->InitReserve());
  std::unique_ptr<CReserve> copy(f->Clone());
  auto* c = dynamic_cast<CStatisticalSummaryReserve*>(copy.get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->m_RowList.GetSize(), 3);
  EXPECT_EQ(c->m_pTable->GetCellCount(), 0);
}
