// "Image Normalization" as the frames and views open it: what a studiable allows, the demoted
// choice, what OK and Cancel give back, and its looks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ChooseNormalizationDlg.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXMatrix16.h"
#include "NormalisationModes.h"
#include "resource.h"
#include "settings_looks.h"

namespace {

std::unique_ptr<CKXMatrix16> MakeStudiable(int nx, int ny, const char16_t* yUnit) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  m->SetStep(AXIS_X, 0.001);
  m->SetStep(AXIS_Y, 0.001);
  m->SetLengthUnit(AXIS_X, CString(u"mm"));
  m->SetLengthUnit(AXIS_Y, CString(yUnit));
  return m;
}

const UINT kChoices[] = {IDC_NORMALIZE_NONE, IDC_NORMALIZE_POINTS, IDC_NORMALIZE_REAL};

}  // namespace

TEST(ChooseNormalizationDlg, OffersWhatTheStudiableAllowsAndGivesTheChoiceBack) {
  SetNormalisationChooser(&CChooseNormalizationDlg::Choose);
  const struct {
    const char* name;
    int nx, ny;
    const char16_t* yUnit;  // nullptr: no studiable, as the page view opens it
    int selection;
    const char* enabled;  // none, points, real
    int shown;
    UINT click;  // then clicked and OK; 0: Cancel
    BOOL result;
    int after;
    const char* picture;
  } rows[] = {
      {"1000 x 40 points", 1000, 40, u"mm", 1, "100", 0, 0, FALSE, 1, nullptr},
      // 50 points x 20 is not smaller than 1000; its real lengths, though, are just over 20 times apart.
      {"1000 x 50 points", 1000, 50, u"mm", 1, "110", 1, 0, FALSE, 1, nullptr},
      {"square in mm", 100, 100, u"mm", 2, "111", 2, IDC_NORMALIZE_POINTS, TRUE, 1, "image-normalization"},
      {"mm by seconds", 100, 100, u"s", 2, "110", 0, IDC_NORMALIZE_NONE, TRUE, 0, nullptr},
      {"page view", 0, 0, nullptr, 2, "111", 2, IDC_NORMALIZE_NONE, TRUE, 0, nullptr},
      {"a choice out of range", 0, 0, nullptr, 7, "111", 0, 0, FALSE, 7, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto studiable = r.yUnit ? MakeStudiable(r.nx, r.ny, r.yUnit) : nullptr;
    std::string enabled, looks, link;
    int shown = -1;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      for (int i = 0; i < 3; ++i) {
        CButton* b = static_cast<CButton*>(p->GetDlgItem(static_cast<int>(kChoices[i])));
        enabled += b->IsWindowEnabled() ? '1' : '0';
        if (b->GetCheck() == BST_CHECKED) shown = i;
      }
      CString caption;
      p->GetWindowText(caption);
      EXPECT_EQ(caption, CString(u"Image Normalization"));
      if (auto* l = dynamic_cast<CKXHyperLink*>(p->GetDlgItem(IDC_NORMALIZE_LINK))) link = l->GetLinkText().ToUtf8();
      looks = Problems(p);
    });
    if (r.picture) script.Grab(DialogPicture(r.picture));
    if (r.click) {
      script.ClickRadio(r.click);
      script.Click(IDOK);
    } else {
      script.Click(IDCANCEL);
    }
    CDialogScriptRunner runner;
    runner.Then(script);
    int selection = r.selection;
    EXPECT_EQ(ChooseImageNormalisation(selection, studiable.get(), nullptr), r.result);
    EXPECT_EQ(enabled, r.enabled);
    EXPECT_EQ(shown, r.shown);
    EXPECT_EQ(selection, r.after);
    EXPECT_EQ(link, "More about Image Normalization...");
    EXPECT_EQ(looks, "");
  }
  SetNormalisationChooser(nullptr);
}
