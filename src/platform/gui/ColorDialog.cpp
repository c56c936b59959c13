/*
 * Asks for a colour with Qt's colour dialog and hands it back in m_cc.rgbResult. DoModal tries
 * three ways in order: an unattended run cancels, a set hook answers, and otherwise the dialog is
 * shown. The custom colours go from g_custom to the object at construction and back to g_custom
 * when a shown dialog is accepted.
 */
#include "ColorDialog.h"
#include "HeadlessPlatform.h"

#include <QColorDialog>

#include "WinApp.h"
#include "WndImpl.h"

IMPLEMENT_DYNAMIC(CColorDialog, CDialog)

BOOL (*CColorDialog::s_pfnAnswer)(CColorDialog* pDlg, COLORREF& rColour) = nullptr;

namespace {
// The custom colours live as long as the program, as the system's own dialog keeps them.
COLORREF g_custom[16] = {};
}  // namespace

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : CDialog() {
  m_pParentWnd = pParentWnd;
  for (int i = 0; i < 16; ++i) m_custom[i] = g_custom[i];
  m_cc.lStructSize = sizeof(CHOOSECOLOR);
  m_cc.hwndOwner = pParentWnd ? pParentWnd->m_hWnd : nullptr;
  m_cc.rgbResult = clrInit;
  m_cc.lpCustColors = m_custom;
  // Black (0) does not set CC_RGBINIT, which changes nothing: DoModal starts from black without
  // the flag.
  m_cc.Flags = dwFlags | (clrInit ? CC_RGBINIT : 0);
}

CColorDialog::~CColorDialog() = default;

INT_PTR CColorDialog::DoModal() {
  if (QIsUnattended()) {
    QReportUnanswered(CString(u"Color"));
    return IDCANCEL;
  }
  const COLORREF start = (m_cc.Flags & CC_RGBINIT) ? m_cc.rgbResult : RGB(0, 0, 0);
  if (s_pfnAnswer) {
    COLORREF colour = start;
    if (!s_pfnAnswer(this, colour)) return IDCANCEL;
    m_cc.rgbResult = colour & 0x00FFFFFF;
    return IDOK;
  }
  QEnsureApplication();
  QWidget* owner = nullptr;
  CWnd* pOwner = m_pParentWnd ? m_pParentWnd : (m_cc.hwndOwner ? CWnd::FromHandle(m_cc.hwndOwner) : nullptr);
  if (!pOwner) {
    CWinApp* app = AfxGetApp();
    pOwner = app ? app->m_pMainWnd : nullptr;
  }
  if (pOwner && IsWindow(pOwner->m_hWnd)) {
    CWnd* top = pOwner->GetTopLevelParent();
    if (top && top->QImpl()) owner = top->QImpl()->outer;
  }
  QColorDialog dlg(QColor(GetRValue(start), GetGValue(start), GetBValue(start)), owner);
  dlg.setOption(QColorDialog::DontUseNativeDialog, true);
  dlg.setWindowTitle(QStringLiteral("Color"));
  // Qt keeps one set of custom colours for the whole program, so this dialog's set is loaded
  // before each showing. A caller may point lpCustColors at 16 colours of its own, or at null to
  // leave them out.
  for (int i = 0; i < 16 && m_cc.lpCustColors; ++i) {
    const COLORREF c = m_cc.lpCustColors[i];
    QColorDialog::setCustomColor(i, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
  }
  dlg.setWindowModality(Qt::ApplicationModal);
  if (dlg.exec() != QDialog::Accepted) return IDCANCEL;
  const QColor c = dlg.selectedColor();
  m_cc.rgbResult = RGB(c.red(), c.green(), c.blue());
  for (int i = 0; i < 16 && m_cc.lpCustColors; ++i) {
    const QColor k = QColorDialog::customColor(i);
    m_cc.lpCustColors[i] = g_custom[i] = RGB(k.red(), k.green(), k.blue());
  }
  return IDOK;
}
