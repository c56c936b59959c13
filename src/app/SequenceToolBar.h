// The sequence toolbar: the recipes of the imported sequence and, for the chosen recipe, its sites and
// its statistical summary; picking a site saves the open document and opens the site's.
#pragma once

#include <vector>

#include "Controls.h"
#include "Sequence.h"
#include "ToolBar.h"

namespace Z42 {

class CSequenceToolBar : public CDialogBar {
 public:
  CSequenceToolBar() = default;

  // The bar of the template, its items moved right to leave the gripper its room.
  BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID);

  // Copies the sequence, lists its recipes and picks the first.
  void SetSequence(const Sequence& sequence);
  const Sequence& GetSequence() const { return m_sequence; }
  // The site list of the chosen recipe, the first picked and opened.
  void OnRecipeChange();
  // Saves the open document and opens the chosen site's, unless it is the one open.
  void OnSiteChange();

  CComboBox m_recipes;
  CComboBox m_sites;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnPaint();
  void OnMouseMove(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  Sequence m_sequence;
  std::vector<ScanData> m_scans;
};

// Pixels left of the bar's items: its left border and the gripper.
constexpr int kSequenceGripperRoom = 13;

// The entry of the site list that names a scan: "Statistical Summary" for a recipe's statistics
// document, else "<folder> - <file name>".
CString FormatSiteEntry(const ScanData& scan);

}  // namespace Z42
