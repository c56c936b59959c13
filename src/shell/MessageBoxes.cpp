/*
 * Loads and translates the texts shown to the user and sends boxes to the window layer's hook. The
 * box functions meet in ShowBox, which alone decides between calling the hook and writing the text
 * to the trace log; its callers pass the result to return when nothing is shown. Maskable boxes
 * first go through the checks on the document's refresh state and on disabled messages. The hook
 * and its thread are shared by all threads, the caption is kept per thread.
 */
#include "MessageBoxes.h"

#include <atomic>
#include <cstdarg>
#include <thread>

#include "MaskedMessages.h"
#include "NumbersPrefs.h"
#include "ShellState.h"
#include "SpyLog.h"

namespace {

std::atomic<PFN_MESSAGE_BOX> s_pfnMessageBox{nullptr};
// The thread that installed the hook: the window layer's, the only one whose windows a box may own.
std::atomic<std::thread::id> s_boxThread{};
// Boxes are modal and shown from the interface thread: one caption at a time.
thread_local CString s_strCaption;

bool OnBoxThread() { return s_boxThread.load() == std::this_thread::get_id(); }

// Shows the box through the hook, or logs it as masked when no one can see it: nor can anyone see a
// box asked by a worker (a preview's or a folder listing's load), which the window layer cannot show.
int ShowBox(const CString& strText, UINT nType, UINT nHelpId, int nUnshownResult) {
  // Read once, so that a hook removed by another thread after the test cannot leave a null pointer
  // to call.
  PFN_MESSAGE_BOX pfn = s_pfnMessageBox;
  if (pfn == nullptr || IsAutomatedRun() || !OnBoxThread()) {
    SpyLogWrite(MASKED_MESSAGE_PREFIX + strText);
    return nUnshownResult;
  }
  return pfn(strText, nType, nHelpId);
}

}  // namespace

// ---- strings -------------------------------------------------------------------------------------

BOOL LoadTranslatedString(UINT nID, CString& strText) {
  BOOL bFound = strText.LoadString(nID);
  if (!bFound) strText.Empty();
  if (g_nInterfaceLanguage != 1) {
    if (PFN_TRANSLATE_STRING pfn = GetStringTranslator()) {
      // The translator works on a copy, so whatever it does to the text before failing is dropped.
      // A translation alone is enough for the string to count as found.
      CString strTranslated = strText;
      if (pfn(nID, strTranslated)) {
        strText = strTranslated;
        bFound = TRUE;
      }
    }
  }
  return bFound;
}

CString LoadStringById(UINT nID) {
  CString str;
  LoadTranslatedString(nID, str);
  return str;
}

CString FormatStringById(UINT nFormatID, ...) {
  CString strFormat;
  LoadTranslatedString(nFormatID, strFormat);
  CString str;
  if (strFormat.IsEmpty()) return str;
  va_list args;
  va_start(args, nFormatID);
  // FormatV may throw, and va_end has to run on that path as well.
  try {
    str.FormatV(strFormat, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  return str;
}

CString SubstituteMicroSign(const CString& strText) {
  CString str = strText;
  if (GetNumbersPrefs().m_bSubstituteCharacters) {
    str.Replace(u'\u00B5', u'u');
    str.Replace(u'\u00C5', u'A');
  }
  return str;
}

// ---- boxes ---------------------------------------------------------------------------------------

PFN_MESSAGE_BOX SetMessageBoxHook(PFN_MESSAGE_BOX pfn) {
  // The thread is stored before the hook, so a thread that sees the new hook also sees who owns
  // it.
  s_boxThread.store(std::this_thread::get_id());
  return s_pfnMessageBox.exchange(pfn);
}

BOOL CanShowMessageBoxes() { return s_pfnMessageBox.load() != nullptr && !IsAutomatedRun() && OnBoxThread(); }

int GetUnshownMessageBoxResult(UINT nType) {
  // The mask strips the icon and default-button bits: MB_YESNO with MB_ICONQUESTION still gives
  // IDNO.
  switch (nType & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;  // OK/Cancel, Yes/No/Cancel, Retry/Cancel, Cancel/Try/Continue
  }
}

int MessageBoxById(UINT nID, UINT nType, UINT nHelpId) {
  return ShowBox(LoadStringById(nID), nType, nHelpId, GetUnshownMessageBoxResult(nType));
}

int MessageBoxText(const CString& strText, UINT nType, UINT nHelpId) {
  return ShowBox(strText, nType, nHelpId, GetUnshownMessageBoxResult(nType));
}

int MessageBoxById(UINT nID, UINT nType, UINT nHelpId, const CString& strCaption) {
  // The old caption is put back even when the hook throws, and a box opened from within another
  // leaves the outer caption intact. The copy must be declared before the guard, which refers to
  // it.
  const CString previous = s_strCaption;
  s_strCaption = strCaption;
  struct Restore {
    const CString& previous;
    ~Restore() { s_strCaption = previous; }
  } restore{previous};
  return MessageBoxById(nID, nType, nHelpId);
}

CString GetMessageBoxCaption() { return s_strCaption; }

int ShowMaskableMessageBox(const WCHAR* pszText, UINT nType, BOOL bRecord) {
  const CString strText(pszText ? pszText : u"");
  IMessageTargetDocument* pDoc = GetCurrentMessageDocument();
  // This test comes first, since an intermediate refresh must leave no trace even with messages
  // enabled.
  if (pDoc && pDoc->GetRefreshState() == REFRESH_STATE_INTERMEDIATE) return 0;
  if (AreErrorMessagesEnabled()) return ShowBox(strText, nType, 0, 0);
  if (!bRecord) return 0;
  // Without a current document the text goes to the log alone.
  if (pDoc) {
    AppendMaskedMessage(pDoc->GetErrorMessageText(), strText);
  }
  SpyLogWrite(MASKED_MESSAGE_PREFIX + strText);
  return 0;
}

int ShowMaskableMessageBoxById(UINT nID, UINT nType, BOOL bRecord) {
  const CString strText = LoadStringById(nID);
  if (strText.IsEmpty()) return IDCANCEL;
  return ShowMaskableMessageBox(strText, nType, bRecord);
}

void ShowUserMessage(const TUserMessage& message) {
  if (message.bMaskable)
    ShowMaskableMessageBoxById(message.nId, message.nType, TRUE);
  else
    MessageBoxById(message.nId, message.nType, static_cast<UINT>(-1));
}
