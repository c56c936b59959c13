// The print and print-setup dialog over the toolkit's own, with the chosen printer as DEVMODE and
// DEVNAMES handles (GlobalAlloc memory, the dialog's until the caller takes them), and printer
// contexts for it. The dialogs start from the application's printer and, once it has one, make the
// choice its printer. The PDF printer's page setup is the layer's own (the toolkit's refuses it). PD_SHOWHELP adds a Help button: it, and F1, send WM_COMMANDHELP (and WM_HELP for
// F1) through the dialog object's message map, where a derived dialog shows its help.
#pragma once

#include "Clipboard.h"  // HGLOBAL
#include "Dialog.h"
#include "WinGdi.h"

#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_COLLATE 0x00000010
#define PD_PRINTTOFILE 0x00000020
#define PD_PRINTSETUP 0x00000040
#define PD_NOWARNING 0x00000080
#define PD_RETURNDC 0x00000100
#define PD_RETURNIC 0x00000200
#define PD_RETURNDEFAULT 0x00000400
#define PD_SHOWHELP 0x00000800
#define PD_USEDEVMODECOPIES 0x00040000
#define PD_USEDEVMODECOPIESANDCOLLATE 0x00040000
#define PD_DISABLEPRINTTOFILE 0x00080000
#define PD_HIDEPRINTTOFILE 0x00100000
#define PD_NONETWORKBUTTON 0x00200000

#ifndef WM_COMMANDHELP
#define WM_COMMANDHELP 0x0365
#endif

struct PRINTDLG {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;   // a DEVMODE
  HGLOBAL hDevNames;  // a DEVNAMES followed by its texts
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
};

// Offsets, in characters from the start of the structure, of the driver, device and port names.
struct DEVNAMES {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
};
#define DN_DEFAULTPRN 0x0001

class CPrintDialog : public CDialog {
  DECLARE_DYNAMIC(CPrintDialog)
 public:
  explicit CPrintDialog(BOOL bPrintSetupOnly,
                        DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                        PD_NOSELECTION,
                        CWnd* pParentWnd = nullptr);
  // Frees the handles still in m_pd (set them to null to keep them).
  ~CPrintDialog() override;

  INT_PTR DoModal() override;
  // The application's printer (without one, the printer the system offers) into m_pd without showing
  // anything (a printer context with PD_RETURNDC). FALSE when no memory is left.
  BOOL GetDefaults();

  LPDEVMODE GetDevMode() const;  // into m_pd.hDevMode (null without one)
  CString GetDeviceName() const;
  CString GetDriverName() const;
  CString GetPortName() const;  // the PDF printer's output file
  HDC GetPrinterDC() const { return m_pd.hDC; }
  // A new printer context for the DEVMODE chosen, owned by the caller.
  HDC CreatePrinterDC();
  int GetCopies() const;
  BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
  BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
  BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
  int GetFromPage() const { return PrintRange() ? m_pd.nFromPage : -1; }
  int GetToPage() const { return PrintRange() ? m_pd.nToPage : -1; }

  // The Help button (and F1 with bKey): the help messages through the message map.
  void OnHelpRequested(BOOL bKey = FALSE);

  PRINTDLG m_pd{};
  // The title of the document to print: the PDF printer's file is named after it by default.
  CString m_strDocName;

  // Tests and automation answer the dialog without showing it (null: shown); FALSE cancels. The
  // DEVMODE of the default printer is in m_pd when it is called.
  static BOOL (*s_pfnAnswer)(CPrintDialog* pDlg);
};

// The name of the printer the system offers by default (PDF_PRINTER_NAME when none is installed:
// output then goes to a PDF file).
CString QDefaultPrinterName();
// The printer the system offers: its default printer, or, where it has none, the PDF printer (A4,
// portrait, 600 dpi).
void QSystemDefaultPrinter(CString& strDevice, DEVMODE& devMode);
// Makes the printer the system offers the application's default printer, unless the application has
// one already.
void QOfferDefaultPrinter();
// Where the PDF printer writes a document of this title unless the user names another file: the
// user's documents folder when it exists, else the current folder.
CString QDefaultPdfFileName(const CString& strDocTitle);
