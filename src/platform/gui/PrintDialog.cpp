/*
 * Runs the print and page-setup dialogs on toolkit widgets and keeps the outcome in m_pd as
 * global-memory blocks. DoModal loads missing settings through GetDefaults, copies the DEVMODE
 * onto a QPrinter with Apply, lets a dialog edit that printer, then converts it back with
 * DevModeOf, Store and StoreDevNames. The handles are the lasting state and the QPrinter a
 * temporary one. CreatePrinterDC works from the handles and the document name alone, so the blocks
 * must be stored before it is called. Without a usable system printer, output falls back on a PDF
 * file.
 */
#include "PrintDialog.h"

#include <sys/stat.h>

#include "FileSystem.h"
#include "HeadlessPlatform.h"
#include "PrintDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <memory>

#include "AppGui.h"
#include "WinApp.h"
#include "GdiQt.h"
#include "WndImpl.h"
#include "Saturated.h"

IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

BOOL (*CPrintDialog::s_pfnAnswer)(CPrintDialog*) = nullptr;

namespace {

// A printer without a name counts as PDF too, so a machine with no printer installed takes the
// same path.
bool IsPdfPrinter(const QPrinter& printer) {
  return printer.outputFormat() == QPrinter::PdfFormat || printer.printerName().isEmpty();
}

// The printer's settings as a DEVMODE.
DEVMODE DevModeOf(const QPrinter& printer) {
  DEVMODE dm{};
  QCopyText(IsPdfPrinter(printer) ? QStr(PDF_PRINTER_NAME) : printer.printerName(), dm.dmDeviceName, CCHDEVICENAME);
  dm.dmSize = sizeof(DEVMODE);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_COLOR;
  const QPageLayout layout = printer.pageLayout();
  dm.dmOrientation = layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  // A page size without a paper number is stored as 0 although DM_PAPERSIZE stays set. Apply
  // accepts only positive numbers and then falls back on the width and length.
  const int nPaper = QGdiDmPaperFromPageSizeId(layout.pageSize().id());
  dm.dmPaperSize = static_cast<short>(nPaper > 0 ? nPaper : 0);
  const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
  // Tenths of a millimetre, with 0.5 added to round: A4's 210 by 297 mm gives 2100 and 2970. The
  // page size is not turned for landscape; only dmOrientation carries that.
  dm.dmPaperWidth = static_cast<short>(SaturatedLong(mm.width() * 10 + 0.5));
  dm.dmPaperLength = static_cast<short>(SaturatedLong(mm.height() * 10 + 0.5));
  dm.dmCopies = static_cast<short>(std::max(1, printer.copyCount()));
  dm.dmColor = printer.colorMode() == QPrinter::Color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
  dm.dmScale = 100;
  return dm;
}

// A DEVMODE's settings on a printer; the PDF printer writes the file strOutput.
void Apply(QPrinter& printer, const DEVMODE& dm, const CString& strOutput) {
  // The name may fill the whole array with no terminator, so the search is bounded by
  // CCHDEVICENAME.
  const QString name = QString::fromUtf16(dm.dmDeviceName, static_cast<qsizetype>(std::find(dm.dmDeviceName, dm.dmDeviceName + CCHDEVICENAME, 0) - dm.dmDeviceName));
  // A printer that is named but no longer installed ends in the PDF branch, as does an empty name.
  if (!name.isEmpty() && name != QStr(PDF_PRINTER_NAME) && !QPrinterInfo::printerInfo(name).isNull()) {
    printer.setPrinterName(name);
  } else {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStr(strOutput));
  }
  // The paper number wins over the dimensions, which count only when it is absent or 0. A positive
  // number the lookup does not know leaves the printer's page size as it was.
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
  // A block that is large enough is reused and the handle stays the same; otherwise the old handle
  // is freed, and copies of it become invalid. After a failed allocation h is null, which
  // GetDefaults reports as FALSE.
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

// Reads one of the names in a DEVNAMES block; the member pointer picks which offset to follow.
// Offsets count characters, so the block is read as an array of WCHAR.
CString NameAt(HGLOBAL h, WORD DEVNAMES::*pOffset) {
  if (h == nullptr) return CString();
  const auto* p = static_cast<const WCHAR*>(GlobalLock(h));
  if (p == nullptr) return CString();
  const size_t nChars = GlobalSize(h) / sizeof(WCHAR);
  const size_t at = reinterpret_cast<const DEVNAMES*>(p)->*pOffset;
  CString s;
  // The block's size bounds both the start and the search for the terminator, so an offset past
  // the end yields an empty string and a name without a terminator stops at the block's end.
  if (at < nChars) s = CString(p + at, static_cast<int>(std::find(p + at, p + nChars, 0) - (p + at)));
  GlobalUnlock(h);
  return s;
}

// Paper and orientation for a printer the toolkit's page setup refuses (the PDF printer).
class QPaperDialog : public QDialog {
 public:
  QPaperDialog(QPrinter* pPrinter, QWidget* pParent) : QDialog(pParent), m_pPrinter(pPrinter) {
    setWindowTitle(u"Page Setup"_qs);
    auto* form = new QFormLayout;
    m_pPaper = new QComboBox(this);
    for (QPageSize::PageSizeId id : {QPageSize::A4, QPageSize::A3, QPageSize::A5, QPageSize::Letter, QPageSize::Legal})
      m_pPaper->addItem(QPageSize::name(id), static_cast<int>(id));
    const QPageSize current = pPrinter->pageLayout().pageSize();
    // A known size outside the five offered is added to the list, so that OK without a change
    // keeps it.
    if (current.id() != QPageSize::Custom && m_pPaper->findData(static_cast<int>(current.id())) < 0)
      m_pPaper->addItem(current.name(), static_cast<int>(current.id()));
    // A size that is not in the list gives -1, which max turns into the first entry, A4.
    m_pPaper->setCurrentIndex(std::max(0, m_pPaper->findData(static_cast<int>(current.id()))));
    form->addRow(u"&Paper size:"_qs, m_pPaper);
    m_pPortrait = new QRadioButton(u"P&ortrait"_qs, this);
    m_pLandscape = new QRadioButton(u"&Landscape"_qs, this);
    (pPrinter->pageLayout().orientation() == QPageLayout::Landscape ? m_pLandscape : m_pPortrait)->setChecked(true);
    auto* turn = new QVBoxLayout;
    turn->addWidget(m_pPortrait);
    turn->addWidget(m_pLandscape);
    form->addRow(u"Orientation:"_qs, turn);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(buttons);
  }
  // The printer is changed only here, so Cancel leaves it as it was.
  void accept() override {
    m_pPrinter->setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(m_pPaper->currentData().toInt())));
    m_pPrinter->setPageOrientation(m_pLandscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
    QDialog::accept();
  }

 private:
  QPrinter* m_pPrinter;
  QComboBox* m_pPaper;
  QRadioButton* m_pPortrait;
  QRadioButton* m_pLandscape;
};

// F1 on the dialog asks for help.
class QHelpKeyFilter : public QObject {
 public:
  explicit QHelpKeyFilter(CPrintDialog* p) : m_p(p) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // The filter sits on the dialog itself, so F1 arrives once a focused child has let it pass.
    // Returning true consumes the key.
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
  return name.isEmpty() ? CString(PDF_PRINTER_NAME) : CStr(name);
}

void QSystemDefaultPrinter(CString& strDevice, DEVMODE& devMode) {
  strDevice = QDefaultPrinterName();
  QPrinter printer(QPrinter::HighResolution);
  // Size and orientation are set explicitly so that the result does not depend on the toolkit's
  // defaults.
  if (strDevice == PDF_PRINTER_NAME) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
  } else {
    printer.setPrinterName(QStr(strDevice));
  }
  devMode = DevModeOf(printer);
  // DevModeOf leaves the print quality out, so the PDF printer's resolution is added to the
  // finished DEVMODE.
  if (strDevice == PDF_PRINTER_NAME) {
    devMode.dmFields |= DM_PRINTQUALITY;
    devMode.dmPrintQuality = 600;
  }
}

// Makes the PDF printer the application's default unless it has one. The DEVMODE is filled by
// hand, without asking the system for a printer or creating a QPrinter.
void QOfferPdfPrinter() {
  if (HasDefaultPrinter()) return;
  DEVMODE dm{};
  QCopyText(QStr(PDF_PRINTER_NAME), dm.dmDeviceName, CCHDEVICENAME);
  dm.dmSize = sizeof(DEVMODE);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_COLOR | DM_PRINTQUALITY;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  const int nPaper = QGdiDmPaperFromPageSizeId(QPageSize::A4);
  dm.dmPaperSize = static_cast<short>(nPaper > 0 ? nPaper : 0);
  dm.dmPaperWidth = 2100;
  dm.dmPaperLength = 2970;
  dm.dmCopies = 1;
  dm.dmColor = DMCOLOR_COLOR;
  dm.dmScale = 100;
  dm.dmPrintQuality = 600;
  SetDefaultPrinter(CString(PDF_PRINTER_NAME), &dm);
}

void QOfferDefaultPrinter() {
  if (HasDefaultPrinter()) return;
  CString device;
  DEVMODE mode;
  QSystemDefaultPrinter(device, mode);
  SetDefaultPrinter(device, &mode);
}

namespace {
// Empty means that the user's documents folder is used.
CString g_strPdfFolder;
}  // namespace

void QSetPdfOutputFolder(const CString& strFolder) { g_strPdfFolder = strFolder; }

// Builds folder, base name and extension: the title "Plans/Report.v2.txt" becomes "Report.v2.pdf"
// in the chosen folder. It does not check whether that file exists already.
CString QDefaultPdfFileName(const CString& strDocTitle) {
  // Worked out on the names as the file system holds them: a folder whose bytes are no text, or that
  // holds a backslash, is a folder like any other.
  CString folder = g_strPdfFolder.IsEmpty() ? CStr(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                            : g_strPdfFolder;
  struct stat st {};
  if (folder.IsEmpty() || ::stat(QPathToNative(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    folder = CStr(QDir::currentPath());
  if (folder.Right(1) != u"/") folder += u"/";
  // The title's last name without its extension, and nothing in it that would leave the folder.
  CString base = strDocTitle;
  // Without a slash ReverseFind gives -1, so Mid starts at 0 and keeps the whole title.
  base = base.Mid(base.ReverseFind(u'/') + 1);
  base.Replace(static_cast<WCHAR>(0xDC5C), u'_');
  base.Replace(u'\\', u'_');
  // A dot in first place starts a name rather than an extension: ".notes" stays whole and gives
  // ".notes.pdf".
  if (const int dot = base.ReverseFind(u'.'); dot > 0) base = base.Left(dot);
  // Starts true so that an empty name counts as well. The title "..." is cut to ".." above and
  // becomes "Untitled" here.
  bool bDots = true;
  for (WCHAR c : base.str()) bDots = bDots && c == u'.';
  if (bDots) base = u"Untitled";  // empty, or only dots
  return folder + base + u".pdf";
}

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd) {
  m_pParentWnd = pParentWnd;
  m_pd.lStructSize = sizeof(PRINTDLG);
  m_pd.hwndOwner = pParentWnd ? pParentWnd->m_hWnd : nullptr;
  // A print dialog asks for a printer context in every case, a setup dialog only when the caller's
  // flags do.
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
  // The application's printer, else the one the system offers.
  CString device;
  DEVMODE dm;
  if (!GetDefaultPrinter(device, dm)) QSystemDefaultPrinter(device, dm);
  Store(m_pd.hDevMode, &dm, sizeof(dm));
  // The PDF file is named after m_strDocName, so the title must be set before this call. Other
  // printers get an empty port name.
  StoreDevNames(m_pd.hDevNames, CString(DEFAULT_PRINTER_DRIVER), device,
                device == PDF_PRINTER_NAME ? QDefaultPdfFileName(m_strDocName) : CString());
  // Comes after both blocks are stored, because CreatePrinterDC reads the device, port and
  // settings from them.
  if (m_pd.Flags & PD_RETURNDC) {
    if (m_pd.hDC != nullptr) ::DeleteDC(m_pd.hDC);
    m_pd.hDC = CreatePrinterDC();
  }
  return m_pd.hDevMode != nullptr;
}

// The pointer is returned locked: each caller must balance it with GlobalUnlock on m_pd.hDevMode,
// as the methods here do.
LPDEVMODE CPrintDialog::GetDevMode() const {
  return m_pd.hDevMode != nullptr ? static_cast<LPDEVMODE>(GlobalLock(m_pd.hDevMode)) : nullptr;
}

CString CPrintDialog::GetDeviceName() const { return NameAt(m_pd.hDevNames, &DEVNAMES::wDeviceOffset); }
CString CPrintDialog::GetDriverName() const { return NameAt(m_pd.hDevNames, &DEVNAMES::wDriverOffset); }
CString CPrintDialog::GetPortName() const { return NameAt(m_pd.hDevNames, &DEVNAMES::wOutputOffset); }

// PD_USEDEVMODECOPIES decides which count is valid: the DEVMODE's (1 without a DEVMODE) or
// nCopies.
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
  CString device = GetDeviceName();
  DEVMODE dm{};
  const LPDEVMODE pdm = GetDevMode();
  if (pdm != nullptr) {
    // A copy lets the block be unlocked at once. The name in DEVNAMES takes precedence, and the
    // DEVMODE's is used only when that one is empty.
    dm = *pdm;
    GlobalUnlock(m_pd.hDevMode);
    if (device.IsEmpty()) device = CString(dm.dmDeviceName);
  }
  if (device.IsEmpty() || device == PDF_PRINTER_NAME) {
    // The file is only written once a document starts on the context.
    CString path = GetPortName();
    if (path.IsEmpty()) path = QDefaultPdfFileName(m_strDocName);
    return QGdiCreatePdfPrinterDC(path, pdm != nullptr ? &dm : nullptr);
  }
  auto pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (pdm != nullptr) Apply(*pPrinter, dm, CString());
  const int nDpi = pPrinter->resolution();
  HDC hdc = QGdiCreatePrinterDC(pPrinter.get(), nDpi, TRUE);
  // On success the context goes on using the printer, so the unique_ptr lets go of it; on failure
  // the printer is deleted here.
  if (hdc != nullptr) pPrinter.release();
  return hdc;
}

// F1 tries WM_HELP first, and a nonzero result ends the matter. A result of 0, or the Help button,
// leads to WM_COMMANDHELP. Both go straight into WindowProc, so no window handle is needed.
void CPrintDialog::OnHelpRequested(BOOL bKey) {
  if (bKey) {
    HELPINFO info{sizeof(HELPINFO), 1 /*HELPINFO_WINDOW*/, 0, nullptr, 0, {0, 0}};
    if (WindowProc(WM_HELP, 0, reinterpret_cast<LPARAM>(&info)) != 0) return;
  }
  WindowProc(WM_COMMANDHELP, 0, 0);
}

INT_PTR CPrintDialog::DoModal() {
  QEnsureApplication();
  // Checked before s_pfnAnswer, so an unattended run cancels even when an answer function is set.
  if (QIsUnattended()) {
    QReportUnanswered(CString(u"Print"));
    return IDCANCEL;
  }
  // Handles supplied by the caller are kept. PD_RETURNDC is taken out for the call because finish
  // creates the context from the final settings; one made now would only be thrown away.
  if (m_pd.hDevMode == nullptr) {
    const DWORD keep = m_pd.Flags;
    m_pd.Flags &= ~PD_RETURNDC;
    GetDefaults();
    m_pd.Flags = keep;
  }
  // Shared by the answer function and the shown dialog. It reads the choice from m_pd, so the
  // blocks must be up to date before it runs.
  auto finish = [this] {
    // The choice becomes the application's printer, so later printing and previews start from it.
    if (HasDefaultPrinter())
      if (const LPDEVMODE pdm = GetDevMode()) {
        const DEVMODE dm = *pdm;
        GlobalUnlock(m_pd.hDevMode);
        SetDefaultPrinter(GetDeviceName(), &dm);
      }
    if (m_pd.Flags & PD_RETURNDC) {
      // A context from an earlier call reflects the old settings, so it is replaced.
      if (m_pd.hDC != nullptr) ::DeleteDC(m_pd.hDC);
      m_pd.hDC = CreatePrinterDC();
    }
    return IDOK;
  };
  if (s_pfnAnswer != nullptr) return s_pfnAnswer(this) ? finish() : IDCANCEL;

  // The dialogs keep a pointer to this printer. It is declared before dlg and therefore outlives
  // it.
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QStr(m_strDocName));
  if (const LPDEVMODE pdm = GetDevMode()) {
    const DEVMODE dm = *pdm;
    GlobalUnlock(m_pd.hDevMode);
    CString path = GetPortName();
    if (path.IsEmpty()) path = QDefaultPdfFileName(m_strDocName);
    // The path matters only when Apply chooses PDF output; an installed printer ignores it.
    Apply(printer, dm, path);
  }
  CWnd* pOwner = m_pParentWnd;
  if (pOwner == nullptr) {
    CWinApp* app = AfxGetApp();
    pOwner = app ? app->m_pMainWnd : nullptr;
  }
  // An owner without a live window gives a null parent, and the dialog is then shown without one.
  QWndImpl* pOwnerImpl = pOwner != nullptr && IsWindow(pOwner->m_hWnd) ? pOwner->QImpl() : nullptr;
  QWidget* parent = pOwnerImpl != nullptr && pOwnerImpl->outer ? pOwnerImpl->outer->window() : nullptr;

  std::unique_ptr<QDialog> dlg;
  if (m_pd.Flags & PD_PRINTSETUP) {
    if (IsPdfPrinter(printer)) dlg = std::make_unique<QPaperDialog>(&printer, parent);
    else dlg = std::make_unique<QPageSetupDialog>(&printer, parent);
  } else {
    auto pd = std::make_unique<QPrintDialog>(&printer, parent);
    // The PD_ flags forbid where the toolkit's options permit, hence the negations.
    pd->setOption(QAbstractPrintDialog::PrintSelection, !(m_pd.Flags & PD_NOSELECTION));
    pd->setOption(QAbstractPrintDialog::PrintPageRange, !(m_pd.Flags & PD_NOPAGENUMS));
    // The PDF printer prints to a file: its file name stays offered.
    pd->setOption(QAbstractPrintDialog::PrintToFile, IsPdfPrinter(printer) ||
                                                         !(m_pd.Flags & (PD_HIDEPRINTTOFILE | PD_DISABLEPRINTTOFILE)));
    if (!(m_pd.Flags & PD_NOPAGENUMS)) {
      pd->setMinMax(m_pd.nMinPage, m_pd.nMaxPage);
      // The range is passed on only when one is chosen, so the constructor's 0xFFFF values
      // otherwise stay out of the dialog.
      if (m_pd.Flags & PD_PAGENUMS) pd->setFromTo(m_pd.nFromPage, m_pd.nToPage);
    }
    dlg = std::move(pd);
  }
  QHelpKeyFilter helpKey(this);
  if (m_pd.Flags & PD_SHOWHELP) {
    // A dialog without a button box gets no Help button, but F1 still works through the filter
    // installed below.
    if (auto* buttons = dlg->findChild<QDialogButtonBox*>()) {
      buttons->addButton(QDialogButtonBox::Help);
      QObject::connect(buttons, &QDialogButtonBox::helpRequested, [this] { OnHelpRequested(FALSE); });
    }
    dlg->installEventFilter(&helpKey);
  }
  // Cancel returns before the blocks are rewritten, so m_pd still holds the settings the dialog
  // started from.
  if (dlg->exec() != QDialog::Accepted) return IDCANCEL;

  const DEVMODE dm = DevModeOf(printer);
  Store(m_pd.hDevMode, &dm, sizeof(dm));
  // The device name is taken from the new DEVMODE, so both blocks name the same printer. For PDF
  // the port carries the file name chosen in the dialog.
  StoreDevNames(m_pd.hDevNames, CString(DEFAULT_PRINTER_DRIVER), CString(dm.dmDeviceName),
                IsPdfPrinter(printer) ? CStr(printer.outputFileName()) : CString());
  if (!(m_pd.Flags & PD_PRINTSETUP)) {
    // Both flags are cleared first, so PrintAll holds unless one is set again. Choosing pages 3 to
    // 5 sets PD_PAGENUMS, and GetFromPage and GetToPage then return 3 and 5 instead of -1.
    m_pd.Flags &= ~(PD_PAGENUMS | PD_SELECTION);
    if (printer.printRange() == QPrinter::PageRange) {
      m_pd.Flags |= PD_PAGENUMS;
      m_pd.nFromPage = static_cast<WORD>(printer.fromPage());
      m_pd.nToPage = static_cast<WORD>(printer.toPage());
    } else if (printer.printRange() == QPrinter::Selection) {
      m_pd.Flags |= PD_SELECTION;
    }
    // The DEVMODE already carries the count; storing it here too lets GetCopies answer without
    // PD_USEDEVMODECOPIES.
    m_pd.nCopies = static_cast<WORD>(std::max(1, printer.copyCount()));
  }
  return finish();
}
