// The 3-D parameters tree: standards bold and expanded over their families over the parameters, and
// what the texts and the configuration panel show for each kind of item; the 3-D step-height results
// dialog's levelling and results given back.
#include <gtest/gtest.h>

#include <string>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "ParameterConfig3DDlg.h"
#include "StepHeight3DParametersDlg.h"
#include "resource.h"
#include "settings_looks.h"

namespace {

CString ItemText(CDialog* p, UINT nID) {
  CString s;
  p->GetDlgItemText(nID, s);
  return s;
}

// IsWindowVisible also asks the parent windows, so this answers correctly only while the dialog is
// up, from inside a script step. The id has to exist in the dialog, as the pointer is used
// unchecked.
bool IsShown(CDialog* p, UINT nID) { return p->GetDlgItem(nID)->IsWindowVisible() != FALSE; }

// The item with that text anywhere in the tree.
HTREEITEM Find(CTreeCtrl& tree, HTREEITEM hFrom, const CString& text) {
  // Depth first from the top: an item is compared before its children, and its children before its
  // next sibling, so the uppermost match wins when a text occurs twice. A null start, such as the
  // child of a leaf, skips the loop and ends the recursion.
  for (HTREEITEM h = hFrom; h; h = tree.GetNextSiblingItem(h)) {
    if (tree.GetItemText(h) == text) return h;
    if (HTREEITEM c = Find(tree, tree.GetChildItem(h), text)) return c;
  }
  return nullptr;
}

}  // namespace

// Every row opens a fresh dialog, brings one item to the panel and copies what the panel shows
// into locals while the window exists. The comparisons come after the run, when the controls are
// gone.
TEST(ParameterConfig3DDlg, TreeOfStandardsFamiliesAndParameters) {
  const struct {
    const char* name;
    const char16_t* item;  // selected; nullptr: none
    const char16_t *symbol, *standard, *family;
    // The two row flags follow from this number: 1 expects the first row alone, 2 expects both,
    // and 0 expects the notice in their place.
    int rows;  // configuration rows shown, 0: "no configuration"
    const char16_t *label1, *unit1, *label2;
    const char* picture;
  } rows[] = {
      {"nothing selected", nullptr, u"*****", u"*****", u"*****", 0, nullptr, nullptr, nullptr, nullptr},
      {"a standard", u"ISO XXXXX-2006", u"", u"ISO XXXXX-2006", u"", 0, nullptr, nullptr, nullptr, nullptr},
      {"a family shows its first parameter's standard and family", u"Spatial Parameters", u"", u"ISO XXXXX-2006",
       u"Spatial Parameters", 0, nullptr, nullptr, nullptr, "parameters-3d-family"},
      {"a parameter without configuration", u"Sq", u"Sq", u"ISO XXXXX-2006", u"Height Parameters", 0, nullptr,
       nullptr, nullptr, nullptr},
      {"one value", u"Std", u"Std", u"ISO XXXXX-2006", u"Spatial Parameters", 1, u"Ref. Angle:", u"\u00B0", nullptr,
       "parameters-3d-record"},
      {"two values", u"Vmc", u"Vmc", u"ISO XXXXX-2006", u"Functional Parameters (General)", 2,
       u"Material Ratio, p:", u"%", u"Material Ratio, q:", nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    C3DParameterConfigDlg dlg;
    CString symbol, fullName, standard, family, label1, unit1, label2;
    // row3 and combo start as true because false is expected of them, so a script step that never
    // ran cannot pass for a good result.
    bool noConfiguration = false, row1 = false, row2 = false, row3 = true, combo = true, rootBold = false,
         rootExpanded = false, familyExpanded = false, familyNotBold = false;
    int rootCount = 0, familyCount = 0;
    DWORD_PTR rootData = 0, familyData = 0;
    std::string looks;
    CDialogScript script;
    // The step runs later, inside RunScripted, and writes through references, so all the locals it
    // fills have to be declared outside it and outlive the run.
    script.Do([&](CDialog* p) {
      auto* d = static_cast<C3DParameterConfigDlg*>(p);
      CTreeCtrl& tree = d->m_Tree;
      const HTREEITEM root = tree.GetRootItem();
      for (HTREEITEM h = root; h; h = tree.GetNextSiblingItem(h)) ++rootCount;
      for (HTREEITEM h = tree.GetChildItem(root); h; h = tree.GetNextSiblingItem(h)) ++familyCount;
      rootBold = (tree.GetItemState(root, TVIS_BOLD) & TVIS_BOLD) != 0;
      rootExpanded = (tree.GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
      // The first family stands for the others in the state checks; only the count covers all six.
      const HTREEITEM firstFamily = tree.GetChildItem(root);
      familyExpanded = (tree.GetItemState(firstFamily, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
      familyNotBold = (tree.GetItemState(firstFamily, TVIS_BOLD) & TVIS_BOLD) == 0;
      rootData = tree.GetItemData(root);
      familyData = tree.GetItemData(firstFamily);
      // The tree selects its first item as it takes the focus: "nothing" is shown on purpose.
      if (r.item) {
        const HTREEITEM h = Find(tree, root, r.item);
        // A fatal assertion in a lambda leaves the lambda only. The test goes on with the texts
        // still empty, and the run still closes with OK.
        ASSERT_NE(h, nullptr);
        tree.SelectItem(h);
      } else {
        d->ShowItem(nullptr);
      }
      symbol = ItemText(p, IDC_P3D_SYMBOL);
      fullName = ItemText(p, IDC_P3D_FULL_NAME);
      standard = ItemText(p, IDC_P3D_STANDARD);
      family = ItemText(p, IDC_P3D_FAMILY);
      noConfiguration = IsShown(p, IDC_P3D_NO_CONFIGURATION);
      // A row counts as shown only if its edit, label and unit are all visible, so one control
      // left hidden fails the row.
      row1 = IsShown(p, IDC_P3D_VALUE_1) && IsShown(p, IDC_P3D_LABEL_1) && IsShown(p, IDC_P3D_UNIT_1);
      row2 = IsShown(p, IDC_P3D_VALUE_2) && IsShown(p, IDC_P3D_LABEL_2) && IsShown(p, IDC_P3D_UNIT_2);
      row3 = IsShown(p, IDC_P3D_LABEL_3);
      combo = IsShown(p, IDC_P3D_VALUE_3);
      label1 = ItemText(p, IDC_P3D_LABEL_1);
      unit1 = ItemText(p, IDC_P3D_UNIT_1);
      label2 = ItemText(p, IDC_P3D_LABEL_2);
      looks = Problems(p);
    });
    // Grabbed after the step above, so that the picture shows the row's item selected.
    if (r.picture) script.Grab(DialogPicture(r.picture));
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(dlg, script), IDOK);
    EXPECT_EQ(rootCount, 1);  // the areal standard's parameters only
    EXPECT_EQ(familyCount, 6);
    EXPECT_TRUE(rootBold);
    EXPECT_TRUE(rootExpanded);
    EXPECT_TRUE(familyExpanded);
    EXPECT_TRUE(familyNotBold);
    EXPECT_EQ(rootData, C3DParameterConfigDlg::kStandardItem);
    EXPECT_EQ(familyData, C3DParameterConfigDlg::kFamilyItem);
    EXPECT_EQ(symbol, CString(r.symbol));
    EXPECT_EQ(standard, CString(r.standard));
    EXPECT_EQ(family, CString(r.family));
    // The full name is compared in two cases: stars with nothing shown, and empty for a standard
    // or family, whose symbol is empty. For "Sq", "Std" and "Vmc" it is left unchecked.
    if (!r.item || CString(r.symbol).IsEmpty()) EXPECT_EQ(fullName, CString(r.item ? u"" : u"*****"));
    EXPECT_EQ(noConfiguration, r.rows == 0);
    EXPECT_EQ(row1, r.rows >= 1);
    EXPECT_EQ(row2, r.rows == 2);
    EXPECT_FALSE(row3);
    EXPECT_FALSE(combo);
    // A null text in the table means "not compared", not "expected empty".
    if (r.label1) EXPECT_EQ(label1, CString(r.label1));
    if (r.unit1) EXPECT_EQ(unit1, CString(r.unit1));
    if (r.label2) EXPECT_EQ(label2, CString(r.label2));
    EXPECT_EQ(looks, "");
  }
}

// One row leaves with OK and one with Cancel after the same two changes, a click on the levelling
// box and the second result unchecked, to show that only OK lets them through.
TEST(StepHeight3DParametersDlg, LevellingAndResultsComeBackAfterOk) {
  const struct {
    const char* name;
    int level;
    UINT close;
    int levelAfter;
    BOOL secondVisible;
  } rows[] = {{"levelling switched on, second result hidden", 0, IDOK, 1, FALSE},
              {"Cancel keeps both", 1, IDCANCEL, 1, TRUE}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TDisplayedValueDescriptorArray values;
    // Both results start visible, so a hidden second one after the run can only come from the
    // dialog.
    for (const char16_t* name : {u"Step height", u"Area 1 mean"})
      values.Add(new CDisplayedValueDescriptor(CStyleDescriptor(), 0, TRUE, FALSE, 0, name, u"\u00B5m"));
    C3DStepHeightParametersDlg dlg(values);
    dlg.m_bLevel = r.level;
    std::string looks;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      looks = Problems(p);
      // Index 1 is "Area 1 mean", in the order the values were added.
      static_cast<CCheckListBox*>(p->GetDlgItem(IDC_PSTYLE_LIST))->SetCheck(1, 0);
    });
    if (r.close == IDOK) script.Grab(DialogPicture("step-height-3d-results"));
    // The click toggles the box. In the first row 0 becomes 1 and OK stores it; in the second the
    // box goes from 1 to 0, but Cancel leaves the member at 1.
    script.ClickBox(IDC_PSTYLE_LEVEL).Click(r.close);
    EXPECT_EQ(RunScripted(dlg, script), static_cast<INT_PTR>(r.close));
    // Not called after Cancel, so there the array is still the one built above, and its visible
    // second value shows that the dialog did not write into it.
    if (r.close == IDOK) dlg.GetDescriptors(values);
    EXPECT_EQ(dlg.m_bLevel, r.levelAfter);
    EXPECT_EQ(values[1]->m_bVisible, r.secondVisible);
    EXPECT_EQ(looks, "");
    // The array holds plain pointers created in this pass, so they are deleted before the next row
    // builds its own.
    DeleteObArrayElements(values);
  }
}
