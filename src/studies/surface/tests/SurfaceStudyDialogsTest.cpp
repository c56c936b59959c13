// The bars dialog and the values dialog as a user drives them: the number and the width follow each
// other, a number out of its range is refused and 20 comes back, the visibility boxes edit copies.
#include <QCoreApplication>

#include "Controls.h"
#include "DialogTestKit.h"
#include "ListText.h"
#include "SurfaceStudyDialogs.h"
#include "resource.h"
#include "surface_fixture.h"

namespace surface_test {
namespace {

// Plays scripted input into modal dialogs and checks what they showed and what they left behind.
// The steps run while the dialog is open, so control texts are copied into locals there and
// compared once it has closed. A dialog the test owns goes through RunScripted; one that a frame
// opens from a command needs its script queued in a runner before the command is sent.
std::string PicturePath(const char* name) {
  return QCoreApplication::applicationDirPath().toStdString() + "/" + name;
}

CString Text(CDialog* d, UINT nID) {
  CString s;
  d->GetDlgItemText(nID, s);
  return s;
}

TEST(SurfaceStudyDialogs, DensitySettingsFollowAndRefuse) {
  CMessageBoxRecorder boxes;
  CDensitySettings dlg(nullptr);
  // The total ties the two edits together: 10 / 20 = 0.5 at the start, 10 / 40 = 0.25 after typing
  // 40, and 10 / 2 = 5 after typing a width of 2.
  dlg.m_dTotal = 10;
  dlg.m_dNumber = 20;
  dlg.m_dWidth = 0.5;
  dlg.m_strUnit = u"µm";
  CString widthAfterNumber, numberAfterWidth, numberAfterRefusal, defaults;
  CDialogScript script;
  script.Grab(PicturePath("dialog_density_settings.png"))
      .Do([](CDialog* d) { EXPECT_TRUE(DialogLooksProblems(d).empty()); })
      .Type(IDC_DENSITY_NUMBER, u"40")
      .Do([&](CDialog* d) { widthAfterNumber = Text(d, IDC_DENSITY_WIDTH); })
      .Type(IDC_DENSITY_WIDTH, u"2")
      .Do([&](CDialog* d) { numberAfterWidth = Text(d, IDC_DENSITY_NUMBER); })
      .Click(IDC_DENSITY_DEFAULT)
      .Do([&](CDialog* d) { defaults = Text(d, IDC_DENSITY_NUMBER) + u" " + Text(d, IDC_DENSITY_WIDTH); })
      .Type(IDC_DENSITY_NUMBER, u"150")
      .Click(IDOK)
      .Do([&](CDialog* d) { numberAfterRefusal = Text(d, IDC_DENSITY_NUMBER); })
      .Type(IDC_DENSITY_NUMBER, u"12")
      .Click(IDOK);
  // The first OK meets 150, shows the message and leaves the dialog open with 20 in the edit; only
  // the second OK, after 12, closes it.
  EXPECT_EQ(IDOK, RunScripted(dlg, script));
  EXPECT_EQ(CString(u"0.25"), widthAfterNumber);
  EXPECT_EQ(CString(u"5"), numberAfterWidth);
  EXPECT_EQ(CString(u"20"), numberAfterRefusal);
  EXPECT_EQ(CString(u"20 0.5"), defaults);
  ASSERT_EQ(1u, boxes.m_boxes.size());
  EXPECT_EQ(CString(u"The number is out of scale or invalid."), boxes.m_boxes[0].strText);
  EXPECT_EQ(12.0, dlg.m_dNumber);
}

// "Parameter list" on the distance kind: the dialog lists its five values; a value unchecked
// leaves the results list.
class SurfaceStudyDialogsFrame : public SurfaceStudyTest {};

TEST_F(SurfaceStudyDialogsFrame, ParameterListHidesAValue) {
  AddSurface(50, 50, [](int i, int j) { return 20.0 * i + 10.0 * j; });
  auto f = NewFrame<CMeasurementReserve>(LastPosition());
  int columns = 0, rows = 0;
  f->GetResultsTableSize(columns, rows);
  ASSERT_EQ(8, rows);
  CDialogScriptRunner runner;
  CString lastName;
  // The command opens the dialog itself and returns after it closes, so the script has to be
  // waiting beforehand.
  runner.Then(CDialogScript()
                  .Do([&](CDialog* d) {
                    auto* list = static_cast<CCheckListBox*>(d->GetDlgItem(IDC_PSTYLE_LIST));
                    ASSERT_NE(nullptr, list);
                    list->GetText(list->GetCount() - 1, lastName);
                    list->SetCheck(2, BST_UNCHECKED);
                    // In MFC, SetCheck changes the box without notifying the parent, so the notice
                    // a click would cause is sent by hand.
                    d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PSTYLE_LIST, CLBN_CHKCHANGE),
                                   reinterpret_cast<LPARAM>(list->m_hWnd));
                  })
                  .Click(IDOK));
  EXPECT_TRUE(f->OnCommand(ID_STUDY_PARAMETER_LIST));
  EXPECT_EQ(CString(u"Oblique distance"), lastName);
  EXPECT_FALSE(f->m_Descriptors[CMeasurementReserve::VALUE_HORIZONTAL]->m_bVisible);
  // The table is laid out again without the hidden value: 8 - 1 = 7 rows.
  f->GetResultsTableSize(columns, rows);
  EXPECT_EQ(7, rows);
  EXPECT_EQ(CString(u"Height difference"), f->m_pListText->GetCellText(5, 0));
}

}  // namespace
}  // namespace surface_test
