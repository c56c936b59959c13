// The motifs method, motifs limits and structuring element dialogs run as a user runs them: what
// they show for the values given, the switch to the segmentation algorithm, the limits typed and
// refused, the element chosen, and Cancel giving nothing back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Controls.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MorphoSizeElementDlg.h"
#include "MotifsLimits.h"
#include "NewMotifsDlg.h"
#include "resource.h"
#include "settings_looks.h"

namespace {

// 4 mm at 1 µm, lengths in mm.
std::unique_ptr<CKXMatrix16> MakeProfile() {
  // 4001 points make 4000 intervals of 1 µm, which is 4 mm. The unit ratio of 1000 turns the µm
  // step into mm lengths, the unit the limits dialog shows.
  auto m = std::make_unique<CKXMatrix16>(4001, 1);
  m->SetStepUnit(AXIS_X, u"\u00B5m");
  m->SetLengthUnit(AXIS_X, u"mm");
  m->SetUnitRatio(AXIS_X, 1000.0);
  m->SetStep(AXIS_X, 1.0);
  return m;
}

bool BoxChecked(CDialog* p, UINT id) { return p->IsDlgButtonChecked(id) == BST_CHECKED; }

std::string FieldText(CDialog* p, UINT id) {
  CString s;
  p->GetDlgItemText(id, s);
  return s.ToUtf8();
}

// The starting state is method 0 with discrimination, width limit and envelope off and outliers
// removal at 1. A test that ends with method 1 can therefore only have got it from its own steps.
void FillMethod(CNewMotifsDlg& dlg) {
  dlg.m_nMethod = 0;
  dlg.m_dLimitA = 0.5;
  dlg.m_dLimitB = 2.5;
  dlg.m_bUseDepthDiscrimination = 0;
  dlg.m_dDiscrimination = 5;
  dlg.m_nDiscriminationReference = 0;
  dlg.m_bLimitMotifsWidth = 0;
  dlg.m_nUpperEnvelope = 0;
  dlg.m_dEnvelopeRadius = 1;
  dlg.m_nOutliersRemoval = 1;
  dlg.m_dOutliersRadius = 1;
}

}  // namespace

TEST(MotifsDialogs, MethodSwitchesToSegmentationAndRefusesValuesThatCannotSegment) {
  // the data exchange's prompts as the program shows them
  g_pfnQDataExchangeMessage = [](const CString& strText) { MessageBoxText(strText, MB_OK | MB_ICONEXCLAMATION, 0); };
  // Touching a segmentation option is enough to move the method from 0 to 1, and typing in a field
  // also selects the choice it belongs to: the envelope radius sets the envelope to 1, the
  // outliers radius sets the removal to 2, and the discrimination turns its flag on. Clicking the
  // width limit or "no outliers removal" switches the method too. Limits A and B belong to method
  // 0, so a bad value there is refused without a switch.
  const struct {
    const char* name;
    // Adds the row's own steps to the script. They run later, inside RunScripted, between the
    // opening checks and OK.
    std::function<void(CDialogScript&)> act;
    bool ok;  // ends with OK
    int method, envelope, outliers, depth;
    double limitA, discrimination;
    const char* box;  // start of the message shown, "" none
    const char* picture;
  } rows[] = {
      {"left as given", [](CDialogScript&) {}, true, 0, 0, 1, 0, 0.5, 5, "", "motifs-method"},
      {"envelope radius focused", [](CDialogScript& s) { s.Type(IDC_NM_ENV_RADIUS, u"2"); }, true, 1, 1, 1, 0, 0.5, 5, "",
       nullptr},
      {"outliers radius focused", [](CDialogScript& s) { s.Type(IDC_NM_OUT_RADIUS, u"2"); }, true, 1, 0, 2, 0, 0.5, 5, "",
       nullptr},
      {"discrimination focused", [](CDialogScript& s) { s.Type(IDC_NM_DISCRIMINATION, u"10"); }, true, 1, 0, 1, 1, 0.5,
       10, "", nullptr},
      {"total height clicked", [](CDialogScript& s) { s.ClickRadio(IDC_NM_REF_TOTAL); }, true, 1, 0, 1, 1, 0.5, 5, "",
       nullptr},
      {"width limit clicked", [](CDialogScript& s) { s.ClickBox(IDC_NM_WIDTH); }, true, 1, 0, 1, 0, 0.5, 5, "", nullptr},
      {"no outliers removal clicked", [](CDialogScript& s) { s.ClickRadio(IDC_NM_OUT_NONE); }, true, 1, 0, 0, 0, 0.5, 5,
       "", nullptr},
      {"limit A of nothing", [](CDialogScript& s) { s.Type(IDC_NM_LIMIT_A, u"0"); }, false, 0, 0, 1, 0, 0.5, 5,
       "Please enter a number between", nullptr},
      {"negative radius", [](CDialogScript& s) { s.Type(IDC_NM_ENV_RADIUS, u"-1"); }, false, 0, 0, 1, 0, 0.5, 5,
       "Please enter a number between", nullptr},
      {"discrimination above 100", [](CDialogScript& s) { s.Type(IDC_NM_DISCRIMINATION, u"120"); }, false, 0, 0, 1, 0,
       0.5, 5, "Please enter a number between", nullptr},
      {"not a number", [](CDialogScript& s) { s.Type(IDC_NM_LIMIT_B, u"x"); }, false, 0, 0, 1, 0, 0.5, 5,
       "Please enter a number.", nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A new recorder for each row, so that a message from one row is not counted in the next.
    CMessageBoxRecorder boxes;
    CNewMotifsDlg dlg;
    FillMethod(dlg);
    std::string looks;
    CDialogScript script;
    script.Do([&](CDialog* p) { looks = Problems(p); });
    if (r.picture) script.Grab(DialogPicture(r.picture));
    r.act(script);
    script.Click(IDOK);
    const INT_PTR code = RunScripted(dlg, script);
    // No step clicks Cancel, yet a refused OK is expected to come back as IDCANCEL: the dialog
    // must not have closed with OK. The first message, if there is one, is printed on a mismatch
    // to show which prompt got in the way.
    EXPECT_EQ(code, r.ok ? IDOK : IDCANCEL) << (boxes.m_boxes.empty() ? std::string() : boxes.m_boxes[0].strText.ToUtf8());
    EXPECT_EQ(looks, "");
    if (!*r.box) {
      EXPECT_TRUE(boxes.m_boxes.empty());
    } else {
      ASSERT_FALSE(boxes.m_boxes.empty());
      // rfind with position 0 tests for a prefix, since the rest of the message holds the bounds,
      // which this test leaves open.
      EXPECT_EQ(boxes.m_boxes[0].strText.ToUtf8().rfind(r.box, 0), 0u) << boxes.m_boxes[0].strText.ToUtf8();
    }
    // After a refusal the return code, layout and message are what counts; the fields are compared
    // only for an accepted OK.
    if (!r.ok) continue;
    EXPECT_EQ(dlg.m_nMethod, r.method);
    EXPECT_EQ(dlg.m_nUpperEnvelope, r.envelope);
    EXPECT_EQ(dlg.m_nOutliersRemoval, r.outliers);
    EXPECT_EQ(dlg.m_bUseDepthDiscrimination, r.depth);
    EXPECT_DOUBLE_EQ(dlg.m_dLimitA, r.limitA);
    EXPECT_DOUBLE_EQ(dlg.m_dDiscrimination, r.discrimination);
  }
}

TEST(MotifsDialogs, LimitsShowTheRecommendedPairAndKeepWhatIsTyped) {
  // Declared before the loop because the dialogs are given a bare pointer to it; it has to outlive
  // each of them.
  auto profile = MakeProfile();
  // For the 4 mm profile the recommended pair is 0.5 and 2.5 mm, and the dialog opens on that
  // radio only when both given limits match: 2.6 for B is enough to open on "other". A may exceed
  // B (3 and 2.5 are kept), while 0 for A is outside its bounds. Clicking the recommended radio
  // replaces 0.8 and 4 with 0.5 and 2.5.
  const struct {
    const char* name;
    double a, b;
    const char16_t* typedA;  // nullptr: not typed
    bool clickRecommended;
    bool cancel;
    bool recommendedShown;
    double resultA, resultB;
    bool box;
    const char* picture;
  } rows[] = {
      {"recommended pair", 0.5, 2.5, nullptr, false, false, true, 0.5, 2.5, false, "motifs-limits"},
      {"other pair", 0.5, 2.6, nullptr, false, false, false, 0.5, 2.6, false, nullptr},
      {"A above B accepted", 0.5, 2.5, u"3", false, false, true, 3, 2.5, false, nullptr},
      {"recommended clicked", 0.8, 4, nullptr, true, false, false, 0.5, 2.5, false, nullptr},
      {"A out of its bounds", 0.8, 4, u"0", false, false, false, 0.8, 4, true, nullptr},
      {"cancel keeps the given pair", 0.8, 4, u"1", false, true, false, 0.8, 4, false, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CMessageBoxRecorder boxes;
    CMotifsLimits dlg(profile.get(), r.a, r.b);
    bool recommended = false;
    std::string label, unit, looks, shownA;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      // Both radios are looked at, so two checked at once would not count as the recommended pair.
      // This is the opening state, before anything is typed.
      recommended = BoxChecked(p, IDC_ML_RECOMMENDED) && !BoxChecked(p, IDC_ML_OTHER);
      label = FieldText(p, IDC_ML_RECOMMENDED);
      unit = FieldText(p, IDC_ML_UNIT_A);
      looks = Problems(p);
    });
    if (r.picture) script.Grab(DialogPicture(r.picture));
    // Leaving the edit makes the dialog judge the entry at once. The refused 0 is thus already
    // replaced by 0.8 when the next step reads the field, and the later OK goes through with the
    // old pair.
    if (r.typedA) script.Type(IDC_ML_LIMIT_A, r.typedA).Leave(IDC_ML_LIMIT_A);
    script.Do([&](CDialog* p) { shownA = FieldText(p, IDC_ML_LIMIT_A); });
    if (r.clickRecommended) script.ClickRadio(IDC_ML_RECOMMENDED);
    script.Click(r.cancel ? IDCANCEL : IDOK);
    const INT_PTR code = RunScripted(dlg, script);
    EXPECT_EQ(code, r.cancel ? IDCANCEL : IDOK);
    EXPECT_EQ(recommended, r.recommendedShown);
    // The ampersand is doubled because a single one in a button's text marks the next character as
    // its shortcut; the control draws one, but its text holds both.
    EXPECT_EQ(label, "0.5 mm && 2.5 mm (recommended limits)");
    EXPECT_EQ(unit, "mm");
    EXPECT_EQ(looks, "");
    EXPECT_EQ(!boxes.m_boxes.empty(), r.box);
    if (r.box) {
      EXPECT_EQ(boxes.m_boxes[0].strText.ToUtf8().rfind("Please enter a number between", 0), 0u);
      EXPECT_EQ(shownA, "0.8");  // the refused text replaced by the current value
    }
    if (r.cancel) continue;
    EXPECT_DOUBLE_EQ(dlg.m_dLimitA, r.resultA);
    EXPECT_DOUBLE_EQ(dlg.m_dLimitB, r.resultB);
  }
}

TEST(MotifsDialogs, ElementSizeListsTheSizesAndGivesBackTheChoice) {
  auto profile = MakeProfile();
  // Indexes count in this order: 3 is 1 mm, and picking item 1 gives 5 mm. The first line of the
  // list is the 10 mm entry.
  const std::vector<double> sizes = {10, 5, 2, 1, 0.5};
  // An empty list, as opposed to a null pointer: the dialog still opens and OK gives the caller's
  // index 5 back unchanged.
  const std::vector<double> none;
  // Type 0 is the segment, labelled as a size, and type 1 the disk, labelled as a radius. The size
  // index and the type are independent: going back to the segment keeps index 2.
  const struct {
    const char* name;
    const std::vector<double>* sizes;
    bool withProfile;
    int index, type;
    int pick;  // -1 none
    UINT typeClick;  // 0 none
    bool cancel;
    INT_PTR code;
    int resultIndex, resultType;
    const char* label;
    std::string firstLine;
    const char* picture;
  } rows[] = {
      {"size and type kept", &sizes, true, 3, 0, -1, 0, false, IDOK, 3, 0, "Element size:", "10 mm", "element-size"},
      {"a disk of another size", &sizes, true, 3, 0, 1, IDC_MS_SPHERE, false, IDOK, 1, 1, "Element radius:", "10 mm",
       "element-size-disk"},
      {"back to the segment", &sizes, true, 2, 1, -1, IDC_MS_FLAT, false, IDOK, 2, 0, "Element size:", "10 mm", nullptr},
      {"empty list keeps the index", &none, true, 5, 0, -1, 0, false, IDOK, 5, 0, "Element size:", "", nullptr},
      {"cancel", &sizes, true, 3, 0, 0, IDC_MS_SPHERE, true, IDCANCEL, 3, 0, "Element radius:", "10 mm", nullptr},
      {"no profile", &sizes, false, 3, 0, -1, 0, false, 3, 3, 0, "", "", nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CMorphoSizeElementDlg dlg;
    // The dialog receives plain pointers to the profile and the sizes, both declared outside the
    // loop so that they stay valid during the run.
    dlg.m_pStudiable = r.withProfile ? profile.get() : nullptr;
    dlg.m_pSizes = r.sizes;
    dlg.m_nSizeIndex = r.index;
    dlg.m_nElementType = r.type;
    std::string looks, label, first;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      looks = Problems(p);
      auto* combo = static_cast<CComboBox*>(p->GetDlgItem(IDC_MS_SIZES));
      CString line;
      // The guard keeps item 0 from being asked of an empty list; the line then stays empty, as
      // that row expects.
      if (combo->GetCount() > 0) combo->GetLBText(0, line);
      first = line.ToUtf8();
    });
    if (r.pick >= 0) script.Pick(IDC_MS_SIZES, r.pick);
    if (r.typeClick) script.ClickRadio(r.typeClick);
    // Read after the type click because the label follows the chosen type. In the cancelled row it
    // already says radius, although the choice is then given up.
    script.Do([&](CDialog* p) { label = FieldText(p, IDC_MS_SIZE_LABEL); });
    // Grabbed after the choices, so the second picture shows the disk selected and not the opening
    // state.
    if (r.picture) script.Grab(DialogPicture(r.picture));
    script.Click(r.cancel ? IDCANCEL : IDOK);
    EXPECT_EQ(RunScripted(dlg, script), r.code);
    // The row without a profile ends with this code instead of OK or Cancel, and the texts are not
    // compared for it.
    if (r.code == 3) continue;
    EXPECT_EQ(looks, "");
    EXPECT_EQ(first, r.firstLine);
    EXPECT_EQ(label, r.label);
    if (r.cancel) continue;
    EXPECT_EQ(dlg.m_nSizeIndex, r.resultIndex);
    EXPECT_EQ(dlg.m_nElementType, r.resultType);
  }
}
