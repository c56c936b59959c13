// The parameter tables: the text's edge cases as one table, closed forms on sines and series,
// publication, the script command, archives, and pictures of the tables.
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BankItem.h"
#include "DC.h"
#include "Controls.h"
#include "DialogTestKit.h"
#include "ProfileAccess.h"
#include "GdiQt.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "ParamList.h"
#include "ResultManager.h"
#include "SeriesParametersReserve.h"
#include "frames_fixture.h"
#include "study_test_fixture.h"
#include "resource.h"

namespace {

using frames_test::Bytes;

using study_test::PictureFolder;

// A profile of nx samples: X steps of dxUm micrometres (X in mm), Z steps of 1 nm shown in zUnit.
std::unique_ptr<CKXMatrix16> MakeProfile(int nx, const std::function<double(int)>& f, const WCHAR* zUnit = u"\u00B5m",
                                         double dxUm = 1.0) {
  // X is sampled in micrometres and shown in millimetres, so the ratio is 1000 step units to one
  // length unit: 501 samples at the default step span 500 µm, shown as 0.5 mm.
  auto p = std::make_unique<CKXMatrix16>(nx, 1);
  p->SetStepUnit(1, u"\u00B5m");
  p->SetLengthUnit(1, u"mm");
  p->SetUnitRatio(1, 1000.0);
  p->SetStep(1, dxUm);
  p->SetStepUnit(3, u"nm");
  p->SetLengthUnit(3, zUnit);
  // Heights are held in whole nanometres whatever unit is shown. The unit "nm" gets a ratio of 1
  // and every other unit gets 1000, so zUnit has to be either nanometres or micrometres for the
  // scale to be right.
  p->SetUnitRatio(3, CString(zUnit) == u"nm" ? 1.0 : 1000.0);
  p->SetStep(3, 1.0);
  // Samples are whole Z steps, so f returns nanometres and is rounded to the nearest one. On a
  // sine of 1000 nm the rounding error is at most 0.5 nm, far below the tolerances used in the
  // tests.
  for (int i = 0; i < nx; ++i) p->GetSamples()[i] = static_cast<LONG>(std::lround(f(i)));
  // The samples were written straight into the buffer, so the Z range has to be brought up to date
  // by hand before the profile is used.
  p->RecomputeZRange();
  return p;
}

// A sine of amplitude a nm and a period of 100 samples (0.1 mm).
std::unique_ptr<CKXMatrix16> MakeSine(double a, const WCHAR* zUnit = u"\u00B5m") {
  // 6000 samples make 60 whole periods over about 6 mm, long enough for a cut-off of 0.8 mm and
  // for the averages to come close to the closed forms of an endless sine.
  return MakeProfile(6000, [a](int i) { return a * std::sin(2 * M_PI * i / 100.0); }, zUnit);
}

// Looks a parameter up by name in the profile or the areal catalogue and returns a copy, so a test
// can change its filter, cut-off or value without touching the catalogue. An unknown name records
// a test failure and gives a zeroed entry; the test itself goes on.
TParamEntry Row(BOOL b2D, const WCHAR* name) {
  const TParamEntry* table = b2D ? ProfileParameterCatalogue() : ArealParameterCatalogue();
  const int n = b2D ? PROFILE_PARAMETER_COUNT : AREAL_PARAMETER_COUNT;
  for (int i = 0; i < n; ++i)
    if (CString(table[i].name) == name) return table[i];
  ADD_FAILURE() << CString(name).ToUtf8();
  return TParamEntry{};
}

// Replaces the whole list: the size is set first because SetEntry writes at an index, and the
// profile or areal kind is set last.
void SetList(CParamList& list, BOOL b2D, const std::vector<TParamEntry>& entries) {
  list.SetSize(static_cast<int>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) list.SetEntry(static_cast<int>(i), entries[i]);
  list.Set2D(b2D);
}

std::string U8(const CString& s) { return s.ToUtf8(); }

// Fixture shared by the table tests. Table() gives each frame the id 7, and Published(), ByLabel()
// and the HolderCount(7) calls look results up by that id, so two live tables in one test would
// share their results in these lookups.
class ParametersTable : public frames_test::FramesTest {
 protected:
  // A studiable added to the bank; its position.
  int AddToBank(CKXObject* p) {
    // The raw pointer is handed over to the bank; callers release their unique_ptr for this. The
    // new entry goes to the end, so its position is the count less one.
    m_doc->AddToBank(nullptr, p, FALSE);
    return static_cast<int>(m_doc->m_Bank.GetCount()) - 1;
  }
  template <class T = CParametersReserve>
  std::unique_ptr<T> Table(int nPosition, BOOL bInit = TRUE) {
    // Builds a frame outside the document's list of frames, owned by the test. With bInit FALSE
    // the caller can fill the parameter list and the suffixes before InitReserve computes,
    // publishes and writes the text from them.
    auto f = std::make_unique<T>();
    f->m_pDocument = m_doc.get();
    f->m_nReserveId = 7;
    f->m_nBankPosition = nPosition;
    f->SetRect(CRect(10, 10, 600, 500));
    if (bInit) f->InitReserve();
    return f;
  }
  double Published(const WCHAR* key, CString* pUnit = nullptr) {
    // Searches by the full result key. The owner id is compared by absolute value, so a holder
    // stored with a negated id is found too. NAN means that no holder has the key, and it makes an
    // EXPECT_NEAR or EXPECT_EQ on the result fail.
    for (POSITION pos = m_doc->m_pResultManager->GetHolders().GetHeadPosition(); pos;) {
      CResultHolder* h = m_doc->m_pResultManager->GetHolders().GetNext(pos);
      if (h->m_strIdentifier == key && std::abs(h->m_nOwnerId) == 7) {
        if (pUnit) *pUnit = h->m_strUnit;
        return h->m_dValue;
      }
    }
    return NAN;
  }
  CResultHolder* ByLabel(const WCHAR* label) {
    // Searches by the short label, such as "Ra_a", instead of the full key with its filter. The
    // holder stays the result manager's, so the pointer should be fetched again after a step that
    // republishes.
    for (POSITION pos = m_doc->m_pResultManager->GetHolders().GetHeadPosition(); pos;) {
      CResultHolder* h = m_doc->m_pResultManager->GetHolders().GetNext(pos);
      if (h->m_strLabel == label && std::abs(h->m_nOwnerId) == 7) return h;
    }
    return nullptr;
  }
  // GetNext also moves pos on, which is why the loop header has no step of its own.
  int HolderCount(int nOwner) {
    int n = 0;
    for (POSITION pos = m_doc->m_pResultManager->GetHolders().GetHeadPosition(); pos;)
      if (std::abs(m_doc->m_pResultManager->GetHolders().GetNext(pos)->m_nOwnerId) == nOwner) ++n;
    return n;
  }
};

// ---- the text ----

TEST_F(ParametersTable, TextEdgeCases) {
  // One case of the text: the entries, the object they are shown for, and the UTF-8 pieces that
  // must or must not occur. Lists and objects are given as functions, so each is built when its
  // case runs and the bank receives a fresh object.
  struct TCase {
    const char* name;
    BOOL b2D;
    std::function<std::vector<TParamEntry>()> list;
    std::function<CKXMatrix16*()> studiable;
    std::vector<const char*> present;
    std::vector<const char*> absent;
    BOOL bHideFilters = FALSE;
  };
  auto profile = [] { return MakeProfile(2000, [](int i) { return i % 7 * 300.0; }).release(); };
  // Alternates between 0 and the given number of Z steps, so the height range is exactly that
  // number. This places the ISO 12085 remark at its boundary: 149 steps bring it, 150 do not.
  auto ranged = [](int range) {
    return [range] { return MakeProfile(2000, [range](int i) { return i % 2 ? range : 0; }).release(); };
  };
  // 40 x 30 = 1200 points with heights running from 0 to 96 and starting over, which is enough
  // relief for the areal headings.
  auto surface = [] {
    auto* m = new CKXMatrix16(40, 30);
    for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = static_cast<LONG>(i % 97);
    m->RecomputeZRange();
    return m;
  };
  // Takes the entry by value, lets f change the copy and returns it, so an entry can be adjusted
  // inside an initialiser list.
  auto with = [](TParamEntry e, std::function<void(TParamEntry&)> f) {
    f(e);
    return e;
  };
  const TCase cases[] = {
      {"roughness and Rk groups", TRUE,
       [&] {
         // Filter type 2 is written as the Gaussian filter and type 0 as "not filtered". Ra and Rq
         // share filter and cut-off and so come under one heading, while Rk has a group of its
         // own.
         return std::vector<TParamEntry>{with(Row(TRUE, u"Ra"), [](TParamEntry& e) { e.filterType = 2, e.cutoff = 0.8; }),
                                         with(Row(TRUE, u"Rq"), [](TParamEntry& e) { e.filterType = 2, e.cutoff = 0.8; }),
                                         with(Row(TRUE, u"Rk"), [](TParamEntry& e) { e.filterType = 0; })};
       },
       profile,
       {"Roughness Parameters, Gaussian filter, 0.8", " mm\n", "Rk Parameters (ISO 13565), not filtered\n", "\tRa\t= ",
        "\tRq\t= ", "\tRk\t= "},
       {"Remarks:"}},
      {"two cut-offs, two headings in the order of their first member", TRUE,
       [&] {
         return std::vector<TParamEntry>{with(Row(TRUE, u"Ra"), [](TParamEntry& e) { e.filterType = 2, e.cutoff = 2.5; }),
                                         with(Row(TRUE, u"Rq"), [](TParamEntry& e) { e.filterType = 2, e.cutoff = 0.8; }),
                                         with(Row(TRUE, u"Rt"), [](TParamEntry& e) { e.filterType = 2, e.cutoff = 2.5; })};
       },
       profile, {"Gaussian filter, 2.5", "Gaussian filter, 0.8", "\tRt\t= "}, {}},
      {"Winkel in degrees and minutes", FALSE,
       [&] {
         // Decimal degrees are split into whole degrees and minutes: 12.5 gives 12° and 0.5 * 60 =
         // 30'. For -0.75 the whole part is 0 and cannot carry the sign, so the minutes do: 0°
         // -45'.
         return std::vector<TParamEntry>{with(Row(FALSE, u"Winkel"), [](TParamEntry& e) { e.value = 12.5; }),
                                         with(Row(FALSE, u"Winkel"), [](TParamEntry& e) { e.value = -0.75; })};
       },
       surface, {"12\u00B0 30'", "0\u00B0 -45'"}, {}},
      {"no value: stars, tab and condition", TRUE,
       [&] {
         // -8888 is the mark for "no value" and is written as five stars, still followed by the
         // tab and the condition. Option 2 chooses the wording, 3 for "over the ref" and 4 for
         // "under the ref", and option 3 is the percentage shown.
         return std::vector<TParamEntry>{with(Row(TRUE, u"Rmr"), [](TParamEntry& e) {
           e.value = -8888.0, e.option1 = 0.001, e.option2 = 3, e.option3 = 5;
         })};
       },
       profile, {"= *****\t(", "over the ref 5%)"}, {}},
      {"Rmr under the reference", TRUE,
       [&] {
         return std::vector<TParamEntry>{with(Row(TRUE, u"Rmr"), [](TParamEntry& e) {
           e.value = 10, e.option1 = 0.001, e.option2 = 4, e.option3 = 5;
         })};
       },
       profile, {" under the ref 5%)"}, {"over the ref"}},
      {"ISO 12085 on 149 steps: remark", TRUE, [&] { return std::vector<TParamEntry>{Row(TRUE, u"R")}; }, ranged(149),
       {"R & W Parameters (ISO 12085)", "Remarks:\n", "*** Warning: ISO 12085 parameters"}, {}},
      {"ISO 12085 on 150 steps: no remark", TRUE, [&] { return std::vector<TParamEntry>{Row(TRUE, u"R")}; }, ranged(150),
       {"R & W Parameters (ISO 12085)"}, {"Remarks:"}},
      {"surface without Sz, Sds, Ssc: no notes", FALSE, [&] { return std::vector<TParamEntry>{Row(FALSE, u"Sa")}; },
       surface, {"Parameters calculated on the surface", "Amplitude Parameters", "\tSa\t= "}, {"Sz, Sds and Ssc"}},
      {"surface with Sz: notes", FALSE, [&] { return std::vector<TParamEntry>{Row(FALSE, u"Sz")}; }, surface,
       {"Sz, Sds and Ssc parameters are defined according to"}, {}},
      {"filter headings hidden", TRUE,
       [&] {
         return std::vector<TParamEntry>{with(Row(TRUE, u"Ra"), [](TParamEntry& e) { e.filterType = 2, e.cutoff = 0.8; })};
       },
       profile, {"\tRa\t= "}, {"Roughness Parameters"}, TRUE},
  };
  for (const TCase& c : cases) {
    const int pos = AddToBank(c.studiable());
    // InitReserve is left out on purpose: the steps are called one by one, so the text shows the
    // values placed in the entries by hand, such as 12.5 or -8888, and not computed ones.
    auto f = Table(pos, FALSE);
    SetList(f->m_ParamList, c.b2D, c.list());
    f->BuildDefaultParameterStyles();
    // The visibility has to be settled before the texts are built, because hidden filter headings
    // are left out of the text itself.
    f->m_FilterStyle.m_bVisible = !c.bHideFilters;
    f->BuildHeaderTexts();
    f->BuildText(nullptr);
    CString text = f->GetText();
    // The frame's text ends its lines with a carriage return, while the expected pieces are
    // written with \n; without this the pieces that include a line end would not match.
    text.Replace(u"\r", u"\n");
    for (const char* p : c.present)
      EXPECT_GE(text.Find(CString::FromUtf8(p)), 0) << c.name << ": " << p << "\n" << U8(text);
    for (const char* a : c.absent) EXPECT_LT(text.Find(CString::FromUtf8(a)), 0) << c.name << ": " << a << "\n" << U8(text);
  }
}

// ---- closed forms ----

TEST_F(ParametersTable, SineGivesItsRaAndRqInTableAndResultsWhateverItsZUnit) {
  const double a = 1000;  // 1 µm
  struct TCase {
    const WCHAR* zUnit;
    double scale;  // the value of 1 µm in that unit
  } cases[] = {{u"\u00B5m", 1.0}, {u"nm", 1000.0}};
  // The same sine is shown once in µm and once in nm. Ra is 2/π of the amplitude, so the published
  // number is about 0.637 in the first case and 636.6 in the second; Rq is 1/√2, about 0.707 and
  // 707.1.
  for (const TCase& c : cases) {
    const int pos = AddToBank(MakeSine(a, c.zUnit).release());
    auto f = Table(pos, FALSE);
    // The list goes to the document and is then copied to the frame, so both hold the same two
    // entries when InitReserve runs.
    SetList(m_doc->m_ParamList2D, TRUE,
            {[] {
               TParamEntry e = Row(TRUE, u"Ra");
               e.filterType = 2, e.cutoff = 0.8;
               return e;
             }(),
             [] {
               TParamEntry e = Row(TRUE, u"Rq");
               e.filterType = 2, e.cutoff = 0.8;
               return e;
             }()});
    f->m_ParamList.Copy(m_doc->m_ParamList2D);
    f->InitReserve();
    const double ra = 2 / M_PI, rq = 1 / std::sqrt(2.0);
    for (int i = 0; i < 2; ++i) {
      const TParamEntry& e = *f->m_ParamList.GetEntry(i);
      CString unit;
      // The result key is the filter label of the entry on this studiable, with an empty suffix.
      // The casts are unchecked and hold because the bank entry was made from MakeSine's matrix.
      const double published = Published(GetParameterFilterLabel(m_doc->m_Bank.GetItemAt(pos)->m_pStudiable
                                                                      ? static_cast<CKXBaseMatrix*>(static_cast<CKXMatrix16*>(m_doc->m_Bank.GetItemAt(pos)->m_pStudiable))
                                                                      : nullptr,
                                                                  e, CString()),
                                         &unit);
      // Read in the unit it carries, the value is the closed form.
      const double inUm = published / (unit == u"nm" ? 1000.0 : 1.0);
      // The tolerance of 0.01 µm is about 1.5 % of the values. Dividing by 1000 only when the
      // holder says nm also proves that the value and its unit belong together.
      EXPECT_NEAR(inUm, i == 0 ? ra : rq, 0.01) << U8(CString(c.zUnit)) << " " << U8(unit);
      CString text = f->GetText();
      CString line;
      line.Format(u"\t%s\t= ", e.name);
      EXPECT_GE(text.Find(line), 0) << U8(text);
      // The unit in the table must be the one published, standing between a blank and a tab right
      // after the value.
      EXPECT_GE(text.Find(u" " + unit + u"\t"), 0) << U8(text);
    }
  }
}

TEST_F(ParametersTable, ACutoffLongerThanTheProfileIsSaidInTheRemarks) {
  // 0.5 mm of profile: a sine of 0.1 mm period.
  const int pos = AddToBank(MakeProfile(501, [](int i) { return 1000 * std::sin(2 * M_PI * i / 100.0); }).release());
  struct TCase {
    double cutoff;  // mm
    // 0.25 mm is exactly half of the 0.5 mm profile and is still accepted, 0.3 mm is shorter than
    // the profile but past that half, and 0.8 mm is longer than the profile itself.
    bool remark;
  } cases[] = {{0.8, true}, {0.25, false}, {0.3, true}};
  // Shorter than the profile, but past half of it, where the Gaussian filter stops.
  CString pastTheFilter;
  // The limit is half the profile's length, 0.5 / 2, which %g prints as 0.25.
  pastTheFilter.Format(u"the cut-off (0.3 mm) is too long for this studiable's length with its filter, which takes at most %g mm",
                       0.5 / 2);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.cutoff);
    auto f = Table(pos, FALSE);
    SetList(m_doc->m_ParamList2D, TRUE, {[&] {
              TParamEntry e = Row(TRUE, u"Ra");
              e.filterType = 2, e.cutoff = c.cutoff;
              return e;
            }()});
    f->m_ParamList.Copy(m_doc->m_ParamList2D);
    f->InitReserve();
    const CString text = f->GetText();
    const bool stars = text.Find(u"= *****") >= 0;
    // A value that cannot be computed is shown as stars and explained by one of two remarks, never
    // both: 0.8 mm gets "longer than the profile", 0.3 mm gets the filter's limit, and 0.25 mm
    // gets a value and no Remarks section.
    EXPECT_EQ(stars, c.remark) << U8(text);
    const bool longer = c.cutoff > 0.5;
    EXPECT_EQ(text.Find(u"the cut-off (0.8 mm) is longer than the profile (0.5 mm)") >= 0, c.remark && longer) << U8(text);
    EXPECT_EQ(text.Find(pastTheFilter) >= 0, c.remark && !longer) << U8(text);
    EXPECT_EQ(text.Find(u"Remarks:") >= 0, c.remark) << U8(text);
  }
}

// A profile of square waves between 0 and k µm.
CKXMatrix16* Square(double k) { return MakeProfile(1000, [k](int i) { return i % 2 ? k * 1000 : 0; }).release(); }

// Pt of Square(1) from its definition: the heights' range about the primary profile's mean line, the
// least-squares line (which the alternation tilts a little). Square(k) has k times it. The program
// takes the line off into whole Z steps (1 nm here), so its values agree within about a step.
constexpr double kSquareStep = 1.5e-3;
// Computes the expected Pt in µm without using the program's own code: a least-squares line y = a
// + b·i through the alternating 0 and 1, then the range of what remains.
double SquarePt() {
  const int n = 1000;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < n; ++i) {
    const double y = i % 2;
    sx += i, sy += y, sxx += double(i) * i, sxy += i * y;
  }
  // For n = 1000 the sums are sx = 499500, sy = 500, sxx = 332833500 and sxy = 250000, which give
  // b = 250000 / 83333250000, about 3e-6 per sample. The line thus rises by some 0.003 over the
  // profile.
  const double b = (n * sxy - sx * sy) / (n * sxx - sx * sx), a = (sy - b * sx) / n;
  double lo = 1e300, hi = -1e300;
  for (int i = 0; i < n; ++i) {
    // The highest remainder is at i = 1 and the lowest at i = 998, so the range is 1 + 997b, about
    // 1.003 rather than 1. The difference is twice kSquareStep, so a plain 1 would not do as the
    // expected value.
    const double r = i % 2 - (a + b * i);
    lo = std::min(lo, r), hi = std::max(hi, r);
  }
  return hi - lo;
}

TEST_F(ParametersTable, SeriesStatisticsAndParametersNoMemberComputes) {
  auto* series = new CKXMatrix16Series(0);
  // Positions count from 0 and heights from 1 µm, so member 0 is Square(1) and member 2 is
  // Square(3). The series is given the raw pointers.
  for (int k = 1; k <= 3; ++k) ASSERT_TRUE(series->InsertProfile(k - 1, Square(k)));
  const int pos = AddToBank(series);
  auto f = Table<CSeriesParametersReserve>(pos, FALSE);
  TParamEntry never = Row(TRUE, u"Ra");
  never.filterType = 2, never.cutoff = 1000.0;  // far longer than the members
  SetList(f->m_ParamList, TRUE, {Row(TRUE, u"Pt"), never});
  f->InitReserve();
  // The deviation divides by the number of members, not by one less: the members lie at -c, 0 and
  // +c from the mean 2c, so it is sqrt(2c² / 3), about 0.819 µm.
  const double c = SquarePt(), sd = c * std::sqrt(2.0 / 3);  // Pt of the members: c, 2c, 3c
  EXPECT_NEAR(f->m_MeanList.GetEntry(0)->value, 2 * c, kSquareStep);
  EXPECT_NEAR(f->m_StdDevList.GetEntry(0)->value, sd, kSquareStep);
  EXPECT_NEAR(f->m_MinList.GetEntry(0)->value, c, kSquareStep);
  EXPECT_NEAR(f->m_MaxList.GetEntry(0)->value, 3 * c, kSquareStep);
  const CKXBaseMatrix* first = series->GetMember(0);
  // The mean is published under the plain label, and the other three statistics under the same
  // label with a tail. The label is made with the first member, since a filter label is asked of a
  // matrix and not of the series.
  const CString pt = GetParameterFilterLabel(first, *f->m_MeanList.GetEntry(0), CString());
  EXPECT_NEAR(Published(pt), 2 * c, kSquareStep);
  EXPECT_NEAR(Published(pt + u", min value"), c, kSquareStep);
  EXPECT_NEAR(Published(pt + u", max value"), 3 * c, kSquareStep);
  EXPECT_NEAR(Published(pt + u", standard deviation"), sd, kSquareStep);
  // A parameter that no member could compute still publishes its four results, each holding the
  // no-value mark. Had a holder been left out, Published would return NAN and the comparison would
  // fail.
  const CString ra = GetParameterFilterLabel(first, never, CString());
  for (const WCHAR* tail : {u"", u", min value", u", max value", u", standard deviation"})
    EXPECT_EQ(Published(ra + tail), -8888.0) << U8(CString(tail));
  CString text = f->GetText();
  text.Replace(u"\r", u"\n");
  EXPECT_GE(text.Find(u"The series contains 3 profiles."), 0) << U8(text);
  // In the text the same mark becomes stars, in the mean column as well as after "Min:".
  EXPECT_GE(text.Find(u"\tRa\t= *****\t\t\t  Min: **** "), 0) << U8(text);
  EXPECT_GE(text.Find(u"+/-  "), 0) << U8(text);
}

TEST_F(ParametersTable, EmptySeriesShowsItsHeaderPublishesNothingAndRefusesTheDialog) {
  // With no members there is no matrix to compute on or to take a label from, so InitReserve has
  // to get by without member 0.
  const int pos = AddToBank(new CKXMatrix16Series(0));
  auto f = Table<CSeriesParametersReserve>(pos, FALSE);
  SetList(f->m_ParamList, TRUE, {Row(TRUE, u"Pt")});
  EXPECT_NO_THROW(f->InitReserve());
  EXPECT_GE(f->GetText().Find(u"The series contains 0 profiles."), 0) << U8(f->GetText());
  EXPECT_EQ(HolderCount(7), 0);
  // The dialog is refused with FALSE, and the script command below reports 1 as handled, yet the
  // list stays at one entry: neither way can edit the list of a series without members.
  EXPECT_FALSE(f->OnCommand(ID_STUDY_PARAMETER_LIST));
  EXPECT_EQ(f->ExecuteTextCommand(u"ACTIVATE_PARAM_LIST Rq"), 1);
  EXPECT_EQ(f->m_ParamList.GetCount(), 1);
}

// ---- results ----

TEST_F(ParametersTable, ResultsKeysTrackingAndDeletion) {
  const int pos = AddToBank(MakeSine(1000).release());
  auto f = Table(pos, FALSE);
  TParamEntry ra = Row(TRUE, u"Ra");
  ra.filterType = 2, ra.cutoff = 0.8;
  SetList(f->m_ParamList, TRUE, {ra, Row(TRUE, u"Pt")});
  // The suffix becomes part of the label and the key, so it is set before InitReserve publishes.
  f->m_strNameSuffix = u"_a";
  f->InitReserve();
  const CString key = ParameterResultKey(static_cast<CKXMatrix16*>(m_doc->m_Bank.GetItemAt(pos)->m_pStudiable), ra, u"_a");
  // The key opens with name and suffix, four characters here, and carries the filter further on as
  // "(GS" for the Gaussian one.
  EXPECT_EQ(key.Left(4), CString(u"Ra_a"));
  EXPECT_GE(key.Find(u"(GS"), 0) << U8(key);
  EXPECT_FALSE(std::isnan(Published(key)));
  CResultHolder* h = ByLabel(u"Ra_a");
  ASSERT_NE(h, nullptr);
  // A followed value outlives the list that drops it, as a holder of kind 3.
  h->m_FrameIds.AddTail(99);
  SetList(f->m_ParamList, TRUE, {Row(TRUE, u"Pt")});
  f->InitReserve();
  // Looked up anew rather than reusing the old pointer, so the test does not depend on InitReserve
  // keeping the same object.
  h = ByLabel(u"Ra_a");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->m_nKind, 3);
  // The clone keeps the suffixes: it publishes under the same keys.
  std::unique_ptr<CParametersReserve> copy(static_cast<CParametersReserve*>(f->Clone()));
  EXPECT_EQ(copy->m_strNameSuffix, CString(u"_a"));
  EXPECT_EQ(copy->m_ParameterStyles.GetSize(), f->m_ParameterStyles.GetSize());
  // Deleting the frame takes away every holder of owner 7, the followed one of kind 3 included,
  // even though the clone is still alive.
  f.reset();
  EXPECT_EQ(HolderCount(7), 0);
}

// ---- the script command ----

TEST_F(ParametersTable, ActivateParamListThroughModifyReserve) {
  const int pos = AddToBank(MakeSine(1000).release());
  struct TCase {
    const char* command;
    std::vector<const char*> names;
    double rqCutoff;  // of the second entry, when any
  } cases[] = {
      {"ACTIVATE_PARAM_LIST Ra|$|Rq\\cutoff 2.5 mm/", {"Ra", "Rq"}, 2.5},
      {"ACTIVATE_PARAM_LIST Ra|$|Sa|$|Rq", {"Ra", "Rq"}, -1},
      // Numbers that do not parse or are not finite, and -1, leave the catalogue's value.
      {"ACTIVATE_PARAM_LIST Ra|$|Rq\\cutoff 1e999 mm/", {"Ra", "Rq"}, -1},
      {"ACTIVATE_PARAM_LIST Ra|$|Rq\\cutoff nan/", {"Ra", "Rq"}, -1},
      {"ACTIVATE_PARAM_LIST Ra|$|Rq\\cutoff -1/", {"Ra", "Rq"}, -1},
      {"ACTIVATE_PARAM_LIST Ra|$|Rq\\cutoff 2+2 mm/", {"Ra", "Rq"}, -1},
      {"ACTIVATE_PARAM_LIST Ra|$|Rq\\cutoff 8 \u00B5m/", {"Ra", "Rq"}, 0.008},
      {"ACTIVATE_PARAM_LIST Nothing", {}, -1},
  };
  for (const TCase& c : cases) {
    auto f = Table(pos);
    // ModifyReserve finds the frame by its id in the document's list, so the frame is entered
    // there for the call. It is taken out again before the assertions: the test owns the frame,
    // and the list must not keep a pointer to it once f is destroyed.
    m_doc->m_Reserves.AddTail(f.get());
    EXPECT_EQ(m_doc->ModifyReserve(7, CString::FromUtf8(c.command)), 1) << c.command;
    m_doc->m_Reserves.RemoveAll();
    ASSERT_EQ(f->m_ParamList.GetCount(), static_cast<int>(c.names.size())) << c.command;
    for (size_t i = 0; i < c.names.size(); ++i)
      EXPECT_EQ(CString(f->m_ParamList.GetEntry(static_cast<int>(i))->name), CString::FromUtf8(c.names[i])) << c.command;
    if (c.names.size() == 2) {
      const double expected = c.rqCutoff >= 0 ? c.rqCutoff : Row(TRUE, u"Rq").cutoff;
      EXPECT_NEAR(f->m_ParamList.GetEntry(1)->cutoff, expected, 1e-12) << c.command;
    }
    // The styles must follow the new list, one for each parameter and with descriptions off, or
    // the text would be built with the styles of the former entries.
    ASSERT_EQ(f->m_ParameterStyles.GetSize(), static_cast<INT_PTR>(c.names.size()));
    for (INT_PTR i = 0; i < f->m_ParameterStyles.GetSize(); ++i) EXPECT_FALSE(f->m_ParameterStyles[i]->m_bSecondaryFlag);
  }
}

// ---- re-runs and the settings dialog ----

TEST_F(ParametersTable, ReplacedStudiableIsRecomputed) {
  const int pos = AddToBank(MakeSine(1000).release());
  auto f = Table(pos, FALSE);
  SetList(f->m_ParamList, TRUE, {Row(TRUE, u"Pt")});
  f->InitReserve();
  const double before = f->m_ParamList.GetEntry(0)->value;
  // Replacing a studiable reaches the frames through the document's list, so the table is entered
  // there for the call and taken out afterwards, as the test owns it.
  m_doc->m_Reserves.AddTail(f.get());
  ASSERT_TRUE(m_doc->ReplaceBankStudiable(pos, MakeSine(2000).release(), FALSE));
  m_doc->m_Reserves.RemoveAll();
  // Doubling the amplitude from 1000 to 2000 nm doubles Pt; the tolerance is 1 % of the first
  // value.
  EXPECT_NEAR(f->m_ParamList.GetEntry(0)->value, 2 * before, 0.01 * before);
}

TEST_F(ParametersTable, ListDialogCancelChangesNothingAndOkWritesTheDocumentsList) {
  const int pos = AddToBank(MakeSine(1000).release());
  SetList(m_doc->m_ParamList2D, TRUE, {Row(TRUE, u"Ra")});
  auto f = Table(pos, FALSE);
  f->m_ParamList.Copy(m_doc->m_ParamList2D);
  f->InitReserve();
  CDialogScriptRunner runner;
  // The script must be queued before OnCommand, because the dialog runs inside that call.
  runner.Then(CDialogScript().Click(IDCANCEL));
  EXPECT_FALSE(f->OnCommand(ID_STUDY_PARAMETER_LIST));
  EXPECT_EQ(f->m_ParamList.GetCount(), 1);
  // -1 is the default handed to the query, so getting it back shows that Cancel wrote no setting
  // at all.
  EXPECT_EQ(ShellGetProfileInt(u"General\\Parameters", u"DisplayTitle", -1), static_cast<UINT>(-1));
  // OK with the title hidden: the document's list, the frame and the profile follow.
  runner.Then(CDialogScript()
                  .Do([](CDialog* p) {
                    auto* available = static_cast<CListBox*>(p->GetDlgItem(IDC_PS_AVAILABLE));
                    auto* family = static_cast<CComboBox*>(p->GetDlgItem(IDC_PS_FAMILY));
                    // SetCurSel and SetSel do not notify the parent window in Win32, so the
                    // selection messages are sent by hand. The family comes first because its
                    // change refills the list from which the first entry is then taken.
                    family->SetCurSel(3);
                    p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PS_FAMILY, CBN_SELCHANGE),
                                   reinterpret_cast<LPARAM>(family->m_hWnd));
                    available->SetSel(0, TRUE);
                    p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PS_AVAILABLE, LBN_SELCHANGE),
                                   reinterpret_cast<LPARAM>(available->m_hWnd));
                  })
                  .Click(IDC_PS_COPY)
                  .Click(IDOK));
  f->m_TitleStyle.m_bVisible = FALSE;
  EXPECT_TRUE(f->OnCommand(ID_STUDY_PARAMETER_LIST));
  // The copied entry joins Ra, and OK hands the list of two on to the document, from which the
  // next table will start.
  EXPECT_EQ(f->m_ParamList.GetCount(), 2);
  EXPECT_EQ(m_doc->m_ParamList2D.GetCount(), 2);
  EXPECT_EQ(ShellGetProfileInt(u"General\\Parameters", u"DisplayTitle", -1), 0u);
  EXPECT_EQ(ShellGetProfileInt(u"General\\Parameters", u"DisplayFilters", -1), 1u);
  // No dialog came up beyond the two scripted ones.
  EXPECT_EQ(runner.m_nUnscripted, 0);
}

// ---- archives ----

TEST_F(ParametersTable, StoreLoadStoreIsIdenticalAndBadStylesAreRefused) {
  const int pos = AddToBank(MakeSine(1000).release());
  auto f = Table(pos, FALSE);
  SetList(f->m_ParamList, TRUE, {Row(TRUE, u"Ra"), Row(TRUE, u"Pt")});
  f->m_strNameSuffix = u"_n";
  f->m_strCommentSuffix = u"c";
  f->InitReserve();
  const Bytes first = Store(f.get());
  auto back = Load<CParametersReserve>(first);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_strNameSuffix, CString(u"_n"));
  EXPECT_EQ(back->m_ParamList.GetCount(), 2);
  EXPECT_EQ(back->m_ParameterStyles.GetSize(), 2);
  // Comparing the bytes covers every stored field at once, not just the ones checked by name
  // above.
  EXPECT_EQ(Store(back.get()), first);

  auto* series = new CKXMatrix16Series(0);
  for (int k = 1; k <= 2; ++k) ASSERT_TRUE(series->InsertProfile(k - 1, Square(k)));
  auto s = Table<CSeriesParametersReserve>(AddToBank(series), FALSE);
  SetList(s->m_ParamList, TRUE, {Row(TRUE, u"Pt")});
  s->InitReserve();
  const Bytes seriesBytes = Store(s.get());
  auto seriesBack = Load<CSeriesParametersReserve>(seriesBytes);
  ASSERT_TRUE(seriesBack);
  // The statistic lists are stored as well: the members have c and 2c, so the largest is 2c.
  EXPECT_NEAR(seriesBack->m_MaxList.GetEntry(0)->value, 2 * SquarePt(), kSquareStep);
  EXPECT_EQ(Store(seriesBack.get()), seriesBytes);

  // A style colour outside the standard colours, and a table whose node is gone.
  f->m_FilterStyle.m_Style.m_nFontColor = 77;
  EXPECT_EQ(LoadCause(Store(f.get())), CArchiveException::badIndex);
  // The colour is put right again so that the next refusal can come only from the bank position,
  // which lies beyond the bank.
  f->m_FilterStyle.m_Style.m_nFontColor = 0;
  f->m_nBankPosition = 99;
  EXPECT_EQ(LoadCause(Store(f.get())), CArchiveException::genericException);
}

// Tables of older schemas made from a stored one: the pieces each schema lacks taken out, the bank
// entry's id put in before schema 20, the list inline in schema 1; then loaded, stored and loaded.
TEST_F(ParametersTable, OlderSchemasLoad) {
  const int pos = AddToBank(MakeSine(1000).release());
  auto f = Table(pos, FALSE);
  TParamEntry r = Row(TRUE, u"R");
  // Values unlike the catalogue's make it visible whether the imperial conversion touched them.
  r.cutoff = 0.5, r.option1 = 2.5;
  SetList(f->m_ParamList, TRUE, {r, Row(TRUE, u"Pt")});
  f->InitReserve();
  const Bytes stored = Store(f.get());
  // The list is written twice: as an object, with its class record in front, as in the current
  // layout, and as bare contents, as in schema 1. The first form can be found in the stored table
  // because in both archives it is the first object of its class, so the record is written out in
  // full each time.
  const Bytes listObject = StoreWith([&](CArchive& ar) { ar.WriteObject(&f->m_ParamList); });
  const Bytes listInline = StoreWith([&](CArchive& ar) { f->m_ParamList.Serialize(ar); });
  // Only the length counts: two suffixes that were never set take this many bytes just before the
  // reserved block.
  const Bytes suffixes = StoreWith([&](CArchive& ar) { ar << CString() << CString(); });
  auto find = [&](const Bytes& what) {
    return static_cast<size_t>(std::search(stored.begin(), stored.end(), what.begin(), what.end()) - stored.begin());
  };
  const std::string name = "CParametersReserve";
  // An MFC class record holds a 2-byte schema and a 2-byte name length before the class name, so
  // the schema lies 4 bytes ahead of the name.
  const size_t schemaAt = find(Bytes(name.begin(), name.end())) - 4;
  const size_t listAt = find(listObject);
  ASSERT_LT(listAt, stored.size());
  const size_t afterList = listAt + listObject.size();
  // The stored table ends with the suffixes and a reserved block of 64 bytes, so the place of the
  // suffixes is counted back from the end.
  const size_t suffixAt = stored.size() - 64 - suffixes.size();
  const LONG nodeId = m_doc->m_Bank.GetItemAt(pos)->m_nId;
  struct TCase {
    WORD schema;
    BOOL bImperial;
    double rCutoff;
  } cases[] = {{1, FALSE, 0.5}, {2, TRUE, 0.0005}, {9, TRUE, 0.5}, {10, FALSE, 0.5}, {19, FALSE, 0.5},
               {20, FALSE, 0.5}, {25, FALSE, 0.5}};
  for (const TCase& c : cases) {
    Bytes b = stored;
    const WORD word = c.schema;
    std::memcpy(&b[schemaAt], &word, 2);
    // The first 4 bytes after the list are the flag for metric units; zero makes the table an
    // imperial one.
    if (c.bImperial) std::memset(&b[afterList], 0, 4);
    Bytes tail(b.begin() + static_cast<long>(afterList), b.end());
    Bytes head(b.begin(), b.begin() + static_cast<long>(afterList));
    const size_t stylesAt = 8, suffixesAt = suffixAt - afterList;
    // The bytes after the list are put together again by schema. The first 8 are in each of them,
    // styles come with 10, suffixes with 25 and the reserved block with 2. Schema 19, for example,
    // gets the 8 bytes, the styles and the block, while 25 gets everything back unchanged.
    Bytes rest(tail.begin(), tail.begin() + 8);
    if (c.schema >= 10) rest.insert(rest.end(), tail.begin() + stylesAt, tail.begin() + static_cast<long>(suffixesAt));
    if (c.schema >= 25) rest.insert(rest.end(), tail.begin() + static_cast<long>(suffixesAt), tail.end() - 64);
    if (c.schema >= 2) rest.insert(rest.end(), tail.end() - 64, tail.end());
    // Before schema 20 the studiable was named by its bank entry's id, 4 bytes right after the
    // list. Loading must turn it back into a position, which is checked below against pos.
    if (c.schema < 20) {
      const BYTE* id = reinterpret_cast<const BYTE*>(&nodeId);
      rest.insert(rest.begin(), id, id + 4);
    }
    // The list object with its class record is cut off at listAt and the bare contents take its
    // place.
    if (c.schema == 1) {
      head.resize(listAt);
      head.insert(head.end(), listInline.begin(), listInline.end());
    }
    head.insert(head.end(), rest.begin(), rest.end());
    auto back = Load<CParametersReserve>(head);
    ASSERT_TRUE(back) << c.schema;
    EXPECT_EQ(back->m_nBankPosition, pos) << c.schema;
    ASSERT_EQ(back->m_ParamList.GetCount(), 2) << c.schema;
    EXPECT_DOUBLE_EQ(back->m_ParamList.GetEntry(0)->cutoff, c.rCutoff) << c.schema;
    // Below schema 10 the bytes hold no styles, so the loader has to make one for each parameter
    // itself.
    EXPECT_EQ(back->m_ParameterStyles.GetSize(), 2) << c.schema;
    // After one load the table is stored in the current layout, and from then on loading and
    // storing must not change a byte.
    auto again = Load<CParametersReserve>(Store(back.get()));
    ASSERT_TRUE(again) << c.schema;
    EXPECT_EQ(Store(again.get()), Store(back.get())) << c.schema;
  }
}

// Series tables of schemas 1 and 2: the statistic lists inline (two of them in schema 1), no
// reserved block.
TEST_F(ParametersTable, OlderSeriesSchemasLoad) {
  auto* series = new CKXMatrix16Series(0);
  for (int k = 1; k <= 3; ++k) ASSERT_TRUE(series->InsertProfile(k - 1, Square(k)));
  auto f = Table<CSeriesParametersReserve>(AddToBank(series), FALSE);
  SetList(f->m_ParamList, TRUE, {Row(TRUE, u"Pt")});
  f->InitReserve();
  const Bytes stored = Store(f.get());
  // The length of the four statistic lists cannot be taken by writing them alone: the first object
  // of a class carries the full class record and later ones a short reference. So they are written
  // after the parameter list, as in the table, and its length is taken off.
  const Bytes objects = StoreWith([&](CArchive& ar) {
    ar.WriteObject(&f->m_ParamList);
    for (const CParamList* l : {&f->m_MeanList, &f->m_StdDevList, &f->m_MinList, &f->m_MaxList}) ar.WriteObject(l);
  });
  const Bytes first = StoreWith([&](CArchive& ar) { ar.WriteObject(&f->m_ParamList); });
  const size_t listsLength = objects.size() - first.size();
  const std::string name = "CSeriesParametersReserve";
  const size_t schemaAt =
      static_cast<size_t>(std::search(stored.begin(), stored.end(), name.begin(), name.end()) - stored.begin()) - 4;
  for (WORD schema : {1, 2}) {
    // Cuts off the reserved block and the four list objects before it; what is left ends where the
    // older schemas put their inline lists.
    Bytes b(stored.begin(), stored.end() - 64 - static_cast<long>(listsLength));
    std::memcpy(&b[schemaAt], &schema, 2);
    const Bytes inline_ = StoreWith([&](CArchive& ar) {
      f->m_MeanList.Serialize(ar);
      f->m_StdDevList.Serialize(ar);
      // Schema 1 has just the mean and the deviation, so the list of maxima comes back empty
      // there, while schema 2 fills it with its one entry.
      if (schema == 2) {
        f->m_MinList.Serialize(ar);
        f->m_MaxList.Serialize(ar);
      }
    });
    b.insert(b.end(), inline_.begin(), inline_.end());
    auto back = Load<CSeriesParametersReserve>(b);
    ASSERT_TRUE(back) << schema;
    EXPECT_NEAR(back->m_MeanList.GetEntry(0)->value, 2 * SquarePt(), kSquareStep) << schema;
    EXPECT_NEAR(back->m_StdDevList.GetEntry(0)->value, SquarePt() * std::sqrt(2.0 / 3), kSquareStep) << schema;
    EXPECT_EQ(back->m_MaxList.GetCount(), schema == 2 ? 1 : 0) << schema;
  }
}

// Runs without the document fixture, since the conversion works on a single entry.
TEST(ParametersTableArchive, OldImperialSettingsAreConverted) {
  // The factor each of cut-off, first and second option is multiplied by.
  struct TCase {
    BOOL b2D;
    const WCHAR* name;
    double cutoff, option1, option2;
  } cases[] = {
      {TRUE, u"R", 0.001, 0.001, 1},   {TRUE, u"Trc", 0.001, 0.001, 0.001}, {TRUE, u"Rmr", 1, 0.001, 1},
      {TRUE, u"RPc", 1, 0.001, 1},     {TRUE, u"Ra", 1, 1, 1},             {FALSE, u"SPc", 1, 0.001, 0.001},
      {FALSE, u"STp", 1, 0.001, 1},    {FALSE, u"Sa", 1, 1, 1},
  };
  for (const TCase& c : cases) {
    TParamEntry e = Row(c.b2D, c.name);
    // Three different numbers, so that a factor applied to the wrong field would show.
    e.cutoff = 3, e.option1 = 5, e.option2 = 7;
    ConvertOldImperialParameter(c.b2D, e);
    EXPECT_DOUBLE_EQ(e.cutoff, 3 * c.cutoff) << U8(CString(c.name));
    EXPECT_DOUBLE_EQ(e.option1, 5 * c.option1) << U8(CString(c.name));
    EXPECT_DOUBLE_EQ(e.option2, 7 * c.option2) << U8(CString(c.name));
  }
}

// ---- lines within the frame ----

// A text the frame drew: where it starts and, measured in the font it was drawn with, where it ends.
struct TDrawnText {
  CString text;
  int left, right;
};

// What a frame drew at a rectangle, read back from a recording context.
std::vector<TDrawnText> DrawnTexts(CParametersReserve& f, const CRect& r) {
  // Draws into an enhanced metafile and walks through its records, following the fonts made and
  // selected, so that each text can be measured in the font that was current when it was drawn.
  CMetaFileDC mf;
  EXPECT_TRUE(mf.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
  f.DoDrawings(&mf, r.left, r.top, r.right, r.bottom);
  HENHMETAFILE h = mf.CloseEnhanced();
  // The first call with no buffer returns the size and the second copies the bytes, after which
  // the metafile handle is no longer needed.
  std::vector<BYTE> rec(GetEnhMetaFileBits(h, 0, nullptr));
  GetEnhMetaFileBits(h, static_cast<UINT>(rec.size()), rec.data());
  DeleteEnhMetaFile(h);
  // Copies four bytes instead of casting the pointer, so alignment does not matter.
  auto u32 = [&](size_t at) { DWORD v; std::memcpy(&v, &rec[at], 4); return v; };
  std::map<DWORD, LOGFONT> fonts;
  LOGFONT selected{};
  CDC measure;
  measure.CreateCompatibleDC(nullptr);
  std::vector<TDrawnText> drawn;
  for (size_t at = 0; at + 8 <= rec.size();) {
    const DWORD type = u32(at), size = u32(at + 4);
    // Each record opens with its type and its size in bytes. A size below 8 would keep the loop
    // from moving on, and one past the end would read outside the buffer, so either ends the walk.
    if (size < 8 || at + size > rec.size()) break;
    if (type == 82) {  // a font made: its handle index, then the logical font
      LOGFONT lf{};
      // The logical font starts at byte 12: five 4-byte numbers up to byte 32, then eight
      // single-byte fields up to byte 40, then the face name, which is put together from two bytes
      // per character, low byte first.
      std::memcpy(&lf.lfHeight, &rec[at + 12], 20);
      std::memcpy(&lf.lfItalic, &rec[at + 32], 8);
      for (int k = 0; k < LF_FACESIZE; ++k) lf.lfFaceName[k] = static_cast<WCHAR>(rec[at + 40 + 2 * k] | rec[at + 41 + 2 * k] << 8);
      fonts[u32(at + 8)] = lf;
    } else if (type == 37) {  // selected
      // Pens and brushes are selected by the same kind of record. Their indexes are not in the
      // map, so the current font stays as it was.
      if (auto it = fonts.find(u32(at + 8)); it != fonts.end()) selected = it->second;
    } else if (type == 84 && u32(at + 44) > 0) {  // text (without text: a filled rectangle)
      // The record gives the number of characters at byte 44 and, at byte 48, where the string
      // starts, counted from the start of the record.
      const DWORD count = u32(at + 44), offset = u32(at + 48);
      CString text;
      for (DWORD k = 0; k < count; ++k) text += static_cast<WCHAR>(rec[at + offset + 2 * k] | rec[at + offset + 2 * k + 1] << 8);
      CFont font;
      font.CreateFontIndirect(&selected);
      CFont* old = measure.SelectObject(&font);
      // The x of the reference point, at byte 36, is taken as the left end; the right end is that
      // plus the measured width.
      const int left = static_cast<int>(u32(at + 36));
      drawn.push_back({text, left, left + measure.GetTextExtent(text).cx});
      measure.SelectObject(old);
    }
    at += size;
  }
  return drawn;
}

// Long lines (the notes in their fixed-pitch font, descriptions) wrap inside the frame, whatever its
// width: no drawn text ends past the inner rectangle, and no word is cut.
TEST_F(ParametersTable, EveryDrawnLineEndsWithinTheFrame) {
  const int pos = AddToBank(MakeProfile(4000, [](int i) { return 60 * std::sin(i / 9.0) + i % 3; }).release());
  auto f = Table(pos, FALSE);
  TParamEntry ra = Row(TRUE, u"Ra"), rq = Row(TRUE, u"Rq");
  ra.filterType = rq.filterType = 2, ra.cutoff = rq.cutoff = 0.8;
  SetList(f->m_ParamList, TRUE, {ra, rq, Row(TRUE, u"Rk"), Row(TRUE, u"Rmr")});
  f->InitReserve();
  // Descriptions are the longest lines, so they are switched on for each parameter and the text is
  // built again to take them in.
  for (INT_PTR i = 0; i < f->m_ParameterStyles.GetSize(); ++i) f->m_ParameterStyles[i]->m_bSecondaryFlag = TRUE;
  f->BuildText(nullptr);
  for (int width : {240, 300, 377, 420, 520}) {
    const CRect frame(10, 10, 10 + width, 700);
    CRect inner = frame;
    inner.DeflateRect(CTextReserve::kInnerMargin, CTextReserve::kInnerMargin);
    CString words;
    for (const TDrawnText& t : DrawnTexts(*f, frame)) {
      EXPECT_GE(t.left, inner.left) << width << " " << U8(t.text);
      EXPECT_LE(t.right, inner.right) << width << " " << U8(t.text);
      // The pieces are joined with a blank, so a phrase wrapped between two words is still found
      // below, while a word cut in two, such as "samp" and "ling", would not be.
      words += t.text + u" ";
    }
    EXPECT_GE(words.Find(u"average value of all"), 0) << width << " " << U8(words);
    EXPECT_GE(words.Find(u"sampling"), 0) << width << " " << U8(words);
  }
  // The picture at the narrowest width.
  const QImage img = study_test::DrawnPicture(*f, 260, 720, CRect(10, 10, 250, 700));
  EXPECT_TRUE(img.save(PictureFolder() + "/parameter_table_narrow.png"));
}

// ---- pictures ----

TEST_F(ParametersTable, Pictures) {
  struct TLook {
    const char* name;
    std::function<std::unique_ptr<CParametersReserve>()> make;
  };
  auto withDescriptions = [](CParametersReserve& f, BOOL b) {
    for (INT_PTR i = 0; i < f.m_ParameterStyles.GetSize(); ++i) f.m_ParameterStyles[i]->m_bSecondaryFlag = b;
  };
  std::vector<TLook> looks;
  for (int d = 0; d < 2; ++d) {
    const std::string suffix = d ? "_descriptions" : "";
    // The looks run after the loops have ended, so d and notes are captured by value. TLook keeps
    // a bare pointer to its name, which is why the text is copied out of the temporary string.
    looks.push_back({strdup(("parameter_table_profile" + suffix).c_str()), [&, d] {
                       const int pos = AddToBank(MakeProfile(4000, [](int i) { return 60 * std::sin(i / 9.0) + i % 3; }).release());
                       auto f = Table(pos, FALSE);
                       TParamEntry ra = Row(TRUE, u"Ra"), rq = Row(TRUE, u"Rq");
                       ra.filterType = rq.filterType = 2, ra.cutoff = rq.cutoff = 0.8;
                       SetList(f->m_ParamList, TRUE, {ra, rq, Row(TRUE, u"Rk"), Row(TRUE, u"Rmr"), Row(TRUE, u"R"), Row(TRUE, u"AR")});
                       f->InitReserve();
                       withDescriptions(*f, d);
                       // The flags were changed after InitReserve had already built the text, so
                       // it is built once more.
                       f->BuildText(nullptr);
                       return f;
                     }});
    for (int notes = 0; notes < 2; ++notes)
      looks.push_back({strdup(("parameter_table_surface" + std::string(notes ? "_notes" : "") + suffix).c_str()), [&, d, notes] {
                         // Nothing is added to the bank for this look; it uses the entry at
                         // position 0. Sz is the entry that brings the notes into the text.
                         auto f = Table(0, FALSE);
                         std::vector<TParamEntry> list{Row(FALSE, u"Sa"), Row(FALSE, u"Sq"), Row(FALSE, u"Smr"), Row(FALSE, u"Vv")};
                         if (notes) list.push_back(Row(FALSE, u"Sz"));
                         SetList(f->m_ParamList, FALSE, list);
                         f->InitReserve();
                         withDescriptions(*f, d);
                         f->BuildText(nullptr);
                         return f;
                       }});
    looks.push_back({strdup(("parameter_table_series" + suffix).c_str()), [&, d] {
                       auto* series = new CKXMatrix16Series(0);
                       for (int k = 1; k <= 3; ++k) series->InsertProfile(k - 1, Square(k));
                       auto f = Table<CSeriesParametersReserve>(AddToBank(series), FALSE);
                       SetList(f->m_ParamList, TRUE, {Row(TRUE, u"Pt"), Row(TRUE, u"Pa")});
                       f->InitReserve();
                       withDescriptions(*f, d);
                       f->BuildText(nullptr);
                       return std::unique_ptr<CParametersReserve>(f.release());
                     }});
  }
  for (const TLook& look : looks) {
    auto f = look.make();
    const QImage img = study_test::DrawnPicture(*f, 620, 520, CRect(10, 10, 610, 510));
    EXPECT_TRUE(img.save(PictureFolder() + "/" + look.name + ".png")) << look.name;
    // What the frame drew, read back through a recording context: the value lines are there.
    CMetaFileDC mf;
    ASSERT_TRUE(mf.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
    f->DoDrawings(&mf, 10, 10, 610, 510);
    HENHMETAFILE h = mf.CloseEnhanced();
    std::vector<BYTE> rec(GetEnhMetaFileBits(h, 0, nullptr));
    GetEnhMetaFileBits(h, static_cast<UINT>(rec.size()), rec.data());
    DeleteEnhMetaFile(h);
    CString drawn;
    // The same walk over the metafile's records as in DrawnTexts, but just collecting the strings,
    // without fonts or positions.
    for (size_t at = 0; at + 8 <= rec.size();) {
      DWORD type, size;
      std::memcpy(&type, &rec[at], 4);
      std::memcpy(&size, &rec[at + 4], 4);
      if (size < 8 || at + size > rec.size()) break;
      if (type == 84) {
        DWORD count, offset;
        std::memcpy(&count, &rec[at + 44], 4);
        std::memcpy(&offset, &rec[at + 48], 4);
        for (DWORD k = 0; k < count; ++k)
          drawn += static_cast<WCHAR>(rec[at + offset + 2 * k] | rec[at + offset + 2 * k + 1] << 8);
        // The bar keeps separately drawn texts apart, so that the search below cannot match across
        // two of them.
        drawn += u"|";
      }
      at += size;
    }
    EXPECT_GE(drawn.Find(u"Parameters"), 0) << look.name << " " << U8(drawn);
  }
}

}  // namespace

namespace {

// A global, because the message box hook is a plain function pointer and cannot carry any state of
// its own.
std::wstring g_boxesShown;
int RecordBox(const CString& strText, UINT, UINT) {
  // The string's 16-bit units are widened one by one to wchar_t. Returning IDOK answers the box at
  // once, so the test does not wait for a user.
  g_boxesShown += std::wstring(strText.GetString(), strText.GetString() + strText.GetLength()) + L"\n";
  return IDOK;
}

// A surface of n x n points of the step given, in um, with a gentle wave.
CKXMatrix16* MakeSurface(int n, double stepUm) {
  auto* m = new CKXMatrix16(n, n);
  // X and Y are both measured and shown in µm, hence the ratio of 1. The side is (n - 1) steps: 51
  // points of 0.01 µm make 0.5 µm, and 352 points of 2 µm make 702 µm.
  for (SHORT axis : {1, 2}) {
    m->SetStepUnit(axis, u"\u00B5m");
    m->SetLengthUnit(axis, u"\u00B5m");
    m->SetUnitRatio(axis, 1.0);
    m->SetStep(axis, stepUm);
  }
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) m->At(x, y) = static_cast<LONG>(std::lround(300 * std::sin(x / 7.0) * std::cos(y / 5.0)));
  m->RecomputeZRange();
  return m;
}

}  // namespace

TEST_F(ParametersTable, TheRememberedListKeepsTheUsersCutoffsClampedAnewForEachSurface) {
  // The former hook is kept and put back at the end, so that later tests show their boxes as
  // before.
  PFN_MESSAGE_BOX previous = SetMessageBoxHook(&RecordBox);
  g_boxesShown.clear();
  // The list chosen on a surface 500 nm wide: its Sk and flatness cut-offs lowered to half its side.
  CKXMatrix16* smallSurface = MakeSurface(51, 0.01);
  const int small = AddToBank(smallSurface);
  SetList(m_doc->m_ParamList3D, FALSE, {Row(FALSE, u"Sq"), Row(FALSE, u"Sk"), Row(FALSE, u"FLTt")});
  auto f = Table(small, FALSE);
  f->m_ParamList.Copy(m_doc->m_ParamList3D);
  // Lowers the cut-offs in the frame's copy alone; the document's list keeps the 0.8 mm of the
  // catalogue. Half of the 0.5 µm side is 0.25 µm, or 0.00025 mm.
  for (int i = 0; i < f->m_ParamList.GetCount(); ++i) ClampCutoffToStudiable(*f->m_ParamList.GetEntry(i), smallSurface);
  EXPECT_NEAR(f->m_ParamList.GetEntry(1)->cutoff, 0.00025, 1e-12);
  f->InitReserve();
  CDialogScriptRunner runner;
  // OK with nothing changed: the lowered cut-offs in the table must not be taken for the user's
  // choice and written back over the 0.8 mm.
  runner.Then(CDialogScript().Click(IDOK));
  ASSERT_TRUE(f->OnCommand(ID_STUDY_PARAMETER_LIST));
  // The table keeps what its surface holds; the list remembered holds the user's 0.8 mm.
  EXPECT_NEAR(f->m_ParamList.GetEntry(1)->cutoff, 0.00025, 1e-12);
  ASSERT_EQ(m_doc->m_ParamList3D.GetCount(), 3);
  // Compared exactly, as the remembered value should come through untouched and not by way of a
  // conversion.
  EXPECT_EQ(m_doc->m_ParamList3D.GetEntry(1)->cutoff, 0.8);
  EXPECT_EQ(m_doc->m_ParamList3D.GetEntry(2)->cutoff, 0.8);
  // A new table on a surface 702 um wide takes them lowered to its own half side, and says so.
  g_boxesShown.clear();
  const int large = AddToBank(MakeSurface(352, 2.0));
  auto h = Table(large, FALSE);
  // Copies the remembered list into the new table and lowers what does not fit. Half of 702 µm is
  // 351 µm, so 0.8 mm becomes 0.351 mm; starting from the first table's 0.00025 mm would have left
  // that tiny value in place.
  ASSERT_TRUE(h->StartFromRememberedList());
  ASSERT_EQ(h->m_ParamList.GetCount(), 3);
  EXPECT_NEAR(h->m_ParamList.GetEntry(1)->cutoff, 0.351, 1e-12);
  EXPECT_NEAR(h->m_ParamList.GetEntry(2)->cutoff, 0.351, 1e-12);
  EXPECT_NE(g_boxesShown.find(L"0.351"), std::wstring::npos);
  EXPECT_EQ(runner.m_nUnscripted, 0);
  SetMessageBoxHook(previous);
}
