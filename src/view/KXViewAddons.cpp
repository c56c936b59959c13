// Add-on study functions (44050-44099) and external commands (44100-44149): the document's studiable
// and bank handed over through the exchange folder, the add-on called, and for a study its frame
// once the add-on answered.
#include "Addons.h"
#include "KXDocument.h"
#include "KXView.h"
#include "PageViewHost.h"
#include "Utilities.h"
#include "VelkBridge.h"
#include "resource.h"

namespace {
constexpr UINT kAddonStudyFrame = 32951;
constexpr UINT kActiveXAddonFrame = 32963;

CString InterfaceLanguage() {
  IPageViewHost* host = GetPageViewHost();
  return host ? host->GetInterfaceLanguageCode() : CString(u"eng");
}

// The list as the menu that offered the command showed it.
void Reload(CAddonDefinitions& defs, int nListKind, int nStudiableKind) {
  defs.m_aFunctions[nListKind - 1].clear();
  LoadAddonMenus(defs, nListKind, nStudiableKind, InterfaceLanguage());
}
}  // namespace

void CKXView::OnAddonFunction(UINT nID, int nBankPosition) {
  CKXDocument* doc = GetDocument();
  CAddonDefinitions* defs = doc ? doc->m_pAddonDefinitions.get() : nullptr;
  if (!defs) return;
  CKXObject* studiable = doc->m_pCurrentStudiable;
  Reload(*defs, 2, GetStudyKind(studiable));
  const CAddonFunction* found = FindFunctionByCommandId(*defs, 2, static_cast<int>(nID));
  if (!found) return;
  defs->m_CurrentFunction = *found;
  const CAddonFunction& f = defs->m_CurrentFunction;
  if (studiable) SaveVelkObject(GetSourceFilePath(), studiable);
  CStringArray files;
  if (!ExportBankToExchangeFolder(doc, files)) return;
  GUID guid;
  if (GuidFromText(f.m_strFirstTarget, guid)) {
    CreateReserve(kActiveXAddonFrame, studiable, nBankPosition);
    return;
  }
  if (!ExecuteExternalFunction(*defs, 2, f, u"MANUAL", CString(), InterfaceLanguage())) return;
  CWaitAddonFnAnswerDlg wait(this, doc);
  if (wait.DoModal() == IDOK) CreateReserve(kAddonStudyFrame, studiable, nBankPosition);
}

void CKXView::OnExternalCommand(UINT nID) {
  CKXDocument* doc = GetDocument();
  CAddonDefinitions* defs = doc ? doc->m_pAddonDefinitions.get() : nullptr;
  if (!defs) return;
  Reload(*defs, 3, 0);
  const CAddonFunction* found = FindFunctionByCommandId(*defs, 3, static_cast<int>(nID));
  if (!found) return;
  const CAddonFunction f = *found;
  CStringArray files;
  ExportBankToExchangeFolder(doc, files);
  // No answer is awaited and no frame follows.
  ExecuteExternalFunction(*defs, 3, f, CString(), CString(), InterfaceLanguage());
}
