/*
 * Checks the surface spectrum frame from the numbers it computes to what it lists, publishes,
 * exports and archives. Most tests build a cosine whose two spectral lines are known beforehand,
 * put the cross-hair on a cell of the image and compare the read-outs with values worked out by
 * hand. A cross-hair position is first written to the pending members, and ComputeResults then
 * turns it into frequencies, magnitude and phase. The transform is kept apart from the image made
 * of it, so a change of scale renews the image alone. Archives of older schemas are made by
 * cutting the last block off a stored frame and joining another in its place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "CmdUI.h"
#include "ComplexMatrix.h"
#include "FileDialog.h"
#include "KXMenu.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "Spectrum.h"
#include "SpectrumComponentExport.h"
#include "ZAxisDisplayPrefs.h"
#include "frequency_fixture.h"
#include "resource.h"

using namespace frequency_test;

namespace {


// Rows run down the image while Y runs up: row j lies at y = -j dy.
std::function<double(int, int)> CrossedWave(double amplitude, int kx, int ky, int nx, int ny) {
  // The minus sign makes a positive ky climb the image, so its line lies above the centre. The
  // casts keep the divisions from being integer ones: 8 * 5 / 256 would be 0.
  return [=](int i, int j) { return amplitude * std::cos(2 * kPi * (double(kx) * i / nx - double(ky) * j / ny)); };
}

std::string Cell(const CSpectrumReserve& f, int line, int column) {
  // A column of the read-out takes three cells of the list, so column 1 starts at cell 3.
  return f.m_pListText->GetCellText(line, column * 3).ToUtf8();
}

// The result of that name published by the frame: unit and value.
bool PublishedByName(CKXDocument& doc, const CReserve& f, const CString& name, CString& unit, double& value) {
  const CResultHolder* r = doc.m_pResultManager->FindResultByName(f.m_nReserveId, name);
  // With no such result, unit and value stay as the caller set them, so only the return value
  // tells a missing result from a zero.
  if (!r) return false;
  unit = r->m_strUnit;
  value = r->m_dValue;
  return true;
}

}  // namespace

class SpectrumReserveTest : public FrequencyTest {
 protected:
  std::unique_ptr<CSpectrumReserve> CrossedWaveFrame(double amplitude, int kx, int ky) {
    AddSurface(256, 256, CrossedWave(amplitude, kx, ky, 256, 256));
    auto f = NewFrame<CSpectrumReserve>(LastPosition());
    // The magnitudes tested are lengths, so the linear scale is asked for whatever the frame
    // opened with.
    f->OnCommand(ID_SPECTRUM_LINEAR);
    return f;
  }
  static void PlaceAt(CSpectrumReserve& f, int ix, int iy) {
    const int nx = f.m_pSpectrumImage->GetNx(), ny = f.m_pSpectrumImage->GetNy();
    // Aiming at the middle of the cell makes up for the truncation to thousandths: for cell 136 of
    // 256, 136.5 * 1000 / 256 gives 533, and 256 * 533 / 1000 gives 136 again. Without the half,
    // 531 would fall back to cell 135.
    f.m_nPendingCursorX = static_cast<int>((ix + 0.5) * 1000 / nx);
    f.m_nPendingCursorY = static_cast<int>((iy + 0.5) * 1000 / ny);
    // Without this flag the frame would treat the cross-hair as never placed and publish nothing.
    f.m_bCursorChosen = TRUE;
    f.ComputeResults();
  }
};

// A cross-hair nobody placed rests on the zero frequency and reads nothing: no cell value, no result
// (a statistics chart would open on zeros); a click, an arrow key, a copy or a document that kept a
// chosen point reads values.
TEST_F(SpectrumReserveTest, CursorNobodySetPublishesNoValue) {
  auto f = CrossedWaveFrame(1000, 5, 5);
  const char16_t* const names[] = {u"X", u"Y", u"Wavelength", u"Angle (\u00B0)", u"Angle (rad)", u"Magnitude",
                                   u"Phase (\u00B0)", u"Phase (rad)"};
  auto publishedCount = [&](const CSpectrumReserve& frame) {
    int n = 0;
    for (const char16_t* name : names) {
      CString unit;
      double value = 0;
      n += PublishedByName(*m_doc, frame, name, unit, value) ? 1 : 0;
    }
    return n;
  };
  const CRect square = f->GetSpectrumSquare(f->GetRect());
  // Three quarters across and a third down is off both centre lines, so neither X nor Y lacks a
  // value there.
  const CPoint off(square.left + square.Width() * 3 / 4, square.top + square.Height() / 3);
  const struct {
    const char* what;
    std::function<void(CSpectrumReserve&)> act;
    bool chosen;
  } cases[] = {
      {"new frame", [](CSpectrumReserve&) {}, false},
      {"pointer moved without a press", [&](CSpectrumReserve& g) { g.OnMouseMove(0, off.x, off.y); }, false},
      {"clicked", [&](CSpectrumReserve& g) { g.OnLButtonDown(MK_LBUTTON, off.x, off.y); }, true},
      {"arrow key", [](CSpectrumReserve& g) { g.OnKeyDown(VK_RIGHT, 1, 0); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own frame, since a point once chosen would carry over to the next case.
    auto g = NewFrame<CSpectrumReserve>(LastPosition());
    c.act(*g);
    // The eight names are published together or not at all, and a partial set fails.
    EXPECT_EQ(c.chosen ? 8 : 0, publishedCount(*g));
    EXPECT_EQ(c.chosen, Cell(*g, 1, 1).find("*****") == std::string::npos) << Cell(*g, 1, 1);
    // A copy reads as the frame it was made from.
    std::unique_ptr<CSpectrumReserve> copy(static_cast<CSpectrumReserve*>(g->Clone()));
    EXPECT_EQ(g->m_bCursorChosen, copy->m_bCursorChosen);
  }
  // The first frame was never touched. Results are found by the frame's id, so the points chosen
  // in the other frames must not show up under it.
  EXPECT_EQ(0, publishedCount(*f));
}

TEST_F(SpectrumReserveTest, CrossedWaveReadsItsLines) {
  struct Case {
    int kx, ky;
  } cases[] = {{8, 5}, {3, 0}, {0, 12}, {20, -7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kx " << c.kx << " ky " << c.ky);
    auto f = CrossedWaveFrame(2000, c.kx, c.ky);
    ASSERT_TRUE(f->m_pSpectrumImage);
    // The cells below count from a centre at 128, which holds only for an image of 256.
    ASSERT_EQ(256, f->m_pSpectrumImage->GetNx());
    // The two lines of the wave are the image's largest samples.
    const LONG top = f->m_pSpectrumImage->GetZMax();
    // A real wave has two lines, mirrored through the centre: kx 8 and ky 5 give the cells (136,
    // 123) and (120, 133).
    EXPECT_EQ(top, f->m_pSpectrumImage->At(128 + c.kx, 128 - c.ky));
    EXPECT_EQ(top, f->m_pSpectrumImage->At(128 - c.kx, 128 + c.ky));
    PlaceAt(*f, 128 + c.kx, 128 - c.ky);
    // The surface is 256 samples of 1 µm, or 0.256 mm, so 8 cycles across it make 31.25 per mm.
    const double fx = c.kx / 0.256, fy = c.ky / 0.256;  // cycles per mm
    EXPECT_NEAR(fx, f->m_dFrequencyX, 1e-9);
    EXPECT_NEAR(fy, f->m_dFrequencyY, 1e-9);
    // The amplitude of 2000 stands for 2 µm and is shared equally by the two lines.
    EXPECT_NEAR(1.0, f->m_dMagnitude, 0.01);  // A / 2 in µm
    EXPECT_NEAR(1.0 / std::hypot(fx, fy), f->m_dWavelength, 1e-9);
    double angle = std::atan2(fy, fx);
    // A direction and its opposite are the same, so angles are folded into -90 to 90 degrees. The
    // cases here have no negative kx and pass unchanged; kx -8 with ky 5 would go from 148 to -32
    // degrees.
    if (angle > kPi / 2) angle -= kPi;
    if (angle < -kPi / 2) angle += kPi;
    EXPECT_NEAR(angle, f->m_dAngle, 1e-9);
    // A cosine: the phase of its line is 0.
    EXPECT_NEAR(0.0, f->m_dPhase, 1e-3);
  }
}

TEST_F(SpectrumReserveTest, SquaredAmplitudesSumToTheMeanSquare) {
  auto f = CrossedWaveFrame(1500, 6, 9);
  const CKXMatrix16& m = *f->m_pWorkMatrix;
  double mean = 0;
  // The cast to double comes before the product, so the square cannot overflow an integer.
  for (int j = 0; j < m.GetNy(); ++j)
    for (int i = 0; i < m.GetNx(); ++i) mean += double(m.At(i, j)) * m.At(i, j);
  mean /= m.GetNx() * m.GetNy();
  const CKXComplexMatrix& t = *f->m_pTransform;
  double sum = 0;
  // The sum has to run over the whole transform, as both mirrored lines count: two lines of 750
  // give 2 * 750 * 750 = 1125000, the mean square of a cosine of amplitude 1500.
  for (int j = 0; j < t.GetNy(); ++j)
    for (int i = 0; i < t.GetNx(); ++i) {
      const double a = SpectrumAmplitude(t.GetNx() * t.GetNy(), FALSE, {t.Re(i, j), t.Im(i, j)});
      sum += a * a;
    }
  // The tolerance is relative because the mean is above a million.
  EXPECT_NEAR(mean, sum, mean * 1e-4);
}

TEST_F(SpectrumReserveTest, SizesAndMarginsFollowTheFftPreference) {
  struct Case {
    int mode;
    // Both modes transform 512 by 256 samples. Mode 0 crops the image back to the surface, with
    // margins of (512 - 300) / 2 = 106 and (256 - 200) / 2 = 28; mode 1 leaves the image at the
    // full size.
    int left, right, top, bottom, nx, ny, ncx, ncy;
  } cases[] = {{0, 106, 106, 28, 28, 300, 200, 512, 256}, {1, 0, 0, 0, 0, 512, 256, 512, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The preference is written before the frame is made, because the frame computes its transform
    // on creation.
    ShellWriteProfileInt(u"Settings\\Filter", u"FilterMode", c.mode);
    AddSurface(300, 200, CrossedWave(1000, 4, 3, 300, 200));
    auto f = NewFrame<CSpectrumReserve>(LastPosition());
    ASSERT_TRUE(f->m_pSpectrumImage && f->m_pTransform);
    EXPECT_EQ(c.left, f->m_nMarginLeftCrop);
    EXPECT_EQ(c.right, f->m_nMarginRightCrop);
    EXPECT_EQ(c.top, f->m_nMarginTopCrop);
    EXPECT_EQ(c.bottom, f->m_nMarginBottomCrop);
    EXPECT_EQ(c.nx, f->m_pSpectrumImage->GetNx());
    EXPECT_EQ(c.ny, f->m_pSpectrumImage->GetNy());
    EXPECT_EQ(c.ncx, f->m_pTransform->GetNx());
    EXPECT_EQ(c.ncy, f->m_pTransform->GetNy());
  }
}

TEST_F(SpectrumReserveTest, ReadOutsAroundTheCentre) {
  auto f = CrossedWaveFrame(1000, 5, 5);
  struct Case {
    // A null text means that the column is not checked, while an empty one must be found empty.
    int ix, iy;
    double angleDeg;
    const char* x;
    const char* y;
  } cases[] = {
      {128, 128, 0, "", ""},                  // the zero frequency, where the cross-hair starts: no text
      {128, 120, 90, "X: *****", nullptr},     // straight above
      {128, 136, -90, "X: *****", nullptr},    // straight below
      {120, 128, 0, nullptr, "Y: *****"},      // left, on the centre row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ix << ", " << c.iy);
    PlaceAt(*f, c.ix, c.iy);
    EXPECT_NEAR(c.angleDeg, f->m_dAngle * 180 / kPi, 1e-9);
    if (c.x) {
      EXPECT_EQ(c.x, Cell(*f, 0, 0));
    }
    if (c.y) {
      EXPECT_EQ(c.y, Cell(*f, 0, 1));
    }
    // On the centre column the X frequency is zero, so the wavelength comes from Y alone: 8 rows
    // up is 31.25 cycles per mm, or 0.032 mm.
    if (c.ix == 128 && c.iy != 128) {
      EXPECT_NEAR(std::fabs(1 / f->m_dFrequencyY), f->m_dWavelength, 1e-12);
    }
    // The zero frequency has no finite wavelength and reads 0.
    if (c.ix == 128 && c.iy == 128) {
      EXPECT_EQ(0.0, f->m_dWavelength);
    }
  }
}

TEST_F(SpectrumReserveTest, ArrowKeysStopAtTheBorders) {
  auto f = CrossedWaveFrame(1000, 5, 5);
  struct Case {
    int x, y;
    UINT key;
    int wantX, wantY;
  } cases[] = {{0, 500, VK_LEFT, 0, 500},     {999, 500, VK_RIGHT, 999, 500}, {500, 0, VK_UP, 500, 0},
               {500, 999, VK_DOWN, 500, 999}, {500, 500, VK_RIGHT, 503, 500}, {500, 500, VK_UP, 500, 497}};
  for (const Case& c : cases) {
    // Positions run from 0 to 999 and a key moves them by 3, so 500 goes to 503 or 497. Y counts
    // from the top, which is why the up key lowers it.
    f->m_nCursorX = c.x;
    f->m_nCursorY = c.y;
    f->OnKeyDown(c.key, 1, 0);
    EXPECT_EQ(c.wantX, f->m_nCursorX);
    EXPECT_EQ(c.wantY, f->m_nCursorY);
  }
}

TEST_F(SpectrumReserveTest, ModesFromDocumentsAndSquaresOfNoSize) {
  auto f = CrossedWaveFrame(1000, 5, 5);
  // Modes 2 and 3 come only from documents: they show the amplitude.
  for (int mode : {2, 3}) {
    f->m_nDisplayMode = mode;
    // The image is dropped first, so finding one afterwards proves that InvalidateResults built
    // it.
    f->m_pSpectrumImage.reset();
    EXPECT_TRUE(f->InvalidateResults());
    EXPECT_TRUE(f->m_pSpectrumImage && f->m_pImageCache);
  }
  // A frame too small for its square places no cross-hair.
  f->m_nCursorX = f->m_nCursorY = 500;
  f->SetRect(CRect(0, 0, 12, 12));
  // The button is held, so in a frame of normal size this move would place the cross-hair.
  f->OnMouseMove(MK_LBUTTON, 3, 3);
  EXPECT_EQ(500, f->m_nCursorX);
  EXPECT_EQ(500, f->m_nPendingCursorY);
}

TEST_F(SpectrumReserveTest, NearlyRealSampleHasNoPhase) {
  auto f = CrossedWaveFrame(1000, 5, 5);
  PlaceAt(*f, 133, 123);
  // The transform keeps the zero frequency at index 0 and wraps negative ones round to the end, so
  // the image cell (133, 123), 5 right and 5 up, is its sample (5, 251). ComputeResults reads the
  // transform without rebuilding it, so the values written here survive.
  f->m_pTransform->Re(5, 256 - 5) = 100.f;
  // An imaginary part this small counts as zero and the sample gets no phase; equal parts of 100
  // then give 45 degrees.
  f->m_pTransform->Im(5, 256 - 5) = 5e-7f;
  f->ComputeResults();
  EXPECT_EQ(CSpectrumReserve::kNoValue, f->m_dPhase);
  f->m_pTransform->Im(5, 256 - 5) = 100.f;
  f->ComputeResults();
  EXPECT_NEAR(kPi / 4, f->m_dPhase, 1e-6);
}

TEST_F(SpectrumReserveTest, PublishesNamedValuesAndAScaleSwitchKeepsTheTransform) {
  auto f = CrossedWaveFrame(1000, 5, 5);
  PlaceAt(*f, 133, 123);
  struct Case {
    const char16_t* name;
    const char16_t* unit;
  } cases[] = {{u"X", u"mm"}, {u"Y", u"mm"}, {u"Wavelength", u"mm"}, {u"Angle (\u00B0)", u"\u00B0"},
               {u"Angle (rad)", u"rad"}, {u"Magnitude", u"\u00B5m"}, {u"Phase (\u00B0)", u"\u00B0"},
               {u"Phase (rad)", u"rad"}};
  for (const Case& c : cases) {
    CString unit;
    double value = 0;
    ASSERT_TRUE(PublishedByName(*m_doc, *f, c.name, unit, value)) << CString(c.name).ToUtf8();
    EXPECT_EQ(CString(c.unit), unit) << CString(c.name).ToUtf8();
  }
  TMainWindowPresent main;
  // Only the address is compared, to show that the switch to decibels leaves the transform in
  // place.
  const CKXComplexMatrix* transform = f->m_pTransform.get();
  EXPECT_TRUE(f->OnCommand(ID_SPECTRUM_LOG));
  EXPECT_EQ(transform, f->m_pTransform.get());
  EXPECT_EQ(CString(u"dBc"), f->m_pSpectrumImage->GetLengthUnit(AXIS_Z));
  CString unit;
  double value = 0;
  ASSERT_TRUE(PublishedByName(*m_doc, *f, u"Magnitude", unit, value));
  EXPECT_EQ(CString(u"dBc"), unit);
  EXPECT_FALSE(f->OnCommand(ID_SPECTRUM_LOG));  // already logarithmic
  // The window rebuilds the transform.
  f->OnCommand(ID_SPECTRUM_WINDOW);
  EXPECT_TRUE(f->m_bUseWindowFunction);
  // A rebuilt transform may land at the old address, so comparing pointers would prove nothing
  // here.
  EXPECT_NE(nullptr, f->m_pTransform.get());
  CCmdUI ui;
  ui.m_nID = ID_SPECTRUM_WINDOW;
  f->OnUpdateCommandUI(&ui);
}

TEST_F(SpectrumReserveTest, ContextMenuCarriesTheCommands) {
  auto f = CrossedWaveFrame(1000, 5, 5);
  ASSERT_TRUE(f->BuildContextMenu());
  const CKXMenu& menu = *f->m_pMenu;
  for (UINT id : {ID_STUDY_COLOR_SCALE, ID_SPECTRUM_LINEAR, ID_SPECTRUM_LOG, ID_SPECTRUM_WINDOW, ID_SPECTRUM_EXPORT})
    EXPECT_GE(menu.FindPosition(id), 0) << id;
  // The first check matters to this one: a missing entry has a negative position and would pass as
  // coming before.
  EXPECT_LT(menu.FindPosition(ID_SPECTRUM_LINEAR), menu.FindPosition(ID_SPECTRUM_EXPORT));
}


TEST_F(SpectrumReserveTest, ExportWritesTheComponentTable) {
  auto* surface = AddSurface(32, 16, CrossedWave(1000, 3, 2, 32, 16));
  auto f = NewFrame<CSpectrumReserve>(LastPosition());
  TMainWindowPresent main;
  TAnsweredDialogs answer;
  answer.s_strPath = CString::FromUtf8((m_root / "spectrum.txt").c_str());
  // An export leaves the frame unchanged, so the command returns FALSE even when the file is
  // written.
  EXPECT_FALSE(f->OnCommand(ID_SPECTRUM_EXPORT));
  // The expected table is computed straight from the surface, so the frame must pass on the same
  // data and format.
  CSpectrumComponentExport table(surface);
  ASSERT_TRUE(table.Compute());
  ASSERT_TRUE(table.Write(CString::FromUtf8((m_root / "expected.txt").c_str()), FALSE));
  EXPECT_EQ(FileText(m_root / "expected.txt"), FileText(m_root / "spectrum.txt"));
  EXPECT_EQ(answer.s_strPath, ShellGetProfileString(u"Dialogs\\ASCII Spectrum Export", u"Last File", u""));
  // Cancel writes nothing.
  answer.s_bCancel = true;
  answer.s_strPath = CString::FromUtf8((m_root / "cancelled.txt").c_str());
  f->OnCommand(ID_SPECTRUM_EXPORT);
  EXPECT_FALSE(std::filesystem::exists(m_root / "cancelled.txt"));
  // A write that fails keeps the file there and says so.
  answer.s_bCancel = false;
  std::filesystem::create_directory(m_root / "locked");
  { std::ofstream(m_root / "locked" / "old.txt") << "old"; }
  // Without write permission on the directory no file can be added or replaced in it, though
  // old.txt itself could still be opened and overwritten. The old text therefore survives only if
  // the export does not write over the file directly.
  std::filesystem::permissions(m_root / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  answer.s_strPath = CString::FromUtf8((m_root / "locked" / "old.txt").c_str());
  f->OnCommand(ID_SPECTRUM_EXPORT);
  // The permissions come back before the checks, since a failed ASSERT leaves the test at once and
  // would leave a directory that cannot be emptied.
  std::filesystem::permissions(m_root / "locked", std::filesystem::perms::owner_all);
  // Root is not held back by permission bits, so the write would succeed and there would be no
  // failure to check.
  if (geteuid() != 0) {
    EXPECT_EQ("old", FileText(m_root / "locked" / "old.txt"));
    ASSERT_EQ(1u, answer.s_boxes.size());
    EXPECT_NE(std::string::npos, answer.s_boxes[0].find("An error occurred when exporting values to the file"));
  }
}

TEST_F(SpectrumReserveTest, ArchiveOfEachSchema) {
  auto f = CrossedWaveFrame(1000, 5, 5);
  f->m_nCursorX = 640;
  f->m_nCursorY = 230;
  f->m_bUseWindowFunction = TRUE;
  f->m_nDisplayMode = 3;
  const Bytes stored = Store(f.get());
  auto back = Load<CSpectrumReserve>(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(3, back->m_nDisplayMode);  // kept and written back
  EXPECT_EQ(640, back->m_nPendingCursorX);
  EXPECT_TRUE(back->m_bCursorChosen);  // a point off the zero frequency was chosen
  // Storing the loaded frame must give the same bytes, which also covers members not compared one
  // by one.
  EXPECT_EQ(stored, Store(back.get()));
  {
    auto centre = CrossedWaveFrame(1000, 5, 5);
    auto unset = Load<CSpectrumReserve>(Store(centre.get()));
    ASSERT_TRUE(unset);
    // The choice is worked out from the position on loading, so a cross-hair at the centre comes
    // back as not chosen.
    EXPECT_FALSE(unset->m_bCursorChosen);
  }
  // The block after the image frame's part: five integers and the reserve.
  const size_t head = stored.size() - 5 * 4 - 64;
  const Bytes base = Slice(stored, 0, head);
  struct Case {
    UINT schema;
    Bytes tail;
    // A background of -1 means that the schema stores none in this block and the colour is not
    // checked.
    int cursorX, bk, window, withScale;
  } cases[] = {
      {1, Ints({1, 0, 640, 230}), 640, -1, 0, 0},
      {5, Join({Ints({1, 0, 640, 230}), Zeros(64)}), 640, -1, 0, 0},
      {10, Join({Ints({1, 0, 640, 230, 12}), Zeros(64)}), 640, 12, 0, 0},
      {11, Join({Ints({1, 0, 640, 230, 12, 1}), Zeros(64)}), 640, 12, 1, 0},
      {12, Join({Ints({2, 1, 1500, -4, 0}), Zeros(64)}), 999, -1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    f->m_WithScale = TRUE;
    auto loaded = Load<CSpectrumReserve>(WithSchema(Join({base, c.tail}), c.schema));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(c.cursorX, loaded->m_nCursorX);
    EXPECT_EQ(c.window, loaded->m_bUseWindowFunction);
    if (c.bk >= 0) {
      EXPECT_EQ(c.bk, loaded->m_BkColor);
    }
    if (c.schema < 12) {
      EXPECT_FALSE(loaded->m_WithScale);
    }
    // A position out of range is brought back to the nearest end, 1500 to 999 and -4 to 0, and
    // does not reject the archive.
    if (c.schema == 12) {
      EXPECT_EQ(0, loaded->m_nCursorY);
    }
  }
  // A display mode or flag out of range is an archive error.
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(Join({base, Ints({7, 0, 500, 500, 0}), Zeros(64)})));
  // The last integer is the window flag, for which only 0 and 1 are accepted.
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(Join({base, Ints({1, 0, 500, 500, 2}), Zeros(64)})));
}

TEST_F(SpectrumReserveTest, SettingsWithoutTheScaleReadNothing) {
  auto f = CrossedWaveFrame(1000, 5, 5);
  f->m_bModeLog = FALSE;
  // Nothing has been saved under this name yet, so loading fails and must leave the scale as it
  // was.
  EXPECT_FALSE(f->LoadSettings(FALSE, u"Memo"));
  EXPECT_FALSE(f->m_bModeLog);
  f->m_bUseWindowFunction = TRUE;
  f->m_Descriptors[1]->m_bVisible = FALSE;
  f->SaveSettings(FALSE, u"Memo");
  // The second frame starts from the defaults, so the window and the hidden value can only come
  // from the saved settings.
  auto g = CrossedWaveFrame(1000, 5, 5);
  EXPECT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_FALSE(g->m_bModeLog);
  EXPECT_TRUE(g->m_bUseWindowFunction);
  EXPECT_FALSE(g->m_Descriptors[1]->m_bVisible);
}
