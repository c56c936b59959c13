/*
 * Lets the user pick a font, starting from a LOGFONTW and writing the choice back into the same
 * m_lf. DoModal asks the answer hook first, then returns IDCANCEL when running unattended, and
 * only otherwise builds a QFontDialog. Cancelling that dialog leaves m_lf and m_cf as they were,
 * because results are copied only after it is accepted.
 */
#include "FontDialog.h"
#include "HeadlessPlatform.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QPushButton>

#include <algorithm>

#include "GdiQt.h"
#include "WinApp.h"
#include "WndImpl.h"

IMPLEMENT_DYNAMIC(CFontDialog, CDialog)

BOOL (*CFontDialog::s_pfnAnswer)(CFontDialog* pDlg) = nullptr;

CFontDialog::CFontDialog(const LOGFONTW* lplfInitial, DWORD dwFlags, CWnd* pParentWnd) : CDialog() {
  m_pParentWnd = pParentWnd;
  if (lplfInitial) m_lf = *lplfInitial;
  m_cf.lStructSize = sizeof(CHOOSEFONT);
  m_cf.hwndOwner = pParentWnd ? pParentWnd->m_hWnd : nullptr;
  // Points at the dialog's own copy, so DoModal does not write to the caller's LOGFONTW; the
  // result has to be read from here.
  m_cf.lpLogFont = &m_lf;
  m_cf.Flags = dwFlags | (lplfInitial ? CF_INITTOLOGFONTSTRUCT : 0);
}

CFontDialog::~CFontDialog() = default;

INT_PTR CFontDialog::DoModal() {
  if (s_pfnAnswer) return s_pfnAnswer(this) ? IDOK : IDCANCEL;
  if (QIsUnattended()) {
    QReportUnanswered(CString(u"Font"));
    return IDCANCEL;
  }
  QEnsureApplication();
  QWidget* owner = nullptr;
  CWnd* pOwner = m_pParentWnd ? m_pParentWnd : (m_cf.hwndOwner ? CWnd::FromHandle(m_cf.hwndOwner) : nullptr);
  if (!pOwner) {
    CWinApp* app = AfxGetApp();
    pOwner = app ? app->m_pMainWnd : nullptr;
  }
  if (pOwner && IsWindow(pOwner->m_hWnd)) {
    CWnd* top = pOwner->GetTopLevelParent();
    if (top && top->QImpl()) owner = top->QImpl()->outer;
  }
  QFont initial = QGdiFontFromLogFont(m_lf);
  QFontDialog::FontDialogOptions options = QFontDialog::DontUseNativeDialog;
  if (m_cf.Flags & CF_TTONLY) options |= QFontDialog::ScalableFonts;
  QFontDialog dlg(initial, owner);
  dlg.setOptions(options);
  dlg.setWindowTitle(QStringLiteral("Font"));
  // A working copy, so a colour picked before the font dialog is cancelled is dropped.
  COLORREF colour = m_cf.rgbColors;
  if ((m_cf.Flags & CF_EFFECTS) && dlg.layout()) {
    // the text colour, which the toolkit's dialog does not offer
    auto* grid = qobject_cast<QGridLayout*>(dlg.layout());
    auto* button = new QPushButton(QStringLiteral("Color..."), &dlg);
    QObject::connect(button, &QPushButton::clicked, &dlg, [&colour, &dlg] {
      const QColor c = QColorDialog::getColor(QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)), &dlg,
                                              QStringLiteral("Color"), QColorDialog::DontUseNativeDialog);
      // An invalid colour means the colour dialog was cancelled.
      if (c.isValid()) colour = RGB(c.red(), c.green(), c.blue());
    });
    if (grid)
      grid->addWidget(button, grid->rowCount(), 0);
    else
      dlg.layout()->addWidget(button);
  }
  dlg.setWindowModality(Qt::ApplicationModal);
  if (dlg.exec() != QDialog::Accepted) return IDCANCEL;
  const QFont f = dlg.selectedFont();
  const int pointSize = f.pointSize() > 0 ? f.pointSize() : 10;
  // Adding 36, half of 72, rounds to the nearest pixel: 11 points give (1056 + 36) / 72 = 15,
  // stored as -15.
  m_lf.lfHeight = -((pointSize * 96 + 36) / 72);  // 96 dots per inch, character height
  m_lf.lfWidth = 0;
  // Weights are reduced to two, so a demi-bold face is stored as 400.
  m_lf.lfWeight = f.weight() >= QFont::Bold ? 700 : 400;
  m_lf.lfItalic = f.italic() ? 1 : 0;
  m_lf.lfUnderline = f.underline() ? 1 : 0;
  m_lf.lfStrikeOut = f.strikeOut() ? 1 : 0;
  // Cutting at 31 leaves the last place to the zero fill below, which supplies the terminator.
  const QString family = f.family().left(31);
  std::fill(std::begin(m_lf.lfFaceName), std::end(m_lf.lfFaceName), u'\0');
  std::copy_n(reinterpret_cast<const char16_t*>(family.utf16()), family.size(), m_lf.lfFaceName);
  m_cf.iPointSize = pointSize * 10;
  m_cf.rgbColors = colour & 0x00FFFFFF;
  return IDOK;
}
