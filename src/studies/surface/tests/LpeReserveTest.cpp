// The motifs analysis frame: the segmentation it asks for, the results as the document receives
// them, the selection kept across a reload, the archive of both schemas, the motif table export and
// what the frame draws in each display mode.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

#include <QCoreApplication>

#include "CurveDescriptor.h"
#include "DialogTestKit.h"
#include "DIB.h"
#include "GdiQt.h"
#include "CmdUI.h"
#include "KXMenu.h"
#include "ListText.h"
#include "Lpe.h"
#include "LpeReserve.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "StandardColors.h"
#include "Utilities.h"
#include "resource.h"
#include "level_archive_bytes.h"
#include "surface_fixture.h"

namespace surface_test {
namespace lpe_test {

using frames_test::Bytes;
using level_bytes::Doubles;
using level_bytes::Ints;
using level_bytes::Join;
using level_bytes::WithSchema;

const CRect kLpeFrame(20, 20, 440, 400);

struct TBump {
  int x, y;
  double dAmplitudeNm;
};

// Gaussian bumps (sigma 4 points) on a flat floor, heights in nm.
double BumpsAt(const std::vector<TBump>& bumps, int i, int j) {
  double z = 0;
  for (const TBump& b : bumps) z += b.dAmplitudeNm * std::exp(-((i - b.x) * (i - b.x) + (j - b.y) * (j - b.y)) / 32.0);
  return z;
}

std::vector<TBump> Grid() {
  std::vector<TBump> bumps;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) bumps.push_back({20 + 40 * i, 20 + 40 * j, 1000.0 + 100 * (i + 3 * j)});
  return bumps;
}

class LpeReserveTest : public SurfaceStudyTest {
 protected:
  std::unique_ptr<CLpeReserve> BumpsFrame(int nSign = 1) {
    const std::vector<TBump> bumps = Grid();
    AddSurface(120, 80, [&](int i, int j) { return nSign * BumpsAt(bumps, i, j); });
    return NewFrame<CLpeReserve>(LastPosition(), kLpeFrame);
  }
  const CResultHolder* Result(const CLpeReserve& f, UINT nName) {
    return m_doc->m_pResultManager->FindResultByName(f.m_nReserveId, LoadStringById(nName));
  }
  int Kept(const CLpeReserve& f) {
    int n = -1;
    if (f.GetLpe()) f.GetLpe()->GetMotifCount(n);
    return n;
  }
};

// Peaks of the bumps, or pits of the inverted bumps: one motif each, published with their mean
// height in the Z unit; a merge threshold above the lowest bump leaves the higher ones.
TEST_F(LpeReserveTest, PeaksAndPitsGiveOneMotifPerBump) {
  for (int nSign : {1, -1}) {
    SCOPED_TRACE(nSign);
    auto f = BumpsFrame(nSign);
    if (nSign < 0) {
      f->m_bAnalysePeaks = FALSE;
      f->ResetSegmentation();
      ASSERT_TRUE(f->ComputeSegmentation());
    }
    EXPECT_EQ(6, Kept(*f));
    const CResultHolder* count = Result(*f, IDS_LPE_MOTIF_COUNT);
    ASSERT_NE(nullptr, count);
    EXPECT_EQ(6.0, count->m_dValue);
    const CResultHolder* height = Result(*f, IDS_LPE_MEAN_HEIGHT);
    ASSERT_NE(nullptr, height);
    EXPECT_EQ(CString(u"µm"), height->m_strUnit);
    // The 3 x 3 mean filter lowers the tops a little.
    EXPECT_NEAR(1.25, height->m_dValue, 0.1);
    EXPECT_EQ(nullptr, Result(*f, IDS_LPE_MEAN_VOLUME));  // hidden by default
  }
  auto f = BumpsFrame();
  f->m_dThresholdHeight = 0.75;  // of the smoothed range: the two lowest bumps merge
  f->ResetSegmentation();
  ASSERT_TRUE(f->ComputeSegmentation());
  EXPECT_EQ(4, Kept(*f));
}

// Area and volume units follow the unit system; in the selectable mode the table is the selected
// motif's, empty and unregistered without a selection.
TEST_F(LpeReserveTest, ResultsInBothUnitSystemsAndForTheSelection) {
  auto f = BumpsFrame();
  CNumbersPrefs& prefs = GetNumbersPrefs();
  const BOOL bSaved = prefs.m_bMetricSystem;
  const struct {
    BOOL bMetric;
    const char16_t* area;
    double dAreaPerMm2;
    const char16_t* volume;
  } cases[] = {{TRUE, u"mm2", 1.0, u"µm3"}, {FALSE, u"mil2", 1e6 / 645.16, u"mil3"}};
  for (const auto& c : cases) {
    prefs.m_bMetricSystem = c.bMetric;
    f->m_Descriptors[CLpeReserve::VALUE_MEAN_VOLUME]->m_bVisible = TRUE;
    f->UpdateResultsTable(0, 0, 0, 0);
    const CResultHolder* area = Result(*f, IDS_LPE_MEAN_AREA);
    const CResultHolder* volume = Result(*f, IDS_LPE_MEAN_VOLUME);
    ASSERT_NE(nullptr, area);
    ASSERT_NE(nullptr, volume);
    EXPECT_EQ(CString(c.area), area->m_strUnit);
    EXPECT_EQ(CString(c.volume), volume->m_strUnit);
    // The 120 x 80 points of 1 µm share out among the six motifs.
    EXPECT_NEAR(0.0016 * c.dAreaPerMm2, area->m_dValue, 1e-9 * c.dAreaPerMm2);
  }
  prefs.m_bMetricSystem = bSaved;

  f->SetDisplay(CLpeReserve::DISPLAY_SELECTABLE);
  f->UpdateResultsTable(0, 0, 0, 0);
  EXPECT_EQ(nullptr, Result(*f, IDS_LPE_HEIGHT));
  EXPECT_EQ(nullptr, Result(*f, IDS_LPE_MOTIF_COUNT));
  // The click on the highest bump (column 100, row 60 of 120 x 80).
  f->m_dSelectedX = 100.5 / 120;
  f->m_dSelectedY = 60.5 / 80;
  ASSERT_TRUE(f->ComputeSegmentation());
  ASSERT_GE(f->m_nSelectedMotif, 0);
  int c = 0, r = 0;
  f->GetLpe()->GetMotifExtremum(f->m_nSelectedMotif, c, r);
  EXPECT_EQ(CPoint(100, 60), CPoint(c, r));
  const CResultHolder* height = Result(*f, IDS_LPE_HEIGHT);
  ASSERT_NE(nullptr, height);
  EXPECT_NEAR(1.5, height->m_dValue, 0.1);
  EXPECT_FALSE(f->m_SelectedOutline.IsEmpty());
}

// The archive: the block after the image part, both schemas, a reload in the selectable mode
// choosing the motif under the stored click again, and every bad field refused.
TEST_F(LpeReserveTest, ArchiveSchemasAndBadFields) {
  auto f = BumpsFrame();
  f->m_PointColor = 12;
  f->m_LPEColor = 3;
  f->m_ImageBkColor = 11;
  f->m_PointsDescriptor.m_nSymbolKind = 4;
  f->SetDisplay(CLpeReserve::DISPLAY_SELECTABLE);
  f->m_dSelectedX = 60.5 / 120;
  f->m_dSelectedY = 20.5 / 80;
  const Bytes stored = Store(f.get());
  // The marker descriptor: its class record, then its thickness and five integers.
  Bytes descriptor = {0xFF, 0xFF, 1, 0, 16, 0};
  for (const char* s = "CCurveDescriptor"; *s; ++s) descriptor.push_back(static_cast<BYTE>(*s));
  descriptor = Join({descriptor, Doubles({1.0}), Ints({10, 1, 0, 4, 6})});
  const Bytes tail = Join({descriptor, Ints({4, 1, 3, 1}), Doubles({0.05}), Ints({0}), Doubles({0.001}), Ints({1, 1}),
                           Doubles({60.5 / 120, 20.5 / 80}), Bytes(64, 0)});
  const size_t nTail = tail.size() + 12;
  ASSERT_GT(stored.size(), nTail);
  const Bytes head(stored.begin(), stored.end() - static_cast<std::ptrdiff_t>(nTail));
  const Bytes expected = Join({head, Ints({12, 3, 11}), tail});
  ASSERT_EQ(expected.size(), stored.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(expected[i], stored[i]) << "byte " << i << " of " << stored.size();

  for (UINT schema : {2u, 1u}) {
    SCOPED_TRACE(schema);
    const Bytes body = schema == 1 ? Join({Ints({5, 12, 3, 11}), tail}) : Join({Ints({12, 3, 11}), tail});
    auto old = Load<CLpeReserve>(WithSchema(Join({head, body}), schema));
    ASSERT_TRUE(old);
    if (schema == 1) {
      EXPECT_EQ(5, old->m_BkColor);
    }
    EXPECT_EQ(4, old->m_PointsDescriptor.m_nSymbolKind);
    EXPECT_EQ(CLpeReserve::DISPLAY_SELECTABLE, old->m_nDisplay);
    EXPECT_TRUE(old->m_bInteractive);
    old->m_pDocument = m_doc.get();
    old->m_nBankPosition = LastPosition();
    ASSERT_TRUE(old->InitReserve());
    ASSERT_GE(old->m_nSelectedMotif, 0);
    int c = 0, r = 0;
    old->GetLpe()->GetMotifExtremum(old->m_nSelectedMotif, c, r);
    EXPECT_EQ(CPoint(60, 20), CPoint(c, r));
    ExpectStoresStably(*old);
  }

  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto body = [&](int display, int kind, int filter, double height) {
    Bytes d = descriptor;
    d[6 + 16 + 8 + 12] = static_cast<BYTE>(kind);
    return Join({head, Ints({12, 3, 11}), d, Ints({display, 1, filter, 1}), Doubles({height}), Ints({0}),
                 Doubles({0.001}), Ints({1, 1}), Doubles({-1, -1}), Bytes(64, 0)});
  };
  const struct {
    const char* name;
    Bytes bytes;
  } bad[] = {{"display 5", body(5, 4, 3, 0.05)}, {"display 0", body(0, 4, 3, 0.05)},
             {"symbol 8", body(4, 8, 3, 0.05)},  {"filter 4", body(4, 4, 4, 0.05)},
             {"height nan", body(4, 4, 3, nan)}, {"height 2", body(4, 4, 3, 2.0)}};
  EXPECT_TRUE(Load<CLpeReserve>(body(2, 4, 5, 0.1)));
  for (const auto& b : bad) EXPECT_EQ(CArchiveException::badIndex, LoadCause(b.bytes)) << b.name;
  EXPECT_EQ(CArchiveException::endOfFile, LoadCause(Bytes(stored.begin(), stored.end() - 10)));
}

// The motif table: its two header lines, one line per kept motif with the extremum in pixels and in
// the units of the axes (column 3, row 2 with steps 0.5 and 0.25 µm give 1.5 and 0.5).
TEST_F(LpeReserveTest, ExportWritesTheMotifTable) {
  auto* m = new CKXMatrix16(9, 7);
  m->SetMatrixAxesAndLengths(u"µm", u"µm", u"µm", 4.0, 1.5, FALSE, 0.001);
  for (int j = 0; j < 7; ++j)
    for (int i = 0; i < 9; ++i) m->At(i, j) = 2000 - 100 * ((i - 3) * (i - 3) + (j - 2) * (j - 2));
  m->RecomputeZRange();
  m_doc->AddToBank(nullptr, m, FALSE);
  auto f = NewFrame<CLpeReserve>(LastPosition(), kLpeFrame);
  f->m_nFilterSize = 0;
  f->ResetSegmentation();
  ASSERT_TRUE(f->ComputeSegmentation());
  ASSERT_EQ(1, Kept(*f));
  const std::string header =
      "#_Motif\ttype\tx_Extremum\ty_Extremum\tx_Extremum\ty_Extremum\tz_Extremum\tMotif_Height\tArea\tPerimeter\tVolume\r\n"
      " \t \tpixels\tpixels\t\xB5m\t\xB5m\t\xB5m\t\xB5m\t\xB5m2\t\xB5m\t\xB5m3\r\n";
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/Motifs Data.txt";
  auto read = [&]() {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  ASSERT_TRUE(f->WriteMotifsData(CString(path.c_str())));
  const std::string text = read();
  ASSERT_EQ(header, text.substr(0, header.size()));
  auto n = [](double d) { return std::string(CStringA(FormatNumberWithPrefs(d)).GetString()); };
  const double range = (2000 - m->GetZMin()) * 0.001;
  const std::string start = n(1) + "\topen\t" + n(3) + "\t" + n(2) + "\t" + n(1.5) + "\t" + n(0.5) + "\t" + n(range) + "\t";
  EXPECT_EQ(start, text.substr(header.size(), start.size()));
  EXPECT_EQ("\t\r\n", text.substr(text.size() - 3));
  // Hiding the open motifs keeps none: the two header lines alone.
  f->m_bShowOpenedMotifs = FALSE;
  ASSERT_TRUE(f->ComputeSegmentation());
  ASSERT_EQ(0, Kept(*f));
  ASSERT_TRUE(f->WriteMotifsData(CString(path.c_str())));
  EXPECT_EQ(header, read());
  std::remove(path.c_str());
}

// Each display mode draws: the surface, the background colour alone, one colour per motif and the
// selected motif on grey; the markers sit at the extrema; saved for looking.
TEST_F(LpeReserveTest, DisplayModesDraw) {
  auto f = BumpsFrame();
  f->m_LPEColor = 0;
  f->m_PointColor = 1;
  f->m_dSelectedX = 100.5 / 120;
  f->m_dSelectedY = 60.5 / 80;
  for (int mode = 1; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    f->SetDisplay(mode);
    ASSERT_TRUE(f->ComputeSegmentation());
    Picture pic;
    f->DoDrawings(&pic.dc, kLpeFrame.left, kLpeFrame.top, kLpeFrame.right, kLpeFrame.bottom);
    ASSERT_TRUE(f->m_pImageCache);
    const CDIB& dib = *f->m_pImageCache;
    const BYTE corner = *dib.GetPixelAddress(0, 0);
    if (mode == 2) {
      EXPECT_EQ(253, corner);
    } else {
      EXPECT_LT(corner, 250);
    }
    pic.Save("lpe_mode" + std::to_string(mode) + ".png");
  }
}

// Printed, the frame shows what the screen shows: the motif outlines as well as the markers, over
// the same part of the image (the outlines were scaled to the printer twice and fell off the page).
TEST_F(LpeReserveTest, PrintedOutlinesMatchTheScreen) {
  auto f = BumpsFrame();
  f->SetDisplay(CLpeReserve::DISPLAY_MOTIFS);
  ASSERT_TRUE(f->ComputeSegmentation());
  f->m_LPEColor = 2;
  f->m_PointColor = 7;
  const COLORREF outline = GetStandardColor(2) & 0xFFFFFF;
  ASSERT_NE(outline, GetStandardColor(f->m_ImageBkColor) & 0xFFFFFF);
  Picture screen;
  f->DoDrawings(&screen.dc, kLpeFrame.left, kLpeFrame.top, kLpeFrame.right, kLpeFrame.bottom);
  const int dpi = 300;
  QImage page(screen.img.width() * dpi / 96, screen.img.height() * dpi / 96, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    CDC dc;
    ASSERT_TRUE(dc.Attach(QGdiCreatePreviewDC(&page, dpi, page.width(), page.height())));
    f->DoDrawings(&dc, kLpeFrame.left, kLpeFrame.top, kLpeFrame.right, kLpeFrame.bottom);
    dc.DeleteDC();
  }
  page.save(QCoreApplication::applicationDirPath() + "/lpe_printed.png");
  // The share of the image's rows (in screen rows) that an outline crosses.
  const CRect image = f->GetImageRect();
  auto rowsWithOutline = [&](const QImage& img, int scale) {
    int rows = 0;
    for (int y = image.top + 2; y < image.bottom - 2; ++y) {
      bool hit = false;
      for (int sy = y * scale / 96; sy < (y + 1) * scale / 96 && !hit; ++sy)
        for (int x = (image.left + 2) * scale / 96; x < (image.right - 2) * scale / 96 && !hit; ++x)
          hit = (img.pixel(x, sy) & 0xFFFFFF) == (qRgb(GetRValue(outline), GetGValue(outline), GetBValue(outline)) & 0xFFFFFF);
      rows += hit;
    }
    return rows;
  };
  const int onScreen = rowsWithOutline(screen.img, 96);
  ASSERT_GT(onScreen, image.Height() / 2);
  EXPECT_GT(rowsWithOutline(page, dpi), onScreen * 9 / 10);
}

// Every marker symbol is drawn around each extremum (the point of the first column and row of a
// motif at (c + 0.5) x width / nx of the image rectangle) and nowhere else; no colour draws none.
// Peaks and pits alike; saved for looking.
TEST_F(LpeReserveTest, MarkersOfEachSymbolSitOnTheExtrema) {
  for (int nSign : {1, -1}) {
    auto f = BumpsFrame(nSign);
    f->m_bAnalysePeaks = nSign > 0;
    f->ResetSegmentation();
    ASSERT_TRUE(f->ComputeSegmentation());
    f->SetDisplay(CLpeReserve::DISPLAY_MOTIFS);
    f->m_LPEColor = 0;
    f->m_PointColor = 1;
    ASSERT_NE(GetStandardColor(1), GetStandardColor(0));
    ASSERT_NE(GetStandardColor(1), GetStandardColor(f->m_ImageBkColor));
    const COLORREF marker = GetStandardColor(1) & 0xFFFFFF;  // drawn as plain RGB
    int n = 0;
    std::unique_ptr<CPoint[]> extrema = f->GetLpe()->GetExtremumList(n);
    ASSERT_EQ(6, n);
    const CRect image = f->GetImageRect();
    const CKXMatrix16* m = f->GetWorkMatrix();
    std::vector<CPoint> at;
    for (int k = 0; k < n; ++k)
      at.emplace_back(image.left + static_cast<int>((extrema[k].x + 0.5) * image.Width() / m->GetNx()),
                      image.top + static_cast<int>((extrema[k].y + 0.5) * image.Height() / m->GetNy()));
    for (int kind = 0; kind <= 7; ++kind) {  // 0: the marker colour is "none"
      SCOPED_TRACE(kind);
      f->m_PointsDescriptor.m_nSymbolKind = kind ? kind : 1;
      f->m_PointColor = kind ? 1 : 7;
      Picture pic;
      f->m_nRedrawState = 3;
      f->DoDrawings(&pic.dc, kLpeFrame.left, kLpeFrame.top, kLpeFrame.right, kLpeFrame.bottom);
      int near = 0, far = 0;
      std::vector<int> perPoint(at.size(), 0);
      for (int y = image.top; y < image.bottom; ++y)
        for (int x = image.left; x < image.right; ++x) {
          if (pic.At(x, y) != marker) continue;
          bool close = false;
          for (size_t k = 0; k < at.size(); ++k)
            if (std::abs(x - at[k].x) <= 5 && std::abs(y - at[k].y) <= 5) close = true, ++perPoint[k];
          (close ? near : far)++;
        }
      EXPECT_EQ(0, far);
      for (size_t k = 0; k < at.size(); ++k) EXPECT_EQ(kind != 0, perPoint[k] > 4) << k;
      // The plus and the cross cross at the point itself.
      if (kind == 1 || kind == 2) EXPECT_EQ(marker, pic.At(at[0].x, at[0].y));
      if (kind) pic.Save(std::string(nSign > 0 ? "lpe_peaks" : "lpe_pits") + "_symbol" + std::to_string(kind) + ".png");
    }
  }
}

// The frame drawn over the surface with its results in both unit systems, for looking: the area
// and volume rows in the square and cubic units of each system.
TEST_F(LpeReserveTest, DrawnInBothUnitSystems) {
  auto f = BumpsFrame();
  f->m_Descriptors[CLpeReserve::VALUE_MEAN_VOLUME]->m_bVisible = TRUE;
  CNumbersPrefs& prefs = GetNumbersPrefs();
  const BOOL bSaved = prefs.m_bMetricSystem;
  for (BOOL bMetric : {TRUE, FALSE}) {
    prefs.m_bMetricSystem = bMetric;
    f->UpdateResultsTable(0, 0, 0, 0);
    Picture pic;
    f->m_nRedrawState = 3;
    f->DoDrawings(&pic.dc, kLpeFrame.left, kLpeFrame.top, kLpeFrame.right, kLpeFrame.bottom);
    pic.Save(bMetric ? "lpe_metric.png" : "lpe_imperial.png");
    const CResultHolder* volume = Result(*f, IDS_LPE_MEAN_VOLUME);
    ASSERT_NE(nullptr, volume);
    EXPECT_EQ(bMetric ? CString(u"µm3") : CString(u"mil3"), volume->m_strUnit);
  }
  prefs.m_bMetricSystem = bSaved;
}

// A new studiable in the frame's bank place segments again: two bumps in place of six, and the
// document's count follows.
TEST_F(LpeReserveTest, AReplacedStudiableRebuildsTheSegmentation) {
  auto f = BumpsFrame();
  ASSERT_EQ(6, Kept(*f));
  m_doc->AddReserve(f.get(), ID_STUDIES_MOTIFS_ANALYSIS);
  CLpeReserve* frame = f.release();  // the document's now
  const std::vector<TBump> two = {{30, 40, 1000}, {90, 40, 1500}};
  auto* m = new CKXMatrix16(*dynamic_cast<const CKXMatrix16*>(frame->GetNodeStudiable()));
  for (int j = 0; j < 80; ++j)
    for (int i = 0; i < 120; ++i) m->At(i, j) = static_cast<LONG>(std::lround(BumpsAt(two, i, j)));
  m->RecomputeZRange();
  ASSERT_TRUE(m_doc->ReplaceBankStudiable(frame->m_nBankPosition, m, FALSE));
  EXPECT_EQ(2, Kept(*frame));
  const CResultHolder* count = Result(*frame, IDS_LPE_MOTIF_COUNT);
  ASSERT_NE(nullptr, count);
  EXPECT_EQ(2.0, count->m_dValue);
  EXPECT_EQ(120, frame->GetWorkMatrix()->GetNx());
}

// The state of the frame's commands in its toolbar and menus, by display mode and flags; a colour
// pick from a popup is checked against the colour of the popup's command.
TEST_F(LpeReserveTest, CommandStatesFollowTheModeAndFlags) {
  auto f = BumpsFrame();
  f->m_PointsDescriptor.m_nSymbolKind = 3;
  f->m_PointColor = 5;
  f->m_LPEColor = 9;
  f->m_ImageBkColor = 11;
  const struct {
    int display;
    BOOL open, closed, peaks;
    UINT id;
    UINT popup;  // the colour popup of a pick, 0 none
    BOOL enabled;
    int check;
  } rows[] = {
      {1, TRUE, TRUE, TRUE, ID_CHART_CIRCLE_SYMBOL, 0, TRUE, 1},
      {1, TRUE, TRUE, TRUE, ID_CHART_PLUS_SYMBOL, 0, TRUE, 0},
      {1, TRUE, TRUE, TRUE, ID_STUDY_IMAGE_BK_COLOR, 0, FALSE, 0},
      {2, TRUE, TRUE, TRUE, ID_STUDY_IMAGE_BK_COLOR, 0, TRUE, 0},
      {3, TRUE, TRUE, TRUE, ID_STUDY_IMAGE_BK_COLOR, 0, FALSE, 0},
      {3, FALSE, TRUE, TRUE, ID_STUDY_IMAGE_BK_COLOR, 0, TRUE, 0},
      {2, TRUE, TRUE, TRUE, KX_FIRST_AUTO_COMMAND + 11, ID_STUDY_IMAGE_BK_COLOR, TRUE, 1},
      {1, TRUE, TRUE, TRUE, KX_FIRST_AUTO_COMMAND + 5, ID_LPE_POINTS_COLOR, TRUE, 1},
      {1, TRUE, TRUE, TRUE, KX_FIRST_AUTO_COMMAND + 6, ID_LPE_POINTS_COLOR, TRUE, 0},
      {1, TRUE, TRUE, TRUE, KX_FIRST_AUTO_COMMAND + 9, ID_LPE_WATERSHED_COLOR, TRUE, 1},
      {1, TRUE, TRUE, TRUE, ID_LPE_DETECT_PEAKS, 0, TRUE, 1},
      {1, TRUE, TRUE, FALSE, ID_LPE_DETECT_PITS, 0, TRUE, 1},
      {1, TRUE, TRUE, FALSE, ID_LPE_DETECT_PEAKS, 0, TRUE, 0},
      {3, TRUE, TRUE, TRUE, ID_LPE_COLOUR_MOTIFS, 0, TRUE, 1},
      {3, TRUE, TRUE, TRUE, ID_LPE_OVERLAY_VIEW, 0, TRUE, 0},
      {1, FALSE, TRUE, TRUE, ID_LPE_SHOW_OPEN, 0, TRUE, 0},
      {1, FALSE, TRUE, TRUE, ID_LPE_SHOW_CLOSED, 0, TRUE, 1},
      {4, FALSE, TRUE, TRUE, ID_LPE_SHOW_OPEN, 0, FALSE, 1},  // shown checked: every motif stays
      {4, TRUE, FALSE, TRUE, ID_LPE_SHOW_CLOSED, 0, FALSE, 1},
      {4, TRUE, TRUE, TRUE, ID_LPE_OPTIONS, 0, TRUE, 0},
      {4, TRUE, TRUE, TRUE, ID_LPE_EXPORT, 0, TRUE, 0},
      {4, TRUE, TRUE, TRUE, ID_CHART_POINTS_MOTIF, 0, TRUE, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.id << " in mode " << r.display);
    f->SetDisplay(r.display);
    f->m_bShowOpenedMotifs = r.open;
    f->m_bShowClosedMotifs = r.closed;
    f->m_bAnalysePeaks = r.peaks;
    CKXMenu popup;
    popup.m_nMenuId = r.popup;
    CTestCmdUI ui;
    ui.m_nID = r.id;
    if (r.popup) ui.m_pMenu = &popup;
    f->OnUpdateCommandUI(&ui);
    EXPECT_EQ(r.enabled, ui.m_bEnabled);
    EXPECT_EQ(r.check, ui.m_nCheck);
  }
}

}  // namespace lpe_test
}  // namespace surface_test
