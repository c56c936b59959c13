/*
 * Moves chart options between the dialogs' public members and their controls. Checks, radios and
 * texts go both ways through DoDataExchange, while the colour boxes are filled from the members in
 * OnInitDialog and only read back in the exchange. The symbol buttons have their own exchange, and
 * small helpers shared by both dialogs do this work. The members therefore have to be set before
 * the dialog is shown.
 */
#include "StatChartOptionDlgs.h"

#include "MsgMap.h"
#include "Resources.h"
#include "resource.h"

namespace {

constexpr int kColourEntries = 40;

// The symbol buttons in the order of the symbol index, with their pictures.
constexpr UINT kSymbolButtons[7] = {IDC_GRAPH_SYMBOL_0, IDC_GRAPH_SYMBOL_1, IDC_GRAPH_SYMBOL_2, IDC_GRAPH_SYMBOL_3,
                                    IDC_GRAPH_SYMBOL_4, IDC_GRAPH_SYMBOL_5, IDC_GRAPH_SYMBOL_6};
// Entry i must be the picture of button i in kSymbolButtons, as one index runs through both
// arrays.
constexpr UINT kSymbolIcons[7] = {IDI_GRAPH_SYMBOL_0, IDI_GRAPH_SYMBOL_1, IDI_GRAPH_SYMBOL_2, IDI_GRAPH_SYMBOL_3,
                                  IDI_GRAPH_SYMBOL_4, IDI_GRAPH_SYMBOL_5, IDI_GRAPH_SYMBOL_6};

void SetSymbolIcons(CDialog* pDlg) {
  for (int i = 0; i < 7; ++i)
    if (CWnd* button = pDlg->GetDlgItem(static_cast<int>(kSymbolButtons[i])))
      button->SendMessage(BM_SETIMAGE, IMAGE_ICON,
                          reinterpret_cast<LPARAM>(::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(kSymbolIcons[i]),
                                                                       IMAGE_ICON, 16, 16, 0)));
}

// 40 blank entries, entry i drawn in standard colour i; -1 selects none.
void FillColours(CColourComboBox& box, int nSelected) {
  box.ResetContent();
  // ExchangeColour reads the row number back as the colour, so row i must stay colour i.
  for (int i = 0; i < kColourEntries; ++i) box.SetItemData(box.AddString(u""), static_cast<DWORD_PTR>(i));
  box.SetCurSel(nSelected >= 0 && nSelected < kColourEntries ? nSelected : -1);
}

// The symbol group's radios are the buttons in index order; DDX_Radio counts them in tab order.
void ExchangeSymbol(CDataExchange* pDX, int& nSymbol) {
  CWnd* dlg = pDX->m_pDlgWnd;
  if (pDX->m_bSaveAndValidate) {
    // Stays -1 when no button is checked, so "no symbol" survives a save.
    nSymbol = -1;
    for (int i = 0; i < 7; ++i)
      if (dlg->IsDlgButtonChecked(static_cast<int>(kSymbolButtons[i]))) nSymbol = i;
    return;
  }
  // Sets every button, not just the chosen one, so an index of -1 clears the whole group.
  for (int i = 0; i < 7; ++i) dlg->CheckDlgButton(static_cast<int>(kSymbolButtons[i]), i == nSymbol ? BST_CHECKED : BST_UNCHECKED);
}

void ExchangeColour(CDataExchange* pDX, CColourComboBox& box, int& nColour) {
  // Nothing happens on load, since FillColours has set the selection. GetCurSel gives -1 with no
  // selection, the same value FillColours takes for none.
  if (pDX->m_bSaveAndValidate) nColour = box.GetCurSel();
}

}  // namespace

// ---- control chart ----

CTrendPlotOptionDlg::CTrendPlotOptionDlg(CWnd* pParent) : CBaseDialog(IDD_TREND_PLOT_OPTIONS, pParent) {
  m_nHelpTopicId = ID_STATISTICS_CONTROL_CHART;
}

BOOL CTrendPlotOptionDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  SetSymbolIcons(this);
  // This order fixes what m_Colours[0] to [3] mean; the fills below and the reads in
  // DoDataExchange rely on it.
  const UINT ids[4] = {IDC_GRAPH_MEAN_COLOUR, IDC_GRAPH_STDDEV_COLOUR, IDC_GRAPH_MINMAX_COLOUR, IDC_GRAPH_UCL_COLOUR};
  for (int i = 0; i < 4; ++i) m_Colours[i].SubclassDlgItem(ids[i], this);
  FillColours(m_Colours[0], m_nMeanLineColour);
  FillColours(m_Colours[1], m_nStdDevLineColour);
  FillColours(m_Colours[2], m_nMinMaxLineColour);
  FillColours(m_Colours[3], m_nControlLimitsColour);
  return TRUE;
}

void CTrendPlotOptionDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_GRAPH_DRAW_CURVE, m_bDrawCurve);
  DDX_Check(pDX, IDC_GRAPH_DRAW_MEAN, m_bDrawMeanLine);
  DDX_Check(pDX, IDC_GRAPH_DRAW_STDDEV, m_bDrawStdDevLimits);
  // DDX_Radio is given the first button of the group and stores a zero-based index, so two sigma
  // is held as 1.
  DDX_Radio(pDX, IDC_GRAPH_SIGMA_1, m_nSigmaMultiple);
  DDX_Check(pDX, IDC_GRAPH_DRAW_MINMAX, m_bDrawMinMaxLimits);
  DDX_Check(pDX, IDC_GRAPH_DRAW_UCL, m_bDrawControlLimits);
  DDX_Check(pDX, IDC_GRAPH_DRAW_POPULATION, m_bDrawPopulationLimits);
  DDX_Check(pDX, IDC_GRAPH_VARIANCE, m_bDisplayVariance);
  DDX_Check(pDX, IDC_GRAPH_YIELD, m_bDisplayYield);
  DDX_Text(pDX, IDC_GRAPH_UCL_EDIT, m_dUpperControlLimit);
  DDX_Text(pDX, IDC_GRAPH_LCL_EDIT, m_dLowerControlLimit);
  DDX_Check(pDX, IDC_GRAPH_DRAW_SYMBOLS, m_bDrawSymbols);
  ExchangeSymbol(pDX, m_nSymbol);
  // Holds a choice, not a point size: ChartSymbolSizeChoice(8) gives 1, and kChartSymbolSizes[1]
  // is 8 again.
  DDX_Radio(pDX, IDC_GRAPH_SIZE_LARGE, m_nSymbolSize);
  // An exchange can run before OnInitDialog has attached the boxes, and reading them then would
  // overwrite the colours. Testing the first is enough, as one loop attaches all four.
  if (m_Colours[0].m_hWnd) {
    ExchangeColour(pDX, m_Colours[0], m_nMeanLineColour);
    ExchangeColour(pDX, m_Colours[1], m_nStdDevLineColour);
    ExchangeColour(pDX, m_Colours[2], m_nMinMaxLineColour);
    ExchangeColour(pDX, m_Colours[3], m_nControlLimitsColour);
  }
}

// ---- scatter plot ----

BEGIN_MESSAGE_MAP(CScatterPlotOptionsDlg, CBaseDialog)
ON_BN_CLICKED(IDC_GRAPH_X_PARAMETER_NAME, &CScatterPlotOptionsDlg::OnAxisChoice)
ON_BN_CLICKED(IDC_GRAPH_X_TEXT_CHOICE, &CScatterPlotOptionsDlg::OnAxisChoice)
ON_BN_CLICKED(IDC_GRAPH_Y_PARAMETER_NAME, &CScatterPlotOptionsDlg::OnAxisChoice)
ON_BN_CLICKED(IDC_GRAPH_Y_TEXT_CHOICE, &CScatterPlotOptionsDlg::OnAxisChoice)
END_MESSAGE_MAP()

CScatterPlotOptionsDlg::CScatterPlotOptionsDlg(CWnd* pParent) : CBaseDialog(IDD_SCATTER_PLOT_OPTIONS, pParent) {
  m_nHelpTopicId = ID_STATISTICS_SCATTER_PLOT;
}

BOOL CScatterPlotOptionsDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  SetSymbolIcons(this);
  m_Colour.SubclassDlgItem(IDC_GRAPH_REGRESSION_COLOUR, this);
  FillColours(m_Colour, m_nRegressionColour);
  // Needed at the start as well, because OnAxisChoice runs only on a click.
  EnableAxisTexts();
  return TRUE;
}

void CScatterPlotOptionsDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_GRAPH_TRACE_REGRESSION, m_bTraceRegression);
  DDX_Check(pDX, IDC_GRAPH_DISPLAY_R2, m_bDisplayR2);
  DDX_Radio(pDX, IDC_GRAPH_X_PARAMETER_NAME, m_nHorizontalName);
  DDX_Text(pDX, IDC_GRAPH_X_TEXT, m_strHorizontalName);
  DDX_Radio(pDX, IDC_GRAPH_Y_PARAMETER_NAME, m_nVerticalName);
  DDX_Text(pDX, IDC_GRAPH_Y_TEXT, m_strVerticalName);
  DDX_Check(pDX, IDC_GRAPH_DRAW_SYMBOLS, m_bDrawSymbols);
  ExchangeSymbol(pDX, m_nSymbol);
  DDX_Radio(pDX, IDC_GRAPH_SIZE_LARGE, m_nSymbolSize);
  // Same guard as in the control chart dialog: the colour is read only once its box is attached.
  if (m_Colour.m_hWnd) ExchangeColour(pDX, m_Colour, m_nRegressionColour);
}

void CScatterPlotOptionsDlg::OnAxisChoice() {
  // EnableAxisTexts looks at the members and not at the radios, so they are refreshed first. This
  // stores the other controls too, which means the members can change before OK.
  UpdateData(TRUE);
  EnableAxisTexts();
}

void CScatterPlotOptionsDlg::EnableAxisTexts() {
  // Only choice 1 opens the text box; 0 and the unset -1 both leave it disabled.
  if (CWnd* x = GetDlgItem(IDC_GRAPH_X_TEXT)) x->EnableWindow(m_nHorizontalName == 1);
  if (CWnd* y = GetDlgItem(IDC_GRAPH_Y_TEXT)) y->EnableWindow(m_nVerticalName == 1);
}
