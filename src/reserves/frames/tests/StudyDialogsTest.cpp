// The normalisation and vertical-scale dialogs: what they offer for a studiable, what they give back,
// and their pictures.
#include <QImage>
#include <QWidget>

#include "AppGui.h"
#include "StudyDialogs.h"
#include "WndImpl.h"
#include "frames_fixture.h"
#include "resource.h"

namespace frames_test {

QString PictureFolder();

void SavePicture(CDialog& dlg, const char* name) {
  dlg.ShowWindow(SW_SHOW);
  QProcessPendingMessages();
  const QImage shot = dlg.QImpl()->outer->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(PictureFolder() + u"/"_qs + QString::fromUtf8(name) + u".png"_qs));
}

class StudyDialogs : public FramesTest {};

TEST_F(StudyDialogs, NormalisationOffersTheModesTheStudiableSuits) {
  QEnsureApplication();
  auto* thin = new CKXMatrix16(1000, 40);
  thin->SetStep(AXIS_X, 0.001);
  thin->SetStep(AXIS_Y, 0.001);
  m_doc->AddToBank(nullptr, thin, FALSE);
  const struct {
    const CKXObject* studiable;
    int selection;
    bool points, real;
    int shown;
  } cases[] = {{m_pSurface, 2, true, true, 2}, {thin, 1, false, false, 0}, {nullptr, 1, true, true, 1}};
  for (const auto& c : cases) {
    CChooseNormalizationDlg dlg(nullptr);
    dlg.m_nSelection = c.selection;
    dlg.m_pStudiable = c.studiable;
    ASSERT_TRUE(dlg.Create(IDD_CHOOSE_NORMALIZATION, nullptr));
    EXPECT_EQ(bool(dlg.GetDlgItem(IDC_NORMALIZE_POINTS)->IsWindowEnabled()), c.points);
    EXPECT_EQ(bool(dlg.GetDlgItem(IDC_NORMALIZE_REAL)->IsWindowEnabled()), c.real);
    EXPECT_EQ(dlg.GetCheckedRadioButton(IDC_NORMALIZE_NONE, IDC_NORMALIZE_REAL), IDC_NORMALIZE_NONE + c.shown);
    if (c.studiable == m_pSurface) {
      SavePicture(dlg, "dialog_normalization");
      dlg.CheckRadioButton(IDC_NORMALIZE_NONE, IDC_NORMALIZE_REAL, IDC_NORMALIZE_POINTS);
      dlg.OnOK();
      EXPECT_EQ(dlg.m_nSelection, 1);
    } else {
      dlg.DestroyWindow();
    }
  }
}

TEST_F(StudyDialogs, VerticalScaleEditsItsOwnCopy) {
  QEnsureApplication();
  CZAxisDisplayPrefsDlg dlg(nullptr);
  dlg.m_Prefs.m_nDisplayType = 1;
  dlg.m_Prefs.m_nRangeMode = 0;
  dlg.m_Prefs.m_strUnit = u"µm";
  ASSERT_TRUE(dlg.Create(IDD_ZAXIS_DISPLAY_PREFS, nullptr));
  EXPECT_EQ(dlg.GetCheckedRadioButton(IDC_ZDISPLAY_HEIGHTS, IDC_ZDISPLAY_CENTERED), IDC_ZDISPLAY_DEPTHS);
  EXPECT_FALSE(dlg.GetDlgItem(IDC_ZRANGE_MIN)->IsWindowEnabled());  // automatic: no bounds to type
  SavePicture(dlg, "dialog_vertical_scale");
  dlg.CheckRadioButton(IDC_ZRANGE_AUTOMATIC, IDC_ZRANGE_DATA, IDC_ZRANGE_USER);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ZRANGE_USER, BN_CLICKED), 0);
  EXPECT_TRUE(dlg.GetDlgItem(IDC_ZRANGE_MIN)->IsWindowEnabled());
  dlg.SetDlgItemText(IDC_ZRANGE_MIN, u"-2.5");
  dlg.SetDlgItemText(IDC_ZRANGE_MAX, u"4");
  dlg.OnOK();
  EXPECT_EQ(dlg.m_Prefs.m_nRangeMode, 1);
  EXPECT_EQ(dlg.m_Prefs.m_nDisplayType, 1);
  EXPECT_DOUBLE_EQ(dlg.m_Prefs.m_dUserMin, -2.5);
  EXPECT_DOUBLE_EQ(dlg.m_Prefs.m_dUserMax, 4.0);
}

}  // namespace frames_test
