/*
 * Shows m_nFlags as a check list and writes the ticks back on OK; cancelling leaves the array as
 * the caller set it. The table s_items ties each row to its flag, and since rows and flags are in
 * different orders, both directions go through it.
 */
#include "SelectFileFiltersDlg.h"

#include "MessageBoxes.h"
#include "resource.h"

// The flags 18 and 24 have no item: they come back as they went in.
const CSelectFileFiltersDlg::TItem CSelectFileFiltersDlg::s_items[32] = {
    {IDS_FFS_DEFAULT, -1},
    {IDS_FFS_ORVANE_TESSICK, 0},
    {IDS_FFS_GALVORWERKE, 1},
    {IDS_FFS_SDF, 29},
    {IDS_FFS_MAHR, 2},
    {IDS_FFS_UBM, 3},
    {IDS_FFS_SOMICRONIC, 4},
    {IDS_FFS_PELZOR, 5},
    {IDS_FFS_OPTIMET, 6},
    {IDS_FFS_SCANTRON, 7},
    {IDS_FFS_TECHLAB, 8},
    {IDS_FFS_RODENSTOCK, 9},
    {IDS_FFS_OMBRELISK, 10},
    {IDS_FFS_WYKO, 11},
    {IDS_FFS_TOPOMETRIX, 12},
    {IDS_FFS_PHASE_SHIFT, 13},
    {IDS_FFS_MICROMAP, 14},
    {IDS_FFS_ZYGO, 15},
    {IDS_FFS_NANOFOCUS, 16},
    {IDS_FFS_LUMIVETO, 17},
    {IDS_FFS_CRESSLY, 19},
    {IDS_FFS_DIGITAL_INSTRUMENTS, 20},
    {IDS_FFS_SIS, 21},
    {IDS_FFS_MOLECULAR_IMAGING, 22},
    {IDS_FFS_PICOTREL, 26},
    {IDS_FFS_TRAMLEY, 25},
    {IDS_FFS_KORAD, 23},
    {IDS_FFS_OG_TECHNOLOGY, 27},
    {IDS_FFS_SISCAN, 28},
    {IDS_FFS_IMAGES, 30},
    {IDS_FFS_GENERIC, 31},
    {IDS_FFS_OTHERS, 32},
};

CSelectFileFiltersDlg::CSelectFileFiltersDlg(CWnd* pParent) : CBaseDialog(IDD_SELECT_FILE_FILTERS, pParent) {}

BOOL CSelectFileFiltersDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  AddHintTextColor(IDC_SFF_NOTE);
  m_list.SubclassDlgItem(IDC_SFF_LIST, this);
  for (int i = 0; i < 32; ++i) {
    const TItem& item = s_items[i];
    const int at = m_list.AddString(LoadStringById(item.nStringId));
    // A negative flag is tested first, so the array is not indexed with -1.
    m_list.SetCheck(at, item.nFlag < 0 || m_nFlags[item.nFlag] != 0 ? 1 : 0);
  }
  // Row 0 is the item without a flag; it stays checked and cannot be changed.
  m_list.Enable(0, FALSE);
  return TRUE;
}

void CSelectFileFiltersDlg::OnOK() {
  // Row i is read as item i, so the list must keep the order of adding. A shown flag of 5 comes
  // back as 1.
  for (int i = 0; i < 32; ++i)
    if (s_items[i].nFlag >= 0) m_nFlags[s_items[i].nFlag] = m_list.GetCheck(i) == 1 ? 1 : 0;
  CBaseDialog::OnOK();
}
