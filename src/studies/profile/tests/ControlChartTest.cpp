// The control chart: Ra along a series of sines in closed form, missing and excluded members, series
// without any computable value, an empty series, the default list fixed by the first computation,
// the symbol commands, the archive of every schema and the pictures of what it draws.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "ComputationSettings.h"
#include "../../../document/fuzz/DocumentMutation.h"
#include "CmdUI.h"
#include "GraphicParameterReserve.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "NoValue.h"
#include "ParamList.h"
#include "ParameterCatalogue.h"
#include "ParameterTestProfiles.h"
#include "ProfileAccess.h"
#include "UnitNormalisation.h"
#include "Units.h"
#include "ZAxisDisplayPrefs.h"
#include "archive_bytes.h"
#include "resource.h"
#include "rk_chart_fixture.h"

namespace control_chart_test {
namespace {

using Frame = CGraphicParameterReserve;
using frames_test::Bytes;
using profile_study_test::PutDouble;
using profile_study_test::PutInt;
using rk_chart_test::kFrame;
using rk_chart_test::Picture;

std::wstring g_shown;
// Stands in for the message box and answers IDOK at once. Each text ends with a line break, so a
// test can tell one box from two by comparing the whole string.
int RecordBox(const CString& strText, UINT, UINT) {
  g_shown += std::wstring(strText.GetString(), strText.GetString() + strText.GetLength()) + L"\n";
  return IDOK;
}

// 4 mm at 1 µm of a sine of 0.1 mm and a µm, Z in nm.
CKXMatrix16* Sine(double aUm) { return MakeSine(4001, 100, 1000.0 * aUm).release(); }

// Fixture for the chart tests: it records message boxes for the length of each test and builds the
// series that the chart is computed from.
class ControlChart : public rk_chart_test::StudyTest {
 protected:
  void SetUp() override {
    StudyTest::SetUp();
    g_shown.clear();
    // The earlier hook is kept so that TearDown can put it back and later tests do not write into
    // this recorder.
    m_previousHook = SetMessageBoxHook(&RecordBox);
  }
  void TearDown() override {
    SetMessageBoxHook(m_previousHook);
    StudyTest::TearDown();
  }
  // The series becomes the bank's last entry.
  CKXMatrix16Series* AddSeries(const std::vector<CKXMatrix16*>& members) {
    auto* s = new CKXMatrix16Series;
    // A null member becomes an empty slot at its own index, so the members after it keep their
    // positions in the series.
    for (size_t i = 0; i < members.size(); ++i) {
      if (members[i])
        s->InsertProfile(static_cast<int>(i), members[i]);
      else
        s->InsertEmptySlot(static_cast<int>(i));
    }
    m_doc->AddToBank(nullptr, s, FALSE);
    return s;
  }
  // Ten sines of 1 to 10 µm amplitude, so the member at index i has an amplitude of i + 1 µm.
  CKXMatrix16Series* AddSines() {
    std::vector<CKXMatrix16*> members;
    for (int a = 1; a <= 10; ++a) members.push_back(Sine(a));
    return AddSeries(members);
  }
  PFN_MESSAGE_BOX m_previousHook = nullptr;
};

TEST_F(ControlChart, RaOfEachMemberInOrder) {
  AddSines();
  auto f = NewStudy<Frame>();
  ASSERT_TRUE(f->m_bHasCurve && f->m_pCurve);
  EXPECT_TRUE(f->m_bParamListSet);
  ASSERT_EQ(10, f->m_Values.GetCount());
  EXPECT_EQ(std::u16string(u"Ra"), std::u16string(f->m_Values.GetEntry(0)->name));
  const CKXMatrix16& c = *f->m_pCurve;
  ASSERT_EQ(10, c.GetNx());
  EXPECT_EQ(nullptr, c.GetMask());
  for (int i = 0; i < 10; ++i) {
    // The mean absolute height of a sine of amplitude a is 2a/π, so the values run from about
    // 0.637 µm for the first member to 6.37 µm for the tenth.
    const double expected = 2.0 * (i + 1) / M_PI;
    EXPECT_NEAR(expected, f->m_Values.GetEntry(i)->value, 0.01 * expected) << i;
    // The height read back from the curve is a multiple of its Z step, so it may differ from the
    // computed value by up to one step.
    EXPECT_NEAR(f->m_Values.GetEntry(i)->value, c.At(i, 0) * c.GetStep(AXIS_Z), c.GetStep(AXIS_Z)) << i;
  }
  EXPECT_EQ(CString(u"\u00B5m"), c.GetLengthUnit(AXIS_Z));
  EXPECT_EQ(CString(u"Representation of Ra parameter"), f->GetCaption());
  EXPECT_TRUE(g_shown.empty());
}

TEST_F(ControlChart, ValuesInTheFirstMembersUnit) {
  // Z steps of 0.1 nm; the first member's heights in nm, the others' in µm (the series keeps both, as
  // a surface cut into rows gives them): sines of 100, 200 and 300 nm
  std::vector<CKXMatrix16*> members;
  for (int k = 1; k <= 3; ++k) {
    CKXMatrix16* m = MakeSine(4001, 100, 1000.0 * k, 1.0, 0.1).release();
    // Only the first member is relabelled, so the other two must be converted to its unit: the
    // third, 0.3 µm high, has to come out as 2 * 300 / π, about 191 nm.
    if (k == 1) {
      m->SetLengthUnit(AXIS_Z, u"nm");
      m->SetUnitRatio(AXIS_Z, 1.0);
    }
    members.push_back(m);
  }
  AddSeries(members);
  auto f = NewStudy<Frame>();
  ASSERT_TRUE(f->m_pCurve);
  EXPECT_EQ(CString(u"nm"), f->m_pCurve->GetLengthUnit(AXIS_Z));
  for (int i = 0; i < 3; ++i) {
    const double expected = 200.0 * (i + 1) / M_PI;
    EXPECT_NEAR(expected, f->m_Values.GetEntry(i)->value, 0.01 * expected) << i;
  }
}

TEST_F(ControlChart, MissingExcludedAndUncomputableMembersArePointsLeftOut) {
  CKXMatrix16* excluded = Sine(3);
  excluded->m_bNoUsableHeights = TRUE;
  // a flat member has an Ra of 0, a value like any other
  AddSeries({Sine(1), nullptr, excluded, Sine(4), MakeTestProfile(4001, 1.0, 1.0, [](int) { return 0.0; }).release()});
  auto f = NewStudy<Frame>();
  ASSERT_TRUE(f->m_pCurve);
  const CMask* mask = f->m_pCurve->GetMask();
  ASSERT_TRUE(mask);
  // The empty slot and the excluded member lose their point in the mask and hold NO_VALUE, but
  // they still take up indices 1 and 2, so the later members do not move forward.
  const bool measured[] = {true, false, false, true, true};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(measured[i], mask->IsMeasured(i, 0)) << i;
    EXPECT_EQ(measured[i], f->m_Values.GetEntry(i)->value != NO_VALUE) << i;
  }
  EXPECT_NEAR(0.0, f->m_Values.GetEntry(4)->value, 1e-9);
}

// Members that all lack usable heights still give a curve, with a Z step of 0 and every point
// masked. The warning depends on whether the members are profiles or surfaces.
TEST_F(ControlChart, NoComputableValueWarnsAndDrawsAFlatCurve) {
  const struct {
    bool surfaces;
    UINT message;
  } cases[] = {{false, IDS_CHART_NO_PROFILE_VALUE}, {true, IDS_CHART_NO_SURFACE_VALUE}};
  for (const auto& c : cases) {
    // Both cases run in one test, so the text recorded by the first must go before the second is
    // compared.
    g_shown.clear();
    std::vector<CKXMatrix16*> members;
    for (int k = 0; k < 3; ++k) {
      auto* m = c.surfaces ? new CKXMatrix16(40, 30) : Sine(1);
      if (c.surfaces) {
        m->SetStep(AXIS_X, 0.001);
        m->SetStep(AXIS_Y, 0.001);
        m->SetStep(AXIS_Z, 0.001);
      }
      m->m_bNoUsableHeights = TRUE;
      members.push_back(m);
    }
    AddSeries(members);
    auto f = NewStudy<Frame>();
    ASSERT_TRUE(f->m_pCurve) << c.surfaces;
    EXPECT_EQ(0.0, f->m_pCurve->GetStep(AXIS_Z));
    ASSERT_TRUE(f->m_pCurve->GetMask());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(f->m_pCurve->GetMask()->IsMeasured(i, 0));
    const CString text = LoadStringById(c.message);
    // The exact comparison, with a single line break, also proves that the warning came up once
    // and not once for each member.
    EXPECT_EQ(std::wstring(text.GetString(), text.GetString() + text.GetLength()) + L"\n", g_shown) << c.surfaces;
    // Nothing is compared in this picture; the call checks that a curve with a zero Z step can be
    // drawn at all.
    Picture p;
    f->DoDrawings(&p.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  }
}

TEST_F(ControlChart, EmptySeriesShowsNoResult) {
  AddSeries({});
  auto f = NewStudy<Frame>();
  EXPECT_FALSE(f->m_bHasCurve);
  EXPECT_FALSE(f->m_pCurve);
  EXPECT_TRUE(f->GetCaption().IsEmpty());
  Picture p;
  f->DoDrawings(&p.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  EXPECT_TRUE(p.img.save(QCoreApplication::applicationDirPath() + "/control_chart_no_result.png"));
  // the message is drawn in the middle of the graph
  int dark = 0;
  // Counts dark pixels in a band 16 rows high around the middle of the frame, over its full width;
  // any text drawn there gives more than none.
  for (int y = kFrame.CenterPoint().y - 8; y < kFrame.CenterPoint().y + 8; ++y)
    for (int x = kFrame.left; x < kFrame.right; ++x)
      if (qGray(p.img.pixel(x, y)) < 128) ++dark;
  EXPECT_GT(dark, 0);
}

TEST_F(ControlChart, FirstComputationFixesTheDefaultList) {
  // Stores a list of one catalogue parameter as the user's default, which a study without a fixed
  // list picks up at its first computation.
  auto setDefault = [](int index) {
    CParamList list;
    list.Set2D(TRUE);
    list.SetSize(1);
    *list.GetEntry(0) = ProfileParameterCatalogue()[index];
    list.SaveToProfile();
    ShellWriteProfileInt(list.GetProfileSection(), u"bNewMethod", 1);
  };
  setDefault(11);  // Rq
  AddSines();
  auto f = NewStudy<Frame>();
  EXPECT_EQ(std::u16string(u"Rq"), std::u16string(f->m_ParamList.GetEntry(0)->name));
  // The default changes after the first computation, and the second one must still use Rq, because
  // the list was fixed by then.
  setDefault(10);
  f->InitReserve();
  EXPECT_EQ(std::u16string(u"Rq"), std::u16string(f->m_Values.GetEntry(0)->name));
  // The member at index 2 is the 3 µm sine, and the Rq of a sine is its amplitude over √2, here
  // about 2.12 µm.
  EXPECT_NEAR(3.0 / std::sqrt(2.0), f->m_Values.GetEntry(2)->value, 0.03);
  // a copy keeps the fixed list
  std::unique_ptr<Frame> copy(static_cast<Frame*>(f->Clone()));
  EXPECT_TRUE(copy->m_bParamListSet);
  EXPECT_EQ(std::u16string(u"Rq"), std::u16string(copy->m_ParamList.GetEntry(0)->name));
}

TEST_F(ControlChart, ValuesAsTheParameterTableComputesThem) {
  // Heights in mm and in nm: the values whose profiles a filter or a fit makes read as the table
  // reads them, in the member's own units.
  std::vector<CKXMatrix16*> members;
  for (const char16_t* unit : {u"mm", u"nm", u"\u00B5m"}) {
    // A long wave of 2000 points carries a short one of 100 points at 30 percent of its height, so
    // filtering and fitting have something to separate.
    CKXMatrix16* m = MakeTestProfile(8001, 1.0, 1.0, [](int i) {
                       return 1000 * std::sin(2 * M_PI * i / 2000) + 300 * std::sin(2 * M_PI * i / 100);
                     }).release();
    // The old unit must be read before SetLengthUnit replaces it. The ratio then changes by the
    // same factor as the unit: from µm to mm, 1 / 0.001 = 1000.
    const double from = UnitToMillimetreFactor(m->GetLengthUnit(AXIS_Z)), to = UnitToMillimetreFactor(CString(unit));
    m->SetLengthUnit(AXIS_Z, unit);
    m->SetUnitRatio(AXIS_Z, m->GetUnitRatio(AXIS_Z) * to / from);
    members.push_back(m);
  }
  CKXMatrix16Series* series = AddSeries(members);
  auto f = NewStudy<Frame>();
  for (const char16_t* name : {u"STRt", u"STRq", u"RONt", u"RONq", u"Rke", u"Ts", u"Ra1", u"Ra2", u"MaxRa", u"SD"}) {
    // The search stops at the row count when no row has the name, and the assertion below then
    // ends the test before that index is used to read a row.
    int id = 0;
    while (id < PROFILE_PARAMETER_COUNT && CString(GetCatalogueRow(TRUE, id)->name) != name) ++id;
    ASSERT_LT(id, PROFILE_PARAMETER_COUNT);
    f->m_ParamList.Set2D(TRUE);
    f->m_ParamList.SetSize(1);
    f->m_ParamList.SetEntry(0, *GetCatalogueRow(TRUE, id));
    // The list is put in by hand, so it is marked as set here, as a first computation would have
    // done.
    f->m_bParamListSet = TRUE;
    ASSERT_TRUE(f->ComputeValues(series, nullptr));
    for (int i = 0; i < 3; ++i) {
      CParamList table;
      table.Set2D(TRUE);
      table.SetSize(1);
      table.SetEntry(0, *GetCatalogueRow(TRUE, id));
      {
        // The pause is confined to this block and covers only the table's own computation, which
        // has to read the member in the units it carries.
        CUnitNormalisationPause pause;
        table.Compute(series->GetMember(i), series->GetMember(i), ParameterComputationContext());
      }
      // The chart brings every value to the first member's unit.
      double expected = table.GetEntry(0)->value;
      // Only values of this unit type are converted, and a missing value is left alone because
      // scaling would turn its marker into an ordinary number. The first member is in mm, so a
      // value of 1300 from the nm member becomes 0.0013.
      if (!IsNoValue(expected) && GetCatalogueRow(TRUE, id)->typeUnit == 1)
        expected *= UnitToMillimetreFactor(series->GetMember(i)->GetLengthUnit(AXIS_Z)) /
                    UnitToMillimetreFactor(series->GetMember(0)->GetLengthUnit(AXIS_Z));
      EXPECT_NEAR(f->m_Values.GetEntry(i)->value, expected, 1e-9 * std::fabs(expected))
          << CString(name).ToUtf8() << " of member " << i;
    }
  }
}

TEST_F(ControlChart, SymbolCommands) {
  AddSines();
  auto f = NewStudy<Frame>();
  EXPECT_EQ(1, f->m_CurveDescriptor.m_nSymbolKind);
  EXPECT_EQ(0.5, f->m_CurveDescriptor.m_dThickness);
  EXPECT_TRUE(f->m_CurveDescriptor.m_bSymbols);
  EXPECT_EQ(6, f->m_CurveDescriptor.m_nSymbolSize);
  // Relies on the symbol commands having consecutive identifiers, with the symbol kind being the
  // distance from ID_CHART_SYMBOL_BASE.
  for (UINT id = ID_CHART_PLUS_SYMBOL; id <= ID_CHART_INVERTED_TRIANGLE_SYMBOL; ++id) {
    EXPECT_TRUE(f->OnCommand(id));
    EXPECT_EQ(static_cast<int>(id - ID_CHART_SYMBOL_BASE), f->m_CurveDescriptor.m_nSymbolKind);
    CTestCmdUI ui;
    ui.m_nID = id;
    f->OnUpdateCommandUI(&ui);
    EXPECT_EQ(1, ui.m_nCheck);
    // Asks about a symbol that is not the chosen one: the plus sign, or the next symbol when the
    // plus sign itself is chosen.
    ui.m_nID = id == ID_CHART_PLUS_SYMBOL ? id + 1 : ID_CHART_PLUS_SYMBOL;
    f->OnUpdateCommandUI(&ui);
    EXPECT_EQ(0, ui.m_nCheck);
    Picture p;
    f->DoDrawings(&p.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    EXPECT_TRUE(p.img.save(QCoreApplication::applicationDirPath() +
                           QString("/control_chart_symbol_%1.png").arg(id - ID_CHART_SYMBOL_BASE)));
  }
}

// Archive tests that take a freshly stored frame apart and put it together again in the layouts of
// the other schemas, so no old files are needed.
class ControlChartArchive : public ControlChart {
 protected:
  std::unique_ptr<Frame> Stored() {
    AddSines();
    auto f = NewStudy<Frame>();
    // A kind other than the default of 1 shows whether the descriptor was really read from the
    // archive.
    f->m_CurveDescriptor.m_nSymbolKind = 4;
    return f;
  }
  // The stored frame cut into the head (up to this class's fields), the list object and the curve
  // descriptor object; each object starts with its new-class tag (0xFFFF, schema, name length, name).
  struct TParts {
    Bytes head, list, style;
  };
  static TParts Cut(const Bytes& all) {
    auto tagOf = [&](const std::string& name) {
      const auto at = std::search(all.begin(), all.end(), name.begin(), name.end());
      EXPECT_NE(at, all.end()) << name;
      // The name follows three 16-bit fields, the 0xFFFF mark, the schema and the name length, so
      // the object begins 6 bytes before it.
      return at - 6;
    };
    const auto list = tagOf("CParamList"), style = tagOf("CCurveDescriptor");
    TParts p;
    // The 4 bytes before the list object are left out of the head, because Assemble writes that
    // integer again as 1.
    p.head.assign(all.begin(), list - 4);
    p.list.assign(list, style);
    // The last 64 bytes of the frame come after the descriptor and are dropped here; Assemble adds
    // as many zero bytes in their place.
    p.style.assign(style, all.end() - 64);
    return p;
  }
  // Builds an archive in the order head, list flag, list, optional range, optional descriptor, 64
  // zero bytes and an end marker. The range is a pair of doubles, -1.5 and 7.25.
  static Bytes Assemble(const TParts& p, UINT schema, bool range, bool style) {
    Bytes b = p.head;
    // The frame's own tag opens the archive, so the low byte of its schema is at index 2, right
    // after the 0xFFFF mark.
    b[2] = static_cast<BYTE>(schema);
    PutInt(b, 1);
    b.insert(b.end(), p.list.begin(), p.list.end());
    if (range) {
      PutDouble(b, -1.5);
      PutDouble(b, 7.25);
    }
    if (style) b.insert(b.end(), p.style.begin(), p.style.end());
    b.resize(b.size() + 64);
    // The marker lies just past the frame: a loader that reads too much or too little does not
    // find this value next.
    PutInt(b, 0x5A5A5A5A);
    return b;
  }
};

TEST_F(ControlChartArchive, StoredLoadedStoredIsTheSame) {
  auto f = Stored();
  auto g = StoreLoadStore<Frame>(*f);
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->m_bParamListSet);
  EXPECT_EQ(4, g->m_CurveDescriptor.m_nSymbolKind);
  EXPECT_EQ(std::u16string(u"Ra"), std::u16string(g->m_ParamList.GetEntry(0)->name));
}

TEST_F(ControlChartArchive, OlderSchemas) {
  auto f = Stored();
  const TParts p = Cut(Store(f.get()));
  // Schema 10 has the descriptor without the range, schemas 9 and 2 have both, and schema 1 has
  // the range alone, so its symbol stays at the default.
  const struct {
    UINT schema;
    bool range, style;
  } cases[] = {{10, false, true}, {9, true, true}, {2, true, true}, {1, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    DWORD after = 0;
    auto g = Load<Frame>(Assemble(p, c.schema, c.range, c.style), 42, &after);
    ASSERT_TRUE(g);
    EXPECT_EQ(0x5A5A5A5Au, after);
    EXPECT_TRUE(g->m_bParamListSet);
    EXPECT_EQ(std::u16string(u"Ra"), std::u16string(g->m_ParamList.GetEntry(0)->name));
    EXPECT_EQ(c.style ? 4 : 1, g->m_CurveDescriptor.m_nSymbolKind);
    const CZAxisDisplayPrefs& z = *g->m_pZDisplay;
    // A range from an older archive is not lost: its two bounds become the user limits of the Z
    // display and are marked as pending, with a special unit text that tells where they came from.
    if (c.range) {
      EXPECT_EQ(3, z.m_nDisplayType);
      EXPECT_EQ(1, z.m_nRangeMode);
      EXPECT_EQ(-1.5, z.m_dAbsUserMin);
      EXPECT_EQ(7.25, z.m_dAbsUserMax);
      EXPECT_TRUE(z.m_bImposedRangePending);
      EXPECT_EQ(CString(IMPOSED_RANGE_FROM_GRAPHIC_RESERVE), z.m_strImposedRangeUnit);
    } else {
      EXPECT_NE(CString(IMPOSED_RANGE_FROM_GRAPHIC_RESERVE), z.m_strImposedRangeUnit);
    }
  }
}

TEST_F(ControlChartArchive, UnknownSymbolKeepsTheDefaultAndDamageIsRefused) {
  auto f = Stored();
  // The loader does not accept kind 8 but does not refuse the archive for it either: the frame
  // loads with the default symbol, 1.
  f->m_CurveDescriptor.m_nSymbolKind = 8;
  auto g = Load<Frame>(Store(f.get()));
  ASSERT_TRUE(g);
  EXPECT_EQ(1, g->m_CurveDescriptor.m_nSymbolKind);
  f->m_CurveDescriptor.m_nSymbolKind = 2;
  const TParts p = Cut(Store(f.get()));
  // Schemas 11 and 0 lie just outside the range of 1 to 10 used by these tests and must be refused
  // for the schema itself.
  EXPECT_EQ(CArchiveException::badSchema, LoadCause(Assemble(p, 11, false, true)));
  EXPECT_EQ(CArchiveException::badSchema, LoadCause(Assemble(p, 0, false, true)));
  // another object where the list belongs
  TParts swapped = p;
  // The descriptor is a well-formed object of another class, so this checks the class of the
  // object and not only its bytes. For this and the shortened archive, any cause other than -1
  // will do.
  swapped.list = p.style;
  EXPECT_NE(-1, LoadCause(Assemble(swapped, 10, false, true)));
  Bytes cut = Assemble(p, 10, false, true);
  // Removing 40 bytes takes the 4-byte marker and 36 of the 64 closing bytes, so the data ends
  // inside the frame.
  cut.resize(cut.size() - 40);
  EXPECT_NE(-1, LoadCause(cut));
}

}  // namespace
}  // namespace control_chart_test

namespace control_chart_test {
namespace {

// Mutated archives of a chart on a series of ten members: each loads, computes and draws, or fails
// with the archive's own errors; nothing else escapes.
TEST_F(ControlChartArchive, MutatedArchivesComputeOrFailAsArchivesDo) {
  const Bytes seed = Store(Stored().get());
  const char* budget = std::getenv("Q_TEST_BUDGET");
  // The variable multiplies the number of runs: 4 gives 1200, while an unset, unreadable or zero
  // value leaves 300.
  const int runs = 300 * std::max(1, budget ? std::atoi(budget) : 1);
  // A fixed seed repeats the same mutations every time, so a run number in a failure message can
  // be reproduced.
  std::mt19937 rng(104);
  Picture pic;
  for (int r = 0; r < runs; ++r) {
    // Each run starts again from the intact archive, so damage does not add up from one run to the
    // next.
    Bytes b = seed;
    MutateDocumentBytes(b, rng);
    std::string escaped;
    try {
      if (auto g = Load<Frame>(b)) {
        // A frame that loads is also recomputed and drawn, since damaged values may only show
        // their effect there.
        g->InitReserve();
        g->Draw(&pic.dc, CRect(0, 0, 660, 460));
      }
    } catch (const CException&) {
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& e) {
      // Only exceptions outside the archive's own family and memory exhaustion reach this handler;
      // bad_alloc must be caught before it, being a std::exception too. The text is kept so that
      // the check after the block can report it with the run number.
      escaped = e.what();
    }
    EXPECT_EQ(escaped, "") << "run " << r;
  }
}

}  // namespace
}  // namespace control_chart_test
