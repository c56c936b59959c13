// The vertical-scale dialog: its radios, fields and read-only rules, what it gives back, its looks.
#include <QImage>
#include <QWidget>

#include "AppGui.h"
#include "DialogTestKit.h"
#include "GdiQt.h"
#include "StudyDialogs.h"
#include "WndImpl.h"
#include "frames_fixture.h"
#include "resource.h"

namespace frames_test {

// Sets up the vertical-scale dialog with known preferences, drives its controls and compares what
// they show with what m_Prefs holds. CentredImposed gives a consistent starting state, and each
// case changes a few members before the window is created. Tests that create the window themselves
// also destroy it before the dialog object goes out of scope. The cancel test runs the dialog from
// a script instead and copies the preferences back only after OK. The last test saves pictures
// into PictureFolder and checks bitmaps and colours pixel by pixel.
QString PictureFolder();

void SavePicture(CDialog& dlg, const char* name) {
  dlg.ShowWindow(SW_SHOW);
  // Showing the window only queues its painting and layout; the pending messages have to run
  // before the grab.
  QProcessPendingMessages();
  const QImage shot = dlg.QImpl()->outer->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(PictureFolder() + u"/"_qs + QString::fromUtf8(name) + u".png"_qs));
}

namespace {

// A centred imposed scale from -1 to 2 µm over data from -0.5 to 1.5, Z offset 10.
CZAxisDisplayPrefs CentredImposed() {
  CZAxisDisplayPrefs p;
  p.m_strUnit = u"µm";
  // Display types are 0 for heights, 1 for depths, 2 for centred and 3 for absolute. Range modes
  // are 0 for automatic, 1 for imposed and 2 for full scale.
  p.m_nDisplayType = 2;
  p.m_nRangeMode = 1;
  p.m_dDataMin = -0.5;
  p.m_dDataMax = 1.5;
  p.m_dZOffset = 10;
  // Absolute values are the relative ones plus the Z offset: -0.5 + 10 = 9.5 and 1.5 + 10 = 11.5
  // for the data, 9 and 12 for the user's bounds. A change to one of a pair needs the same change
  // to the other.
  p.m_dAbsDataMin = 9.5;
  p.m_dAbsDataMax = 11.5;
  p.m_dUserMin = -1;
  p.m_dUserMax = 2;
  p.m_dAbsUserMin = 9;
  p.m_dAbsUserMax = 12;
  p.m_bAbsoluteAvailable = TRUE;
  p.m_bFilled = TRUE;
  return p;
}

// The cast is unchecked, so nID must belong to one of the edit fields.
CCustomEdit* Edit(CDialog& dlg, UINT nID) { return static_cast<CCustomEdit*>(dlg.GetDlgItem(nID)); }

// What the user types, committed as the field reports it after the pause.
void TypeValue(CDialog& dlg, UINT nID, const char16_t* pszText) {
  Edit(dlg, nID)->SetWindowText(pszText);
  // Reports the change at once, so that no test has to wait for the pause.
  Edit(dlg, nID)->NotifyParentIfChanged();
}

// Reads the committed text, and fails the test if that text as a whole is not a number.
double Shown(CDialog& dlg, UINT nID) {
  double d = 0;
  EXPECT_TRUE(ParseWholeDouble(Edit(dlg, nID)->GetCommittedText(), d));
  return d;
}

// The comparison with 0 turns the style bit into TRUE or FALSE; the bare masked bit would not
// equal TRUE in the checks.
BOOL ReadOnly(CDialog& dlg, UINT nID) { return (dlg.GetDlgItem(nID)->GetStyle() & ES_READONLY) != 0; }

}  // namespace

class StudyDialogs : public FramesTest {};

TEST_F(StudyDialogs, VerticalScaleOrientationsFollowTheAxisAndTheAllowedFlags) {
  QEnsureApplication();
  struct Case {
    BOOL absoluteAxis;
    int type;
    UINT checked;
    BOOL absoluteEnabled;
  } cases[] = {
      {FALSE, 3, IDC_ZAX_CENTERED, FALSE},  // no absolute axis: never shown as absolute
      {FALSE, 0, IDC_ZAX_HEIGHTS, FALSE},
      {TRUE, 3, IDC_ZAX_ABSOLUTE, TRUE},
      {TRUE, 1, IDC_ZAX_DEPTHS, TRUE},
  };
  for (const Case& c : cases) {
    CZAxisDisplayPrefsDlg dlg(nullptr);
    dlg.m_Prefs = CentredImposed();
    // The preferences are set before Create, because the checks right after it expect the controls
    // to reflect them already.
    dlg.m_Prefs.m_bAbsoluteAvailable = c.absoluteAxis;
    dlg.m_Prefs.m_nDisplayType = c.type;
    ASSERT_TRUE(dlg.Create(IDD_ZAXIS_DISPLAY_PREFS, nullptr));
    // Looks for the checked button among the ids from heights to absolute, so the four orientation
    // radios must lie within that range.
    EXPECT_EQ(dlg.GetCheckedRadioButton(IDC_ZAX_HEIGHTS, IDC_ZAX_ABSOLUTE), static_cast<int>(c.checked)) << c.type;
    EXPECT_EQ(dlg.GetDlgItem(IDC_ZAX_ABSOLUTE)->IsWindowEnabled(), c.absoluteEnabled) << c.type;
    dlg.DestroyWindow();
  }
  CZAxisDisplayPrefsDlg dlg(nullptr);
  dlg.m_Prefs = CentredImposed();
  dlg.m_Prefs.m_bAllowAutomatic = FALSE;
  ASSERT_TRUE(dlg.Create(IDD_ZAXIS_DISPLAY_PREFS, nullptr));
  EXPECT_FALSE(dlg.GetDlgItem(IDC_ZAX_AUTOMATIC)->IsWindowEnabled());
  dlg.DestroyWindow();
}

TEST_F(StudyDialogs, VerticalScaleFieldsAreReadOnlyByOrientationAndRange) {
  QEnsureApplication();
  // The height can be edited only with an imposed range and m_bFilled set. The bounds also need an
  // imposed range, but a centred or absolute display rather than m_bFilled; for heights and depths
  // they stay read-only.
  struct Case {
    int type, mode;
    BOOL filled, rangeReadOnly, boundsReadOnly;
  } cases[] = {
      {0, 1, TRUE, FALSE, TRUE},  {1, 1, TRUE, FALSE, TRUE},  {2, 1, TRUE, FALSE, FALSE},
      {2, 1, FALSE, TRUE, FALSE}, {3, 1, TRUE, FALSE, FALSE}, {2, 2, TRUE, TRUE, TRUE},
      {0, 2, TRUE, TRUE, TRUE},   {2, 0, TRUE, TRUE, TRUE},
  };
  for (const Case& c : cases) {
    CZAxisDisplayPrefsDlg dlg(nullptr);
    dlg.m_Prefs = CentredImposed();
    dlg.m_Prefs.m_nDisplayType = c.type;
    dlg.m_Prefs.m_nRangeMode = c.mode;
    dlg.m_Prefs.m_bFilled = c.filled;
    ASSERT_TRUE(dlg.Create(IDD_ZAXIS_DISPLAY_PREFS, nullptr));
    EXPECT_EQ(ReadOnly(dlg, IDC_ZAX_RANGE), c.rangeReadOnly) << c.type << " " << c.mode << " " << c.filled;
    EXPECT_EQ(ReadOnly(dlg, IDC_ZAX_MAX), c.boundsReadOnly) << c.type << " " << c.mode;
    EXPECT_EQ(ReadOnly(dlg, IDC_ZAX_MIN), c.boundsReadOnly) << c.type << " " << c.mode;
    dlg.DestroyWindow();
  }
  // Imposed to full scale: read-only fields showing the data's own range.
  CZAxisDisplayPrefsDlg dlg(nullptr);
  dlg.m_Prefs = CentredImposed();
  ASSERT_TRUE(dlg.Create(IDD_ZAXIS_DISPLAY_PREFS, nullptr));
  QTestClickRadio(&dlg, IDC_ZAX_FULL_SCALE);
  EXPECT_EQ(dlg.m_Prefs.m_nRangeMode, 2);
  EXPECT_TRUE(ReadOnly(dlg, IDC_ZAX_RANGE) && ReadOnly(dlg, IDC_ZAX_MAX) && ReadOnly(dlg, IDC_ZAX_MIN));
  // The fields now show the data's -0.5 to 1.5 instead of the imposed -1 to 2.
  EXPECT_DOUBLE_EQ(Shown(dlg, IDC_ZAX_MIN), -0.5);
  EXPECT_DOUBLE_EQ(Shown(dlg, IDC_ZAX_MAX), 1.5);
  QTestClickRadio(&dlg, IDC_ZAX_DEPTHS);
  EXPECT_EQ(dlg.m_Prefs.m_nDisplayType, 1);
  dlg.DestroyWindow();
}

TEST_F(StudyDialogs, VerticalScaleTypedValuesMoveTheBounds) {
  QEnsureApplication();
  // Each case starts from -1 to 2, a height of 3. A bottom of 3 passes the top, so the height is
  // kept and the top becomes 6. A height of 6 doubles both distances from zero, giving -2 and 4;
  // in absolute display the distances from the offset 10 double, so 9 and 12 become 8 and 14.
  struct Case {
    const char* what;
    int type;
    UINT field;
    const char16_t* text;
    double min, max;  // displayed bounds after the entry
  } cases[] = {
      {"bottom above the top moves the top", 2, IDC_ZAX_MIN, u"3", 3, 6},
      {"top below the bottom moves the bottom", 2, IDC_ZAX_MAX, u"-5", -8, -5},
      {"a plain bottom", 2, IDC_ZAX_MIN, u"0.5", 0.5, 2},
      {"a new height scales both bounds", 2, IDC_ZAX_RANGE, u"6", -2, 4},
      {"absolute: scaled about the Z offset", 3, IDC_ZAX_RANGE, u"6", 8, 14},
      {"a height of 0 refused", 2, IDC_ZAX_RANGE, u"0", -1, 2},
      {"a negative height refused", 2, IDC_ZAX_RANGE, u"-3", -1, 2},
      {"a bottom equal to the top refused", 2, IDC_ZAX_MIN, u"2", -1, 2},
      {"no number brings the former value back", 2, IDC_ZAX_MAX, u"abc", -1, 2},
      {"no finite number either", 2, IDC_ZAX_RANGE, u"1e999", -1, 2},
  };
  for (const Case& c : cases) {
    CZAxisDisplayPrefsDlg dlg(nullptr);
    dlg.m_Prefs = CentredImposed();
    dlg.m_Prefs.m_nDisplayType = c.type;
    ASSERT_TRUE(dlg.Create(IDD_ZAXIS_DISPLAY_PREFS, nullptr));
    TypeValue(dlg, c.field, c.text);
    // GetMin and GetMax follow the display type: for type 3 they return the absolute bounds, 8 and
    // 14 in the scaled case.
    EXPECT_DOUBLE_EQ(dlg.m_Prefs.GetMin(), c.min) << c.what;
    EXPECT_DOUBLE_EQ(dlg.m_Prefs.GetMax(), c.max) << c.what;
    EXPECT_DOUBLE_EQ(Shown(dlg, IDC_ZAX_MIN), c.min) << c.what;
    EXPECT_DOUBLE_EQ(Shown(dlg, IDC_ZAX_MAX), c.max) << c.what;
    // The height field has to follow as well. After a refused 0 it must show 3 again, and after a
    // bottom of 0.5 it shows 1.5.
    EXPECT_DOUBLE_EQ(Shown(dlg, IDC_ZAX_RANGE), c.max - c.min) << c.what;
    // relative and absolute bounds stay a Z offset apart
    EXPECT_DOUBLE_EQ(dlg.m_Prefs.m_dAbsUserMin - dlg.m_Prefs.m_dUserMin, 10) << c.what;
    // Holds whichever pair was typed into: in the absolute case 14 - 4 = 10, so the relative
    // bounds moved along.
    EXPECT_DOUBLE_EQ(dlg.m_Prefs.m_dAbsUserMax - dlg.m_Prefs.m_dUserMax, 10) << c.what;
    dlg.DestroyWindow();
  }
}

TEST_F(StudyDialogs, VerticalScaleCancelLeavesTheCallersSettings) {
  QEnsureApplication();
  for (UINT button : {IDCANCEL, IDOK}) {
    CZAxisDisplayPrefs caller = CentredImposed();
    // Starts as automatic, so the click on the imposed radio makes a real change. That click must
    // also come first in the script, since the bounds are read-only in automatic mode.
    caller.m_nRangeMode = 0;
    CZAxisDisplayPrefsDlg dlg(nullptr);
    // The dialog edits its own copy, so the caller's settings can change only through the copy
    // back after OK.
    dlg.m_Prefs.CopyFrom(caller);
    const INT_PTR result = RunScripted(dlg, CDialogScript()
                                                .ClickRadio(IDC_ZAX_IMPOSED)
                                                .Type(IDC_ZAX_MAX, u"4")
                                                .Leave(IDC_ZAX_MAX)
                                                .Click(button));
    if (result == IDOK) caller.CopyFrom(dlg.m_Prefs);
    EXPECT_EQ(result, static_cast<INT_PTR>(button));
    EXPECT_EQ(caller.m_nRangeMode, button == IDOK ? 1 : 0);
    EXPECT_DOUBLE_EQ(caller.m_dUserMax, button == IDOK ? 4 : 2);
  }
}

TEST_F(StudyDialogs, VerticalScaleLooks) {
  QEnsureApplication();
  const struct {
    int type, mode;
    const char* name;
  } shots[] = {{0, 1, "dialog_vertical_scale_heights"},   {2, 1, "dialog_vertical_scale_centered"},
               {1, 1, "dialog_vertical_scale_depths"},    {3, 1, "dialog_vertical_scale_absolute"},
               {2, 0, "dialog_vertical_scale_automatic"}, {2, 2, "dialog_vertical_scale_full_scale"}};
  for (const auto& s : shots) {
    CZAxisDisplayPrefsDlg dlg(nullptr);
    dlg.m_Prefs = CentredImposed();
    dlg.m_Prefs.m_nDisplayType = s.type;
    dlg.m_Prefs.m_nRangeMode = s.mode;
    ASSERT_TRUE(dlg.Create(IDD_ZAXIS_DISPLAY_PREFS, nullptr));
    SavePicture(dlg, s.name);
    // Comparing with an empty list makes a failure print the problems found.
    EXPECT_EQ(DialogLooksProblems(&dlg), std::vector<std::string>{}) << s.name;
    // The bitmaps and the hint colour are checked for one shot only, the centred imposed one.
    if (s.type == 2 && s.mode == 1) {
      // the pictures: the bitmaps with grey tones mapped and a transparent background
      for (int i = 0; i < 7; ++i) {
        // The two id tables run in parallel: picture i must show bitmap i.
        auto* pic = static_cast<CStatic*>(dlg.GetDlgItem(CZAxisDisplayPrefsDlg::kPictureIds[i]));
        ASSERT_NE(pic, nullptr);
        // The reference is loaded with the flags the dialog's pictures are expected to have used,
        // since they change the pixels. The test owns this handle and deletes it after the
        // comparison.
        HBITMAP ref = static_cast<HBITMAP>(::LoadImage(nullptr, MAKEINTRESOURCE(CZAxisDisplayPrefsDlg::kBitmapIds[i]),
                                                       IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT));
        ASSERT_NE(ref, nullptr);
        // Both images are converted to one format without alpha, so the comparison sees colours
        // and not differences in storage.
        EXPECT_EQ(QGdiImageFromBitmap(pic->GetBitmap()).convertToFormat(QImage::Format_RGB32),
                  QGdiImageFromBitmap(ref).convertToFormat(QImage::Format_RGB32))
            << i;
        ::DeleteObject(ref);
      }
      // the explanations in the dialogs' hint colour
      const QImage shot = dlg.QImpl()->outer->grab().toImage();
      CRect text;
      dlg.GetDlgItem(IDC_ZAX_CENTERED_TEXT)->GetWindowRect(&text);
      dlg.ScreenToClient(&text);
      // The text's rectangle is in client coordinates but the picture covers the outer widget, so
      // the client's offset within it has to be added to each pixel.
      const QPoint origin = dlg.QImpl()->outer->mapFromGlobal(dlg.QImpl()->client->mapToGlobal(QPoint(0, 0)));
      bool hint = false;
      for (int y = text.top; y < text.bottom && !hint; ++y)
        for (int x = text.left; x < text.right && !hint; ++x)
          hint = shot.pixel(origin.x() + x, origin.y() + y) == qRgb(194, 152, 204);
      EXPECT_TRUE(hint);
    }
    dlg.DestroyWindow();
  }
}

}  // namespace frames_test
