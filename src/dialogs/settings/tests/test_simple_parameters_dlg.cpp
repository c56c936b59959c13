// "Surface Texture Parameters": the cut-off series of a profile, roughness parameters chosen once
// (the settable ones as often as wanted), removal and what stays selected, the caller's list on OK.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ParamList.h"
#include "SimpleParametersDlg.h"
#include "WinApp.h"
#include "resource.h"
#include "settings_looks.h"

namespace {

// n points 1 µm apart, heights in µm.
std::unique_ptr<CKXMatrix16> Profile(int n) {
  auto p = std::make_unique<CKXMatrix16>(n, 1);
  // A sawtooth that repeats every 200 points and takes each whole height from 0 to 199: 0, 37, 74,
  // 111, 148, 185, 22 and so on.
  for (int i = 0; i < n; ++i) p->At(i, 0) = (i * 37) % 200;
  p->SetStep(AXIS_X, 1.0);
  // Has to follow the loop, since the range is derived from the heights just written.
  p->RecomputeZRange();
  return p;
}

HTREEITEM FindTreeItem(CTreeCtrl& tree, const CString& text) {
  // Looks at the children of the root items only; the roots' own texts are not compared. Null if
  // no child has the text.
  for (HTREEITEM r = tree.GetRootItem(); r; r = tree.GetNextSiblingItem(r))
    for (HTREEITEM h = tree.GetChildItem(r); h; h = tree.GetNextSiblingItem(h))
      if (tree.GetItemText(h) == text) return h;
  return nullptr;
}

// Returns a step to be run later. It captures the pointer and not the text, so the name has to
// live until the script has run, as the literals used here do.
CDialogScript::Step PickParameter(const char16_t* name) {
  return [name](CDialog* p) {
    auto* d = static_cast<CSimpleParametersDlg*>(p);
    d->m_Tree.SelectItem(FindTreeItem(d->m_Tree, name));
    d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SPD_SELECT, BN_CLICKED), 0);
  };
}

std::string ListNames(CListBox& list) {
  std::string s;
  for (int i = 0; i < list.GetCount(); ++i) {
    CString t;
    list.GetText(i, t);
    s += (i ? " " : "") + t.ToUtf8();
  }
  return s;
}

// GetSel gives a negative value on error, hence the test for above zero rather than for non-zero.
std::vector<int> SelectedListIndexes(CListBox& list) {
  std::vector<int> v;
  for (int i = 0; i < list.GetCount(); ++i)
    if (list.GetSel(i) > 0) v.push_back(i);
  return v;
}

// SetSel is silent, so the selection message is sent by hand once all items are set; the value
// edits follow the selection through it.
void SelectOnlyItems(CDialog* p, std::initializer_list<int> indexes) {
  auto* d = static_cast<CSimpleParametersDlg*>(p);
  for (int i = 0; i < d->m_Selected.GetCount(); ++i) d->m_Selected.SetSel(i, FALSE);
  for (int i : indexes) d->m_Selected.SetSel(i, TRUE);
  d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SPD_SELECTED, LBN_SELCHANGE), reinterpret_cast<LPARAM>(d->m_Selected.m_hWnd));
}

}  // namespace

// The series needs no open dialog. 1000 points make 999 steps, or 0.999 mm: a third is 0.333,
// which admits 0.25 but not 0.8, and 7 steps are 0.007, which admits 0.008. Below 21 steps, three
// times 7, no value can meet both limits, so 20 points give an empty series.
TEST(SimpleParametersDlg, CutoffSeries) {
  const struct {
    int points;
    std::vector<double> mm;
  } rows[] = {
      {20, {}},  // under 21 steps: only "other cut-off"
      {1000, {0.008, 0.025, 0.08, 0.25}},  // 0.999 mm: nice values under a third, down to 7 steps
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.points);
    auto profile = Profile(r.points);
    const std::vector<double> got = CSimpleParametersDlg::CutoffSeries(profile.get());
    // Fatal, because the loop below indexes the expected values by the size of the result.
    ASSERT_EQ(got.size(), r.mm.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], r.mm[i], 1e-9);
  }
}

// Follows one list through selection, typing and removal. The indexes used in each step depend on
// the outcome of the steps before it.
TEST(SimpleParametersDlg, ChoosingRemovingAndTheListHandedBack) {
  CWinApp app{u"simple parameters"};
  auto profile = Profile(1000);
  CParamList list;
  list.Set2D(TRUE);
  CSimpleParametersDlg dlg;
  dlg.SetProfile(profile.get());
  dlg.SetParameterList(&list);
  dlg.m_dCutoff = 0.08;  // in the series: its item is chosen
  std::string problems, combo, afterSelect, afterRemove;
  std::vector<int> selAfterRemove, selAfterLast;
  std::vector<UINT> beeps;
  BOOL secondShown = FALSE, firstEnabled = TRUE;
  CString label1;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    problems = Problems(p);
    CString t;
    p->GetDlgItemText(IDC_SPD_CUTOFF_COMBO, t);
    combo = t.ToUtf8();
    firstEnabled = p->GetDlgItem(IDC_SPD_VALUE_1)->IsWindowEnabled();
    // Discards the beeps so far, so that the next call returns only those caused by the picks.
    QTakeMessageBeeps();
  });
  // The second "Ra" is refused with a beep, while "Rdc" is accepted twice because it takes values.
  // The list becomes Ra, Rq, Rdc, Rdc, Rz, at indexes 0 to 4.
  script.Do(PickParameter(u"Ra")).Do(PickParameter(u"Rq")).Do(PickParameter(u"Ra")).Do(PickParameter(u"Rdc")).Do(PickParameter(u"Rdc")).Do(PickParameter(u"Rz"));
  script.Do([&](CDialog* p) {
    beeps = QTakeMessageBeeps();
    afterSelect = ListNames(static_cast<CSimpleParametersDlg*>(p)->m_Selected);
    // Rdc takes c1 and c2, typed into the one selected entry (the second Rdc).
    SelectOnlyItems(p, {3});
    secondShown = p->GetDlgItem(IDC_SPD_VALUE_2)->IsWindowVisible();
    p->GetDlgItemText(IDC_SPD_LABEL_1, label1);
  });
  // The values go to the selected entry, index 3, and leave the first "Rdc" at index 2 as it was.
  script.Type(IDC_SPD_VALUE_1, u"10").Type(IDC_SPD_VALUE_2, u"90");
  script.Grab(DialogPicture("simple-parameters"));
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CSimpleParametersDlg*>(p);
    // Removes the first "Rdc" and "Rz" together. The "Rdc" with the typed values moves from index
    // 3 to 2 and becomes the selected item.
    SelectOnlyItems(p, {2, 4});
    d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SPD_REMOVE, BN_CLICKED), 0);
    afterRemove = ListNames(d->m_Selected);
    selAfterRemove = SelectedListIndexes(d->m_Selected);
  });
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);

  EXPECT_EQ(problems, "");
  EXPECT_EQ(combo, "0.08 mm");
  EXPECT_FALSE(firstEnabled);  // nothing selected yet
  EXPECT_EQ(afterSelect, "Ra Rq Rdc Rdc Rz");
  EXPECT_EQ(beeps, std::vector<UINT>{MB_ICONEXCLAMATION});  // the second Ra only
  EXPECT_TRUE(secondShown);
  EXPECT_EQ(label1, u"c1:");
  EXPECT_EQ(afterRemove, "Ra Rq Rdc");
  EXPECT_EQ(selAfterRemove, std::vector<int>{2});  // the item formerly at 3
  // Fatal, as the entries are read by index right after.
  ASSERT_EQ(list.GetCount(), 3);
  // Entries without values of their own come back with the cut-off chosen in the dialog.
  EXPECT_DOUBLE_EQ(list.GetEntry(0)->cutoff, 0.08);
  EXPECT_DOUBLE_EQ(list.GetEntry(1)->cutoff, 0.08);
  // The Rdc left is the one typed into; the other went with index 2.
  EXPECT_DOUBLE_EQ(list.GetEntry(2)->option1, 10.0);
  EXPECT_DOUBLE_EQ(list.GetEntry(2)->option2, 90.0);
}

// Starts from a caller's list that already has two entries and removes them one at a time, the
// lower one first, down to an empty list accepted with OK.
TEST(SimpleParametersDlg, TheLastItemRemovedSelectsTheFirstAndAnEmptyListEmptiesTheCallers) {
  CWinApp app{u"simple parameters"};
  auto profile = Profile(1000);
  CParamList list;
  list.Set2D(TRUE);
  list.SetSize(2);
  list.SetEntry(0, *GetCatalogueRow(TRUE, 10));
  list.SetEntry(1, *GetCatalogueRow(TRUE, 17));
  CSimpleParametersDlg dlg;
  dlg.SetProfile(profile.get());
  dlg.SetParameterList(&list);
  // Although 0.3 mm is below a third of the 0.999 mm profile, the series goes up to 0.25 only.
  dlg.m_dCutoff = 0.3;  // not in the series: kept as "other cut-off"
  std::vector<int> afterLast;
  std::string combo;
  double cutoff = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CSimpleParametersDlg*>(p);
    CString t;
    p->GetDlgItemText(IDC_SPD_CUTOFF_COMBO, t);
    combo = t.ToUtf8();
    // Read while the dialog is still open, to show that opening it does not round the value to one
    // of the series.
    cutoff = d->m_dCutoff;
    // Nothing follows index 1, so the selection falls back to index 0; the test above covers the
    // case where an item does follow.
    SelectOnlyItems(p, {1});
    d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SPD_REMOVE, BN_CLICKED), 0);
    afterLast = SelectedListIndexes(d->m_Selected);
    SelectOnlyItems(p, {0});
    d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SPD_REMOVE, BN_CLICKED), 0);
  });
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  EXPECT_EQ(combo, "other cut-off");
  EXPECT_DOUBLE_EQ(cutoff, 0.3);
  EXPECT_EQ(afterLast, std::vector<int>{0});
  // The list went in with two entries, so 0 shows that OK replaces its contents instead of adding
  // to them.
  EXPECT_EQ(list.GetCount(), 0);
}
