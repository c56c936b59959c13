/*
 * Shows the operator and study add-ons of four kinds in a tree and, on each selection, asks the
 * chosen add-on's script for its information rows. FillTree copies the loaded functions into
 * m_Functions, and the tree items carry pointers to those copies, so the copies must live as long
 * as the items. The add-on registry is a working area: filling the tree and selecting a function
 * both clear and reload its lists. Help is enabled only for a function whose script ran and offers
 * help.
 */
#include "ExternalAPIInfoDlg.h"

#include "AddonScripts.h"
#include "Addons.h"
#include "MsgMap.h"
#include "Resources.h"
#include "resource.h"

namespace {

// A root's item data is also its list number, so the studies root, 2, uses m_aFunctions[1]. Child
// items hold pointers instead, which cannot be as small as 1 or 2.
constexpr DWORD_PTR kOperatorsRoot = 1, kStudiesRoot = 2;

}  // namespace

BEGIN_MESSAGE_MAP(CExternalAPIInfoDlg, CBaseDialog)
ON_BN_CLICKED(IDC_API_REFRESH, &CExternalAPIInfoDlg::OnRefresh)
ON_BN_CLICKED(IDC_API_HELP, &CExternalAPIInfoDlg::OnHelpButton)
ON_BN_CLICKED(IDC_API_CLOSE, &CExternalAPIInfoDlg::OnClose)
ON_NOTIFY(TVN_SELCHANGED, IDC_API_TREE, &CExternalAPIInfoDlg::OnSelectionChanged)
END_MESSAGE_MAP()

CExternalAPIInfoDlg::CExternalAPIInfoDlg(CAddonDefinitions& defs, CWnd* pParent)
    : CBaseDialog(IDD_EXTERNAL_API_INFO, pParent),
      m_strMenuFolder(GetAddonMenuFolder()),
      m_strScriptFolder(GetAddonScriptFolder()),
      m_Defs(defs) {}

BOOL CExternalAPIInfoDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_Tree.SubclassDlgItem(IDC_API_TREE, this);
  m_List.SubclassDlgItem(IDC_API_LIST, this);
  // Image 0 is for the roots and images 1 to 4 are for the kinds, because FillTree uses the kind
  // number as image index; the icon order has to stay in step.
  m_Images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 5, 1);
  for (UINT icon : {IDI_ADDON_FUNCTIONS, IDI_KIND_PROFILE, IDI_SURFACE_PSEUDO_COLOR, IDI_KIND_BINARY_IMAGE,
                    IDI_KIND_PROFILE_SERIES})
    m_Images.Add(static_cast<HICON>(::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(icon), IMAGE_ICON, 16, 16, 0)));
  m_Tree.SetImageList(&m_Images, TVSIL_NORMAL);
  FillTree();
  m_List.SetExtendedStyle(m_List.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  // The order matches the texts set in OnSelectionChanged, file first. The last column has no
  // title, so its 0 skips LoadString.
  const struct {
    UINT nText;
    int nWidth;
  } columns[] = {{IDS_API_FILE, 200}, {IDS_API_VERSION, 50},  {IDS_API_COMPANY, 100},
                 {IDS_API_DESCRIPTION, 300}, {IDS_API_SUPPORT, 100}, {0, 100}};
  int column = 0;
  for (const auto& c : columns) {
    CString title;
    if (c.nText) title.LoadString(c.nText);
    m_List.InsertColumn(column++, title, LVCFMT_LEFT, c.nWidth);
  }
  GetDlgItem(IDC_API_HELP)->EnableWindow(FALSE);
  return TRUE;
}

// Clears the list first, so that it then holds this one kind and FillTree can give its items the
// right image.
void CExternalAPIInfoDlg::LoadAllKinds(int nListKind, int nKind) {
  m_Defs.m_aFunctions[nListKind - 1].clear();
  LoadAddonMenus(m_Defs, nListKind, nKind, GetAddonLanguage(), m_strMenuFolder);
}

void CExternalAPIInfoDlg::FillTree() {
  m_Functions.clear();
  const struct {
    UINT nText;
    DWORD_PTR nData;
  } roots[] = {{IDS_API_OPERATORS, kOperatorsRoot}, {IDS_API_STUDIES, kStudiesRoot}};
  for (const auto& r : roots) {
    CString text;
    text.LoadString(r.nText);
    HTREEITEM root = m_Tree.InsertItem(text);
    m_Tree.SetItemImage(root, 0, 0);
    m_Tree.SetItemData(root, r.nData);
    m_Tree.SetItemState(root, TVIS_BOLD, TVIS_BOLD);
    const int list = static_cast<int>(r.nData);
    for (int kind = 1; kind <= 4; ++kind) {
      LoadAllKinds(list, kind);
      for (const CAddonFunction& f : m_Defs.m_aFunctions[list - 1]) {
        // A std::list never moves its elements as it grows, so the address stored in the item
        // stays valid.
        m_Functions.push_back(f);
        HTREEITEM item = m_Tree.InsertItem(f.m_strLabel, root);
        m_Tree.SetItemImage(item, kind, kind);
        m_Tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(&m_Functions.back()));
      }
    }
    m_Tree.Expand(root, TVE_EXPAND);
  }
}

void CExternalAPIInfoDlg::OnRefresh() {
  // The items go first, because FillTree clears m_Functions, to which their data points.
  m_Tree.DeleteAllItems();
  FillTree();
}

void CExternalAPIInfoDlg::OnSelectionChanged(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  const auto* tv = reinterpret_cast<LPNMTREEVIEW>(pNMHDR);
  GetDlgItem(IDC_API_HELP)->EnableWindow(FALSE);
  m_List.DeleteAllItems();
  HTREEITEM item = tv->itemNew.hItem;
  if (!item) return;
  const DWORD_PTR data = m_Tree.GetItemData(item);
  HTREEITEM parent = m_Tree.GetParentItem(item);
  if (data == kOperatorsRoot || data == kStudiesRoot || !parent) return;
  // The function's list is loaded for every kind so that it can be found by its id.
  const int list = static_cast<int>(m_Tree.GetItemData(parent));
  const auto* function = reinterpret_cast<const CAddonFunction*>(data);
  // The selected function lives in m_Functions, so clearing the registry's list leaves the pointer
  // valid.
  m_Defs.m_aFunctions[list - 1].clear();
  for (int kind = 1; kind <= 4; ++kind) LoadAddonMenus(m_Defs, list, kind, GetAddonLanguage(), m_strMenuFolder);
  std::vector<CAddonInfo> infos;
  const int ran = GetAddonInfo(m_Defs, list, function->m_strFunctionId, infos, m_strScriptFolder);
  int row = 0;
  for (const CAddonInfo& info : infos) {
    m_List.InsertItem(row, info.m_strFile);
    const CString* texts[] = {&info.m_strVersion, &info.m_strCompany, &info.m_strDescription, &info.m_strSupport,
                              &info.m_strSixth};
    int column = 1;
    for (const CString* t : texts) m_List.SetItemText(row, column++, *t);
    ++row;
  }
  // A script that could not run has been reported once already; it offers no help either.
  GetDlgItem(IDC_API_HELP)->EnableWindow(ran && HasAddonHelp(*function, m_strScriptFolder));
}

void CExternalAPIInfoDlg::OnHelpButton() {
  HTREEITEM item = m_Tree.GetSelectedItem();
  // A root's data is a list number and must not be used as a function pointer.
  if (!item || !m_Tree.GetParentItem(item)) return;
  CallAddonHelp(*reinterpret_cast<const CAddonFunction*>(m_Tree.GetItemData(item)), m_strScriptFolder);
}
