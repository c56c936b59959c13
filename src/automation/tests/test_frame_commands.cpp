// Command files that reach frames, operators, results and preferences: external values and texts,
// modify commands, the statistics population, the microroughness filter of later loads, pictures in
// bitmap frames and the refresh of the bank from its files.
#include <gtest/gtest.h>

#include <cmath>

#include "BitmapReserve.h"
#include "StatisticsFiles.h"
#include "keyword_fixture.h"

namespace keyword_commands_test {

// Runs command lines through Run against the document m_doc and checks where each one ends up. A
// test first fills m_doc with frames, bank items or files, then runs its lines. It reads the
// outcome from what the frames and operators recorded (m_received, m_commands, m_modes), from the
// document or preferences, and from the status and the log. Document and log carry over from one
// case of a table to the next, so the loops clear or reset what they compare and search only the
// text the log has gained since the case began.
class FrameCommandsTest : public KeywordTest {
 protected:
  // The frame goes to the tail of the normal page's list, so of two frames with the same id the
  // one added later is the last. The modify test depends on this order.
  CPointsFrame* AddFrame(int nId) {
    auto* frame = new CPointsFrame(nId, -1);
    frame->m_pDocument = m_doc.get();
    m_doc->m_Reserves.AddTail(frame);
    return frame;
  }
  // Derives a new item from the bank item nInput through a CPlusOneOperator.
  CPlusOneOperator* Derive(UINT nInput) {
    // The operator is bound to the document before it runs, and its first result becomes the next
    // bank item. EXPECT is used because gtest's ASSERT macros need a function that returns void.
    auto* op = new CPlusOneOperator(nInput);
    op->BindDocument(m_doc.get());
    EXPECT_TRUE(op->RunOperator());
    m_doc->AddToBank(op, op->m_lstResults[0], TRUE);
    return op;
  }
  // Gives -1 when no bank item has the id or the item is not a CKXMatrix16.
  LONG FirstSample(int nId) const {
    const auto* m = dynamic_cast<const CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(nId));
    return m ? m->GetSamples()[0] : -1;
  }
};

TEST_F(FrameCommandsTest, ParametersAndTextBlocksReachTheirTextFrame) {
  CPointsFrame* frame = AddFrame(3);
  struct Case {
    CString line;
    bool bOk;
    std::string received;  // what frame 3 has been handed last; empty: nothing new
  } cases[] = {
      {u"PARAMETER Thickness 2.5 UM TEXTRES=3", true, "Thickness=2.50 um"},
      {u"EXTERNAL_PARAMETER  Width 1e-3 mm textres=3", true, "Width=0.00 mm"},
      {u"TEXT_BEGIN TEXTRES=3 first line\nsecond line\n", true, "first line\nsecond line\n"},
      {u"PARAMETER Lot 7 pcs", true, ""},                         // the document's own parameter
      {u"PARAMETER Far 1 mm TEXTRES=4294967299", true, ""},       // beyond int: no frame, not frame 3
      {u"TEXT_BEGIN TEXTRES=4294967299 far", true, ""},
      {u"PARAMETER Zero 1 mm TEXTRES=0", false, ""},
      {u"PARAMETER Huge 1e999 mm TEXTRES=3", false, ""},
      {u"PARAMETER Nan nan mm TEXTRES=3", false, ""},
      {u"TEXT_BEGIN TEXTRES=0 text", false, ""},
      {u"TEXT_BEGIN no frame named", false, ""},
  };
  // 4294967299 is 2^32 + 3: a number cut to 32 bits would become 3 and reach the frame, which the
  // empty received text rules out. The width of 1e-3 mm arrives as 0.00 because values are written
  // with two decimals.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.ToUtf8());
    frame->m_received.clear();
    // The log keeps the failures of earlier cases, so only the text after this length counts for
    // the present one.
    const size_t logged = Log().size();
    EXPECT_EQ(Run({u"STOP_ON_ERROR", c.line}), c.bOk);
    EXPECT_EQ(frame->m_received.empty() ? std::string() : frame->m_received.back(), c.received);
    const char* failure = c.line.Left(10) == u"TEXT_BEGIN" ? "Error in executing command: TEXT_BEGIN "
                                                             : "Error in executing command: PARAMETER ";
    // Checked both ways: a refused line must log its failure and an accepted one must not.
    // EXTERNAL_PARAMETER lines are looked up under the name PARAMETER.
    EXPECT_EQ(Log().substr(logged).find(failure) != std::string::npos, !c.bOk);
  }
  // The Lot line named no TEXTRES, so its value went to the result manager, and the later refused
  // lines must have left it there.
  EXPECT_DOUBLE_EQ(m_doc->m_pResultManager->GetExternalParameterValue(u"Lot"), 7);
}

TEST_F(FrameCommandsTest, ModifyCommandsReachTheLastFrameOfTheirIdAndTheNthBankItem) {
  CPointsFrame* first = AddFrame(35);
  CPointsFrame* last = AddFrame(35);
  AddToBank(4, 3);
  AddToBank(4, 3);
  // The two plain items are numbers 1 and 2, so the derived one is number 3. That is why INDEX=3
  // reaches this operator while INDEX=2 finds an item that no operator made.
  CPlusOneOperator* op = Derive(1);
  struct Case {
    CString line;
    std::string notTaken;  // the log line when no one takes the command
  } cases[] = {
      {u"MODIFY_RESERVE INDEX=35 RECALC_MAPS", ""},
      {u"MODIFY_RESERVE   RECALC_MAPS INDEX=35  ", ""},
      {u"MODIFY_RESERVE INDEX=35 DISPLAY_FLAT", "Error executing command line MODIFY_RESERVE DISPLAY_FLAT"},
      {u"MODIFY_RESERVE INDEX=36 RECALC_MAPS", "Error executing command line MODIFY_RESERVE RECALC_MAPS"},
      {u"MODIFY_RESERVE INDEX=4294967331 RECALC_MAPS", "Error executing command line MODIFY_RESERVE RECALC_MAPS"},
      {u"MODIFY_RESERVE RECALC_MAPS", "Error executing command line MODIFY_RESERVE RECALC_MAPS"},
      {u"MODIFY_OPERATOR INDEX=2 MOVE_BARS 1 2", "Error executing command line MODIFY_OPERATOR MOVE_BARS 1 2"},
      {u"MODIFY_OPERATOR INDEX=3 MOVE_BARS 1 2", ""},
      {u"MODIFY_OPERATOR INDEX=9 MOVE_BARS", "Error executing command line MODIFY_OPERATOR MOVE_BARS"},
  };
  // 4294967331 is 2^32 + 35, which must not be taken for frame 35.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.ToUtf8());
    const size_t logged = Log().size();
    // A modify command that no one takes is no error: even under STOP_ON_ERROR the run succeeds
    // and the status is good, and only the log tells of it.
    EXPECT_TRUE(Run({u"STOP_ON_ERROR", c.line}));
    EXPECT_TRUE(StatusOk());
    const std::string log = Log().substr(logged);
    if (c.notTaken.empty())
      EXPECT_EQ(log.find("Error executing command line"), std::string::npos) << log;
    else
      EXPECT_NE(log.find(c.notTaken), std::string::npos) << log;
  }
  EXPECT_TRUE(first->m_commands.empty());
  // DISPLAY_FLAT is recorded although the log calls it not taken: the frame was handed the command
  // and declined it. The INDEX word and the spaces around it are gone wherever they stood in the
  // line.
  EXPECT_EQ(last->m_commands, (std::vector<std::string>{"RECALC_MAPS", "RECALC_MAPS", "DISPLAY_FLAT"}));
  EXPECT_EQ(op->m_commands, (std::vector<std::string>{"MOVE_BARS 1 2"}));
}

TEST_F(FrameCommandsTest, AStatisticsPopulationFileImportsItsDocumentsResults) {
  TStatFileGroupList groups;
  auto group = std::make_unique<TStatFileGroup>();
  group->m_strName = u"Lot";
  group->m_nUid = 1;
  const double values[] = {1.5, 2.5};
  for (int i = 0; i < 2; ++i) {
    const CString doc = Data("doc" + std::to_string(i) + ".qrl");
    // The document file holds no results, so the values can only come from the results file
    // written for it below.
    std::ofstream(doc.ToUtf8()) << "doc";
    CKXDocument owner;
    owner.m_pResultManager->AddResult(1, u"Sa", u"\u00B5m", values[i], u"");
    ASSERT_TRUE(owner.m_pResultManager->WriteResultsForStatistics(GetDocumentResultsFileName(doc)));
    group->m_Files.AddTail(doc);
  }
  groups.push_back(std::move(group));
  const CString sts = Data("population two.sts");
  ASSERT_TRUE(WriteStatisticsDefinitionFile(sts, groups, *m_doc->m_pResultManager));
  // Cleared so that the modified flag checked after the run can only come from the command.
  m_doc->SetModifiedFlag(FALSE);
  ASSERT_TRUE(Run({u"ASSOCIATE_STAT_POPULATION_FILE " + sts}));
  EXPECT_TRUE(StatusOk()) << Status();
  EXPECT_EQ(m_doc->GetStatPopulationFile(), sts);
  EXPECT_TRUE(m_doc->IsModified());
  EXPECT_EQ(m_doc->m_pResultManager->GetGroupSiteCountByName(u"Lot"), 2);
  CArray<double, double> got;
  CString unit;
  m_doc->m_pResultManager->GetParameterSiteValues(u"Lot", FALSE, u"Sa", got, unit);
  // One value per document, in the order the files were added to the group.
  ASSERT_EQ(got.GetSize(), 2);
  EXPECT_DOUBLE_EQ(got[0], 1.5);
  EXPECT_DOUBLE_EQ(got[1], 2.5);
}

TEST_F(FrameCommandsTest, SetMicroroughnessSetsTheFilterOfLaterLoads) {
  CMicroroughnessPrefs& prefs = GetPreferences().m_MicroroughnessPrefs;
  struct Case {
    CString argument;
    bool bOk;
    BOOL bFilter;
    int nChoice;
    double dCutoff;  // millimetres
    const char* log;
  } cases[] = {
      {u"enable 2.5 um", true, TRUE, 0, 0.0025, ""},
      {u"disable 8 \u00B5m", true, FALSE, 1, 0.008, ""},
      {u"Enable   25 um", true, TRUE, 2, 0.025, ""},
      {u"ENABLE 0.01 mm", true, TRUE, 3, 0.01, ""},
      {u"enable 250 \u00C5", true, TRUE, 3, 2.5e-5, ""},
      {u"enable 100000 nin", true, TRUE, 3, 0.00254, ""},  // 2.54 µm: not the standard 2.5 µm
      {u"enable 1 A", true, TRUE, 3, 1e-7, ""},
      {u"switch 2.5 um", false, 0, 0, 0, "ERROR: unknown 1st argument \"switch\" for the command SET_MICROROUGHNESS"},
      {u"enable 2.5 s", false, 0, 0, 0, "ERROR: the unit \"s\" used for the command SET_MICROROUGHNESS must be"},
      {u"enable 1 kin", false, 0, 0, 0, "ERROR: the unit \"kin\""},  // no factor is known for it
      {u"enable 0 um", false, 0, 0, 0, "ERROR: the cut-off \"0 um\" of the command SET_MICROROUGHNESS"},
      {u"enable -2 um", false, 0, 0, 0, "ERROR: the cut-off \"-2 um\""},
      {u"enable inf mm", false, 0, 0, 0, "ERROR: the cut-off \"inf mm\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument.ToUtf8());
    // 7 is no value the command sets, so a field still at 7 was not touched.
    prefs.m_bFilter = 7;
    prefs.m_nCutoffChoice = 7;
    prefs.m_dCustomCutoff = 7;
    const size_t logged = Log().size();
    EXPECT_EQ(Run({u"STOP_ON_ERROR", u"SET_MICROROUGHNESS " + c.argument}), c.bOk);
    if (!c.bOk) {
      EXPECT_NE(Log().substr(logged).find(c.log), std::string::npos) << Log().substr(logged);
      EXPECT_EQ(prefs.m_nCutoffChoice, 7);  // left as it was
      continue;
    }
    EXPECT_EQ(prefs.m_bFilter, c.bFilter);
    EXPECT_EQ(prefs.m_nCutoffChoice, c.nChoice);
    // The tolerance is relative, as the cut-offs run from 1e-7 to 0.025 mm. For 100000 nin, 1e-4
    // inch times 25.4 gives 0.00254 mm, which this keeps well apart from the standard 0.0025.
    EXPECT_NEAR(prefs.m_dCustomCutoff, c.dCutoff, c.dCutoff * 1e-9);
  }
  // The preferences are not part of the test's document, so the defaults are put back for whatever
  // runs next.
  prefs = CMicroroughnessPrefs();
}

TEST_F(FrameCommandsTest, RefreshReadsTheFilesAgainAndReRunsWhatDerivesFromThem) {
  const CString path = Surface("a.vlk", 5, 4);
  ASSERT_TRUE(m_doc->LoadAndInsertSurface(path, -1, nullptr));
  const CString gone = Surface("gone.vlk", 6, 4);
  ASSERT_TRUE(m_doc->LoadAndInsertSurface(gone, -1, nullptr));
  AddToBank(7, 4);  // no file
  // Bank numbers by now: 1 is a.vlk, 2 is gone.vlk, 3 has no file, and 4 is derived from 1.
  CPlusOneOperator* op = Derive(1);
  CKXObject* old = m_doc->m_Bank.FindStudiableById(1);
  CKXObject* kept = m_doc->m_Bank.FindStudiableById(2);
  m_doc->m_pCurrentStudiable = old;
  // The file changes on disk; the other one is no surface file any more.
  auto changed = ftest::MakeSurface(5, 4, 3000);
  ASSERT_TRUE(SaveVelkObject(path, changed.get()));
  std::ofstream(gone.ToUtf8(), std::ios::trunc) << "garbage";
  // The expected sample is read back from the saved file, so it includes whatever saving and
  // loading do to the values.
  const LONG expected = [&] {
    std::unique_ptr<CKXObject> back(LoadVelkFile(path, TRUE, FALSE, FALSE));
    return static_cast<CKXMatrix16*>(back.get())->GetSamples()[0];
  }();
  ASSERT_TRUE(Run({u"REFRESH_INTERMEDIATE"}));
  EXPECT_TRUE(StatusOk()) << Status();
  CKXObject* fresh = m_doc->m_Bank.FindStudiableById(1);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(FirstSample(1), expected);
  EXPECT_EQ(FirstSample(4), expected + 1);  // re-run on the new studiable
  EXPECT_EQ(m_doc->m_pCurrentStudiable, fresh);
  // A file that can no longer be read leaves its old item in the bank, and the refresh still
  // counts as a success.
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(2), kept);
  // The operator notes the macro mode of each re-run: 5 for REFRESH_INTERMEDIATE, 4 for
  // REFRESH_COMPLETE and for refresh in lower case. Outside a refresh the mode is 0.
  EXPECT_EQ(op->m_modes, (std::vector<int>{5}));
  EXPECT_EQ(m_doc->m_nMacroMode, 0);

  ASSERT_TRUE(Run({u"REFRESH_COMPLETE", u"refresh"}));
  EXPECT_EQ(op->m_modes, (std::vector<int>{5, 4, 4}));
  EXPECT_EQ(m_doc->m_nMacroMode, 0);

  // A re-run that runs out of memory fails the refresh; the mode is back all the same.
  op->m_bThrow = TRUE;
  EXPECT_FALSE(Run({u"STOP_ON_ERROR", u"REFRESH_INTERMEDIATE", u"WAIT 1"}));
  EXPECT_EQ(m_doc->m_nMacroMode, 0);
  EXPECT_NE(Log().find("ERROR: the refresh of the bank failed"), std::string::npos);
  op->m_bThrow = FALSE;
}

TEST_F(FrameCommandsTest, LoadImageReplacesTheNthBitmapFrameOfThePageAsked) {
  // A 3 x 2 picture.
  const fs::path picture = m_dir / "data" / "picture.bmp";
  {
    // The inner block closes the stream, so the whole picture is on disk before a command loads
    // it.
    std::ofstream out(picture, std::ios::binary);
    const unsigned char header[] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,
                                    1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    // A row of 3 pixels takes 9 bytes, padded to 12. Two rows make 24, and with the 54 bytes of
    // header the file has the 78 its header states.
    for (int i = 0; i < 24; ++i) out.put(static_cast<char>(i * 10));
  }
  const CString file = CString::FromUtf8(picture.string());
  auto addBitmaps = [&](CReserveList& list, int n) {
    std::vector<CBitmapReserve*> frames;
    for (int i = 0; i < n; ++i) {
      // Each frame is 50 high and starts 60 below the one before, so they do not overlap: 10 to
      // 60, then 70 to 120.
      auto* b = new CBitmapReserve(nullptr, CRect(10, 10 + 60 * i, 60, 60 + 60 * i));
      b->m_pDocument = m_doc.get();
      list.AddTail(b);
      frames.push_back(b);
    }
    return frames;
  };
  const std::vector<CBitmapReserve*> master = addBitmaps(m_doc->m_MasterReserves, 2);
  const std::vector<CBitmapReserve*> page = addBitmaps(m_doc->m_Reserves, 1);
  ASSERT_TRUE(Run({u"LOAD_IMAGE \"" + file + u"\" MASTER_PAGE 2"}));
  EXPECT_TRUE(StatusOk()) << Status();
  EXPECT_FALSE(master[0]->m_Picture.HasPicture());
  EXPECT_TRUE(master[1]->m_Picture.HasPicture());
  EXPECT_FALSE(page[0]->m_Picture.HasPicture());
  EXPECT_FALSE(m_doc->m_bMasterPageMode);  // back on the page it was on
  EXPECT_EQ(m_doc->m_Reserves.GetHead(), page[0]);

  // On the master page, the normal page's first frame; then back on the master page.
  m_doc->OnMasterPage();
  ASSERT_TRUE(Run({u"LOAD_IMAGE " + file + u" NORMAL_PAGE 1"}));
  EXPECT_TRUE(page[0]->m_Picture.HasPicture());
  EXPECT_TRUE(m_doc->m_bMasterPageMode);
  // m_Reserves holds the frames of the page being shown, so in master page mode its head is a
  // master frame. The checks therefore use the pointers kept in master and page.
  EXPECT_EQ(m_doc->m_Reserves.GetHead(), master[0]);
  m_doc->OnNormalPage();

  // Without a page view no new frame can be made (the program makes one through its view): the
  // command still goes on, with a trace line.
  ASSERT_TRUE(Run({u"LOAD_IMAGE \"" + file + u"\" NORMAL_PAGE 2"}));
  // The page has one frame, so number 2 would have to be a new one, and none was added.
  EXPECT_EQ(m_doc->m_Reserves.GetCount(), 1);
  EXPECT_NE(Log().find("ERROR: LOAD_IMAGE: no page view"), std::string::npos);
}

}  // namespace keyword_commands_test
