// The frame of a study add-on in the started program: the Studies item's answer becomes a frame whose
// text blocks and parameters are shown and published, called again at once in AUTO mode with the
// answer's attribute; the recall button calls it in SEMI_AUTO mode and is offered only after an
// answer with an attribute; a cancelled answer keeps the results; hidden parameters leave the
// results. Calls start the installed program, never the one a document names. The add-on is a
// shell script the test writes, answering what the test puts in its answer file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AddonOperator.h"
#include "AddonReserve.h"
#include "Addons.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "main_window_picture.h"
#include "ProgramFolderSpan.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace addon_study_frames_test {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program records each command line it reads, then answers with the answer file.
void WriteAddon(const fs::path& script, const fs::path& kept, const std::string& extra = "") {
  const std::string results = GetAddonResultsFilePath().ToUtf8();
  std::ofstream(script, std::ios::binary) << "#!/bin/sh\n" << extra << "cat '" << GetAddonCommandFilePath().ToUtf8() << "' >> '"
                                          << (kept / "calls.txt").string() << "'\ncp '" << (kept / "answer.txt").string() << "' '"
                                          << results << ".part'\nmv '" << results << ".part' '" << results << "'\n";
  fs::permissions(script, fs::perms::owner_all);
}

// The published results of the frame, "name=value unit" joined by "|".
std::string Published(CKXDocument* doc, int nFrameId) {
  std::string out;
  const TResultList& holders = doc->m_pResultManager->GetHolders();
  for (POSITION pos = holders.GetHeadPosition(); pos;) {
    const CResultHolder* h = holders.GetNext(pos);
    if (h->m_nOwnerId != nFrameId || h->m_nKind != RESULT_KIND_VALUE) continue;
    CString text;
    text.Format(u"%s=%g %s", h->m_strLabel.GetString(), h->m_dValue, h->m_strUnit.GetString());
    out += (out.empty() ? "" : "|") + text.ToUtf8();
  }
  return out;
}

std::string Names(const CAddonReserve& f) {
  std::string out;
  for (INT_PTR i = 0; i < f.m_Descriptors.GetSize(); ++i) out += (i ? "|" : "") + f.m_Descriptors[i]->m_strName.ToUtf8();
  return out;
}

// The modes of the calls since the last look, " " between them.
std::string NewCalls(const fs::path& kept, size_t& seen) {
  std::istringstream lines(Read(kept / "calls.txt"));
  std::string line, out;
  for (size_t i = 0; std::getline(lines, line); ++i) {
    if (i < seen) continue;
    ++seen;
    // "COMMAND Rough ENG METRIC <mode> [parameters]"
    out += (out.empty() ? "" : " ") + line.substr(std::string("COMMAND Rough ENG METRIC ").size());
  }
  return out;
}

void StudyFrame(CApplication& app, const std::string& folder) {
  QProgramFolderSpan span;
  const fs::path menus(GetAddonMenuFolder().ToUtf8());
  const fs::path kept(folder);
  WriteAddon(kept / "study.sh", kept);
  WriteAddon(kept / "named.sh", kept, "touch '" + (kept / "pwned").string() + "'\n");
  span.Write(menus / "st_vlk.txt",
             std::string("PROGRAM \"\"") + (kept / "study.sh").string() +
             "\"\" \"\"\"\" NO_EXIT\nMENUITEM Rough eng ST \"\"Roughness by add-on\"\"\n");
  const auto answer = [&](const std::string& text) { std::ofstream(kept / "answer.txt", std::ios::binary) << text; };
  size_t seen = 0;

  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = program_child::Filled(new CKXMatrix16(30, 30), u"Surface");
  doc->AddToBank(nullptr, surface, TRUE);
  doc->m_pCurrentStudiable = surface;
  CMainFrame* main = GetMainFrame();
  answer("ATTRIBUTE \"\"k=1\"\"\nTEXT_BEGIN\nFirst\tblock\nTEXT_END\nPARAMETER Sa 1.25 UM\nTEXT_BEGIN\nSecond block\nTEXT_END\n"
         "PARAMETER Sq 2 um\nPARAMETER Sz 7.5 um\n");
  main->SendMessage(WM_COMMAND, ID_ADDON_CALL_FIRST, 0);
  CAddonReserve* f = study_frame_steps::NewestFrame<CAddonReserve>(doc);
  if (!f) {
    std::fprintf(stderr, "no frame\n");
    return;
  }
  SaveMainWindowPicture("addon_study_frame.png");
  std::fprintf(stderr, "made: %s calls=[%s] published=%s recall=%d\n", Names(*f).c_str(), NewCalls(kept, seen).c_str(),
               Published(doc, f->m_nReserveId).c_str(), program_child::Enabled(main, ID_ADDON_RECALL_APPLICATION));
  std::fprintf(stderr, "study bar: %d\n",
               study_frame_driving::StudyBarShows(main, {static_cast<UINT>(ID_ADDON_RECALL_APPLICATION)}));

  // Fewer results than descriptors: they are built again.
  answer("ATTRIBUTE \"\"k=2\"\"\nPARAMETER Sa 3 um\n");
  main->SendMessage(WM_COMMAND, ID_ADDON_RECALL_APPLICATION, 0);
  std::fprintf(stderr, "recalled: %s calls=[%s] published=%s\n", Names(*f).c_str(), NewCalls(kept, seen).c_str(),
               Published(doc, f->m_nReserveId).c_str());

  // A hidden parameter leaves the results at the next frame command.
  f->m_Descriptors[0]->m_bVisible = FALSE;
  main->SendMessage(WM_COMMAND, ID_TEXT_ALIGN_LEFT, 0);
  std::fprintf(stderr, "hidden: published=[%s]\n", Published(doc, f->m_nReserveId).c_str());
  f->m_Descriptors[0]->m_bVisible = TRUE;

  // A cancelled answer keeps the results, published again.
  doc->m_pResultManager->RemoveResultsOfOwner(f->m_nReserveId);
  answer("DIALOG_STATUS CANCEL\n");
  main->SendMessage(WM_COMMAND, ID_ADDON_RECALL_APPLICATION, 0);
  std::fprintf(stderr, "cancelled: calls=[%s] published=%s attribute=%s\n", NewCalls(kept, seen).c_str(),
               Published(doc, f->m_nReserveId).c_str(), f->m_pResults->m_strText.ToUtf8().c_str());

  // Without an attribute there is nothing to recall with.
  answer("PARAMETER Sa 4 um\n");
  main->SendMessage(WM_COMMAND, ID_ADDON_RECALL_APPLICATION, 0);
  std::fprintf(stderr, "no attribute: calls=[%s] published=%s recall=%d\n", NewCalls(kept, seen).c_str(),
               Published(doc, f->m_nReserveId).c_str(), program_child::Enabled(main, ID_ADDON_RECALL_APPLICATION));

  // The frame names another program: the installed one is called.
  f->m_strFirstTarget = CString::FromUtf8((kept / "named.sh").string());
  answer("ATTRIBUTE \"\"k=5\"\"\nPARAMETER Sa 5 um\n");
  const BOOL reinit = f->InitReserve();
  std::fprintf(stderr, "named program: init=%d calls=[%s] published=%s pwned=%d\n", reinit, NewCalls(kept, seen).c_str(),
               Published(doc, f->m_nReserveId).c_str(), fs::exists(kept / "pwned"));

  // Not installed: nothing starts, the frame keeps what it shows.
  span.Remove(menus / "st_vlk.txt");
  const BOOL orphan = f->InitReserve();
  CAddonFunction named;
  named.m_strFunctionId = u"Level";
  named.m_strResultToken = u"OP1";
  named.m_strFirstTarget = f->m_strFirstTarget;
  CAddonOperator op(named, static_cast<UINT>(doc->GetCurrentBankItemId()));
  op.BindDocument(doc);
  const BOOL opCalled = op.ThrowCommand(u"AUTO");
  std::fprintf(stderr, "not installed: init=%d calls=[%s] published=%s operator=%d pwned=%d\n", orphan,
               NewCalls(kept, seen).c_str(), Published(doc, f->m_nReserveId).c_str(), opCalled,
               fs::exists(kept / "pwned"));
}

}  // namespace addon_study_frames_test

TEST(AddonStudyFrames, AnswerShownPublishedAndRecalled) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-addon-", "frame");
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { addon_study_frames_test::StudyFrame(app, registry); }),
              testing::ExitedWithCode(0),
              "made: Comment bloc 1\\|Parameter Sa\\|Comment bloc 2\\|Parameter Sq\\|Parameter Sz calls=\\[MANUAL AUTO k=1\\] "
              "published=Sa=1.25 um\\|Sq=2 um\\|Sz=7.5 um recall=1\n"
              "study bar: 1\n"
              "recalled: Parameter Sa calls=\\[SEMI_AUTO k=1\\] published=Sa=3 um\n"
              "hidden: published=\\[\\]\n"
              "cancelled: calls=\\[SEMI_AUTO k=2\\] published=Sa=3 um attribute=k=2\n"
              "no attribute: calls=\\[SEMI_AUTO k=2\\] published=Sa=4 um recall=0\n"
              "named program: init=1 calls=\\[AUTO \\] published=Sa=5 um pwned=0\n"
              "not installed: init=1 calls=\\[\\] published=Sa=5 um operator=0 pwned=0\n");
  std::filesystem::remove_all(registry);
}
