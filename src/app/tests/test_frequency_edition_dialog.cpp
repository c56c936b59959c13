// Operators > Filtering by direct edition of the FFT... on a surface and a profile in a started program: the zones
// drawn on the spectrum (ellipse, polygon, portion) take one of two superposed waves out of the
// filtered preview and into the residue, polygons and portions with their mirror undone in one step;
// a step list stored elsewhere with a lone shaped step undoes cleanly; OK banks the filtered surface
// and stores the choices; the zoom factors follow the size; the readout of the zero frequency.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BankItem.h"
#include "C2DFrequenciesEditionDlg.h"
#include "CustomEdit.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "FrequenciesEditionDlg.h"
#include "FrequenciesEditionOperator.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ProfileAccess.h"
#include "Snake.h"
#include "SurfaceViewWithSnake.h"
#include "TestInput.h"
#include "ZoneDialogParts.h"
#include "dialog_command.h"
#include "program_child.h"
#include "resource.h"

namespace frequency_edition_dialog_test {

constexpr double kAlongX = 1000.0, kAlongY = 600.0;

// A wave of 16 points along X and one of 4 points along Y.
CKXMatrix16* TwoWaves(int nx, int ny) {
  auto* m = new CKXMatrix16(nx, ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x)
      m->At(x, y) = static_cast<LONG>(std::lround(kAlongX * std::sin(2 * M_PI * x / 16.0) + kAlongY * std::cos(2 * M_PI * y / 4.0)));
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(axis, 0.001);
  m->RecomputeZRange();
  m->SetName(u"Surface");
  return m;
}

// The amplitudes of the two waves in a studiable, in the source's sample units.
struct TWaves {
  double x = -1, y = -1;
};
TWaves Amplitudes(const CKXMatrix16* m, double dZStep) {
  TWaves a;
  if (!m) return a;
  double sx = 0, sy = 0;
  const int nx = m->GetNx(), ny = m->GetNy();
  const double k = m->GetStepMm(AXIS_Z) / dZStep;
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      sx += m->At(x, y) * k * std::sin(2 * M_PI * x / 16.0);
      sy += m->At(x, y) * k * std::cos(2 * M_PI * y / 4.0);
    }
  a.x = 2 * sx / (nx * ny);
  a.y = 2 * sy / (nx * ny);
  return a;
}

// "kept" when the wave is there in full, "gone" when it is not, else the amplitude.
std::string Say(double a, double full) {
  if (std::fabs(a - full) < 0.05 * full) return "kept";
  if (std::fabs(a) < 0.05 * full) return "gone";
  return std::to_string(a);
}

std::string Previews(CDialog* p, double dZStep) {
  auto* d = static_cast<CFrequenciesEditionDlg*>(p);
  const TWaves f = Amplitudes(d->GetFiltered(), dZStep), r = Amplitudes(d->GetResidue(), dZStep);
  return "filtered x " + Say(f.x, kAlongX) + " y " + Say(f.y, kAlongY) + ", residue x " + Say(r.x, kAlongX) + " y " +
         Say(r.y, kAlongY);
}

// Clicks on the spectrum at fractions of the image, as the user draws a polygon.
void ClickSpectrum(CDialog* p, const CRealPoint* pFractions, int n) {
  auto* d = static_cast<CFrequenciesEditionDlg*>(p);
  RECT frame;
  ControlRectInDialog(p, IDC_FE_SPECTRUM_FRAME, frame);
  for (int i = 0; i < n; ++i) {
    const CPoint device = d->GetSpectrumView()->GetSnake()->RealToDevice(pFractions[i]);
    const CPoint pt(frame.left + device.x, frame.top + device.y);
    QTestMouseButton(p, pt, 1, true);
    QTestMouseButton(p, pt, 1, false);
  }
}

INT_PTR Send(CApplication& app, CKXObject* current, CDialogScript script, CBankItem** ppLast = nullptr) {
  return SendWithDialog(app, current, ID_OP_FFT_EDITION_FILTERING, std::move(script), ppLast);
}

INT_PTR Steps(CDialog* p) { return static_cast<CFrequenciesEditionDlg*>(p)->GetSteps().GetSize(); }
BOOL Enabled(CDialog* p, UINT nID) { return p->GetDlgItem(static_cast<int>(nID))->IsWindowEnabled(); }

void EditFrequencies(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = TwoWaves(64, 64);
  doc->AddToBank(nullptr, surface, TRUE);
  const double dz = surface->GetStepMm(AXIS_Z);

  // The ellipse about the zero frequency at x 4 reaches the wave along X (4 cells out) only.
  CDialogScript ellipse;
  ellipse.Do([&](CDialog* p) { std::fprintf(stderr, "opened: ok=%d undo=%d\n", Enabled(p, IDOK), Enabled(p, IDC_LVL_UNDO)); });
  ellipse.Click(IDC_FE_ZOOM_4).Click(IDC_LVL_EXCLUDE).Do([&](CDialog* p) {
    std::fprintf(stderr, "ellipse: steps=%d %s ok=%d\n", static_cast<int>(Steps(p)), Previews(p, dz).c_str(), Enabled(p, IDOK));
  });
  ellipse.Grab(DialogPicture("program-frequency-edition-ellipse")).Click(IDC_LVL_UNDO).Do([&](CDialog* p) {
    std::fprintf(stderr, "ellipse undone: steps=%d %s ok=%d\n", static_cast<int>(Steps(p)), Previews(p, dz).c_str(),
                 Enabled(p, IDOK));
  });
  ellipse.Click(IDC_LVL_EXCLUDE).Click(IDOK);
  CBankItem* last = nullptr;
  const INT_PTR added = Send(app, surface, std::move(ellipse), &last);
  auto* op = added ? dynamic_cast<CFrequenciesEditionOperator*>(last->m_pOperator) : nullptr;
  std::fprintf(stderr, "ok: added=%d %s filtered=%d opposite=%d\n", static_cast<int>(added),
               added ? ("x " + Say(Amplitudes(dynamic_cast<CKXMatrix16*>(last->m_pStudiable), dz).x, kAlongX)).c_str() : "",
               ShellGetProfileInt(u"Dialogs\\EditionFiltering", u"WantFiltered", 7),
               ShellGetProfileInt(u"Dialogs\\EditionFiltering", u"WantOpposite", 7));

  // A square about the wave along Y (16 cells above the centre) and its mirror below.
  const CRealPoint square[4] = {{29 / 64.0, 13 / 64.0}, {36 / 64.0, 13 / 64.0}, {36 / 64.0, 20 / 64.0}, {29 / 64.0, 20 / 64.0}};
  CDialogScript polygon;
  polygon.Click(IDC_FE_ZIGZAG).Do([&](CDialog* p) {
    ClickSpectrum(p, square, 4);
    std::fprintf(stderr, "polygon drawn: include=%d\n", Enabled(p, IDC_LVL_INCLUDE));
  });
  // Backspace and Delete reach the dialog through the program's message filter: each removes the
  // selected point; a polygon of two points cannot be taken.
  const CRealPoint extra[1] = {{40 / 64.0, 40 / 64.0}};
  polygon.Do([&](CDialog* p) { ClickSpectrum(p, extra, 1); }).Key(VK_DELETE).Key(VK_BACK).Key(VK_BACK);
  polygon.Do([&](CDialog* p) {
    auto* d = static_cast<CFrequenciesEditionDlg*>(p);
    std::fprintf(stderr, "three keys: points=%d include=%d\n", d->GetSpectrumView()->GetSnake()->GetPointCount(),
                 Enabled(p, IDC_LVL_INCLUDE));
    ClickSpectrum(p, square + 2, 2);
  });
  polygon.Click(IDC_LVL_EXCLUDE).Do([&](CDialog* p) {
    std::fprintf(stderr, "polygon: steps=%d %s\n", static_cast<int>(Steps(p)), Previews(p, dz).c_str());
  });
  polygon.Grab(DialogPicture("program-frequency-edition-polygon")).Click(IDC_LVL_UNDO).Do([&](CDialog* p) {
    std::fprintf(stderr, "polygon undone: steps=%d %s\n", static_cast<int>(Steps(p)), Previews(p, dz).c_str());
  });
  polygon.Click(IDC_FE_PORTION).Click(IDC_LVL_EXCLUDE).Do([&](CDialog* p) {
    std::fprintf(stderr, "portion: steps=%d %s\n", static_cast<int>(Steps(p)), Previews(p, dz).c_str());
  });
  polygon.Grab(DialogPicture("program-frequency-edition-portion")).Click(IDCANCEL);
  std::fprintf(stderr, "cancel: added=%d\n", static_cast<int>(Send(app, surface, std::move(polygon))));

  // The stored choices come back in the next dialog.
  ShellWriteProfileInt(u"Dialogs\\EditionFiltering", u"WantOpposite", 1);
  Send(app, surface, CDialogScript().Do([&](CDialog* p) {
    std::fprintf(stderr, "stored: filtered=%d residue=%d\n", p->IsDlgButtonChecked(IDC_FE_WANT_FILTERED),
                 p->IsDlgButtonChecked(IDC_FE_WANT_RESIDUE));
  }).Click(IDCANCEL));

  // A list stored elsewhere: a lone shaped step after the ellipse goes alone, and the mask is the
  // replay of what remains.
  if (op) {
    CSnake lone;
    lone.AddPoint(CRealPoint(0.1, 0.1));
    lone.AddPoint(CRealPoint(0.2, 0.1));
    lone.AddPoint(CRealPoint(0.2, 0.2));
    op->m_Zones.Add(new CLevelOperation(lone.Clone(), LEVELOP_EXCLUDE));
    std::unique_ptr<CMask> expected(BuildMaskFromLevelOperations(op->m_pMaskCarrier.get(), op->m_Zones, nullptr,
                                                                 nullptr));
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Click(IDC_LVL_UNDO)
                    .Do([&](CDialog* p) {
                      auto* d = static_cast<CFrequenciesEditionDlg*>(p);
                      std::unique_ptr<CMask> remaining(
                          BuildMaskFromLevelOperations(op->m_pMaskCarrier.get(), d->GetSteps(), nullptr, nullptr));
                      const bool same = remaining && d->GetMask() &&
                                        remaining->CountValue(MASK_NOT_MEASURED) == d->GetMask()->CountValue(MASK_NOT_MEASURED);
                      std::fprintf(stderr, "odd list undone: steps=%d first=%d mask=%s\n", static_cast<int>(Steps(p)),
                                   Steps(p) ? d->GetSteps()[0]->GetSnake()->GetKind() : -1, same ? "replayed" : "other");
                    })
                    .Click(IDCANCEL));
    op->DefineOperator(nullptr);
  }

  // A replay asks before Cancel stops it.
  const int mode = doc->m_nOpenMode;
  doc->m_nOpenMode = 3;
  CMessageBoxRecorder boxes(IDYES);
  const INT_PTR replayed = Send(app, surface, CDialogScript().Click(IDCANCEL));
  doc->m_nOpenMode = mode;
  std::fprintf(stderr, "replay cancel: added=%d asked=%s\n", static_cast<int>(replayed),
               boxes.m_boxes.empty() ? "none" : boxes.m_boxes[0].strText.ToUtf8().c_str());

  // 8 x 512 points: only x 1 and x 2 leave 4 cells on each axis.
  CKXMatrix16* narrow = TwoWaves(8, 512);
  doc->AddToBank(nullptr, narrow, TRUE);
  Send(app, narrow, CDialogScript().Do([&](CDialog* p) {
    std::string zooms;
    for (UINT id = IDC_FE_ZOOM_1; id <= IDC_FE_ZOOM_64; ++id) zooms += Enabled(p, id) ? "1" : "0";
    std::fprintf(stderr, "8 x 512: zooms=%s\n", zooms.c_str());
  }).Click(IDCANCEL));

  // The zero frequency reads twice the longer side, angle 0.
  const CRealPoint centre[1] = {{32.5 / 64.0, 32.5 / 64.0}};
  Send(app, surface, CDialogScript().Click(IDC_FE_ZIGZAG).Do([&](CDialog* p) {
    ClickSpectrum(p, centre, 1);
    CString w, a;
    p->GetDlgItemText(IDC_FE_WAVELENGTH, w);
    p->GetDlgItemText(IDC_FE_ANGLE, a);
    const CKXMatrix16* work = static_cast<CFrequenciesEditionDlg*>(p)->m_pWorkSurface;
    const double twice = 2 * (work->GetNx() - 1) * work->GetStepInLengthUnits(AXIS_X);
    std::fprintf(stderr, "zero frequency: wavelength=%s angle=%s\n",
                 std::fabs(_wtof(w) - twice) < 1e-9 * twice ? "twice the side" : w.ToUtf8().c_str(), a.ToUtf8().c_str());
  }).Click(IDCANCEL));
}

// A wave of 16 points (frequency index 64 of 1024) and one of 128 points (index 8), 1 µm apart.
CKXMatrix16* TwoProfileWaves(int n) {
  auto* m = new CKXMatrix16(n, 1);
  for (int x = 0; x < n; ++x)
    m->At(x, 0) = static_cast<LONG>(std::lround(kAlongX * std::sin(2 * M_PI * x / 16.0) + kAlongY * std::sin(2 * M_PI * x / 128.0)));
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(axis, 0.001);
  m->RecomputeZRange();
  m->SetName(u"Profile");
  return m;
}

TWaves ProfileAmplitudes(const CKXMatrix16* m, double dZStep) {
  TWaves a;
  if (!m) return a;
  double s16 = 0, s128 = 0;
  const int n = m->GetNx();
  const double k = m->GetStepMm(AXIS_Z) / dZStep;
  for (int x = 0; x < n; ++x) {
    s16 += m->At(x, 0) * k * std::sin(2 * M_PI * x / 16.0);
    s128 += m->At(x, 0) * k * std::sin(2 * M_PI * x / 128.0);
  }
  a.x = 2 * s16 / n;
  a.y = 2 * s128 / n;
  return a;
}

std::string ProfilePreviews(CDialog* p, double dZStep) {
  auto* d = static_cast<C2DFrequenciesEditionDlg*>(p);
  const TWaves f = ProfileAmplitudes(d->GetFiltered(), dZStep), r = ProfileAmplitudes(d->GetResidue(), dZStep);
  return "filtered 16 " + Say(f.x, kAlongX) + " 128 " + Say(f.y, kAlongY) + ", residue 16 " + Say(r.x, kAlongX) +
         " 128 " + Say(r.y, kAlongY);
}

CString Text(CDialog* p, UINT nID) {
  CString s;
  p->GetDlgItemText(static_cast<int>(nID), s);
  return s;
}

void EditProfileFrequencies(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* profile = TwoProfileWaves(1024);
  doc->AddToBank(nullptr, profile, TRUE);
  const double dz = profile->GetStepMm(AXIS_Z);
  CDialogScript band;
  // The band's edges typed as wavelengths in mm: 32 µm is index 64 (2 x 1024 x 1 µm / 64), 25.6 µm
  // index 80; the left edge first, since an edge never passes the other one.
  band.Type(IDC_FE2D_LONG, u"0.032").Leave(IDC_FE2D_LONG);
  band.Type(IDC_FE2D_SHORT, u"0.0256").Leave(IDC_FE2D_SHORT);
  band.Do([&](CDialog* p) {
    // The readout taken again from the band where the edges went.
    static_cast<C2DFrequenciesEditionDlg*>(p)->UpdateInterval();
    std::fprintf(stderr, "band: long index=%s long=%s short index=%s short=%s\n", Text(p, IDC_FE2D_LONG_INDEX).ToUtf8().c_str(),
                 Text(p, IDC_FE2D_LONG).ToUtf8().c_str(), Text(p, IDC_FE2D_SHORT_INDEX).ToUtf8().c_str(),
                 Text(p, IDC_FE2D_SHORT).ToUtf8().c_str());
  });
  band.Click(IDC_LVL_EXCLUDE).Do([&](CDialog* p) {
    auto* d = static_cast<C2DFrequenciesEditionDlg*>(p);
    std::fprintf(stderr, "profile band: steps=%d %s ok=%d\n", static_cast<int>(d->GetSteps().GetSize()),
                 ProfilePreviews(p, dz).c_str(), Enabled(p, IDOK));
  });
  band.Grab(DialogPicture("program-profile-frequency-edition")).Click(IDC_LVL_UNDO).Do([&](CDialog* p) {
    auto* d = static_cast<C2DFrequenciesEditionDlg*>(p);
    std::fprintf(stderr, "profile band undone: steps=%d %s\n", static_cast<int>(d->GetSteps().GetSize()),
                 ProfilePreviews(p, dz).c_str());
  });
  band.Click(IDC_LVL_EXCLUDE).Click(IDOK);
  CBankItem* last = nullptr;
  const INT_PTR added = Send(app, profile, std::move(band), &last);
  auto* op = added ? dynamic_cast<CFrequenciesEditionOperator*>(last->m_pOperator) : nullptr;
  std::fprintf(stderr, "profile ok: added=%d %s\n", static_cast<int>(added),
               added ? ("16 " + Say(ProfileAmplitudes(dynamic_cast<CKXMatrix16*>(last->m_pStudiable), dz).x, kAlongX)).c_str() : "");
  // A replayed list of one lone band goes with one Undo, leaving every frequency included.
  if (op) {
    const int mode = doc->m_nOpenMode;
    doc->m_nOpenMode = 3;
    CMessageBoxRecorder boxes(IDYES);
    CLevelOperation* lone = new CLevelOperation(*op->m_Zones[0]);
    DeleteAllObjects(op->m_Zones);
    op->m_Zones.Add(lone);
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Click(IDC_LVL_UNDO).Do([&](CDialog* p) {
      auto* d = static_cast<C2DFrequenciesEditionDlg*>(p);
      std::fprintf(stderr, "lone band undone: steps=%d all included=%d\n", static_cast<int>(d->GetSteps().GetSize()),
                   d->GetMask() && d->GetMask()->IsUniform(MASK_MEASURED));
    }).Click(IDCANCEL));
    op->DefineOperator(nullptr);
    doc->m_nOpenMode = mode;
  }
  CKXMatrix16* eight = TwoProfileWaves(8);
  doc->AddToBank(nullptr, eight, TRUE);
  Send(app, eight, CDialogScript().Do([&](CDialog* p) {
    std::string zooms;
    for (UINT id = IDC_FE_ZOOM_1; id <= IDC_FE_ZOOM_64; ++id) zooms += Enabled(p, id) ? "1" : "0";
    std::fprintf(stderr, "8 points: zooms=%s\n", zooms.c_str());
  }).Click(IDCANCEL));
}

}  // namespace frequency_edition_dialog_test

TEST(FrequencyEditionDialog, ZonesDrawnOnTheSpectrumSeparateTwoWavesAndUndoInOneStep) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-frequency-edition-", "program");
  EXPECT_EXIT(program_child::RunProgram(registry, &frequency_edition_dialog_test::EditFrequencies),
              testing::ExitedWithCode(0),
              "(.*\n)?opened: ok=0 undo=0\n"
              "(.*\n)?ellipse: steps=1 filtered x gone y kept, residue x kept y gone ok=1\n"
              "(.*\n)?ellipse undone: steps=0 filtered x kept y kept, residue x gone y gone ok=0\n"
              "(.*\n)?ok: added=1 x gone filtered=1 opposite=0\n"
              "(.*\n)?polygon drawn: include=1\n"
              "(.*\n)?three keys: points=2 include=0\n"
              "(.*\n)?polygon: steps=2 filtered x kept y gone, residue x gone y kept\n"
              "(.*\n)?polygon undone: steps=0 filtered x kept y kept, residue x gone y gone\n"
              "(.*\n)?portion: steps=2 filtered x kept y gone, residue x gone y kept\n"
              "(.*\n)?cancel: added=0\n"
              "(.*\n)?stored: filtered=1 residue=1\n"
              "(.*\n)?odd list undone: steps=1 first=7 mask=replayed\n"
              "(.*\n)?replay cancel: added=0 asked=Do you really want stop macro process \\?\n"
              "(.*\n)?8 x 512: zooms=1100000\n"
              "(.*\n)?zero frequency: wavelength=twice the side angle=0\n");
  std::filesystem::remove_all(registry);
}

TEST(FrequencyEditionDialog, ABandOnAProfileSpectrumSeparatesTwoWavesAndUndoesInOneStep) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-profile-frequency-edition-", "program");
  EXPECT_EXIT(program_child::RunProgram(registry, &frequency_edition_dialog_test::EditProfileFrequencies),
              testing::ExitedWithCode(0),
              "(.*\n)?band: long index=64 long=0.032 short index=80 short=0.0256\n"
              "(.*\n)?profile band: steps=2 filtered 16 gone 128 kept, residue 16 kept 128 gone ok=1\n"
              "(.*\n)?profile band undone: steps=0 filtered 16 kept 128 kept, residue 16 gone 128 gone\n"
              "(.*\n)?profile ok: added=1 16 gone\n"
              "(.*\n)?lone band undone: steps=0 all included=1\n"
              "(.*\n)?8 points: zooms=1100000\n");
  std::filesystem::remove_all(registry);
}
