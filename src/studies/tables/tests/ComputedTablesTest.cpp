// The tables that compute their own values: paper, PAM, grain statistics and phase displacement.
// Closed forms on made surfaces, what is shown and published, archives, and pictures.
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BinaryMatrix.h"
#include "DC.h"
#include "DialogTestKit.h"
#include "GdiQt.h"
#include "GrainStatisticsReserve.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "PamParametersReserve.h"
#include "PaperParametersReserve.h"
#include "PhaseDisplacementReserve.h"
#include "ProfileAccess.h"
#include "ResultManager.h"
#include "frames_fixture.h"
#include "study_test_fixture.h"
#include "resource.h"

namespace computed_tables_test {

using frames_test::Bytes;

std::string U8(const CString& s) { return s.ToUtf8(); }

using study_test::PictureFolder;

// Whether made matrices are in inches: X and Y steps in mil, Z in microinches shown in mil.
bool g_imperial = false;

// A matrix of nx x ny: X and Y steps of 1 um (length unit mm), Z steps of 1 nm shown in um.
template <class T = CKXMatrix16>
std::unique_ptr<T> MakeMatrix(int nx, int ny, const std::function<double(int, int)>& z) {
  // Samples are whole Z steps, rounded from z. With a step of 1 and a ratio of 1000, a sample of
  // 3000 stands for 3000 nm, shown as 3 um; in inch mode it is 3000 microinches, shown as 3 mil.
  auto m = std::make_unique<T>(nx, ny);
  for (SHORT axis : {SHORT(1), SHORT(2)}) {
    m->SetStepUnit(axis, g_imperial ? u"mil" : u"\u00B5m");
    m->SetLengthUnit(axis, g_imperial ? u"in" : u"mm");
    m->SetUnitRatio(axis, 1000.0);
    m->SetStep(axis, 1.0);
  }
  m->SetStepUnit(3, g_imperial ? u"\u00B5in" : u"nm");
  m->SetLengthUnit(3, g_imperial ? u"mil" : u"\u00B5m");
  m->SetUnitRatio(3, 1000.0);
  m->SetStep(3, 1.0);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) m->GetSamples()[static_cast<size_t>(y) * nx + x] = static_cast<LONG>(std::lround(z(x, y)));
  // Comes after the samples are written, because the range is taken from them.
  m->RecomputeZRange();
  m->SetName(u"Made");
  return m;
}

// Fixture for frames that share the reserve id 7, by which the helpers find what a frame has
// published. Frame binds a frame to a bank position but computes nothing: a test calls
// InitReserve, or the single steps it wants to look at.
class ComputedTables : public frames_test::FramesTest {
 protected:
  // Passes the object to the document as a raw pointer and returns the position of the last item,
  // which is the new one as long as the bank appends.
  int AddToBank(CKXObject* p) {
    m_doc->AddToBank(nullptr, p, FALSE);
    return static_cast<int>(m_doc->m_Bank.GetCount()) - 1;
  }
  template <class T>
  std::unique_ptr<T> Frame(int nPosition) {
    auto f = std::make_unique<T>();
    f->m_pDocument = m_doc.get();
    f->m_nReserveId = 7;
    f->m_nBankPosition = nPosition;
    f->SetRect(CRect(10, 10, 600, 400));
    return f;
  }
  // Matches the label and the owner id 7, so a result of another owner with the same label is not
  // taken. Null means that the frame has published nothing under that label.
  CResultHolder* Result(const WCHAR* label) {
    for (POSITION pos = m_doc->m_pResultManager->GetHolders().GetHeadPosition(); pos;) {
      CResultHolder* h = m_doc->m_pResultManager->GetHolders().GetNext(pos);
      if (h->m_strLabel == label && h->m_nOwnerId == 7) return h;
    }
    return nullptr;
  }
  // Counts owner ids 7 and -7 alike. A count of 0 therefore says more than a null from Result:
  // nothing is left under either sign.
  int Owned() {
    int n = 0;
    for (POSITION pos = m_doc->m_pResultManager->GetHolders().GetHeadPosition(); pos;)
      if (std::abs(m_doc->m_pResultManager->GetHolders().GetNext(pos)->m_nOwnerId) == 7) ++n;
    return n;
  }
  // Paragraph ends become \n, so that the expected strings can include the end of a line and prove
  // that nothing follows the unit.
  static CString Text(const CTextReserve& f) {
    CString t = f.GetText();
    t.Replace(u"\r", u"\n");
    return t;
  }
};

// ---- paper ----

TEST_F(ComputedTables, PaperValuesFollowSaAndSqInBothBranches) {
  struct TCase {
    double amplitudeNm;
  };
  // The two amplitudes lie on either side of the limits 4 for Sa and 5 for Sq. 10000 nm gives Sa =
  // 6.37 and Sq = 7.07, above both; 3000 nm gives 1.91 and 2.12, below both. The 400 columns hold
  // four whole periods of 100 points.
  for (const TCase c : {TCase{10000.0}, TCase{3000.0}}) {
    // Sa = 2A/pi and Sq = A/sqrt(2) for a sine of whole periods (heights in micrometres).
    const int pos = AddToBank(
        MakeMatrix(400, 6, [&](int x, int) { return c.amplitudeNm * std::sin(2 * M_PI * x / 100.0); }).release());
    auto f = Frame<CPaperParametersReserve>(pos);
    ASSERT_TRUE(f->InitReserve());
    const double sa = 2 * c.amplitudeNm / 1000 / M_PI, sq = c.amplitudeNm / 1000 / std::sqrt(2.0);
    const double bekk1 = sa > 4 ? std::pow(0.07418947993174568 * sa, -2.57201646090535)
                                : std::pow(0.0809192425958893 * sa, -2.6157467957101757);
    const double pps1 = sa > 4 ? (sa - 0.2968) * 1.42571998859424 : (sa - 0.3119) * 1.4865467518953472;
    const double bekk2 = sq > 5 ? std::pow(0.0576036866359447 * sq, -2.5693730729701953)
                                : std::pow(0.06290495061961376 * sq, -2.6157467957101757);
    const double pps2 = sq > 5 ? (sq - 0.3443) * 1.095290251916758 : (sq - 0.4126) * 1.157675387821255;
    const double b1 = std::pow(1.2294074256208507 * sa, 3.6509675063891933);
    struct TExpect {
      const WCHAR* name;
      double value;
      const WCHAR* unit;
    };
    for (const TExpect& e : {TExpect{u"Bekk1", bekk1, u"s"}, TExpect{u"Bekk2", bekk2, u"s"},
                             TExpect{u"PPS1", pps1, u"\u00B5m"}, TExpect{u"PPS2", pps2, u"\u00B5m"},
                             TExpect{u"B1", b1, u"ml/mn"}}) {
      CResultHolder* h = Result(e.name);
      ASSERT_NE(h, nullptr) << U8(e.name);
      // The closed forms are for a continuous sine. With 100 points per period the mean of the
      // absolute heights is about 0.03 percent lower, which the exponent 3.65 of B1 raises to
      // about 0.12 percent, still within the 0.2 percent allowed.
      EXPECT_NEAR(h->m_dValue, e.value, 2e-3 * std::fabs(e.value)) << U8(e.name) << " A=" << c.amplitudeNm;
      EXPECT_EQ(h->m_strUnit, CString(e.unit)) << U8(e.name);
    }
    // B2 is checked for being published, without an expected value.
    EXPECT_NE(Result(u"B2"), nullptr);
    const CString text = Text(*f);
    EXPECT_GE(text.Find(u"Paper Parameters on the surface Made\n"), 0) << U8(text);
    EXPECT_GE(text.Find(u"\tPPS1\t= " + FormatNumberWithPrefs(f->m_dPps1) + u" \u00B5m\n"), 0) << U8(text);
    // Destroying the frame must withdraw its results. It also clears the way for the next
    // amplitude, whose frame uses the same id 7.
    f.reset();
    EXPECT_EQ(Owned(), 0);
  }
}

TEST_F(ComputedTables, PaperSurfaceInNanometresStillShowsMicrometresForPps) {
  auto m = MakeMatrix(400, 6, [](int x, int) { return 5000 * std::sin(2 * M_PI * x / 100.0); });
  // Unit nm with ratio 1 shows heights directly in the step unit. The PPS values must still come
  // out in micrometres, so they may not simply take over the surface's unit.
  m->SetLengthUnit(3, u"nm");
  m->SetUnitRatio(3, 1.0);
  auto f = Frame<CPaperParametersReserve>(AddToBank(m.release()));
  ASSERT_TRUE(f->InitReserve());
  EXPECT_EQ(Result(u"PPS2")->m_strUnit, CString(u"\u00B5m"));
  EXPECT_LT(Text(*f).Find(u" nm\n"), 0) << U8(Text(*f));
}

TEST_F(ComputedTables, PaperProfileGivesEmptyTableAndNoResultsAndNonMatrixFails) {
  // A matrix of one row is a profile. The frame accepts it but computes nothing: no descriptors,
  // no results, and the values stay at the marker -8888. A series, or no studiable at all, makes
  // InitReserve fail instead.
  auto f = Frame<CPaperParametersReserve>(
      AddToBank(MakeMatrix(400, 1, [](int x, int) { return 1000 * std::sin(x / 9.0); }).release()));
  ASSERT_TRUE(f->InitReserve());
  EXPECT_EQ(f->m_Descriptors.GetSize(), 0);
  EXPECT_EQ(f->m_dBekk1, -8888.0);
  EXPECT_EQ(Owned(), 0);
  EXPECT_TRUE(Text(*f).Trim().IsEmpty()) << U8(Text(*f));
  auto series = Frame<CPaperParametersReserve>(AddToBank(new CKXMatrix16Series(0)));
  EXPECT_FALSE(series->InitReserve());
  auto unbound = Frame<CPaperParametersReserve>(-1);
  EXPECT_FALSE(unbound->InitReserve());
}

TEST_F(ComputedTables, PaperHiddenRowsKeepTheGroupLineAndPublishNothing) {
  const int pos =
      AddToBank(MakeMatrix(400, 6, [](int x, int) { return 8000 * std::sin(2 * M_PI * x / 100.0); }).release());
  auto f = Frame<CPaperParametersReserve>(pos);
  ASSERT_TRUE(f->InitReserve());
  ASSERT_EQ(f->m_Descriptors.GetSize(), CPaperParametersReserve::kRows);
  struct TCase {
    std::vector<int> hidden;
    const char* present;
    const char* absent;
  };
  // The strings run across line ends on purpose. "surface Made\n\n\tBekk2" proves that the heading
  // and its blank line stay when the first row of a group is hidden, and " s\n\n\tPPS2" proves the
  // same between two groups. The last case hides nothing and checks that no second blank line
  // appears.
  const TCase cases[] = {
      {{1}, "surface Made\n\n\tBekk2", "Bekk1"},
      {{1, 2}, "surface Made\n\n\tPPS1", "Bekk"},
      {{3}, " s\n\n\tPPS2", "PPS1"},
      {{}, "surface Made\n\n\tBekk1\t= ", "surface Made\n\n\n"},
  };
  for (const TCase& c : cases) {
    // Index 0 is left alone here and below, since the cases hide rows from 1 on. Showing the rows
    // again first keeps one case from leaking into the next.
    for (int i = 1; i < CPaperParametersReserve::kRows; ++i) f->m_Descriptors[i]->m_bVisible = TRUE;
    for (int i : c.hidden) f->m_Descriptors[i]->m_bVisible = FALSE;
    // The three steps are run by hand after the flags change: descriptors first, then the results,
    // then the text that is searched below.
    f->BuildDescriptors(FALSE);
    f->RegisterResults();
    f->BuildText(nullptr);
    const CString text = Text(*f);
    EXPECT_GE(text.Find(CString::FromUtf8(c.present)), 0) << c.present << "\n" << U8(text);
    EXPECT_LT(text.Find(CString::FromUtf8(c.absent)), 0) << c.absent << "\n" << U8(text);
    // Visibility and publication must agree in both directions: a visible row has its result, and
    // a hidden one has lost the result an earlier case gave it.
    for (int i = 1; i < CPaperParametersReserve::kRows; ++i)
      EXPECT_EQ(Result(f->m_Descriptors[i]->m_strName) != nullptr, f->m_Descriptors[i]->m_bVisible)
          << U8(f->m_Descriptors[i]->m_strName);
  }
  // A clone carries the values and the text.
  std::unique_ptr<CReserve> clone(f->Clone());
  auto* copy = dynamic_cast<CPaperParametersReserve*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_dBekk2, f->m_dBekk2);
  EXPECT_EQ(Text(*copy), Text(*f));
}

// ---- PAM ----

TEST_F(ComputedTables, PamClosedForms) {
  constexpr double kA = 3;  // Z steps per column of the tilted plane
  // Steps in millimetres: X and Y 1 um, Z 1 nm.
  const double k = (1e-6 / 1e-3) * (1e-6 / 1e-3);
  struct TCase {
    const char* name;
    std::function<double(int, int)> z;
    std::function<void(const CPAMParametersReserve&)> check;
  };
  // Each surface is chosen so that some values are known without running the algorithm. A check
  // looks at those values and leaves the others alone.
  const TCase cases[] = {
      {"constant", [](int, int) { return 500.0; },
       [](const CPAMParametersReserve& f) {
         for (double v : {f.m_dRzMaxi, f.m_dRzMoye, f.m_dRzMini, f.m_dRtMaxi, f.m_dRtMoye, f.m_dRtMini, f.m_dSDev})
           EXPECT_EQ(v, 0.0);
       }},
      {"rows of one total height", [](int x, int y) { return (x * (y % 3 == 2 ? 7 : 1 + 2 * (y % 3)) + y) % 40; },
       [](const CPAMParametersReserve& f) {
         // The rows have slopes 1, 3 and 7, none of which shares a factor with 40. Over 256
         // columns each row therefore takes all the values 0 to 39, so the total height is 39
         // everywhere and the largest and smallest must agree exactly.
         EXPECT_EQ(f.m_dRtMaxi, f.m_dRtMini);
         EXPECT_EQ(f.m_dRzMaxi, f.m_dRzMini);
         EXPECT_EQ(f.m_dRzMoye, f.m_dRzMaxi);
       }},
      {"rows at one height each", [](int, int y) { return 10.0 + y; },
       [](const CPAMParametersReserve& f) {
         EXPECT_NEAR(f.m_dSk, 1.0, 1e-12);
         EXPECT_NEAR(f.m_dEk, 1.0, 1e-12);
       }},
      {"tilted plane", [](int x, int) { return kA * x; },
       [&](const CPAMParametersReserve& f) {
         // The tilt must not count in Rz, but it does in Rt: 3 nm per column over 255 steps is 765
         // nm, or 0.765 um.
         EXPECT_EQ(f.m_dRzMaxi, 0.0);
         EXPECT_EQ(f.m_dRzMini, 0.0);
         EXPECT_NEAR(f.m_dRtMaxi, kA * 255 / 1000.0, 1e-9);
         // k is 1e-6, the product of the X and Y steps in millimetres, so with kA squared = 9 the
         // expected value is about 6.365e-4.
         EXPECT_NEAR(f.m_dSDev, 70.72135785007072 * k * kA * kA, 1e-12);
       }},
  };
  for (const TCase& c : cases) {
    auto f = Frame<CPAMParametersReserve>(AddToBank(MakeMatrix(256, 256, c.z).release()));
    // Catches message boxes during the computation. A surface of 256 x 256 must raise none, in
    // contrast to the next test.
    CMessageBoxRecorder boxes;
    ASSERT_TRUE(f->ComputeValues(dynamic_cast<CKXMatrix16*>(f->GetNodeStudiable()))) << c.name;
    EXPECT_TRUE(boxes.m_boxes.empty()) << c.name;
    c.check(*f);
  }
}

TEST_F(ComputedTables, PamOtherSizesWarnAndShowTheNoValueMarker) {
  // One row short of 256 x 256 is enough to be refused. The computation returns FALSE, raises one
  // warning and leaves the values at -8888.
  auto f = Frame<CPAMParametersReserve>(AddToBank(MakeMatrix(256, 255, [](int x, int) { return x; }).release()));
  CMessageBoxRecorder boxes;
  EXPECT_FALSE(f->ComputeValues(dynamic_cast<CKXMatrix16*>(f->GetNodeStudiable())));
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  EXPECT_EQ(boxes.m_boxes[0].strText,
            CString(u"Cette \u00E9tude ne peut \u00EAtre ex\u00E9cut\u00E9e qu'avec des surfaces de 256x256. Utilisez "
                    u"l'\u00E9tude param\u00E8tres standards \u00E0 la place."));
  EXPECT_TRUE(boxes.m_boxes[0].nType & MB_ICONWARNING);
  f->BuildText(nullptr);
  const CString text = Text(*f);
  // The marker goes through the normal number formatting and keeps its unit, so the table shows
  // complete rows and not blanks.
  EXPECT_GE(text.Find(u"\tRzMaxi\t= " + FormatNumberWithPrefs(-8888.0) + u" \u00B5m\n"), 0) << U8(text);
  EXPECT_GE(text.Find(u"\tSDev\t= " + FormatNumberWithPrefs(-8888.0) + u" %\n"), 0) << U8(text);
  EXPECT_EQ(f->m_dSk, -8888.0);
}

// ---- grains ----

// Separated rectangles (x, y, w, h) set on an image of nx x ny.
std::unique_ptr<CBinaryMatrix> Rectangles(int nx, int ny, const std::vector<std::array<int, 4>>& rects) {
  auto m = MakeMatrix<CBinaryMatrix>(nx, ny, [](int, int) { return 0.0; });
  for (const auto& r : rects)
    for (int y = r[1]; y < r[1] + r[3]; ++y)
      for (int x = r[0]; x < r[0] + r[2]; ++x) m->GetSamples()[static_cast<size_t>(y) * nx + x] = BINARY_SET;
  // MakeMatrix took the range while the samples were all 0, so it is set again now that the
  // rectangles are in.
  m->SetZRange(-1, 0);
  return m;
}

TEST_F(ComputedTables, GrainStatisticsOfRectangles) {
  // The areas are 3 x 2 = 6, 5 x 4 = 20 and 7 x 1 = 7 pixels: 33 together, with a mean of 11. The
  // rectangles do not touch, so they stay three grains.
  const std::vector<std::array<int, 4>> rects{{2, 2, 3, 2}, {10, 10, 5, 4}, {30, 20, 7, 1}};
  auto image = Rectangles(60, 40, rects);
  // Each grain's perimeter as the grain measures give it, on a labelled copy.
  CBinaryMatrix labelled(*image);
  // The measures are asked for by region number, so the image must be binarized and labelled
  // first. This is done on the copy, and the image that goes into the bank stays as made.
  labelled.Binarize();
  labelled.LabelRegions();
  std::vector<double> perimeters;
  for (int w = 1; w <= 3; ++w) {
    CGrainMeasures g;
    ComputeGrainMeasures(&labelled, w, g);
    ComputeGrainPerimeter(&labelled, w, g);
    perimeters.push_back(g.m_dPerimeter);
  }
  auto f = Frame<CGrainStatisticsReserve>(AddToBank(image.release()));
  ASSERT_TRUE(f->InitReserve());
  EXPECT_EQ(f->m_nGrains, 3);
  EXPECT_DOUBLE_EQ(f->m_Means.m_dArea, 11.0);
  // Population deviation: the mean of the squares, 485 / 3 = 161.67, less the squared mean 121
  // leaves 40.67, whose root is about 6.38.
  EXPECT_NEAR(f->m_Deviations.m_dArea, std::sqrt((36.0 + 400 + 49) / 3 - 121), 1e-9);
  const double pm = (perimeters[0] + perimeters[1] + perimeters[2]) / 3;
  double ps = 0;
  for (double p : perimeters) ps += p * p;
  EXPECT_NEAR(f->m_Means.m_dPerimeter, pm, 1e-9);
  EXPECT_NEAR(f->m_Deviations.m_dPerimeter, std::sqrt(std::fabs(ps / 3 - pm * pm)), 1e-9);
  // Grain pixels count as 1 um2 each, so 33 of them are 33e-6 mm2. The image's extent is counted
  // in steps, not points: 59 x 39 steps are 0.002301 mm2, which gives about 1.434 percent and 1304
  // grains per mm2.
  const double total = 33.0 / 1e6, percent = 100 * total / (0.059 * 0.039), density = 3 / (0.059 * 0.039);
  EXPECT_NEAR(Result(u"Total area occupied by the grains (mm2)")->m_dValue, total, 1e-15);
  EXPECT_EQ(Result(u"Total area occupied by the grains (mm2)")->m_strUnit, CString(u"mm\u00B2"));
  EXPECT_NEAR(Result(u"Total area occupied by the grains (%)")->m_dValue, percent, 1e-9);
  EXPECT_NEAR(Result(u"Density of grains")->m_dValue, density, 1e-6);
  EXPECT_EQ(Result(u"Density of grains")->m_strUnit, CString(u"Grains/mm2"));
  EXPECT_EQ(Result(u"Number of grains")->m_dValue, 3.0);
  EXPECT_EQ(Result(u"Area")->m_strUnit, CString(u"\u00B5m2"));
  EXPECT_EQ(Result(u"Mean diameter"), nullptr);
  const CString text = Text(*f);
  for (const char* p : {"Mean parameters on 3 grains\n", "Number of grains: 3\n", "Total area occupied by the grains: ",
                        "Density of grains: ", "\tArea\t=  ", "\tPerimeter\t=  "})
    EXPECT_GE(text.Find(CString::FromUtf8(p)), 0) << p << "\n" << U8(text);
  f.reset();
  EXPECT_EQ(Owned(), 0);
}

TEST_F(ComputedTables, GrainAreaUnitSwitchesAboveTenThousandSquareSteps) {
  struct TCase {
    int w, h;
    const WCHAR* unit;
    double shown;
  };
  // The two areas sit right at the limit. 100 x 100 = 10000 stays in um2, while 73 x 137 = 10001
  // is the next whole number and is shown as 0.010001 mm2.
  for (const TCase& c : {TCase{100, 100, u"\u00B5m2", 10000.0}, TCase{73, 137, u"mm2", 10001.0 / 1e6}}) {
    auto f = Frame<CGrainStatisticsReserve>(AddToBank(Rectangles(150, 150, {{{2, 2, c.w, c.h}}}).release()));
    ASSERT_TRUE(f->InitReserve());
    CResultHolder* area = Result(u"Area");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->m_strUnit, CString(c.unit));
    EXPECT_NEAR(area->m_dValue, c.shown, 1e-12);
    f.reset();
  }
}

TEST_F(ComputedTables, GrainRowsChooseWhatIsComputedAndPublished) {
  auto f = Frame<CGrainStatisticsReserve>(
      AddToBank(Rectangles(60, 40, {{{2, 2, 3, 2}}, {{10, 10, 5, 4}}}).release()));
  // The rows exist before InitReserve, so their visibility can be set before anything is computed.
  ASSERT_EQ(f->m_Descriptors.GetSize(), CGrainStatisticsReserve::kRows);
  // Form factor alone still needs the perimeters.
  for (int i = 1; i < CGrainStatisticsReserve::kRows; ++i) f->m_Descriptors[i]->m_bVisible = FALSE;
  f->m_Descriptors[CGrainStatisticsReserve::ROW_FORM_FACTOR]->m_bVisible = TRUE;
  ASSERT_TRUE(f->InitReserve());
  EXPECT_GT(f->m_Means.m_dFormFactor, 0.0);
  EXPECT_NE(Result(u"Form factor"), nullptr);
  // The one result is the form factor. The title row publishes nothing, although it was not
  // hidden.
  EXPECT_EQ(Owned(), 1);
  // Only the title: its line, and nothing published.
  f->m_Descriptors[CGrainStatisticsReserve::ROW_FORM_FACTOR]->m_bVisible = FALSE;
  // BuildText alone must withdraw the result of the row just hidden, without a new computation or
  // another InitReserve. The grain count in the title is still the one computed before.
  f->BuildText(nullptr);
  EXPECT_EQ(Owned(), 0);
  EXPECT_GE(Text(*f).Find(u"Mean parameters on 2 grains"), 0);
}

TEST_F(ComputedTables, GrainImageOfOneRowHasNoAreaToDivideBy) {
  // One row spans 0 steps in Y, so the image's extent has no area. The grains are still counted,
  // while the percentage and the density, which would divide by that area, come out as 0.
  auto f = Frame<CGrainStatisticsReserve>(AddToBank(Rectangles(30, 1, {{{3, 0, 5, 1}}, {{12, 0, 4, 1}}}).release()));
  ASSERT_TRUE(f->InitReserve());
  EXPECT_EQ(f->m_nGrains, 2);
  EXPECT_EQ(Result(u"Total area occupied by the grains (%)")->m_dValue, 0.0);
  EXPECT_EQ(Result(u"Density of grains")->m_dValue, 0.0);
}

// ---- phase ----

double Degrees(double a) { return a * 57.29577951308232; }

TEST_F(ComputedTables, FoldedAnglesLieBetweenZeroAndPi) {
  struct TCase {
    double in, out;
  };
  // Whole turns drop out, and what lies between pi and 2 pi is mirrored: 3 pi / 2 becomes 2 pi - 3
  // pi / 2 = pi / 2, and 5 pi becomes pi. Negative angles fold to the same range, so -pi / 2 gives
  // pi / 2.
  for (const TCase c : {TCase{0, 0}, TCase{M_PI, M_PI}, TCase{-M_PI / 2, M_PI / 2}, TCase{3 * M_PI / 2, M_PI / 2},
                        TCase{5 * M_PI, M_PI}, TCase{-2 * M_PI, 0}})
    EXPECT_NEAR(FoldPhaseAngle(c.in), c.out, 1e-12) << c.in;
  // Just past pi the result must turn back below pi, not go on rising.
  EXPECT_LT(FoldPhaseAngle(M_PI + 1e-6), M_PI);
}

TEST_F(ComputedTables, PhaseOfShiftedSines) {
  // Eight periods of 128 points over 1024 points of 1 um: the wavelength is 0.128 mm.
  auto sine = [](double shift) {
    return MakeMatrix(1024, 1, [shift](int x, int) { return 1000 * std::sin(2 * M_PI * (x + shift) / 128.0); })
        .release();
  };
  struct TCase {
    const char* name;
    std::vector<double> shifts;
    double angle, distance;
  };
  // A shift of 32 of the 128 points is a quarter period: pi / 2, and 0.128 / 4 = 0.032 mm. A shift
  // of 96 points is 270 degrees, which folds back to 90, so the distance is the same. Equal
  // profiles, and a single one, give 0 for both.
  const TCase cases[] = {
      {"quarter", {0, 32}, M_PI / 2, 0.032},
      {"three quarters", {0, 96}, M_PI / 2, 0.032},
      {"identical", {0, 0}, 0, 0},
      {"one profile", {0}, 0, 0},
  };
  for (const TCase& c : cases) {
    auto* series = new CKXMatrix16Series(0);
    for (size_t i = 0; i < c.shifts.size(); ++i) ASSERT_TRUE(series->InsertProfile(static_cast<int>(i), sine(c.shifts[i])));
    auto f = Frame<CPhaseDisplacementReserve>(AddToBank(series));
    ASSERT_TRUE(f->InitReserve());
    EXPECT_NEAR(f->m_Angle, c.angle, 1e-4) << c.name;
    EXPECT_NEAR(f->m_Distance, c.distance, 1e-6) << c.name;
    ASSERT_NE(Result(u"Angle"), nullptr) << c.name;
    // The published angle is cut to whole degrees. The expected value comes from the computed
    // angle and not from a fixed 90, because an angle a hair below pi / 2 is cut to 89.
    EXPECT_EQ(Result(u"Angle")->m_dValue, std::trunc(Degrees(f->m_Angle))) << c.name;
    EXPECT_EQ(Result(u"Distance")->m_strUnit, CString(u"mm"));
    f.reset();
    EXPECT_EQ(Owned(), 0);
  }
}

TEST_F(ComputedTables, PhaseShowsWholeDegreesAndHiddenLinesAreNotPublished) {
  auto* series = new CKXMatrix16Series(0);
  ASSERT_TRUE(series->InsertProfile(0, MakeMatrix(256, 1, [](int x, int) { return x % 17; }).release()));
  auto f = Frame<CPhaseDisplacementReserve>(AddToBank(series));
  ASSERT_TRUE(f->InitReserve());
  // Replaces the computed values by known ones. 37.9 degrees tells cutting from rounding: the
  // table must show 37, not 38.
  f->m_Angle = 37.9 / 57.29577951308232;
  f->m_Distance = 0.125;
  f->BuildDescriptors(FALSE);
  f->PublishResults();
  f->BuildText(nullptr);
  CString text = Text(*f);
  EXPECT_GE(text.Find(u"Phase displacement angle : 37\u00B0\n"), 0) << U8(text);
  EXPECT_GE(text.Find(u"Phase displacement distance : " + FormatNumberWithPrefs(0.125) + u" mm\n"), 0) << U8(text);
  EXPECT_EQ(Result(u"Angle")->m_dValue, 37.0);
  EXPECT_EQ(Result(u"Distance")->m_dValue, 0.125);
  // Row 1 is the distance. Publishing again must take back the result that the first call gave,
  // while the angle stays.
  f->m_Descriptors[1]->m_bVisible = FALSE;
  f->PublishResults();
  f->BuildText(nullptr);
  EXPECT_EQ(Result(u"Distance"), nullptr);
  EXPECT_NE(Result(u"Angle"), nullptr);
  EXPECT_LT(Text(*f).Find(u"distance"), 0);
  // Not a series: nothing changes, and the frame still initialises.
  auto other = Frame<CPhaseDisplacementReserve>(0);
  EXPECT_TRUE(other->InitReserve());
  EXPECT_EQ(other->m_Descriptors.GetSize(), 0);
}

// ---- archives ----

// The grain table's switches come back with the text frame's look; the phase table keeps its settings
// under the full key of its section, its remembered text look under that key joined to the section.
TEST_F(ComputedTables, SettingsComeBackUnderTheirKeys) {
  auto* series = new CKXMatrix16Series(0);
  ASSERT_TRUE(series->InsertProfile(0, MakeMatrix(256, 1, [](int x, int) { return x % 17; }).release()));
  const int seriesPos = AddToBank(series);
  const int grainPos = AddToBank(Rectangles(60, 40, {{{2, 2, 3, 2}}}).release());
  auto grains = Frame<CGrainStatisticsReserve>(grainPos);
  grains->m_bDisplayFormFactor = TRUE;
  grains->m_nFrameColor = 12;
  grains->SaveSettings(FALSE, u"Memo");
  auto grainsBack = Frame<CGrainStatisticsReserve>(grainPos);
  // Set to the opposite of what was saved, so the FALSE expected below can come from the load
  // alone and not from a fresh frame's default.
  grainsBack->m_bDisplayDiameters = TRUE;
  ASSERT_TRUE(grainsBack->LoadSettings(FALSE, u"Memo"));
  EXPECT_FALSE(grainsBack->m_bDisplayDiameters);
  EXPECT_TRUE(grainsBack->m_bDisplayFormFactor);
  EXPECT_EQ(grainsBack->m_nFrameColor, 12);

  auto phase = Frame<CPhaseDisplacementReserve>(seriesPos);
  ASSERT_TRUE(phase->InitReserve());
  phase->m_nLastFontSize = 14;
  phase->m_nLastFormatParagraph = 2;
  phase->SaveSettings(FALSE, u"Memo");
  const CString key = phase->GetSettingsKey(FALSE, u"Memo");
  // Reads the stored values past the frame, to pin down which key holds what. The default -1 tells
  // a missing entry from a stored one.
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(key, u"m_bFrameLeft", -1)), 1);
  EXPECT_EQ(static_cast<int>(ShellGetProfileInt(phase->GetJoinedKey(key), u"m_nLastFontSize", -1)), 14);
  auto phaseBack = Frame<CPhaseDisplacementReserve>(seriesPos);
  ASSERT_TRUE(phaseBack->InitReserve());
  ASSERT_TRUE(phaseBack->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(phaseBack->m_nLastFontSize, 14);
  EXPECT_EQ(phaseBack->m_nLastFormatParagraph, 2);
}

TEST_F(ComputedTables, ArchivesStoreLoadStoreAndOlderSchemas) {
  auto* series = new CKXMatrix16Series(0);
  ASSERT_TRUE(series->InsertProfile(0, MakeMatrix(256, 1, [](int x, int) { return x % 17; }).release()));
  const int seriesPos = AddToBank(series);
  const int grainPos = AddToBank(Rectangles(60, 40, {{{2, 2, 3, 2}}}).release());
  const int surfacePos =
      AddToBank(MakeMatrix(256, 256, [](int x, int y) { return (x * 3 + y * 5) % 40; }).release());

  // The PAM table computes again after a load: with the digits it was shown with.
  const int digits = GetNumbersPrefs().m_nSignificantDigits;
  // A digit count set just for this test. The grain table must bring it back from its own record,
  // as checked at the end, before the preference is restored.
  GetNumbersPrefs().m_nSignificantDigits = 5;
  auto paper = Frame<CPaperParametersReserve>(surfacePos);
  ASSERT_TRUE(paper->InitReserve());
  auto grains = Frame<CGrainStatisticsReserve>(grainPos);
  grains->m_bDisplayDiameters = TRUE;
  grains->m_bDisplayFormFactor = TRUE;
  ASSERT_TRUE(grains->InitReserve());
  auto phase = Frame<CPhaseDisplacementReserve>(seriesPos);
  ASSERT_TRUE(phase->InitReserve());
  auto pam = Frame<CPAMParametersReserve>(surfacePos);
  {
    CMessageBoxRecorder boxes;
    pam->ComputeValues(dynamic_cast<CKXMatrix16*>(pam->GetNodeStudiable()));
    pam->BuildText(nullptr);
  }

  // Store, load, store: the loaded frame must have the same class and text, and its second record
  // must equal the first byte for byte.
  for (CTextReserve* f : std::initializer_list<CTextReserve*>{paper.get(), grains.get(), phase.get(), pam.get()}) {
    CMessageBoxRecorder boxes;
    const Bytes first = Store(f);
    std::unique_ptr<CTextReserve> back(Load<CTextReserve>(first).release());
    ASSERT_TRUE(back) << f->GetRuntimeClass()->m_lpszClassName;
    EXPECT_EQ(back->GetRuntimeClass(), f->GetRuntimeClass());
    EXPECT_EQ(Text(*back), Text(*f)) << f->GetRuntimeClass()->m_lpszClassName;
    const Bytes again = Store(back.get());
    EXPECT_EQ(again.size(), first.size());
    for (size_t i = 0; i < std::min(again.size(), first.size()); ++i)
      if (again[i] != first[i]) {
        // Reports the first difference with up to 40 bytes on either side and stops there, since
        // one shifted field would make the rest differ too.
        ADD_FAILURE() << f->GetRuntimeClass()->m_lpszClassName << " differs at " << i << ": "
                      << std::string(first.begin() + std::max<ptrdiff_t>(0, i - 40), first.begin() + std::min(first.size(), i + 40))
                      << " | " << std::string(again.begin() + std::max<ptrdiff_t>(0, i - 40), again.begin() + std::min(again.size(), i + 40));
        break;
      }
    // A schema the class never wrote.
    // The class record: schema word, name length word, name.
    Bytes bad = first;
    // The class name serves to find the record's header. The schema word begins 4 bytes before it,
    // ahead of the 2-byte name length, and its low byte comes first, so changing that byte turns
    // schema 10 into 11, one above what the class accepts.
    const std::string name = f->GetRuntimeClass()->m_lpszClassName;
    const auto at = std::search(bad.begin(), bad.end(), name.begin(), name.end());
    ASSERT_NE(at, bad.end());
    ASSERT_GE(at - bad.begin(), 4);
    EXPECT_EQ(*(at - 4), 10);
    *(at - 4) = 11;
    EXPECT_EQ(LoadCause(bad), CArchiveException::badSchema) << f->GetRuntimeClass()->m_lpszClassName;
  }
  auto grainsBack = Load<CGrainStatisticsReserve>(Store(grains.get()));
  ASSERT_TRUE(grainsBack);
  EXPECT_TRUE(grainsBack->m_bDisplayDiameters);
  EXPECT_TRUE(grainsBack->m_bDisplayFormFactor);
  EXPECT_EQ(grainsBack->m_nSignificantDigits, 5);
  GetNumbersPrefs().m_nSignificantDigits = digits;
}

// Older schemas made from a stored frame: the class record's schema lowered, the bank id put in
// where those schemas kept it, the pieces they lack taken out.
TEST_F(ComputedTables, OlderSchemasFindTheirStudiableByBankId) {
  const int surfacePos =
      AddToBank(MakeMatrix(64, 32, [](int x, int y) { return 400 * std::sin(x / 5.0) + 30 * y; }).release());
  const int grainPos = AddToBank(Rectangles(60, 40, {{{2, 2, 3, 2}}}).release());
  const LONG surfaceId = m_doc->m_Bank.GetItemAt(surfacePos)->m_nId;
  const LONG grainId = m_doc->m_Bank.GetItemAt(grainPos)->m_nId;
  auto paper = Frame<CPaperParametersReserve>(surfacePos);
  ASSERT_TRUE(paper->InitReserve());
  auto grains = Frame<CGrainStatisticsReserve>(grainPos);
  grains->m_bDisplayFormFactor = TRUE;
  ASSERT_TRUE(grains->InitReserve());
  // Four bytes, lowest first, as the archive stores a LONG: 4 becomes 04 00 00 00.
  auto le = [](LONG v) { return Bytes{BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; };
  // The stored frame with its schema and its own part replaced.
  auto older = [&](const CObject* f, BYTE schema, size_t ownPart, const Bytes& part) {
    // Works because a frame's own part closes its record: the last ownPart bytes are cut off and
    // the older layout is put in their place. The base class's part in front stays as stored.
    Bytes b = Store(f);
    const std::string name = f->GetRuntimeClass()->m_lpszClassName;
    const auto at = std::search(b.begin(), b.end(), name.begin(), name.end());
    *(at - 4) = schema;
    b.resize(b.size() - ownPart);
    b.insert(b.end(), part.begin(), part.end());
    return b;
  };
  const Bytes zeros(64, 0);
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // Paper, schema 9: the id, then the reserve.
  for (const auto& [id, position] : {std::pair<LONG, int>{surfaceId, surfacePos}, std::pair<LONG, int>{9999, -1}}) {
    // The paper table's own part today is just the 64 reserved bytes; schema 9 has the 4 bytes of
    // the id before them. An id that the bank does not hold gives position -1, and such a frame
    // then fails to initialise.
    auto back = Load<CPaperParametersReserve>(older(paper.get(), 9, 64, cat({le(id), zeros})));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_nBankPosition, position);
    EXPECT_EQ(back->InitReserve(), position >= 0);
  }
  // Grains: schema 3 has flags, id and digits; schema 2 flags and id; 1 nothing of its own.
  struct TCase {
    BYTE schema;
    Bytes part;
    int position;
    BOOL formFactor;
  };
  // The part cut off is three LONGs and the 64 reserved bytes, 76 in all. le(0) and le(1) are the
  // flags: diameters off, form factor on. With schema 1 there is no id to read, so the position
  // stays the one from the base class's part, and the form factor is off.
  const TCase cases[] = {{3, cat({le(0), le(1), le(grainId), le(4)}), grainPos, TRUE},
                         {2, cat({le(0), le(1), le(9999)}), -1, TRUE},
                         {1, Bytes{}, grainPos, FALSE}};
  for (const TCase& c : cases) {
    auto back = Load<CGrainStatisticsReserve>(older(grains.get(), c.schema, 4 * 3 + 64, c.part));
    ASSERT_TRUE(back) << int(c.schema);
    EXPECT_EQ(back->m_nBankPosition, c.position) << int(c.schema);
    EXPECT_EQ(back->m_bDisplayFormFactor, c.formFactor) << int(c.schema);
    EXPECT_EQ(back->m_Descriptors.GetSize(), CGrainStatisticsReserve::kRows);
  }
  // A part cut short is an end of file, not a crash.
  EXPECT_EQ(LoadCause(older(grains.get(), 10, 4 * 3 + 64, cat({le(0), le(1), le(4)}))), CArchiveException::endOfFile);
}

// ---- pictures ----

TEST_F(ComputedTables, Pictures) {
  struct TLook {
    std::string name;
    std::function<std::unique_ptr<CTextReserve>()> make;
    const char* drawn;
  };
  std::vector<TLook> looks;
  // The first round makes the inch surfaces, the second the metric ones. MakeMatrix reads
  // g_imperial, so it must be set before the bank is filled.
  for (int metric = 0; metric < 2; ++metric) {
  g_imperial = !metric;
  const int surface = AddToBank(
      MakeMatrix(256, 256, [](int x, int y) { return 4000 * std::sin(x / 7.0) + 900 * std::cos(y / 5.0); }).release());
  const int grains =
      AddToBank(Rectangles(120, 90, {{{2, 2, 13, 12}}, {{30, 10, 25, 14}}, {{60, 40, 17, 31}}}).release());
  auto* series = new CKXMatrix16Series(0);
  // The second profile is shifted by 20 of 128 points, which is 56.25 degrees, so the picture
  // shows an angle other than 0.
  for (int k = 0; k < 2; ++k)
    series->InsertProfile(k, MakeMatrix(1024, 1, [k](int x, int) { return 1000 * std::sin(2 * M_PI * (x + 20 * k) / 128.0); })
                                 .release());
  const int phase = AddToBank(series);
    const std::string sys = metric ? "metric" : "imperial";
    for (int hidden = 0; hidden < 2; ++hidden) {
      const std::string suffix = "_" + sys + (hidden ? "_rows_hidden" : "");
      // The frame is not made here but when the second loop calls this function, after the unit
      // preference is set. Positions and the hidden flag are captured by value because they are
      // gone by then.
      looks.push_back({"paper_table" + suffix, [=, this] {
                         auto f = Frame<CPaperParametersReserve>(surface);
                         f->InitReserve();
                         if (hidden) {
                           // These rows are hidden after the computation, so the descriptors and
                           // the text must be built again. The grain table below sets its rows
                           // before InitReserve and needs no second pass.
                           f->m_Descriptors[1]->m_bVisible = FALSE;
                           f->m_Descriptors[5]->m_bVisible = f->m_Descriptors[6]->m_bVisible = FALSE;
                           f->BuildDescriptors(FALSE);
                           f->BuildText(nullptr);
                         }
                         return std::unique_ptr<CTextReserve>(f.release());
                       },
                       "Bekk2"});
      looks.push_back({"grain_statistics" + suffix, [=, this] {
                         auto f = Frame<CGrainStatisticsReserve>(grains);
                         for (int i = 1; i < CGrainStatisticsReserve::kRows; ++i)
                           f->m_Descriptors[i]->m_bVisible = hidden ? i % 2 : TRUE;
                         f->InitReserve();
                         return std::unique_ptr<CTextReserve>(f.release());
                       },
                       "grains"});
    }
    looks.push_back({"pam_table_" + sys, [=, this] {
                       auto f = Frame<CPAMParametersReserve>(surface);
                       f->ComputeValues(dynamic_cast<CKXMatrix16*>(f->GetNodeStudiable()));
                       f->BuildText(nullptr);
                       return std::unique_ptr<CTextReserve>(f.release());
                     },
                     "RzMaxi"});
    looks.push_back({"phase_displacement_" + sys, [=, this] {
                       auto f = Frame<CPhaseDisplacementReserve>(phase);
                       f->InitReserve();
                       return std::unique_ptr<CTextReserve>(f.release());
                     },
                     "Phase"});
  }
  // Back to metric, because the flag is global and later tests make their matrices through the
  // same function.
  g_imperial = false;
  for (const TLook& look : looks) {
    // The preference follows the name, so the numbers are formatted in the same system as the
    // matrices were made in.
    GetNumbersPrefs().m_bMetricSystem = look.name.find("imperial") == std::string::npos;
    auto f = look.make();
    const QImage img = study_test::DrawnPicture(*f, 620, 420, CRect(10, 10, 610, 410));
    EXPECT_TRUE(img.save(PictureFolder() + "/" + QString::fromStdString(look.name) + ".png")) << look.name;
    // The picture is checked for being saved, not for its looks; a word expected in the frame's
    // text shows that the table was filled.
    EXPECT_GE(Text(*f).Find(CString::FromUtf8(look.drawn)), 0) << look.name;
  }
  GetNumbersPrefs().m_bMetricSystem = TRUE;
}

}  // namespace computed_tables_test
