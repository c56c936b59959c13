// Choosing the parameters of a list: the family filter and its order, copies and removals, single
// mode, the stored family index, title suffixes, help topics, and what OK and Cancel give back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "DialogServices.h"
#include "DialogTestKit.h"
#include "EditParameterList.h"
#include "HelpTopics.h"
#include "ParametersSettings.h"
#include "ParametersSettingsKit.h"
#include "RegistryHelpers.h"

using namespace settings_kit;

namespace {

// Topic numbers passed to the help handler, in call order. The vector sits at file scope because
// the handler installed below is a plain function pointer, so its lambda cannot capture a local
// one.
std::vector<UINT> g_topics;

// One row of the table below: what is stored and listed before the dialog opens, what is done in
// it, and what must be found afterwards. chosen is read from the dialog before the closing click
// and listAfter from the caller's list once it has closed, so the two differ when Cancel drops an
// edit.
struct ListRun {
  const char* name;
  BOOL b2D;
  std::vector<const char16_t*> list;
  int single;
  int storedFamily;  // "2DFamily" or "3DFamily"; -100 leaves the value unset
  std::function<void(CDialog*)> act;
  UINT end;                   // IDOK or IDCANCEL
  const char* available;      // the available list's first items when the run ends (prefix), or null
  const char* chosen;         // the chosen list when the run ends
  const char* listAfter;      // the caller's list after the run
  int familyShown;            // the family combo's line when the run ends
};

// Chooses a line of the family combo as a user would. CB_SETCURSEL changes the line without
// notifying the parent, so CBN_SELCHANGE is sent by hand; without it the dialog would not learn of
// the new family and would not refill the available list.
void PickFamily(CDialog* p, int nLine) {
  CWnd* combo = p->GetDlgItem(IDC_PS_FAMILY);
  combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(nLine));
  p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PS_FAMILY, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->m_hWnd));
}

// Gives at most the first n characters. A shorter string comes back whole, so a list with too few
// items still fails the comparison: "Pa" cut to 5 is "Pa", not "Pa Pq".
std::string Prefix(const std::string& s, size_t n) { return s.substr(0, std::min(n, s.size())); }

}  // namespace

// Each row writes its registry values, runs a fresh dialog through a script and compares the
// controls, the caller's list and the stored family with the row.
TEST(ParametersSettingsLists, RunsOfCopiesRemovalsAndFamilies) {
  const auto none = [](CDialog*) {};
  const ListRun runs[] = {
      {"roughness family", TRUE, {u"Ra"}, 0, 3, none, IDOK, "Ra Rq Rp Rv Rt Rsk Rku Rz Rmr Rdc", "Ra", "Ra", 3},
      {"all grouped by family", TRUE, {}, 0, 3, [](CDialog* p) { PickFamily(p, 0); }, IDOK, "Pa Pq Pp Pv Pt Psk Pku Pz Pmr Pdc", "", "", 0},
      {"areal amplitude", FALSE, {}, 0, 2, none, IDCANCEL, "Sa Sq Sp Sv St Ssk Sku", "", "", 2},
      {"stored family 15", TRUE, {}, 0, 15, none, IDCANCEL, "Pa Pq", "", "", 0},
      {"stored family -3", FALSE, {}, 0, -3, none, IDCANCEL, "Sa Sq", "", "", 0},
      {"copy a single-use name twice", TRUE, {}, 0, 2,
       [](CDialog* p) {
         // Pa may stand in the list only once, so the second copy must add nothing: the result is
         // "Pa", not "Pa Pa".
         Select(p, IDC_PS_AVAILABLE, {u"Pa"});
         Click(p, IDC_PS_COPY);
         Click(p, IDC_PS_COPY);
       },
       IDOK, nullptr, "Pa", "Pa", 2},
      {"copy a multiple-use name twice", TRUE, {}, 0, 3,
       [](CDialog* p) {
         // Ra and Rq may be listed repeatedly, so each click appends the whole selection after
         // what is already there, giving Ra Rq and then Ra Rq Ra Rq.
         Select(p, IDC_PS_AVAILABLE, {u"Ra", u"Rq"});
         Click(p, IDC_PS_COPY);
         Click(p, IDC_PS_COPY);
       },
       IDOK, nullptr, "Ra Rq Ra Rq", "Ra Rq Ra Rq", 3},
      {"copy all copies the family shown", TRUE, {u"Ra"}, 0, 4, [](CDialog* p) { Click(p, IDC_PS_COPY_ALL); }, IDOK, nullptr,
       "Ra Wa Wq Wp Wv Wt Wsk Wku Wz Wmr Wdc WSm Wdq WLq WLo WzJIS W3z WPc Wc WHSC Wda WLa Wmax Wtm Wy WH WD WS WVo WTp WHTp Wrms",
       "Ra Wa Wq Wp Wv Wt Wsk Wku Wz Wmr Wdc WSm Wdq WLq WLo WzJIS W3z WPc Wc WHSC Wda WLa Wmax Wtm Wy WH WD WS WVo WTp WHTp Wrms", 4},
      {"single mode replaces", TRUE, {u"Ra", u"Rq"}, 1, 3,
       [](CDialog* p) {
         // Both names of the old list give way to a single one. Rp stands before Rz in the
         // available list, and it is the one kept although Rz is named first here.
         Select(p, IDC_PS_AVAILABLE, {u"Rz", u"Rp"});
         Click(p, IDC_PS_COPY);
       },
       IDOK, nullptr, "Rp", "Rp", 3},
      {"remove the first of three", TRUE, {u"Ra", u"Rq", u"Rz"}, 0, 3,
       [](CDialog* p) {
         // The names left keep their order, Rq before Rz.
         Select(p, IDC_PS_SELECTED, {u"Ra"});
         Click(p, IDC_PS_REMOVE);
       },
       IDOK, nullptr, "Rq Rz", "Rq Rz", 3},
      {"remove all", TRUE, {u"Ra", u"Rq"}, 0, 3, [](CDialog* p) { Click(p, IDC_PS_REMOVE_ALL); }, IDCANCEL, nullptr, "", "Ra Rq", 3},
      {"empty list OK", TRUE, {}, 0, 3, none, IDOK, nullptr, "", "", 3},
      {"cancel leaves the list", TRUE, {u"Ra"}, 0, 3,
       [](CDialog* p) {
         // The dialog shows Ra Rq after the copy, while the caller's list must still hold only Ra
         // once Cancel has closed it.
         Select(p, IDC_PS_AVAILABLE, {u"Rq"});
         Click(p, IDC_PS_COPY);
       },
       IDCANCEL, nullptr, "Ra Rq", "Ra", 3},
  };
  for (const ListRun& r : runs) {
    SCOPED_TRACE(r.name);
    const CString key = r.b2D ? u"2DFamily" : u"3DFamily";
    // The registry outlives each run, so both values are set again for every row, before the
    // dialog opens. Otherwise a family stored by the OK of one row could decide what the next one
    // shows.
    ShellWriteProfileInt(u"General\\Parameters", key, r.storedFamily);
    CRegistryHelpers::WriteUserRegistryShort(u"General\\Parameters", u"AdvancedState", 0);
    auto list = MakeList(r.b2D, r.list);
    CParametersSettings dlg;
    // The dialog gets a plain pointer while the list stays owned here. The list is declared first,
    // so it is destroyed after the dialog that refers to it.
    dlg.m_pList = list.get();
    dlg.m_nSingleMode = r.single;
    std::string available, chosen;
    // No row expects line -1, so a script whose reading step never ran cannot pass by chance.
    int family = -1;
    bool okEnabled = false;
    CDialogScript script;
    // The controls are read in a second step, after the row's action and before the closing click,
    // because their windows are gone once the dialog has ended.
    script.Do(r.act).Do([&](CDialog* p) {
      available = Items(p, IDC_PS_AVAILABLE);
      chosen = Items(p, IDC_PS_SELECTED);
      family = static_cast<int>(p->GetDlgItem(IDC_PS_FAMILY)->SendMessage(CB_GETCURSEL));
      okEnabled = Enabled(p, IDOK);
    });
    script.Click(r.end);
    EXPECT_EQ(RunScripted(dlg, script), static_cast<INT_PTR>(r.end));
    // Only as many characters are compared as the row gives, since the full lists are long. Rows
    // with null are about the chosen list and skip this check.
    if (r.available) {
      EXPECT_EQ(Prefix(available, std::string(r.available).size()), r.available);
    }
    EXPECT_EQ(chosen, r.chosen);
    EXPECT_EQ(Names(*list), r.listAfter);
    EXPECT_EQ(family, r.familyShown);
    if (r.end == IDOK) {
      EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"General\\Parameters", key, -100)), r.familyShown);
      EXPECT_EQ(dlg.m_Descriptors.GetSize(), list->GetCount());
    }
    // OK is disabled only when a list that had parameters has been emptied. Removing all of Ra Rq
    // disables it, while a list that was empty from the start leaves it enabled.
    EXPECT_EQ(okEnabled, std::string(r.chosen) != "" || r.list.empty());
  }
}

TEST(ParametersSettingsLists, AllParametersAreGroupedByFamilyInCatalogueOrder) {
  for (BOOL b2D : {TRUE, FALSE}) {
    ShellWriteProfileInt(u"General\\Parameters", b2D ? u"2DFamily" : u"3DFamily", 0);
    auto list = MakeList(b2D, {});
    CParametersSettings dlg;
    dlg.m_pList = list.get();
    std::vector<std::pair<LONG, LONG>> order;  // family, catalogue identifier
    RunScripted(dlg, CDialogScript().Do([&](CDialog*) {
      for (int i = 0; i < dlg.GetAvailableCount(); ++i)
        order.emplace_back(dlg.GetAvailableEntry(i)->family, dlg.GetAvailableEntry(i)->id);
    }));
    EXPECT_EQ(static_cast<int>(order.size()), b2D ? PROFILE_PARAMETER_COUNT : AREAL_PARAMETER_COUNT);
    // Pairs compare by family first and by identifier only within the same family, so (1, 9) comes
    // before (2, 3). A sorted vector therefore proves both the grouping and the order inside each
    // group.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  }
}

// Runs the same edits twice, closing once with OK and once with Cancel, so that every value handed
// back on OK is also shown to stay untouched on Cancel.
TEST(ParametersSettingsLists, StylesDescriptionsTitlesAndTextsComeBackOnOkOnly) {
  for (UINT end : {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL)}) {
    SCOPED_TRACE(end);
    ShellWriteProfileInt(u"General\\Parameters", u"2DFamily", 3);
    CRegistryHelpers::WriteUserRegistryShort(u"General\\Parameters", u"AdvancedState", 1);
    auto list = MakeList(TRUE, {u"Ra", u"Rq", u"Rz"});
    TDisplayedValueDescriptorArray descriptors;
    // The font sizes act as labels: 9 goes with Ra, 10 with Rq and 11 with Rz. They show later
    // whether each descriptor stayed with its parameter when Ra was removed.
    for (int size : {9, 10, 11}) {
      auto* d = new CDisplayedValueDescriptor;
      d->m_Style.m_nFontSize = size;
      descriptors.Add(d);
    }
    // Both flags start opposite to what the script sets, so an unchanged value cannot be mistaken
    // for one handed back.
    CDisplayedValueDescriptor title, filter;
    title.m_bVisible = TRUE;
    filter.m_bVisible = FALSE;
    CString name(u"old name"), comment(u"old comment");
    CString suffix, suffixLong;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      Select(p, IDC_PS_SELECTED, {u"Ra", u"Rq", u"Rz"});
      // Must be read while all three names are selected, since the suffix is built from the
      // selection and Ra is removed next.
      suffix = Text(p, IDC_PS_FILTER_GROUP);
      Select(p, IDC_PS_SELECTED, {u"Ra"});
      Click(p, IDC_PS_REMOVE);
      // Only Rz is selected when the description box is changed, which is why its descriptor alone
      // is expected to carry m_bSecondaryFlag. The box ends checked, so the stored preference ends
      // as 1.
      Select(p, IDC_PS_SELECTED, {u"Rz"});
      p->CheckDlgButton(IDC_PS_SHOW_DESCRIPTION, BST_UNCHECKED);
      Click(p, IDC_PS_SHOW_DESCRIPTION);
      p->CheckDlgButton(IDC_PS_SHOW_DESCRIPTION, BST_CHECKED);
      Click(p, IDC_PS_SHOW_DESCRIPTION);
      // These two boxes are set without a click, and CheckDlgButton sends no BN_CLICKED. Their
      // states can reach the caller only if the dialog reads the controls when it closes.
      p->CheckDlgButton(IDC_PS_SHOW_FILTER, BST_CHECKED);
      p->CheckDlgButton(IDC_PS_SHOW_TITLE, BST_UNCHECKED);
      p->SetDlgItemText(IDC_PS_NAME_TEXT, u"new name");
    });
    script.Click(end);
    // EditParameterList creates its own dialog, so the script is queued on a runner beforehand
    // instead of being passed with a dialog object.
    CDialogScriptRunner runner;
    runner.Then(script);
    const int result = EditParameterList(list.get(), &descriptors, &title, &filter, &name, &comment, 0, nullptr, nullptr);
    EXPECT_EQ(suffix, CString(u" Filter Type  : Ra/Rq/Rz"));
    if (end == IDOK) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(Names(*list), "Rq Rz");
      ASSERT_EQ(descriptors.GetSize(), 2);
      // Ra's descriptor, size 9, left together with Ra, so the remaining two move up by one place.
      EXPECT_EQ(descriptors[0]->m_Style.m_nFontSize, 10);
      EXPECT_EQ(descriptors[1]->m_Style.m_nFontSize, 11);
      EXPECT_FALSE(descriptors[0]->m_bSecondaryFlag);
      EXPECT_TRUE(descriptors[1]->m_bSecondaryFlag);
      EXPECT_FALSE(title.m_bVisible);
      EXPECT_TRUE(filter.m_bVisible);
      EXPECT_EQ(name, CString(u"new name"));
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(Names(*list), "Ra Rq Rz");
      ASSERT_EQ(descriptors.GetSize(), 3);
      EXPECT_EQ(descriptors[0]->m_Style.m_nFontSize, 9);
      EXPECT_TRUE(title.m_bVisible);
      EXPECT_FALSE(filter.m_bVisible);
      EXPECT_EQ(name, CString(u"old name"));
    }
    // The description choice is a preference, written as soon as it is made.
    EXPECT_EQ(ShellGetProfileInt(u"General\\Parameters", u"DisplayNames", -1), 1u);
    // The array holds plain pointers made with new above, so its elements are released explicitly
    // at the end of each pass.
    DeleteObArrayElements(descriptors);
  }
}

// A null list or a null descriptor array must return 0 without opening a dialog. The count is
// checked before any script is queued; a queued script would serve a dialog opened by mistake and
// hide it from the count.
TEST(ParametersSettingsLists, EntryPointsNeedAListAndAnArray) {
  auto list = MakeList(TRUE, {u"Ra"});
  TDisplayedValueDescriptorArray descriptors;
  CDialogScriptRunner runner;  // a dialog that opened would be counted
  EXPECT_EQ(EditParameterList(nullptr, &descriptors, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(EditParameterList(list.get(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(EditParameterListSimple(nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(runner.m_nUnscripted, 0);
  runner.Then(CDialogScript().Click(IDOK));
  EXPECT_EQ(EditParameterListSimple(list.get(), 0, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(Names(*list), "Ra");
}

TEST(ParametersSettingsLists, TitleSuffixesAndHelpTopics) {
  EXPECT_EQ(CParametersSettings::JoinNamesForTitle({u"Ra", u"Rq", u"Rz"}), CString(u"Ra/Rq/Rz"));
  // The full text would be Rsk/Rku/Rdq/Ra, 14 characters. It is cut after the first ten, even
  // inside a name, and three dots follow. The eight characters of Ra/Rq/Rz above stay whole.
  EXPECT_EQ(CParametersSettings::JoinNamesForTitle({u"Rsk", u"Rku", u"Rdq", u"Ra"}), CString(u"Rsk/Rku/Rd..."));
  EXPECT_EQ(CParametersSettings::JoinNamesForTitle({}), CString());

  // Topic 0 means that the family has no help topic, as for profile families 5 and 9 and areal
  // family 5. Such rows skip the test that the number is a known topic.
  const struct {
    BOOL profile;
    int family;
    UINT topic;
  } topics[] = {{TRUE, 0, 100517}, {TRUE, 2, 100517}, {TRUE, 3, 100518}, {TRUE, 4, 100519}, {TRUE, 5, 0},
                {TRUE, 6, 100520}, {TRUE, 7, 100521}, {TRUE, 8, 100522}, {TRUE, 9, 0},       {TRUE, 10, 100530},
                {FALSE, 0, 100523}, {FALSE, 1, 100524}, {FALSE, 2, 100528}, {FALSE, 3, 100527}, {FALSE, 4, 100526},
                {FALSE, 5, 0},      {FALSE, 6, 100525}, {FALSE, 7, 100531}};
  for (const auto& t : topics) {
    SCOPED_TRACE(t.family);
    EXPECT_EQ(CParametersSettings::FamilyHelpTopic(t.profile, t.family), t.topic);
    if (t.topic) {
      EXPECT_TRUE(IsHelpTopicId(t.topic));
    }
  }

  // The link to the selected parameter's topic: one parameter on a studiable, else hidden.
  const struct {
    bool studiable;
    std::vector<const char16_t*> selected;
    bool shown;
  } links[] = {{true, {u"Rk"}, true}, {true, {u"Rk", u"Ra"}, false}, {false, {u"Rk"}, false}, {true, {u"Rvk"}, true}};
  // The lambda captures nothing, so it converts to the function pointer wanted here. The earlier
  // handler is kept and put back after the loop, so later tests do not record into g_topics.
  const PFN_SHOW_HELP_TOPIC previous = SetHelpTopicHandler([](UINT n) { g_topics.push_back(n); });
  for (const auto& l : links) {
    g_topics.clear();
    auto list = MakeList(TRUE, {u"Rk", u"Ra", u"Rvk"});
    auto profile = MakeStudiable(1001, 1, 1);
    CParametersSettings dlg;
    dlg.m_pList = list.get();
    dlg.m_pStudiable = l.studiable ? profile.get() : nullptr;
    bool shown = false;
    UINT topic = 0;
    RunScripted(dlg, CDialogScript().Do([&](CDialog* p) {
      Select(p, IDC_PS_SELECTED, l.selected);
      shown = Shown(p, IDC_PS_MORE_PARAMETER_LINK);
      // Read even when the link is hidden, but compared only when it is shown.
      topic = static_cast<CKXHyperLink*>(p->GetDlgItem(IDC_PS_MORE_PARAMETER_LINK))->GetHelpTopic();
      // The links open their topics through the program's help.
      static_cast<CKXHyperLink*>(p->GetDlgItem(IDC_PS_MORE_PARAMETERS_LINK))->Open();
      if (shown) static_cast<CKXHyperLink*>(p->GetDlgItem(IDC_PS_MORE_PARAMETER_LINK))->Open();
    }));
    EXPECT_EQ(shown, l.shown);
    if (l.shown) {
      EXPECT_EQ(topic, 100518u);
    }
    // The general link is opened in every case and records 100514. The parameter's own link adds
    // 100518 after it only where it is shown, so the order of the two calls matters.
    EXPECT_EQ(g_topics, l.shown ? std::vector<UINT>({100514u, 100518u}) : std::vector<UINT>({100514u}));
  }
  SetHelpTopicHandler(previous);
}

// Copy all adds what the list lacks: on every family of both catalogues, after one parameter of the
// family was copied and after a first Copy all, every parameter stands once with its settings.
TEST(ParametersSettingsLists, CopyAllListsEachParameterOnce) {
  for (BOOL b2D : {TRUE, FALSE}) {
    const CString key = b2D ? u"2DFamily" : u"3DFamily";
    CRegistryHelpers::WriteUserRegistryShort(u"General\\Parameters", u"AdvancedState", 0);
    // A first dialog is opened only to count the lines of the family combo, so the loop below
    // covers whatever families the catalogue has.
    int families = 0;
    {
      auto list = MakeList(b2D, {});
      CParametersSettings dlg;
      dlg.m_pList = list.get();
      RunScripted(dlg, CDialogScript().Do([&](CDialog* p) {
        families = static_cast<int>(p->GetDlgItem(IDC_PS_FAMILY)->SendMessage(CB_GETCOUNT));
      }));
    }
    // With no lines the loop would check nothing and the test would pass, so the count is required
    // first.
    ASSERT_GT(families, 1);
    for (int f = 0; f < families; ++f) {
      SCOPED_TRACE(std::to_string(b2D) + " family line " + std::to_string(f));
      ShellWriteProfileInt(u"General\\Parameters", key, 0);
      auto list = MakeList(b2D, {});
      CParametersSettings dlg;
      dlg.m_pList = list.get();
      int available = 0;
      RunScripted(dlg, CDialogScript()
                           .Do([&](CDialog* p) {
                             PickFamily(p, f);
                             available = dlg.GetAvailableCount();
                             // An empty family has no first entry to copy. Returning ends only
                             // this step; the OK click still closes the dialog, and the checks are
                             // then skipped.
                             if (available == 0) return;
                             const CString first = dlg.GetAvailableEntry(0)->name;
                             Select(p, IDC_PS_AVAILABLE, {first.GetString()});
                             // For a family of 10, this copy lists one parameter, the first Copy
                             // all must add the other nine and the second none, leaving 10.
                             Click(p, IDC_PS_COPY);
                             Click(p, IDC_PS_COPY_ALL);
                             Click(p, IDC_PS_COPY_ALL);
                           })
                           .Click(IDOK));
      if (available == 0) continue;
      // The settings are part of the key, so one parameter listed with different options counts as
      // distinct entries. Sorting puts equal keys side by side, which adjacent_find needs, and the
      // count then shows that nothing is lacking.
      std::vector<std::tuple<LONG, LONG, LONG, double, double, double, double>> seen;
      for (int i = 0; i < list->GetCount(); ++i) {
        const TParamEntry& e = *list->GetEntry(i);
        seen.emplace_back(e.id, e.family, e.filterType, e.cutoff, e.option1, e.option2, e.option3);
      }
      std::sort(seen.begin(), seen.end());
      EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << Names(*list);
      EXPECT_EQ(list->GetCount(), available) << Names(*list);
    }
  }
}
