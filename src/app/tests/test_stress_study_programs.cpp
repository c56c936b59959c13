// The wafer stress studies in the started program: Operators > Difference map on a pre- and a post-scan
// disc, Studies > "Stress measurement" on the map with its thicknesses dialog, a zone dragged and a
// script keyword through the document, "Deflection/Curvature Map" with its parameter dialog, and
// "Stress measurement" on a series of two profiles with its substrate dialog. Whole starts run in a
// process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "BankItem.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DiscMatrix.h"
#include "KXDocument.h"
#include "KXMatrix16Series.h"
#include "KXView.h"
#include "MainFrame.h"
#include "OperatorHost.h"
#include "ResultManager.h"
#include "Snake.h"
#include "Stress3DReserve.h"
#include "StressMapReserve.h"
#include "StressOperator.h"
#include "WaferStressReserve.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace stress_programs_test {

// Set by the test before the child starts, so the forked process inherits the finished path.
std::string g_dir;
using study_frame_driving::Note;
using study_frame_steps::NewestFrame;

// A wafer scan: 12 meridians 30 degrees apart over a radius of 50 mm, bowed by bow µm at the rim.
CDiscMatrix* Disc(double dBow, const char16_t* name) {
  constexpr int nx = 101, ny = 12;
  CKXMatrix16 m(nx, ny);
  // The angular length stops at the last meridian: 11 intervals of 30 degrees, 330 in all, so the
  // closing step back to meridian 0 isn't counted.
  m.SetMatrixAxesAndLengths(u"mm", u"rad", u"\u00B5m", 50.0, 2 * M_PI / ny * (ny - 1), FALSE, 1e-4);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const double r = 0.5 * x / 50.0;
      m.At(x, y) = static_cast<LONG>(std::lround((dBow * r * r + 0.01 * y) / 1e-4));
    }
  m.RecomputeZRange();
  auto* d = new CDiscMatrix(m);
  d->SetName(name);
  return d;
}

// A line of 201 points over 100 mm, with x scaled to -1..1. The 0.2 * x tilt makes the ends
// unequal: a bow of 3 gives 2.8 µm on the left and 3.2 µm on the right, or 28000 and 32000 counts.
CKXMatrix16* Profile(double dBow, const char16_t* name) {
  auto* p = new CKXMatrix16(201, 1);
  p->SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00B5m", 100.0, 0, FALSE, 1e-4);
  for (int i = 0; i < 201; ++i) {
    const double x = -1.0 + i / 100.0;
    p->At(i, 0) = static_cast<LONG>(std::lround((dBow * x * x + 0.2 * x) / 1e-4));
  }
  p->RecomputeZRange();
  p->SetName(name);
  return p;
}

// The program's operator host, the stress operator's dialog answered with the two scans.
class CScansHost : public IOperatorHost {
 public:
  CKXDocument* GetActiveDocument() override { return GetApplication()->GetActiveDocument(); }
  BOOL AddDefaultStudy(CView* pView, CKXObject* pResult, int nPosition) override {
    if (auto* view = dynamic_cast<CKXView*>(pView)) view->CreateReserve(32900, pResult, nPosition);
    return TRUE;
  }
  BOOL RunDialog(COperatorDialogRecord& record) override {
    // Records of another type pass through unchanged and are still accepted, since TRUE is
    // returned either way.
    if (auto* stress = dynamic_cast<CStressDialogRecord*>(&record)) {
      stress->m_pPreScan = m_pPre;
      stress->m_pPostScan = m_pPost;
    }
    return TRUE;
  }
  CKXObject* m_pPre = nullptr;
  CKXObject* m_pPost = nullptr;
};

// Runs inside the child process. An exit code of 4, 5 or 6 tells which stage had nothing to go on
// with; the parent expects 0 and the notes in order.
void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  CDiscMatrix* pre = Disc(0.0, u"Pre");
  CDiscMatrix* post = Disc(2.0, u"Post");
  doc->AddToBank(nullptr, pre, FALSE);
  doc->AddToBank(nullptr, post, FALSE);
  doc->m_pCurrentStudiable = pre;
  // The count taken before the command is also the index of the item the operator appends, which
  // is how the result is found below.
  const int before = static_cast<int>(doc->m_Bank.GetCount());
  CScansHost host;
  host.m_pPre = pre;
  host.m_pPost = post;
  // The host lives on this stack frame, so the previous one is put back as soon as SendMessage
  // returns and no pointer to it outlives Drive.
  IOperatorHost* previous = SetOperatorHost(&host);
  main->SendMessage(WM_COMMAND, ID_OP_DIFFERENCE_MAP);
  SetOperatorHost(previous);
  const CBankItem* made = doc->m_Bank.GetCount() > before ? doc->m_Bank.GetItemAt(before) : nullptr;
  auto* difference = made ? dynamic_cast<CDiscMatrix*>(made->m_pStudiable) : nullptr;
  // made is dereferenced only when difference is set, which already implies that the bank grew.
  Note("difference map=%g\n", difference && dynamic_cast<const CStressOperator*>(made->m_pOperator));
  if (!difference) {
    study_frame_driving::WriteNotes();
    std::_Exit(5);
  }
  // The Studies commands work on the current studiable, so the map is selected before their
  // enabled state is asked. It stays selected for the deflection map further down.
  doc->m_pCurrentStudiable = difference;
  Note("stress offered=%g map offered=%g\n", program_child::Enabled(main, ID_STUDIES_STRESS),
       program_child::Enabled(main, ID_STUDIES_DEFLECTION_MAP));
  main->SendMessage(WM_COMMAND, ID_STUDIES_STRESS);
  auto* study = NewestFrame<C3DStressReserve>(doc);
  if (!study) std::_Exit(6);
  const double average = study->Result(C3DStressReserve::RESULT_AVERAGE_STRESS);
  Note("study average=%g published=%g\n", average != -8888 && std::isfinite(average),
       doc->m_pResultManager->FindResultByName(study->m_nReserveId, u"Average stress") != nullptr);
  SaveMainWindowPicture("stress_program_study.png");

  // the thicknesses (in the Z unit of the map, µm) and unit through the dialog of the active frame
  view->ClickSelectReserve(study);
  {
    // The script is queued before the command goes out, because SendMessage returns only once the
    // command has been handled. The block ends the runner before the next step.
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Type(IDC_ST3D_WAFER_THICKNESS, u"500")
                    .Leave(IDC_ST3D_WAFER_THICKNESS)
                    .Type(IDC_ST3D_FILM_THICKNESS, u"1")
                    .Leave(IDC_ST3D_FILM_THICKNESS)
                    .Grab(DialogPicture("stress-study-filled"))
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STRESS_THICKNESS_UNIT);
  }
  // Typed in µm, held in mm: 500 becomes 0.5 and 1 becomes 0.001.
  Note("thicknesses=%g", std::fabs(study->m_dWaferThickness - 0.5) < 1e-12 && std::fabs(study->m_dFilmThickness - 0.001) < 1e-12);
  Note(" recomputed=%g\n", study->Result(C3DStressReserve::RESULT_AVERAGE_STRESS) != average);

  // the rectangle dragged across the disc
  CSnake* zone = study->SelectionShape();
  CRealPoint before2[2];
  if (zone) zone->CopyDefiningPoints(before2);
  // Without a zone the rectangle is empty and the drag starts at (0, 0); the note then reads 0
  // instead of the run stopping.
  const RECT b = zone ? zone->GetBoundingRect(TRUE) : RECT{};
  const CPoint from((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  // Pressed at the centre of the zone and moved 12 right and 8 down. The note compares the x of
  // the first defining point, so a drag that leaves the zone in place shows as 0.
  study_frame_driving::Drag(view, from, from + CPoint(12, 8));
  CRealPoint after2[2];
  if (zone) zone->CopyDefiningPoints(after2);
  Note("zone dragged=%g\n", zone && after2[0].x > before2[0].x);

  // a script keyword through the document
  Note("keyword=%g", doc->ModifyReserve(study->m_nReserveId, u"SET_FILM_THICKNESS_CONSTANT 2") == 1 &&
                         std::fabs(study->m_dFilmThickness - 0.002) < 1e-12);
  // The call returns 1 for the negative value too, so the refusal shows in the thickness, which
  // must still be the 0.002 mm set by the line before.
  Note(" refused=%g\n", doc->ModifyReserve(study->m_nReserveId, u"SET_FILM_THICKNESS_CONSTANT -1") == 1 &&
                            std::fabs(study->m_dFilmThickness - 0.002) < 1e-12);
  view->DeactivateActiveReserve();

  // the deflection and curvature map, then its radius through the parameter dialog
  main->SendMessage(WM_COMMAND, ID_STUDIES_DEFLECTION_MAP);
  auto* chart = NewestFrame<C3DStressMapReserve>(doc);
  // One point per meridian is expected, hence 12 for the discs built above.
  Note("map points=%g", chart && chart->m_pCurve ? chart->m_pCurve->m_nx : 0);
  if (chart) {
    view->ClickSelectReserve(chart);
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().ClickRadio(IDC_STMAP_RADIUS).Grab(DialogPicture("stress-map-filled")).Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STUDY_PARAMETER_LIST);
    view->DeactivateActiveReserve();
  }
  Note(" radius=%g\n", chart && chart->m_nParameter == 1);
  SaveMainWindowPicture("stress_program_map.png");

  // two profiles: the stress text and its substrate dialog
  auto* series = new CKXMatrix16Series(0);
  // Both profiles carry the same tilt, so they differ by the bow alone, 3 * x * x µm.
  series->InsertProfile(0, Profile(0.0, u"Before"));
  series->InsertProfile(1, Profile(3.0, u"After"));
  series->SetName(u"Wafer");
  doc->AddToBank(nullptr, series, FALSE);
  doc->m_pCurrentStudiable = series;
  // The same command as for the map; with a series selected it yields the text frame instead of
  // the 3D study.
  main->SendMessage(WM_COMMAND, ID_STUDIES_STRESS);
  auto* text = NewestFrame<CWaferStressReserve>(doc);
  Note("text=%g", text && text->m_dStress != -8888);
  if (text) {
    view->ClickSelectReserve(text);
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().ClickRadio(IDC_ELAS_PA).Grab(DialogPicture("stress-substrate-filled")).Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_STRESS_SUBSTRATE);
    view->DeactivateActiveReserve();
  }
  // The size test guards the access to index 2. Find gives -1 when the unit is absent and 0 when
  // it leads the string, so > 0 also demands some text in front of it.
  Note(" pascal=%g\n", text && text->m_nUnit == 1 && text->m_Descriptors.GetSize() == 3 &&
                           text->m_Descriptors[2]->m_strUnit.Find(u" Pa\n") > 0);
  SaveMainWindowPicture("stress_program_text.png");
  study_frame_driving::WriteNotes();
}

}  // namespace stress_programs_test

TEST(StressStudyPrograms, DifferenceMapStressStudyChartAndText) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = stress_programs_test;
  t::g_dir = program_child::Folder("quorlands-stress-studies", "");
  // The text is matched against the child's stderr as one run of lines, so a changed note, or a
  // new one in between, must be changed here as well.
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "difference map=1\n"
              "stress offered=1 map offered=1\n"
              "study average=1 published=1\n"
              "thicknesses=1 recomputed=1\n"
              "zone dragged=1\n"
              "keyword=1 refused=1\n"
              "map points=12 radius=1\n"
              "text=1 pascal=1\n");
}
