/*
 * Keeps two replaceable handlers, for help and for translation, and works without either. Each
 * setter hands back the previous handler, so a caller can restore it.
 */
#include "DialogServices.h"

#include "GdiObject.h"
#include "SpyLog.h"
#include "Wnd.h"

namespace {
PFN_SHOW_HELP_TOPIC g_pfnHelp = nullptr;
PFN_TRANSLATE_DIALOG_TEXT g_pfnTranslate = nullptr;
}  // namespace

PFN_SHOW_HELP_TOPIC SetHelpTopicHandler(PFN_SHOW_HELP_TOPIC pfn) {
  PFN_SHOW_HELP_TOPIC old = g_pfnHelp;
  g_pfnHelp = pfn;
  return old;
}

void ShowHelpTopic(UINT nId) {
  if (g_pfnHelp)
    g_pfnHelp(nId);
  else
    SpyLogPrintf(u"INFOS: no help viewer for topic %u\n", nId);
}

PFN_TRANSLATE_DIALOG_TEXT SetDialogTextTranslator(PFN_TRANSLATE_DIALOG_TEXT pfn) {
  PFN_TRANSLATE_DIALOG_TEXT old = g_pfnTranslate;
  g_pfnTranslate = pfn;
  return old;
}

CString TranslateDialogText(UINT nDialogId, UINT nControlId, const CString& strText) {
  // The translator works on a copy, so whatever it wrote before returning FALSE is dropped.
  CString text = strText;
  if (g_pfnTranslate && g_pfnTranslate(nDialogId, nControlId, text)) return text;
  return strText;
}

void SetControlBoldFont(CFont& font, CWnd* pControl) {
  if (!pControl || !pControl->m_hWnd) return;
  // Later calls reuse the font already made, whatever the control. WM_SETFONT doesn't pass
  // ownership, so the caller's object must outlive its use by the control.
  if (!font.GetSafeHandle()) {
    LOGFONT lf{};
    const auto hFont = reinterpret_cast<HFONT>(pControl->SendMessage(WM_GETFONT));
    if (!hFont || ::GetObject(hFont, sizeof lf, &lf) == 0) {
      // The dialogs' font: 8 points at 96 dots per inch.
      lf = LOGFONT{};
      // 8 * 96 / 72 is 10.67, rounded to 11; negative asks for character height.
      lf.lfHeight = -11;
      lf.lfCharSet = DEFAULT_CHARSET;
      const CString face(u"MS Shell Dlg");
      for (int i = 0; i < face.GetLength() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    }
    lf.lfWeight = FW_BOLD;
    if (!font.CreateFontIndirect(&lf)) return;
  }
  pControl->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font.GetSafeHandle()), TRUE);
}
