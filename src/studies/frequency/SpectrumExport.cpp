/*
 * Writes the Fourier components of a surface or profile to a text file picked in a save dialog.
 * ExportFrameSpectrum finds the studiable of a frame and hands it to ExportSpectrumComponents,
 * which asks for the path, computes the table and writes it, moving a progress bar along. Failures
 * go through one helper that shows and logs the text.
 */
#include "SpectrumExport.h"

#include "FileDialog.h"
#include "KXMatrix16.h"
#include "MetrologyReserve.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "SpectrumComponentExport.h"
#include "SpyLog.h"
#include "resource.h"

namespace {

constexpr const WCHAR* kSection = u"Dialogs\\ASCII Spectrum Export";
constexpr const WCHAR* kLastFile = u"Last File";

void ReportFailure(const CString& strText) {
  ShowMaskableMessageBox(strText.GetString(), MB_OK | MB_ICONERROR, TRUE);
  SpyLogWrite(u"ERROR: " + strText);
}

}  // namespace

BOOL ExportSpectrumComponents(const CKXMatrix16* pStudiable, BOOL bProfile, CWnd* pOwner) {
  if (!pStudiable) return FALSE;
  const CString last = ShellGetProfileString(kSection, kLastFile, u"");
  const CString filter = LoadStringById(IDS_EXPORT_FILTER_TXT) + LoadStringById(IDS_ALL_FORMATS_FILTER);
  CFileDialog dlg(FALSE, u".txt", last, OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING, filter, pOwner);
  if (dlg.DoModal() != IDOK) return FALSE;
  const CString path = dlg.GetPathName();
  if (path.IsEmpty()) return FALSE;
  const CProxyBarGraph progress;
  progress.PushLevel();
  progress.SetStage(25, 100);
  progress.SetTextFromResource(IDS_PROGRESS_SPECTRUM);
  CSpectrumComponentExport table(pStudiable);
  if (!table.Compute(progress)) {
    ReportFailure(LoadStringById(IDS_SPECTRUM_EXPORT_COMPUTE_FAILED));
    return FALSE;
  }
  progress.SetStage(100, 100);
  progress.SetTextFromResource(IDS_SPECTRUM_EXPORT_WRITING);
  if (!table.Write(path, bProfile, progress)) {
    progress.Reset();
    ReportFailure(FormatStringById(IDS_SPECTRUM_EXPORT_WRITE_FAILED, path.GetString()));
    return FALSE;
  }
  progress.PopLevel();
  // Remembered only once the file is written, so a cancelled or failed export leaves the previous
  // name for the next dialog.
  ShellWriteProfileString(kSection, kLastFile, path);
  return TRUE;
}

BOOL ExportFrameSpectrum(const CMetrologyReserve& frame, BOOL bProfile) {
  // The cast gives null for a frame with no studiable and for one of another type; no dialog opens
  // then.
  const auto* m = dynamic_cast<const CKXMatrix16*>(frame.GetNodeStudiable());
  return m && ExportSpectrumComponents(m, bProfile, reinterpret_cast<CWnd*>(frame.m_pView));
}
