// The step-height study in the started program: Studies > "Step Height Measurement" on a current
// profile makes the frame, whose per-step values reach the document's results; a flat profile falls
// back to the bar couples with its warning; a bar dragged through the page view measures again; the
// document saved and opened again keeps the frames. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "ResultManager.h"
#include "StepHeightMeasurementReserve.h"
#include "ToolBar.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"

namespace step_height_frame_test {

std::string g_dir;
std::string g_log;
int g_nWarnings = 0;

void Note(const char* format, double a, double b = 0) {
  char line[160];
  std::snprintf(line, sizeof line, format, a, b);
  g_log += line;
}

int CountWarnings(const CString& text, UINT, UINT) {
  if (text == LoadStringById(IDS_STEP_AUTOMATIC_FAILED)) ++g_nWarnings;
  return IDOK;
}

// 2 mm at 1 µm, Z in nm; a groove of depth samples between the two indexes.
CKXMatrix16* Profile(int from, int to, int depth, const char16_t* name) {
  auto* p = new CKXMatrix16(2001, 1);
  p->SetStepUnit(AXIS_X, u"\u00B5m");
  p->SetLengthUnit(AXIS_X, u"mm");
  p->SetUnitRatio(AXIS_X, 1000.0);
  p->SetStep(AXIS_X, 1.0);
  p->SetStepUnit(AXIS_Z, u"nm");
  p->SetLengthUnit(AXIS_Z, u"\u00B5m");
  p->SetUnitRatio(AXIS_Z, 1000.0);
  p->SetStep(AXIS_Z, 1.0);
  for (int i = 0; i < 2001; ++i) p->At(i, 0) = i >= from && i < to ? -depth : 0;
  p->RecomputeZRange();
  p->SetName(name);
  return p;
}

CStepHeightMeasurementReserve* NewestStepFrame(CKXDocument* doc) {
  CStepHeightMeasurementReserve* last = nullptr;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;)
    if (auto* f = dynamic_cast<CStepHeightMeasurementReserve*>(doc->m_Reserves.GetNext(pos))) last = f;
  return last;
}

double Result(CKXDocument* doc, const CReserve* frame, const char16_t* name) {
  const CResultHolder* h = doc->m_pResultManager->FindResultByName(frame->m_nReserveId, name);
  return h ? h->m_dValue : -1;
}

void Send(CKXView* view, UINT msg, CPoint page, WPARAM wp = 0) {
  const CPoint c = view->PageToClient(page);
  view->SendMessage(msg, wp, MAKELPARAM(c.x, c.y));
  QProcessPendingMessages();
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);

  // a groove 1 µm deep and 0.2 mm wide on a 2 mm plane
  CKXMatrix16* groove = Profile(900, 1100, 1000, u"Groove");
  doc->AddToBank(nullptr, groove, FALSE);
  doc->m_pCurrentStudiable = groove;
  Note("offered=%g\n", program_child::Enabled(main, ID_STUDIES_STEP_HEIGHT));
  main->SendMessage(WM_COMMAND, ID_STUDIES_STEP_HEIGHT);
  CStepHeightMeasurementReserve* frame = NewestStepFrame(doc);
  if (!frame) std::_Exit(5);
  Note("method=%g steps=%g\n", frame->m_nStepMethod, frame->m_nbSteps);
  Note("maximum depth=%.3f mean depth=%.3f\n", Result(doc, frame, u"Maximum depth(1)"),
       Result(doc, frame, u"Mean depth(1)"));
  Note("width=%.3f\n", Result(doc, frame, u"Width(1)"));
  view->Invalidate();
  SaveMainWindowPicture("step_height_frame.png");

  // a flat profile: the automatic method finds nothing and gives way to one couple of bars
  CKXMatrix16* flat = Profile(0, 0, 0, u"Flat");
  doc->AddToBank(nullptr, flat, FALSE);
  doc->m_pCurrentStudiable = flat;
  main->SendMessage(WM_COMMAND, ID_STUDIES_STEP_HEIGHT);
  CStepHeightMeasurementReserve* manual = NewestStepFrame(doc);
  if (!manual || manual == frame) std::_Exit(6);
  const CRect away(frame->m_rect.left, frame->m_rect.bottom + 20, frame->m_rect.right,
                   frame->m_rect.bottom + 20 + frame->m_rect.Height());
  manual->SetRect(away);
  view->Invalidate();
  int active = 0;
  for (const CMeasureBar& b : manual->m_Bars) active += b.m_bActive ? 1 : 0;
  Note("fallback method=%g warnings=%g", manual->m_nStepMethod, g_nWarnings);
  Note(" active bars=%g\n", active);

  // the left bar dragged to the middle through the page view
  const CRect g = manual->GetGraphArea();
  auto at = [&](double f) { return CPoint(g.left + static_cast<int>(std::lround(f * g.Width())), g.CenterPoint().y); };
  Send(view, WM_LBUTTONDOWN, at(0.5), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, at(0.5));
  Note("active=%g\n", view->GetActiveReserve() == manual);
  const double from = manual->m_Bars[0].m_dPosition;
  Send(view, WM_MOUSEMOVE, at(from));
  Send(view, WM_LBUTTONDOWN, at(from), MK_LBUTTON);
  for (int i = 1; i <= 4; ++i) Send(view, WM_MOUSEMOVE, at(from + (0.5 - from) * i / 4), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, at(0.5));
  Note("dragged to %.2f, couple width=%.3f\n", manual->m_Bars[0].m_dPosition, Result(doc, manual, u"Width(1)"));
  // a reference bar too, past its partner: the couple is put back in order
  const double ref = manual->m_aRefLineBars[0].m_dPosition;
  Send(view, WM_MOUSEMOVE, at(ref));
  Send(view, WM_LBUTTONDOWN, at(ref), MK_LBUTTON);
  for (int i = 1; i <= 4; ++i) Send(view, WM_MOUSEMOVE, at(ref + (0.35 - ref) * i / 4), MK_LBUTTON);
  Send(view, WM_LBUTTONUP, at(0.35));
  const double a = manual->m_aRefLineBars[0].m_dPosition, b = manual->m_aRefLineBars[1].m_dPosition;
  Note("reference couple moved=%g ordered=%g\n", a > ref + 0.05, a < b);
  view->DeactivateActiveReserve();
  Note("deactivated=%g nothing selected=%g\n", view->GetActiveReserve() == nullptr, manual->GetSelectedBar() == nullptr);
  SaveMainWindowPicture("step_height_frame_manual.png");
  // both study toolbars load, with their own bitmaps
  CToolBar bar;
  const BOOL made = bar.CreateEx(main, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                                 CRect(6, 0, 0, 0), AFX_IDW_TOOLBAR + 21);
  Note("toolbars=%g\n", made && bar.LoadToolBar(IDR_STEP_CURSOR_SET_TOOLBAR) && bar.LoadToolBar(manual->m_nToolbarId));

  // saved and opened again
  const CString path = CString::FromUtf8((g_dir + "/Steps.qrl").c_str());
  Note("saved=%g\n", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note("opened=%g\n", reopened.OnOpenDocument(path));
  int automatic = 0, couples = 0;
  for (POSITION pos = reopened.m_Reserves.GetHeadPosition(); pos;)
    if (auto* f = dynamic_cast<CStepHeightMeasurementReserve*>(reopened.m_Reserves.GetNext(pos))) {
      automatic += f->m_nStepMethod == STEP_METHOD_AUTOMATIC;
      couples += f->m_nStepMethod == STEP_METHOD_MANUAL && f->nCoupleOfBarsNb == 1;
    }
  Note("automatic frames=%g", automatic);
  Note(" manual frames=%g\n", couples);
  std::fprintf(stderr, "%s", g_log.c_str());
}

}  // namespace step_height_frame_test

TEST(StepHeightFrame, MadeByTheStudiesCommandMeasuredAndKept) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = step_height_frame_test;
  t::g_dir = program_child::Folder("quorlands-step-frame-", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive, {"quorlands"}, &t::CountWarnings), testing::ExitedWithCode(0),
              "offered=1\nmethod=1 steps=1\nmaximum depth=1.000 mean depth=1.000\nwidth=0.120\n"
              "fallback method=2 warnings=1 active bars=2\nactive=1\ndragged to 0.50, couple width=.*\nreference couple moved=1 ordered=1\ndeactivated=1 nothing selected=1\ntoolbars=1\n"
              "saved=1\nopened=1\nautomatic frames=1 manual frames=1\n");
}
