// Every operator command of the filtering-to-thresholding and of the series, disc and pair groups run
// in a started program of its own: each command sent to the main frame on a current studiable of each
// kind it applies to leaves its bank entries, named as the user sees them, and is disabled on the
// kinds it does not apply to. Dialogs answer with the stored settings; where a second input is
// chosen in the dialog, the host scripts that choice.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "BankItem.h"
#include "BinaryMatrix.h"
#include "CmdUI.h"
#include "DiscMatrix.h"
#include "Dialog.h"
#include "FileDialog.h"
#include "FloatingBankWnd.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXStatusBar.h"
#include "KXView.h"
#include "OperatorCatalogue.h"
#include "MainFrame.h"
#include "ToolBar.h"
#include "MessageBoxes.h"
#include "WindowLooks.h"
#include "OperatorHost.h"
#include "ProfileAccess.h"
#include "ProfileExtractionOperator.h"
#include "ProfilePairOperators.h"
#include "PropertySheet.h"
#include "RegistryGroup.h"
#include "Reserve.h"
#include "SeriesAdditionOperator.h"
#include "StressOperator.h"
#include "SurfaceCombinationOperators.h"
#include "offscreen_screen.h"
#include "program_child.h"
#include "operator_program.h"
#include "resource.h"

namespace operator_runs_test {

std::string Folder(const char* name) { return operator_program::Folder("quorlands-opruns-", name); }

// The program's host with the dialogs of chosen classes answered by a script; every other dialog
// answers OK with the operator's stored settings, as the program does.
class CScriptedProgramHost : public IOperatorHost {
 public:
  CKXDocument* GetActiveDocument() override { return GetApplication()->GetActiveDocument(); }
  BOOL AddDefaultStudy(CView* pView, CKXObject* pResult, int nPosition) override {
    if (auto* view = dynamic_cast<CKXView*>(pView)) view->CreateReserve(32900, pResult, nPosition);
    return TRUE;
  }
  BOOL RunDialog(COperatorDialogRecord& record) override {
    return m_script ? m_script(record) : TRUE;
  }
  std::function<BOOL(COperatorDialogRecord&)> m_script;
};

// The program with the scripted host installed; the child ends with 0 when body says all was as expected.
template <class Body>
void RunScripted(const std::string& registry, Body body) {
  operator_program::RunProgram(registry, [&](CApplication& app) {
    CScriptedProgramHost host;
    IOperatorHost* previous = SetOperatorHost(&host);
    const bool ok = body(app, host);
    SetOperatorHost(previous);
    return ok ? 0 : 1;
  });
}

// A run of the scripted program in a settings folder of its own (named by folder), whose child must
// end with 0 and print what expected matches.
template <class Body>
void ExpectScriptedRun(const char* folder, Body body, const char* expected = "") {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = Folder(folder);
  EXPECT_EXIT(RunScripted(registry, body), testing::ExitedWithCode(0), expected);
  std::filesystem::remove_all(registry);
}

// Studiables in mm with 1 µm steps and 1 nm heights.
template <class T>
T* Units(T* m) {
  for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) {
    m->SetStepUnit(axis, u"mm");
    m->SetLengthUnit(axis, u"mm");
    m->SetUnitRatio(axis, 1.0);
  }
  m->SetStep(AXIS_X, 0.001);
  m->SetStep(AXIS_Y, 0.001);
  m->SetStep(AXIS_Z, 1e-6);
  return m;
}

// Heights in µm without a period a search could lock onto.
double Rough(int x) { return 5.0 * std::sin(x * 0.37) + ((x * 7919) % 101) * 0.03 + 0.002 * x; }

CKXMatrix16* Surface(int nx, int ny, double dShift, const char16_t* name) {
  auto* m = Units(new CKXMatrix16(nx, ny));
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) m->At(x, y) = static_cast<LONG>(std::lround((Rough(x + y) + 0.01 * y + dShift) * 1000.0));
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

CKXMatrix16* Profile(int nx, int nShift, const char16_t* name) {
  auto* m = Units(new CKXMatrix16(nx, 1));
  for (int x = 0; x < nx; ++x) m->At(x, 0) = static_cast<LONG>(std::lround(Rough(x + nShift) * 1000.0));
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

CBinaryMatrix* Binary(int nx, int ny) {
  auto* b = Units(new CBinaryMatrix(nx, ny));
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) b->At(x, y) = (x > nx / 3 && y > ny / 3) ? -1 : 0;
  b->RecomputeZRange();
  b->SetName(u"Grains");
  return b;
}

// A wafer scan: meridians 15 degrees apart across a diameter of 2 mm.
CDiscMatrix* Disc(double dBow, const char16_t* name) {
  constexpr int nx = 101, ny = 12;
  auto* d = new CDiscMatrix(nx, ny);
  for (SHORT axis : {AXIS_X, AXIS_Z}) {
    d->SetStepUnit(axis, u"mm");
    d->SetLengthUnit(axis, u"mm");
  }
  d->SetStep(AXIS_X, 0.02);
  d->SetAxisOffset(AXIS_X, -1.0);
  d->SetStep(AXIS_Z, 1e-6);
  d->SetStepUnit(AXIS_Y, u"°");
  d->SetLengthUnit(AXIS_Y, u"°");
  d->SetUnitRatio(AXIS_Y, 1.0);
  d->SetStep(AXIS_Y, 15.0);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const double r = -1.0 + 0.02 * x;
      d->At(x, y) = static_cast<LONG>(std::lround((3.0 * r * r * r - 2.0 * r + dBow * r * r + 0.5 * y) * 1000.0));
    }
  d->RecomputeZRange();
  d->SetName(name);
  return d;
}

CKXMatrix16Series* Series(BOOL bProfiles, const char16_t* name) {
  auto* series = new CKXMatrix16Series(3);
  for (int i = 0; i < 3; ++i)
    series->SetMember(i, bProfiles ? Profile(120, i, u"P") : Surface(40, 30, i, u"S"));
  series->UpdateReferenceMember();
  series->SetName(name);
  return series;
}

// The kinds of current studiable a row runs on.
enum Kind { PROFILE, SURFACE, DISC, PROFILE_SERIES, SURFACE_SERIES, KIND_COUNT };
const char* const kKindNames[KIND_COUNT] = {"profile", "surface", "disc", "profile series", "surface series"};

CKXObject* Make(Kind kind) {
  switch (kind) {
    case PROFILE: return Profile(400, 0, u"Profile");
    case SURFACE: return Surface(64, 48, 0.0, u"Surface");
    case DISC: return Disc(0.0, u"Wafer");
    case PROFILE_SERIES: return Series(TRUE, u"Profiles");
    case SURFACE_SERIES: return Series(FALSE, u"Surfaces");
    default: return nullptr;
  }
}

// With QUORLANDS_LOOKS_PICTURES set, the folder the bank window is pictured into after each run.
std::string Pictures() {
  const char* env = std::getenv("QUORLANDS_LOOKS_PICTURES");
  if (!env || !*env) return std::string();
  const std::filesystem::path dir =
      env[0] == '/' ? std::filesystem::path(env) : std::filesystem::temp_directory_path() / "quorlands-looks-pictures";
  std::filesystem::create_directories(dir);
  return dir.string();
}

using program_child::Enabled;

// What a row wants of the bank: a second input beside the current studiable, and the dialog's answer.
struct TRun {
  UINT nID;
  Kind kind;
  const char* names;  // the new entries' names, "|" between them
  // Puts what the dialog chooses into the bank; returns the script (null: stored settings).
  std::function<std::function<BOOL(COperatorDialogRecord&)>(CKXDocument*, CKXObject* pCurrent)> prepare = nullptr;
};

struct TEnabling {
  UINT nID;
  const char* kinds;  // the kinds it is enabled on, as "profile,surface"
};

std::string Join(const std::vector<std::string>& parts, const char* sep) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? sep : "") + parts[i];
  return text;
}

// Runs each row on a new studiable of its kind, then checks the enabling of each command on every
// kind; prints every row and says which differ.
bool RunTable(CApplication& app, CScriptedProgramHost& host, const std::vector<TRun>& runs,
              const std::vector<TEnabling>& enabling) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  bool ok = true;
  for (const TRun& run : runs) {
    CKXObject* current = Make(run.kind);
    doc->AddToBank(nullptr, current, TRUE);
    host.m_script = run.prepare ? run.prepare(doc, current) : nullptr;
    doc->m_pCurrentStudiable = current;
    const INT_PTR before = doc->m_Bank.GetCount();
    const BOOL enabled = Enabled(frame, run.nID);
    frame->SendMessage(WM_COMMAND, run.nID);
    std::vector<std::string> names;
    for (INT_PTR i = before; i < doc->m_Bank.GetCount(); ++i) {
      const CBankItem* item = doc->m_Bank.GetItemAt(static_cast<int>(i));
      names.push_back(item->m_pStudiable->GetName().ToUtf8().c_str());
      if (!item->m_pOperator) names.back() += " (no operator)";
    }
    const int rows = frame->GetBankWnd()->GetList().GetItemCount();
    static const std::string pictures = Pictures();
    if (!pictures.empty()) {
      // The new entries at the top of the window's list.
      frame->GetBankWnd()->GetList().EnsureVisible(rows - 1, FALSE);
      const std::string name = pictures + "/bank-" + std::to_string(run.nID) + "-" + kKindNames[run.kind] + ".png";
      QSaveWindowPicture(frame->GetBankWnd()->m_hWnd, name.c_str());
    }
    const std::string got = Join(names, "|");
    const bool same = enabled && got == run.names && rows == doc->m_Bank.GetCount();
    ok = ok && same;
    std::fprintf(stderr, "%s %u on %s: enabled=%d added=%d rows=%s [%s]%s%s\n", same ? "ok" : "DIFFERS", run.nID,
                 kKindNames[run.kind], enabled, static_cast<int>(names.size()),
                 rows == doc->m_Bank.GetCount() ? "all" : "missing", got.c_str(), same ? "" : " wanted ", same ? "" : run.names);
  }
  host.m_script = nullptr;
  CKXObject* byKind[KIND_COUNT];
  for (int k = 0; k < KIND_COUNT; ++k) {
    byKind[k] = Make(static_cast<Kind>(k));
    doc->AddToBank(nullptr, byKind[k], TRUE);
  }
  for (const TEnabling& e : enabling) {
    std::vector<std::string> on;
    for (int k = 0; k < KIND_COUNT; ++k) {
      doc->m_pCurrentStudiable = byKind[k];
      if (Enabled(frame, e.nID)) on.push_back(kKindNames[k]);
    }
    const std::string got = Join(on, ",");
    const bool same = got == e.kinds;
    ok = ok && same;
    std::fprintf(stderr, "%s %u enabled on [%s]%s%s\n", same ? "ok" : "DIFFERS", e.nID, got.c_str(),
                 same ? "" : " wanted ", same ? "" : e.kinds);
  }
  return ok;
}

}  // namespace operator_runs_test

using namespace operator_runs_test;

TEST(OperatorRuns, FilteringToThresholdingFromTheMainFrame) {
  ExpectScriptedRun("filters", [](CApplication& app, CScriptedProgramHost& host) {
    const char* M = "profile,surface";
    const char* MS4 = "profile,surface,profile series";
    const char* MS45 = "profile,surface,profile series,surface series";
    // Stored settings: a second-order polynomial, whichever forms the dialog offers; the
    // results are named by the form, not by its coefficients.
    static const std::string forms = "Polynomial of order 2";
    static const std::string surfaceForms = "Surface > Form removed : " + forms + "|Surface > Form alone : " + forms;
    const char* kSurfaceForms = surfaceForms.c_str();
    return RunTable(
        app, host,
        {{ID_OP_WAVINESS_ROUGHNESS, PROFILE, "Profile > Waviness, Gaussian Filter, 0.08 mm|Profile > Roughness, Gaussian Filter, 0.08 mm"},
         {ID_OP_WAVINESS_ROUGHNESS, SURFACE, "Surface > Waviness, Gaussian Filter, 8 µm|Surface > Roughness, Gaussian Filter, 8 µm"},
         {ID_OP_FORM_REMOVAL, PROFILE, "Profile > Form removed : Polynomial of order 2|Profile > Form alone : Polynomial of order 2"},
         {ID_OP_FORM_REMOVAL, SURFACE, kSurfaceForms},
         {ID_OP_FORM_REMOVAL, PROFILE_SERIES, ""},  // listed for series, refused by its operator,
         {ID_OP_GEOMETRIC_FORM_REMOVAL, SURFACE, kSurfaceForms},
         {ID_OP_POLYNOMIAL_FORM_REMOVAL, SURFACE, kSurfaceForms},
         {ID_OP_LINE_CORRECTION, SURFACE, "Surface > Line by line levelled"},
         {ID_OP_ZOOM, PROFILE, "Profile > Zoomed (50%)"},
         {ID_OP_ZOOM, SURFACE, "Surface > Zoomed"},
         {ID_OP_ZOOM, PROFILE_SERIES, "Profiles > Zoomed"},
         {ID_OP_ZOOM, SURFACE_SERIES, "Surfaces > Zoomed"},
         {ID_OP_RESAMPLING, PROFILE, "Profile > Resampled, 400 x 13069"},
         {ID_OP_RESAMPLING, SURFACE, "Surface > Resampled"},
         {ID_OP_ROTATIONS, SURFACE, "Surface > 180° rotated"},
         {ID_OP_THRESHOLDING, PROFILE, "Profile > Thresholded  0.5 - 99.5  %"},
         {ID_OP_THRESHOLDING, SURFACE, "Surface > Thresholded  0.5 - 99.5  %"},
         {ID_OP_BINARIZATION, PROFILE, "Profile > Binarized (0 mm)"},
         {ID_OP_BINARIZATION, SURFACE, "Surface > Binarized (0 mm)"}},
        {{ID_OP_WAVINESS_ROUGHNESS, M},
         {ID_OP_FORM_REMOVAL, MS4},
         {ID_OP_GEOMETRIC_FORM_REMOVAL, M},
         {ID_OP_POLYNOMIAL_FORM_REMOVAL, M},
         {ID_OP_LINE_CORRECTION, M},
         {ID_OP_ZOOM, MS45},
         {ID_OP_RESAMPLING, M},
         {ID_OP_ROTATIONS, M},
         {ID_OP_THRESHOLDING, MS4},
         {ID_OP_BINARIZATION, M}});
  });
}

namespace operator_runs_test {

using Script = std::function<BOOL(COperatorDialogRecord&)>;

CKXObject* Add(CKXDocument* doc, CKXObject* p) {
  doc->AddToBank(nullptr, p, TRUE);
  return p;
}

// The dialog adds the first candidate (a studiable of the bank) to the series.
Script AddFirstCandidate(CKXDocument*, CKXObject*) {
  return [](COperatorDialogRecord& r) {
    auto* op = dynamic_cast<CSeriesProfileAdditionOperator*>(r.m_pOperator);
    if (!op || !op->GetCandidateStudiable(0)) return FALSE;
    op->m_aSelection.push_back(0);
    auto* m = dynamic_cast<CKXMatrix16*>(op->GetCandidateStudiable(0));
    op->m_pSeries->InsertProfile(static_cast<int>(op->m_pSeries->GetMemberArraySize()), static_cast<CKXMatrix16*>(m->Clone()));
    return TRUE;
  };
}

// A script that fills its dialog's record as the user would; `fill` gets the record as its own type.
template <class Record>
Script Filling(std::function<void(Record&)> fill) {
  return [fill = std::move(fill)](COperatorDialogRecord& r) {
    fill(dynamic_cast<Record&>(r));
    return TRUE;
  };
}

Script HorizontalLine(CKXDocument*, CKXObject*) {
  return Filling<CProfileExtractionDialogRecord>([](auto& rec) {
    rec.m_bHasShape = TRUE;
    rec.m_nSnakeType = SNAKE_HORIZONTAL_SEGMENT;
    rec.m_points = {{0.0, 0.5}, {1.0, 0.5}};
  });
}

// The inputs the dialogs chose, for the deletions that follow the table.
CKXObject* g_pPatchedSecond = nullptr;
CKXObject* g_pPostScan = nullptr;

}  // namespace operator_runs_test

// After a run that makes several results, the one the user works on next is the current studiable
// and its new frame the selected one: the corrected studiable, not the form or the waviness.
TEST(OperatorRuns, TheResultToWorkOnIsCurrentAfterARun) {
  ExpectScriptedRun("current", [](CApplication& app, CScriptedProgramHost&) {
    struct TCase {
      UINT nID;
      Kind kind;
      const char* current;  // the start of the current studiable's name
    };
    const TCase cases[] = {
        {ID_OP_FORM_REMOVAL, PROFILE, "Profile > Form removed"},
        {ID_OP_FORM_REMOVAL, SURFACE, "Surface > Form removed"},
        {ID_OP_POLYNOMIAL_FORM_REMOVAL, SURFACE, "Surface > Form removed"},
        {ID_OP_WAVINESS_ROUGHNESS, PROFILE, "Profile > Roughness"},
        {ID_OP_WAVINESS_ROUGHNESS, SURFACE, "Surface > Roughness"},
    };
    CMainFrame* frame = GetMainFrame();
    CKXDocument* doc = app.GetActiveDocument();
    auto* view = dynamic_cast<CKXView*>(frame->GetActiveView());
    bool ok = view != nullptr;
    for (const TCase& c : cases) {
      CKXObject* input = Make(c.kind);
      doc->AddToBank(nullptr, input, TRUE);
      doc->m_pCurrentStudiable = input;
      const INT_PTR before = doc->m_Bank.GetCount();
      frame->SendMessage(WM_COMMAND, c.nID);
      const std::string name =
          doc->m_pCurrentStudiable ? doc->m_pCurrentStudiable->GetName().ToUtf8().c_str() : "";
      const POSITION pos = doc->m_Bank.FindPositionOfStudiable(doc->m_pCurrentStudiable);
      const int index = pos ? doc->m_Bank.IndexOf(pos) : -1;
      CReserveList& selection = view->GetSelection();
      const bool selected = selection.GetCount() == 1 &&
                            selection.GetHead()->m_nBankPosition == index;
      const bool same = doc->m_Bank.GetCount() > before + 1 && index >= before &&
                        name.rfind(c.current, 0) == 0 && selected;
      ok = ok && same;
      std::fprintf(stderr, "%s %u on %s: current [%s] selected=%d%s%s\n", same ? "ok" : "DIFFERS",
                   c.nID, kKindNames[c.kind], name.c_str(), selected, same ? "" : " wanted ",
                   same ? "" : c.current);
    }
    return ok;
  });
}

// Every operator command of the catalogue, on each kind of studiable it takes: a run that adds more
// than one entry leaves the bank window's row, the status bar's studiable and the selected frame on
// the current studiable, one of its results.
TEST(OperatorRuns, EveryRunOfSeveralResultsShowsOneResultEverywhere) {
  ExpectScriptedRun("one-result", [](CApplication& app, CScriptedProgramHost&) {
    CMainFrame* frame = GetMainFrame();
    CKXDocument* doc = app.GetActiveDocument();
    auto* view = dynamic_cast<CKXView*>(frame->GetActiveView());
    if (!view || !frame->GetBankWnd()) return false;
    CKXStatusBar& status = frame->GetStatusBar();
    bool ok = true;
    int members = 0;
    const std::pair<UINT, Kind> families[] = {{FAMILY_MATRIX, PROFILE}, {FAMILY_MATRIX, SURFACE},
                                              {FAMILY_DISC, DISC}, {FAMILY_PROFILE_SERIES, PROFILE_SERIES},
                                              {FAMILY_SURFACE_SERIES, SURFACE_SERIES}};
    // The result a setting adds is asked for: the spatial filter's residue beside the
    // filtered surface (the form removals give the form beside the surface by default).
    ShellWriteProfileInt(u"Dialogs\\SpatialFiltering", u"WantOpposite", 1);
    const std::vector<TOperatorCatalogueEntry> entries = GetOperatorCatalogue().GetEntries();
    for (const TOperatorCatalogueEntry& entry : entries) {
      if (!entry.pfnCreate || entry.nCommand == ID_RECALL_LAST_OPERATOR) continue;
      for (const auto& [family, kind] : families) {
        if (!(entry.nFamilies & family)) continue;
        doc->SetModifiedFlag(FALSE);
        doc->OnNewDocument();
        CKXObject* input = Make(kind);
        doc->AddToBank(nullptr, input, TRUE);
        doc->m_pCurrentStudiable = input;
        doc->UpdateViewsAndBars(nullptr, HINT_BANK, nullptr);
        frame->SendMessage(WM_COMMAND, entry.nCommand);
        const INT_PTR added = doc->m_Bank.GetCount() - 1;
        if (added < 2) continue;
        ++members;
        const POSITION pos = doc->m_Bank.FindPositionOfStudiable(doc->m_pCurrentStudiable);
        const int index = pos ? doc->m_Bank.IndexOf(pos) : -1;
        const std::string name =
            doc->m_pCurrentStudiable ? doc->m_pCurrentStudiable->GetName().ToUtf8().c_str() : "";
        const int row = frame->GetBankWnd()->GetCurrentRow();
        const std::string pane =
            status.GetPaneText(status.CommandToIndex(ID_INDICATOR_STUDIABLE)).ToUtf8().c_str();
        CReserveList& selection = view->GetSelection();
        const int selected = selection.GetCount() == 1 ? selection.GetHead()->m_nBankPosition : -1;
        const bool one = index >= 1 && row == index && selected == index && !name.empty() &&
                         pane.find(name) != std::string::npos;
        ok = ok && one;
        std::fprintf(stderr, "%s %u on %s: %d results, current %d [%s], bank row %d, frame %d, status [%s]\n",
                     one ? "ok" : "DIFFERS", entry.nCommand, kKindNames[kind], static_cast<int>(added), index,
                     name.c_str(), row, selected, pane.c_str());
      }
    }
    std::fprintf(stderr, "runs of several results: %d\n", members);
    return ok && members > 0;
  });
}

namespace operator_runs_test {
std::map<std::string, int> g_storeWrites;  // per store file, in one action
LONG CountStoreWrite(const std::string& strPath) {
  ++g_storeWrites[strPath];
  return ERROR_SUCCESS;
}
}  // namespace operator_runs_test

// Each store write replaces the whole file (a store of 300,000 keys is 20 MB): every operator command
// of the catalogue, on each kind of studiable it takes, writing the settings it keeps for next time,
// replaces each store's file once at most before the message loop waits again.
TEST(OperatorRuns, EveryOperatorCommandReplacesEachSettingsStoreOnceAtMost) {
  ExpectScriptedRun("store-writes", [](CApplication& app, CScriptedProgramHost&) {
    CMainFrame* frame = GetMainFrame();
    CKXDocument* doc = app.GetActiveDocument();
    if (!frame || !doc) return false;
    QRegistrySetStoreHook(&CountStoreWrite);
    bool ok = true;
    int writers = 0;
    const std::pair<UINT, Kind> families[] = {{FAMILY_MATRIX, PROFILE}, {FAMILY_MATRIX, SURFACE},
                                              {FAMILY_DISC, DISC}, {FAMILY_PROFILE_SERIES, PROFILE_SERIES},
                                              {FAMILY_SURFACE_SERIES, SURFACE_SERIES}};
    for (const TOperatorCatalogueEntry& entry : GetOperatorCatalogue().GetEntries()) {
      if (!entry.pfnCreate) continue;
      for (const auto& [family, kind] : families) {
        if (!(entry.nFamilies & family)) continue;
        doc->SetModifiedFlag(FALSE);
        doc->OnNewDocument();
        CKXObject* input = Make(kind);
        doc->AddToBank(nullptr, input, TRUE);
        doc->m_pCurrentStudiable = input;
        doc->UpdateViewsAndBars(nullptr, HINT_BANK, nullptr);
        // what setting the input up wrote goes first: the action counted is the command
        frame->PostMessage(WM_NULL, 0, 0);
        AfxPumpMessage();
        g_storeWrites.clear();
        frame->SendMessage(WM_COMMAND, entry.nCommand);
        // the loop waits once the command is done
        frame->PostMessage(WM_NULL, 0, 0);
        AfxPumpMessage();
        int most = 0;
        for (const auto& [path, n] : g_storeWrites) most = std::max(most, n);
        if (most == 0) continue;
        ++writers;
        ok = ok && most == 1;
        std::fprintf(stderr, "%s %u on %s: a store replaced %d times\n", most == 1 ? "ok" : "DIFFERS",
                     entry.nCommand, kKindNames[kind], most);
      }
    }
    QRegistrySetStoreHook(nullptr);
    std::fprintf(stderr, "runs that wrote settings: %d\n", writers);
    return ok && writers > 0;
  });
}

namespace operator_runs_test {
BOOL CancelFileDialog(CFileDialog*, std::vector<CString>&, DWORD&) { return FALSE; }
void CancelModal(CDialog* pDlg) { pDlg->EndDialog(IDCANCEL); }
void CancelSheet(CPropertySheet* pSheet) { pSheet->EndDialog(IDCANCEL); }

// Every command of the main frame's menus as the frame builds them when they open, in menu order.
void MenuCommands(CMainFrame* frame, CMenu* menu, std::vector<std::pair<UINT, std::string>>& commands) {
  for (int i = 0; menu && i < static_cast<int>(menu->GetMenuItemCount()); ++i) {
    CString text;
    menu->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    if (CMenu* popup = menu->GetSubMenu(i)) {
      frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), i);
      MenuCommands(frame, popup, commands);
      continue;
    }
    const UINT id = menu->GetMenuItemID(i);
    if (id != 0 && id != static_cast<UINT>(-1)) commands.emplace_back(id, text.ToUtf8().c_str());
  }
}
}  // namespace operator_runs_test

// The commands of the main frame's menus that open no modal dialog (the studies, the file, edit and
// bank commands, the options' toggles), each on a page with a study of a surface: each replaces each
// settings store's file once at most before the message loop waits again. A dialog that opens
// anyway is cancelled. Left out: the commands that end the program, leave the program's window
// (the help system) or crash it on purpose, and the preview, which takes the frame's commands.
TEST(OperatorRuns, EveryMenuCommandReplacesEachSettingsStoreOnceAtMost) {
  ExpectScriptedRun("menu-store-writes", [](CApplication& app, CScriptedProgramHost&) {
    CMainFrame* frame = GetMainFrame();
    CKXDocument* doc = app.GetActiveDocument();
    auto* view = frame ? dynamic_cast<CKXView*>(frame->GetActiveView()) : nullptr;
    if (!frame || !doc || !view) return false;
    const std::set<UINT> left = {ID_APP_EXIT, ID_HELP_OPEN_SYSTEM, ID_TEST_SEGMENTATION,
                                 ID_FILE_PRINT_PREVIEW};
    CFileDialog::s_pfnAnswer = &CancelFileDialog;
    CDialog::s_pfnModalShown = &CancelModal;
    CPropertySheet::s_pfnModalShown = &CancelSheet;
    // a page holding a study of the studiable, as each command finds it
    auto page = [&](Kind kind) {
      doc->SetModifiedFlag(FALSE);
      doc->OnNewDocument();
      CKXObject* input = Make(kind);
      doc->AddToBank(nullptr, input, TRUE);
      doc->m_pCurrentStudiable = input;
      doc->UpdateViewsAndBars(nullptr, HINT_BANK, nullptr);
      view->CreateReserve(32900, input, 0);
    };
    QRegistrySetStoreHook(&CountStoreWrite);
    bool ok = true;
    int run = 0, writers = 0;
    for (const Kind kind : {PROFILE, SURFACE}) {
      // the menus as they open on that page: the studies' popup lists the studiable's
      page(kind);
      std::vector<std::pair<UINT, std::string>> commands;
      CMenu* bar = frame->GetMenu();
      if (!bar) return false;
      frame->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(bar->m_hMenu));
      MenuCommands(frame, bar, commands);
      for (const auto& [id, text] : commands) {
        if (left.count(id) || text.find("...") != std::string::npos) continue;
        page(kind);
        if (!program_child::Enabled(frame, id)) continue;
        ++run;
        // what setting the page up wrote goes first: the action counted is the command
        frame->PostMessage(WM_NULL, 0, 0);
        AfxPumpMessage();
        g_storeWrites.clear();
        frame->SendMessage(WM_COMMAND, id);
        frame->PostMessage(WM_NULL, 0, 0);
        AfxPumpMessage();
        int most = 0;
        for (const auto& [path, n] : g_storeWrites) most = std::max(most, n);
        if (most == 0) continue;
        ++writers;
        ok = ok && most == 1;
        std::fprintf(stderr, "%s %u [%s] on %s: a store replaced %d times\n", most == 1 ? "ok" : "DIFFERS",
                     id, text.c_str(), kKindNames[kind], most);
      }
    }
    QRegistrySetStoreHook(nullptr);
    CFileDialog::s_pfnAnswer = nullptr;
    CDialog::s_pfnModalShown = nullptr;
    CPropertySheet::s_pfnModalShown = nullptr;
    doc->SetModifiedFlag(FALSE);
    std::fprintf(stderr, "menu commands run: %d, that wrote settings: %d\n", run, writers);
    return ok && run > 0 && writers > 0;
  });
}

// Every operator command of the catalogue on a profile and on a surface, run on the studiable and on
// one of the same name and size with other heights (twice as high): its results are named alike, by
// what was done, never by a value fitted on the heights.
TEST(OperatorRuns, EveryOperatorNamesItsResultsWithoutTheValuesItFits) {
  ExpectScriptedRun("result-names", [](CApplication& app, CScriptedProgramHost&) {
    CMainFrame* frame = GetMainFrame();
    CKXDocument* doc = app.GetActiveDocument();
    bool ok = true;
    int members = 0;
    ShellWriteProfileInt(u"Dialogs\\SpatialFiltering", u"WantOpposite", 1);
    for (const TOperatorCatalogueEntry& entry : GetOperatorCatalogue().GetEntries()) {
      if (!entry.pfnCreate || entry.nCommand == ID_RECALL_LAST_OPERATOR || !(entry.nFamilies & FAMILY_MATRIX))
        continue;
      for (const Kind kind : {PROFILE, SURFACE}) {
        std::string names[2];
        for (int run = 0; run < 2; ++run) {
          doc->SetModifiedFlag(FALSE);
          doc->OnNewDocument();
          auto* input = dynamic_cast<CKXMatrix16*>(Make(kind));
          if (run == 1) {
            for (LONG& z : std::span(input->GetSamples(), input->GetSampleCount())) z *= 2;
            input->RecomputeZRange();
          }
          doc->AddToBank(nullptr, input, TRUE);
          doc->m_pCurrentStudiable = input;
          doc->UpdateViewsAndBars(nullptr, HINT_BANK, nullptr);
          frame->SendMessage(WM_COMMAND, entry.nCommand);
          int k = 0;
          for (POSITION pos = doc->m_Bank.GetHeadPosition(); pos; ++k) {
            const CBankItem* item = doc->m_Bank.GetNext(pos);
            if (k > 0 && item->m_pStudiable)
              names[run] += std::string(item->m_pStudiable->GetName().ToUtf8().c_str()) + "|";
          }
        }
        if (names[0].empty() && names[1].empty()) continue;
        ++members;
        // A resampled profile is named by its grid as its text gives it: its points and its
        // height levels, and the levels follow the heights' range.
        const bool grid = entry.nCommand == ID_OP_RESAMPLING && kind == PROFILE;
        const bool same = names[0] == names[1] || grid;
        ok = ok && same;
        std::fprintf(stderr, "%s %u on %s: [%s]%s%s\n", same ? "ok" : "DIFFERS", entry.nCommand,
                     kKindNames[kind], names[0].c_str(), same ? "" : " then ", same ? "" : names[1].c_str());
      }
    }
    std::fprintf(stderr, "runs with results: %d\n", members);
    return ok && members > 0;
  });
}

TEST(OperatorRuns, SeriesDiscsAndPairsFromTheMainFrameFollowTheBank) {
  ExpectScriptedRun("series", [](CApplication& app, CScriptedProgramHost& host) {
    const std::vector<TRun> runs = {
        {ID_OP_SURFACE_TO_PROFILE_SERIES, SURFACE, "Surface > Converted to a series"},
        {ID_OP_SERIES_TO_SURFACE, PROFILE_SERIES, "Profiles > Converted to a surface"},
        {ID_OP_DIFFERENTIAL_SERIES, PROFILE_SERIES, "Profiles > Differential series"},
        {ID_OP_SURFACE_TO_DISC, SURFACE, "Surface > SurfaceToDisc"},
        {ID_OP_DISC_TO_SURFACE, DISC, "Wafer > Meridians of Disc converted to a Surface"},
        {ID_OP_DISC_TO_PROFILE_SERIES, DISC, "Wafer > Meridian of disc converted to a series of profiles"},
        {ID_OP_SERIES_TO_DISC, PROFILE_SERIES, "Profiles > Series converted to Meridians of Disc",
         [](CKXDocument*, CKXObject* current) -> Script {
           auto* series = dynamic_cast<CKXMatrix16Series*>(current);
           series->m_strSeriesStepUnit = u"°";
           series->m_strSeriesLengthUnit = u"°";
           series->m_dSeriesRatio = 1.0;
           series->m_dSeriesStep = 60.0;
           return nullptr;
         }},
        {ID_OP_DISC_RESAMPLING, DISC, "Wafer > Resampled"},
        {ID_OP_DISC_PROFILE_EXTRACTION, DISC, "Wafer > Extracted profile"},
        {ID_OP_SERIES_PROFILE_EXTRACTION, PROFILE_SERIES, "Profiles > Profile 1"},
        {ID_OP_SURFACE_EXTRACTION, SURFACE_SERIES, "Surfaces > Surface 1"},
        {ID_OP_ADD_REMOVE_PROFILES, PROFILE_SERIES, "Profiles > Added / Deleted profiles into a series",
         [](CKXDocument* doc, CKXObject* current) {
           Add(doc, Profile(120, 7, u"Extra"));
           return AddFirstCandidate(doc, current);
         }},
        {ID_OP_CREATE_PROFILE_SERIES, PROFILE, "Profile > Added / Deleted profiles into a series",
         [](CKXDocument* doc, CKXObject* current) {
           Add(doc, Profile(400, 7, u"Extra"));
           return AddFirstCandidate(doc, current);
         }},
        {ID_OP_CREATE_SURFACE_SERIES, SURFACE, "Surface > Added/Deleted surface(s) from a series",
         [](CKXDocument* doc, CKXObject* current) {
           Add(doc, Surface(64, 48, 1.0, u"Extra"));
           return AddFirstCandidate(doc, current);
         }},
        {ID_OP_ADD_REMOVE_SURFACE, SURFACE_SERIES, "Surfaces > Added/Deleted surface(s) from a series",
         [](CKXDocument* doc, CKXObject* current) {
           Add(doc, Surface(40, 30, 4.0, u"Extra"));
           return AddFirstCandidate(doc, current);
         }},
        {ID_OP_PROFILE_EXTRACTION, SURFACE, "Surface > Extracted profile", HorizontalLine},
        {ID_OP_SERIES_OF_PROFILES_EXTRACTION, SURFACE_SERIES, "Surfaces > Extracted series of profiles", HorizontalLine},
        {ID_OP_PROFILE_SUBSTRACTION, PROFILE, "Profile > Subtracted from two profiles",
         [](CKXDocument* doc, CKXObject* current) -> Script {
           CKXObject* second = Add(doc, Profile(400, 5, u"Shifted"));
           return Filling<CProfileSubtractionDialogRecord>([=](auto& rec) {
             rec.m_pFirst = current, rec.m_pSecond = second, rec.m_bBestFit = TRUE;
           });
         }},
        {ID_OP_JOIN_TWO_PROFILES, PROFILE, "Profile > Joined profile...",
         [](CKXDocument* doc, CKXObject* current) -> Script {
           CKXObject* second = Add(doc, Profile(400, 300, u"Next"));
           return Filling<CJoinProfilesDialogRecord>([=](auto& rec) {
             rec.m_pFirst = current, rec.m_pSecond = second, rec.m_bAutomatic = TRUE;
           });
         }},
        {ID_OP_SURFACE_PATCHING, SURFACE, "Surface > Patched surface",
         [](CKXDocument* doc, CKXObject* current) -> Script {
           auto* second = Surface(64, 48, 0.0, u"Beside");
           second->SetAxisOffset(AXIS_X, 0.064);
           g_pPatchedSecond = Add(doc, second);
           return Filling<CSurfacePatchingDialogRecord>([=](auto& rec) { rec.m_used = {current, second}; });
         }},
        {ID_OP_PROFILE_SHIFTING, PROFILE_SERIES, "Profiles > Shifted series"},
        {ID_OP_BINARY_MASKING, SURFACE, "Surface > Masked surface",
         [](CKXDocument* doc, CKXObject* current) -> Script {
           CKXObject* grains = Add(doc, Binary(64, 48));
           return Filling<CBinaryMaskingDialogRecord>([=](auto& rec) {
             rec.m_pSurface = current, rec.m_pBinaryImage = grains;
           });
         }},
        {ID_OP_ENVELOPE_OPERATOR, PROFILE, "Profile > enveloppe"},
        {ID_OP_DIFFERENCE_MAP, DISC, "Wafer&Post > Difference Map from Stress Operator",
         [](CKXDocument* doc, CKXObject* current) -> Script {
           g_pPostScan = Add(doc, Disc(0.3, u"Post"));
           return Filling<CStressDialogRecord>([=](auto& rec) {
             rec.m_pPreScan = current, rec.m_pPostScan = g_pPostScan;
           });
         }},
    };
    const char* D = "disc";
    const char* M = "profile,surface";
    const char* S4 = "profile series";
    const char* S5 = "surface series";
    bool ok = RunTable(app, host, runs,
                       {{ID_OP_SURFACE_TO_PROFILE_SERIES, M}, {ID_OP_SERIES_TO_SURFACE, S4},
                        {ID_OP_DIFFERENTIAL_SERIES, S4}, {ID_OP_SURFACE_TO_DISC, M},
                        {ID_OP_DISC_TO_SURFACE, D}, {ID_OP_DISC_TO_PROFILE_SERIES, D},
                        {ID_OP_SERIES_TO_DISC, S4}, {ID_OP_DISC_RESAMPLING, D},
                        {ID_OP_DISC_PROFILE_EXTRACTION, D}, {ID_OP_SERIES_PROFILE_EXTRACTION, S4},
                        {ID_OP_SURFACE_EXTRACTION, S5}, {ID_OP_ADD_REMOVE_PROFILES, S4},
                        {ID_OP_CREATE_PROFILE_SERIES, M}, {ID_OP_CREATE_SURFACE_SERIES, M},
                        {ID_OP_ADD_REMOVE_SURFACE, S5}, {ID_OP_PROFILE_EXTRACTION, M},
                        {ID_OP_SERIES_OF_PROFILES_EXTRACTION, S5}, {ID_OP_PROFILE_SUBSTRACTION, M},
                        {ID_OP_JOIN_TWO_PROFILES, M}, {ID_OP_SURFACE_PATCHING, M},
                        {ID_OP_PROFILE_SHIFTING, S4}, {ID_OP_BINARY_MASKING, M},
                        {ID_OP_ENVELOPE_OPERATOR, M}, {ID_OP_DIFFERENCE_MAP, D}});

    // Inputs deleted from the bank: the patching runs again on the surface left (half its width),
    // the difference map, left with one disc, leaves the bank with it.
    CKXDocument* doc = app.GetActiveDocument();
    auto derived = [doc]() {
      std::vector<std::string> left;
      for (INT_PTR i = 0; i < doc->m_Bank.GetCount(); ++i) {
        const CBankItem* item = doc->m_Bank.GetItemAt(static_cast<int>(i));
        const auto* m = dynamic_cast<const CKXMatrix16*>(item->m_pStudiable);
        if (m && (dynamic_cast<CSurfacePatchingOperator*>(item->m_pOperator) ||
                  dynamic_cast<CStressOperator*>(item->m_pOperator)))
          left.push_back(std::string(m->GetName().ToUtf8().c_str()) + " nx=" + std::to_string(m->GetNx()));
      }
      return Join(left, "|");
    };
    struct TDeletion {
      CKXObject* input;
      const char* left;
    };
    const std::string before = derived();
    const bool sameBefore = before == "Surface > Patched surface nx=128|Wafer&Post > Difference Map from Stress Operator nx=101";
    std::fprintf(stderr, "%s before deletions [%s]\n", sameBefore ? "ok" : "DIFFERS", before.c_str());
    ok = ok && sameBefore;
    for (const TDeletion& d : {TDeletion{g_pPatchedSecond, "Surface > Patched surface nx=64|Wafer&Post > Difference Map from Stress Operator nx=101"},
                               TDeletion{g_pPostScan, "Surface > Patched surface nx=64"}}) {
      doc->DeleteBankItem(doc->m_Bank.FindPositionById(doc->m_Bank.GetIdOfStudiable(d.input)));
      const std::string left = derived();
      const bool same = left == d.left;
      ok = ok && same;
      std::fprintf(stderr, "%s deleted, left [%s]%s%s\n", same ? "ok" : "DIFFERS", left.c_str(),
                   same ? "" : " wanted ", same ? "" : d.left);
    }
    return ok;
  });
}

TEST(OperatorRuns, TheZoomsToolBarAndFlyoutsLoadFromTheResources) {
  ExpectScriptedRun("zoombars", [](CApplication&, CScriptedProgramHost&) {
    const std::string pictures = operator_runs_test::Pictures();
    for (UINT nBar : {IDR_ZOOM_TOOLBAR, IDR_ZOOM_SHAPES_TOOLBAR, IDR_ZOOM_UNITS_TOOLBAR}) {
      CToolBar bar;
      if (!bar.CreateEx(GetMainFrame(), TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                        CRect(0, 0, 0, 0), 0xE810) ||
          !bar.LoadToolBar(nBar))
        return false;
      std::string ids;
      for (int i = 0; i < bar.GetCount(); ++i) ids += " " + std::to_string(bar.GetItemID(i));
      std::fprintf(stderr, "bar %u:%s\n", nBar, ids.c_str());
      if (!pictures.empty()) {
        const CSize size = bar.CalcFixedLayout(FALSE, TRUE);
        bar.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER);
        QSaveWindowPicture(bar.m_hWnd, (pictures + "/toolbar-" + std::to_string(nBar) + ".png").c_str());
      }
      bar.DestroyWindow();
    }
    return true;
  },
                    "bar 682: 50334 50335\n"
                    "bar 680: 41501 41503 41502\n"
                    "bar 686: 41505 41504 41506\n");
}
