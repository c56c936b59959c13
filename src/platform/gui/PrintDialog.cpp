#include "PrintDialog.h"
#include "PrintDlg.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cstring>
#include <memory>

#include "AppGui.h"
#include "WinApp.h"
#include "GdiQt.h"
#include "WndImpl.h"

IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

BOOL (*CPrintDialog::s_pfnAnswer)(CPrintDialog*) = nullptr;

namespace {

// The printer's settings as a DEVMODE.
DEVMODE DevModeOf(const QPrinter& printer) {
  DEVMODE dm{};
  QCopyText(printer.printerName().isEmpty() ? u"PDF"_qs : printer.printerName(), dm.dmDeviceName, CCHDEVICENAME);
  dm.dmSize = sizeof(DEVMODE);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_COLOR;
  const QPageLayout layout = printer.pageLayout();
  dm.dmOrientation = layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  const int nPaper = QGdiDmPaperFromPageSizeId(layout.pageSize().id());
  dm.dmPaperSize = static_cast<short>(nPaper > 0 ? nPaper : 0);
  const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
  dm.dmPaperWidth = static_cast<short>(mm.width() * 10 + 0.5);
  dm.dmPaperLength = static_cast<short>(mm.height() * 10 + 0.5);
  dm.dmCopies = static_cast<short>(std::max(1, printer.copyCount()));
  dm.dmColor = printer.colorMode() == QPrinter::Color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
  dm.dmScale = 100;
  return dm;
}

// A DEVMODE's settings on a printer.
void Apply(QPrinter& printer, const DEVMODE& dm) {
  const QString name = QString::fromUtf16(dm.dmDeviceName, static_cast<qsizetype>(std::find(dm.dmDeviceName, dm.dmDeviceName + CCHDEVICENAME, 0) - dm.dmDeviceName));
  if (!name.isEmpty() && name != u"PDF"_qs && QPrinterInfo::printerInfo(name).isNull() == false) printer.setPrinterName(name);
  if ((dm.dmFields & DM_PAPERSIZE) && dm.dmPaperSize > 0) {
    const int id = QGdiPageSizeIdFromDmPaper(dm.dmPaperSize);
    if (id >= 0) printer.setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(id)));
  } else if ((dm.dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) && dm.dmPaperWidth > 0 && dm.dmPaperLength > 0) {
    printer.setPageSize(QPageSize(QSizeF(dm.dmPaperWidth / 10.0, dm.dmPaperLength / 10.0), QPageSize::Millimeter));
  }
  if (dm.dmFields & DM_ORIENTATION)
    printer.setPageOrientation(dm.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait);
  if ((dm.dmFields & DM_COPIES) && dm.dmCopies > 0) printer.setCopyCount(dm.dmCopies);
  if (dm.dmFields & DM_COLOR) printer.setColorMode(dm.dmColor == DMCOLOR_MONOCHROME ? QPrinter::GrayScale : QPrinter::Color);
}

// Replaces the handle's contents with the bytes (a new handle when it is null or too small).
void Store(HGLOBAL& h, const void* pData, size_t nBytes) {
  if (h != nullptr && GlobalSize(h) < nBytes) {
    GlobalFree(h);
    h = nullptr;
  }
  if (h == nullptr) h = GlobalAlloc(GHND, nBytes);
  if (h == nullptr) return;
  if (void* p = GlobalLock(h)) {
    std::memcpy(p, pData, nBytes);
    GlobalUnlock(h);
  }
}

CString NameAt(HGLOBAL h, WORD DEVNAMES::*pOffset) {
  if (h == nullptr) return CString();
  const auto* p = static_cast<const WCHAR*>(GlobalLock(h));
  if (p == nullptr) return CString();
  const size_t nChars = GlobalSize(h) / sizeof(WCHAR);
  const size_t at = reinterpret_cast<const DEVNAMES*>(p)->*pOffset;
  CString s;
  if (at < nChars) s = CString(p + at, static_cast<int>(std::find(p + at, p + nChars, 0) - (p + at)));
  GlobalUnlock(h);
  return s;
}

// F1 on the dialog asks for help.
class QHelpKeyFilter : public QObject {
 public:
  explicit QHelpKeyFilter(CPrintDialog* p) : m_p(p) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1) {
      m_p->OnHelpRequested(TRUE);
      return true;
    }
    return false;
  }
  CPrintDialog* m_p;
};

}  // namespace

CString QDefaultPrinterName() {
  QEnsureApplication();
  const QString name = QPrinterInfo::defaultPrinterName();
  return name.isEmpty() ? CString(u"PDF") : CStr(name);
}

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd) {
  m_pParentWnd = pParentWnd;
  m_pd.lStructSize = sizeof(PRINTDLG);
  m_pd.hwndOwner = pParentWnd ? pParentWnd->m_hWnd : nullptr;
  m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : 0) | (bPrintSetupOnly ? 0 : PD_RETURNDC);
  m_pd.nFromPage = m_pd.nToPage = 0xFFFF;
  m_pd.nMinPage = 1;
  m_pd.nMaxPage = 0xFFFF;
  m_pd.nCopies = 1;
}

CPrintDialog::~CPrintDialog() {
  if (m_pd.hDC != nullptr) ::DeleteDC(m_pd.hDC);
  if (m_pd.hDevMode != nullptr) GlobalFree(m_pd.hDevMode);
  if (m_pd.hDevNames != nullptr) GlobalFree(m_pd.hDevNames);
}

BOOL CPrintDialog::GetDefaults() {
  QEnsureApplication();
  QPrinter printer(QPrinter::HighResolution);
  const DEVMODE dm = DevModeOf(printer);
  Store(m_pd.hDevMode, &dm, sizeof(dm));
  StoreDevNames(m_pd.hDevNames, CString(), CString(dm.dmDeviceName));
  if (m_pd.Flags & PD_RETURNDC) {
    if (m_pd.hDC != nullptr) ::DeleteDC(m_pd.hDC);
    m_pd.hDC = CreatePrinterDC();
  }
  return m_pd.hDevMode != nullptr;
}

LPDEVMODE CPrintDialog::GetDevMode() const {
  return m_pd.hDevMode != nullptr ? static_cast<LPDEVMODE>(GlobalLock(m_pd.hDevMode)) : nullptr;
}

CString CPrintDialog::GetDeviceName() const { return NameAt(m_pd.hDevNames, &DEVNAMES::wDeviceOffset); }
CString CPrintDialog::GetDriverName() const { return NameAt(m_pd.hDevNames, &DEVNAMES::wDriverOffset); }
CString CPrintDialog::GetPortName() const { return NameAt(m_pd.hDevNames, &DEVNAMES::wOutputOffset); }

int CPrintDialog::GetCopies() const {
  if (m_pd.Flags & PD_USEDEVMODECOPIES) {
    const LPDEVMODE pdm = GetDevMode();
    const int n = pdm != nullptr ? pdm->dmCopies : 1;
    if (pdm != nullptr) GlobalUnlock(m_pd.hDevMode);
    return n;
  }
  return m_pd.nCopies;
}

HDC CPrintDialog::CreatePrinterDC() {
  QEnsureApplication();
  auto pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (const LPDEVMODE pdm = GetDevMode()) {
    Apply(*pPrinter, *pdm);
    GlobalUnlock(m_pd.hDevMode);
  }
  const int nDpi = pPrinter->resolution();
  HDC hdc = QGdiCreatePrinterDC(pPrinter.get(), nDpi, TRUE);
  if (hdc != nullptr) pPrinter.release();
  return hdc;
}

void CPrintDialog::OnHelpRequested(BOOL bKey) {
  if (bKey) {
    HELPINFO info{sizeof(HELPINFO), 1 /*HELPINFO_WINDOW*/, 0, nullptr, 0, {0, 0}};
    if (WindowProc(WM_HELP, 0, reinterpret_cast<LPARAM>(&info)) != 0) return;
  }
  WindowProc(WM_COMMANDHELP, 0, 0);
}

INT_PTR CPrintDialog::DoModal() {
  QEnsureApplication();
  if (m_pd.hDevMode == nullptr) {
    const DWORD keep = m_pd.Flags;
    m_pd.Flags &= ~PD_RETURNDC;
    GetDefaults();
    m_pd.Flags = keep;
  }
  auto finish = [this] {
    if (m_pd.Flags & PD_RETURNDC) {
      if (m_pd.hDC != nullptr) ::DeleteDC(m_pd.hDC);
      m_pd.hDC = CreatePrinterDC();
    }
    return IDOK;
  };
  if (s_pfnAnswer != nullptr) return s_pfnAnswer(this) ? finish() : IDCANCEL;

  QPrinter printer(QPrinter::HighResolution);
  if (const LPDEVMODE pdm = GetDevMode()) {
    Apply(printer, *pdm);
    GlobalUnlock(m_pd.hDevMode);
  }
  CWnd* pOwner = m_pParentWnd;
  if (pOwner == nullptr) {
    CWinApp* app = AfxGetApp();
    pOwner = app ? app->m_pMainWnd : nullptr;
  }
  QWndImpl* pOwnerImpl = pOwner != nullptr && IsWindow(pOwner->m_hWnd) ? pOwner->QImpl() : nullptr;
  QWidget* parent = pOwnerImpl != nullptr && pOwnerImpl->outer ? pOwnerImpl->outer->window() : nullptr;

  std::unique_ptr<QDialog> dlg;
  if (m_pd.Flags & PD_PRINTSETUP) {
    dlg = std::make_unique<QPageSetupDialog>(&printer, parent);
  } else {
    auto pd = std::make_unique<QPrintDialog>(&printer, parent);
    pd->setOption(QAbstractPrintDialog::PrintSelection, !(m_pd.Flags & PD_NOSELECTION));
    pd->setOption(QAbstractPrintDialog::PrintPageRange, !(m_pd.Flags & PD_NOPAGENUMS));
    pd->setOption(QAbstractPrintDialog::PrintToFile, !(m_pd.Flags & (PD_HIDEPRINTTOFILE | PD_DISABLEPRINTTOFILE)));
    if (!(m_pd.Flags & PD_NOPAGENUMS)) {
      pd->setMinMax(m_pd.nMinPage, m_pd.nMaxPage);
      if (m_pd.Flags & PD_PAGENUMS) pd->setFromTo(m_pd.nFromPage, m_pd.nToPage);
    }
    dlg = std::move(pd);
  }
  QHelpKeyFilter helpKey(this);
  if (m_pd.Flags & PD_SHOWHELP) {
    if (auto* buttons = dlg->findChild<QDialogButtonBox*>()) {
      buttons->addButton(QDialogButtonBox::Help);
      QObject::connect(buttons, &QDialogButtonBox::helpRequested, [this] { OnHelpRequested(FALSE); });
    }
    dlg->installEventFilter(&helpKey);
  }
  if (dlg->exec() != QDialog::Accepted) return IDCANCEL;

  const DEVMODE dm = DevModeOf(printer);
  Store(m_pd.hDevMode, &dm, sizeof(dm));
  StoreDevNames(m_pd.hDevNames, CString(), CString(dm.dmDeviceName));
  if (!(m_pd.Flags & PD_PRINTSETUP)) {
    m_pd.Flags &= ~(PD_PAGENUMS | PD_SELECTION);
    if (printer.printRange() == QPrinter::PageRange) {
      m_pd.Flags |= PD_PAGENUMS;
      m_pd.nFromPage = static_cast<WORD>(printer.fromPage());
      m_pd.nToPage = static_cast<WORD>(printer.toPage());
    } else if (printer.printRange() == QPrinter::Selection) {
      m_pd.Flags |= PD_SELECTION;
    }
    m_pd.nCopies = static_cast<WORD>(std::max(1, printer.copyCount()));
  }
  return finish();
}
