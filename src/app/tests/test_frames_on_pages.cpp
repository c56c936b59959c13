// Every frame the Studies, Illustrations and Statistics menus make on a profile and a surface, the
// document holding a population: one that shows a text or a table opens at its height, and one that
// grows near a page's end keeps the page whole: it and the frame under it each lie on one page,
// neither over the other. Every study names its results by what they are: the same names on other
// heights of the same size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Application.h"
#include "Dialog.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "Reserve.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "StatisticsFiles.h"
#include "program_child.h"
#include "resource.h"

namespace frames_on_pages_test {

BOOL Cancel(CFileDialog*, std::vector<CString>&, DWORD&) { return FALSE; }
// A command that asks something first makes no frame here.
void CancelDialog(CDialog* pDlg) { pDlg->EndDialog(IDCANCEL); }

// The commands of a menu bar popup, as it shows for the current studiable; items that open a dialog
// first ("...") are left out.
std::vector<UINT> Commands(CMainFrame* frame, const char16_t* title) {
  std::vector<UINT> ids;
  CMenu* bar = frame->GetMenu();
  frame->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(bar->m_hMenu));
  for (int i = 0; i < static_cast<int>(bar->GetMenuItemCount()); ++i) {
    CString text;
    bar->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    text.Remove(u'&');
    if (text != title) continue;
    CMenu* popup = bar->GetSubMenu(i);
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), i);
    for (int k = 0; k < static_cast<int>(popup->GetMenuItemCount()); ++k) {
      const UINT id = popup->GetMenuItemID(k);
      CString item;
      popup->GetMenuString(static_cast<UINT>(k), item, MF_BYPOSITION);
      if (id == 0 || id == static_cast<UINT>(-1) || item.Find(u"...") >= 0 || !program_child::Enabled(frame, id)) continue;
      ids.push_back(id);
    }
  }
  return ids;
}

BOOL AnswerSource(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files.assign(1, CString::FromUtf8(std::string(std::getenv("TMPDIR")) + "/population.sts"));
  return TRUE;
}

// Two populations of documents whose results files hold a dozen parameters, taken as the document's
// population the way a user picks its source: the statistics frames have values to show, and a
// summary of a row per parameter is taller than the room left near a page's end.
void LoadPopulation(CMainFrame* frame) {
  static const char16_t* const kParameters[] = {u"Sa",  u"Sq",  u"Sp",  u"Sv",  u"Sz",  u"Ssk",
                                                u"Sku", u"Sdq", u"Sdr", u"Str", u"Sal", u"Std"};
  const std::string dir = std::getenv("TMPDIR");
  TStatFileGroupList groups;
  int k = 0;
  for (const char16_t* name : {u"Lot A", u"Lot B"}) {
    auto g = std::make_unique<TStatFileGroup>();
    g->m_strName = name;
    g->m_nUid = static_cast<int>(groups.size()) + 1;
    for (int d = 0; d < 3; ++d, ++k) {
      const std::string doc = dir + "/lot" + std::to_string(k) + ".qrl";
      std::ofstream(doc) << "doc";
      CResultManager r(nullptr);
      for (int p = 0; p < 12; ++p) r.AddResult(1, kParameters[p], u"µm", 1.5 * p + 0.25 * k, u"");
      r.WriteResultsForStatistics(GetDocumentResultsFileName(CString::FromUtf8(doc)));
      g->m_Files.AddTail(CString::FromUtf8(doc));
    }
    groups.push_back(std::move(g));
  }
  CResultManager numbering(nullptr);
  WriteStatisticsDefinitionFile(CString::FromUtf8(dir + "/population.sts"), groups, numbering);
  CFileDialog::s_pfnAnswer = &AnswerSource;
  frame->SendMessage(WM_COMMAND, ID_APPLY_ANALYSIS_TO_POPULATION);
  CFileDialog::s_pfnAnswer = &Cancel;
}

bool OnOnePage(const CReserve* r, int nPageHeight) {
  return r->m_rect.Height() > nPageHeight - 40 || r->m_rect.top / nPageHeight == (r->m_rect.bottom - 1) / nPageHeight;
}

void Drive(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = dynamic_cast<CKXView*>(frame->GetActiveView());
  if (!doc || !view) std::_Exit(4);
  CFileDialog::s_pfnAnswer = &Cancel;
  CDialog::s_pfnModalShown = &CancelDialog;
  bool ok = true;
  int texts = 0;
  std::set<std::string> grown;
  for (const bool profile : {true, false}) {
    doc->SetModifiedFlag(FALSE);
    doc->OnNewDocument();
    CKXObject* studiable = program_child::Filled(new CKXMatrix16(profile ? 600 : 40, profile ? 1 : 30), u"Sample");
    doc->AddToBank(nullptr, studiable, TRUE);
    doc->m_pCurrentStudiable = studiable;
    LoadPopulation(frame);
    std::vector<UINT> commands = Commands(frame, u"Studies");
    for (const char16_t* menu : {u"Illustrations", u"Statistics"})
      for (UINT id : Commands(frame, menu)) commands.push_back(id);
    for (UINT id : commands) {
      doc->m_Reserves.DeleteAll();
      doc->m_nPageCount = 1;
      doc->RecalcPageExtent(nullptr);
      doc->UpdateAllViews(nullptr, 7, nullptr);
      doc->m_pCurrentStudiable = studiable;
      frame->SendMessage(WM_COMMAND, id);
      if (doc->m_Reserves.IsEmpty()) continue;
      CReserve* made = doc->m_Reserves.GetTail();
      const char* name = made->GetRuntimeClass()->m_lpszClassName;
      const bool text = made->HasTextEditor();
      // Its contents asked again: a text's height, and the layout a table of results takes after a
      // computation.
      auto ask = [&] {
        made->RequestTextResize();
        made->UpdateAfterRecompute();
      };
      // Opened at its contents: asked again, it keeps its size.
      const CRect opened = made->m_rect;
      ask();
      const bool fitted = made->m_rect == opened;
      const CRect asked = made->m_rect;
      // Near the end of the first page, shorter than its contents, with a frame under it: grown back,
      // it would cross the page's end by a third of its height.
      const int G = doc->m_nPageHeight;
      const int m = view->GetPageMargin();
      const int top = G - std::max(2 * opened.Height() / 3, 80);
      made->SetRect(CRect(m, top, m + opened.Width(), top + 30));
      made->m_nPage = 1;
      auto* below = new CReserve(view, CRect(m, top + 30 + m, m + 200, top + 50 + m));
      doc->AddReserve(below, 33000);
      ask();
      if (made->m_rect.Height() == 30 && !text) continue;  // a chart: it keeps the size it is given
      if (made->m_rect.Height() != 30) grown.insert(name);
      if (text) ++texts;
      CRect common;
      const bool kept = OnOnePage(made, G) && OnOnePage(below, G) && !common.IntersectRect(&made->m_rect, &below->m_rect) &&
                        made->m_rect.bottom <= doc->m_nTotalHeight && below->m_rect.bottom <= doc->m_nTotalHeight;
      ok = ok && fitted && kept;
      std::fprintf(stderr, "%s %u %s on the %s: fitted=%d kept=%d (opened %dx%d, asked again %dx%d, now %d..%d, below %d..%d, "
                   "pages %d)\n",
                   fitted && kept ? "ok" : "DIFFERS", id, name, profile ? "profile" : "surface", fitted, kept,
                   opened.Width(), opened.Height(), asked.Width(), asked.Height(), made->m_rect.top, made->m_rect.bottom, below->m_rect.top,
                   below->m_rect.bottom, doc->m_nPageCount);
    }
  }
  CFileDialog::s_pfnAnswer = nullptr;
  CDialog::s_pfnModalShown = nullptr;
  doc->SetModifiedFlag(FALSE);
  std::fprintf(stderr, "text frames: %d\n", texts);
  std::fflush(stderr);
  // The statistics' table is among the frames that grew: the population reached it.
  if (!ok || texts == 0 || !grown.count("CStatisticalSummaryReserve")) std::_Exit(1);
}

// The names of the results the frames of a document publish.
std::set<std::string> ResultNames(CKXDocument* doc) {
  std::set<std::string> names;
  if (!doc->m_pResultManager) return names;
  for (POSITION pos = doc->m_pResultManager->GetHolders().GetHeadPosition(); pos;) {
    std::string name = doc->m_pResultManager->GetHolders().GetNext(pos)->m_strLabel.ToUtf8().c_str();
    // A result given once per feature found (a step, a motif) is numbered: how many are found is
    // the data's, the name is not.
    if (const size_t open = name.rfind('('); open != std::string::npos && name.back() == ')' &&
        name.find_first_not_of("0123456789", open + 1) == name.size() - 1)
      name.erase(open);
    names.insert(name);
  }
  return names;
}

void NamesWithoutValues(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  if (!doc || !frame->GetActiveView()) std::_Exit(4);
  CFileDialog::s_pfnAnswer = &Cancel;
  CDialog::s_pfnModalShown = &CancelDialog;
  bool ok = true;
  int studies = 0;
  for (const bool profile : {true, false}) {
    const int nx = profile ? 600 : 48, ny = profile ? 1 : 36;
    // Two studiables of one size and one sampling, their heights apart.
    auto make = [&](double k) {
      auto* m = program_child::Filled(new CKXMatrix16(nx, ny), u"Sample");
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
          m->At(x, y) = static_cast<LONG>(std::lround(800 * std::sin(x * k) * std::cos(y * 0.2) + 3 * x * k + 40 * y));
      m->RecomputeZRange();
      return m;
    };
    doc->SetModifiedFlag(FALSE);
    doc->OnNewDocument();
    CKXObject* probe = make(0.3);
    doc->AddToBank(nullptr, probe, TRUE);
    doc->m_pCurrentStudiable = probe;
    const std::vector<UINT> commands = Commands(frame, u"Studies");
    for (UINT id : commands) {
      std::set<std::string> seen[2];
      for (int k = 0; k < 2; ++k) {
        doc->SetModifiedFlag(FALSE);
        doc->OnNewDocument();
        CKXObject* studiable = make(k ? 0.11 : 0.3);
        doc->AddToBank(nullptr, studiable, TRUE);
        doc->m_pCurrentStudiable = studiable;
        frame->SendMessage(WM_COMMAND, id);
        seen[k] = ResultNames(doc);
      }
      if (seen[0].empty() && seen[1].empty()) continue;
      ++studies;
      const bool same = seen[0] == seen[1];
      ok = ok && same;
      if (!same) {
        std::string only;
        for (const std::string& n : seen[0])
          if (!seen[1].count(n)) only += " [" + n + "]";
        for (const std::string& n : seen[1])
          if (!seen[0].count(n)) only += " {" + n + "}";
        std::fprintf(stderr, "DIFFERS %u on the %s:%s\n", id, profile ? "profile" : "surface", only.c_str());
      }
    }
  }
  CFileDialog::s_pfnAnswer = nullptr;
  CDialog::s_pfnModalShown = nullptr;
  doc->SetModifiedFlag(FALSE);
  std::fprintf(stderr, "studies with results: %d\n", studies);
  std::fflush(stderr);
  if (!ok || studies == 0) std::_Exit(1);
}

}  // namespace frames_on_pages_test

TEST(FramesOnPages, TextFramesOpenAtTheirTextAndGrowingKeepsThePage) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string dir = program_child::Folder("quorlands-frames-on-pages-", "run");
  EXPECT_EXIT(program_child::RunProgram(dir, frames_on_pages_test::Drive), testing::ExitedWithCode(0), "text frames: ");
  std::filesystem::remove_all(dir);
}

TEST(FramesOnPages, EveryStudyNamesItsResultsWithoutTheirValues) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string dir = program_child::Folder("quorlands-result-names-", "run");
  EXPECT_EXIT(program_child::RunProgram(dir, frames_on_pages_test::NamesWithoutValues), testing::ExitedWithCode(0),
              "studies with results: ");
  std::filesystem::remove_all(dir);
}
