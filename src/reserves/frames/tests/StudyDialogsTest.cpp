// The vertical-scale dialog: what it gives back, and its picture.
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
