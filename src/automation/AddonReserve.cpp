/*
 * Runs a study add-on for one frame and turns its answer into lines of text and published results.
 * ConstructForFunction fills a new frame from the document's add-on registry; later InitReserve
 * and the recall command go through Recompute, which exports the studied object and the bank,
 * starts the external program, waits and copies the new answer. The answer in m_pResults then
 * passes through BuildDisplayedValues, PublishResults and BuildText in that order, because
 * publishing reads the display indexes that the first step assigns. Serialize stores the last
 * answer, so a loaded frame still has something to show when the program cannot be started.
 */
#include "AddonReserve.h"

#include "AddonActiveXReserve.h"

#include "Addons.h"
#include "Archive.h"
#include "CmdUI.h"
#include "DocWindows.h"
#include "DocumentOwned.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "KXView.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "PageViewDialogs.h"
#include "PageViewHost.h"
#include "ReserveClassTable.h"
#include "ResultManager.h"
#include "RichEditCtrlForTextReserve.h"
#include "SpyLog.h"
#include "StudyMenus.h"
#include "TableText.h"
#include "VelkBridge.h"
#include "resource.h"

// VERSIONABLE_SCHEMA lets the archive hand older schemas to Serialize instead of rejecting them,
// and the branches on the schema there depend on it.
IMPLEMENT_SERIAL(CAddonReserve, CStaticTextReserve, VERSIONABLE_SCHEMA | CAddonReserve::kSchema)

namespace {
constexpr UINT kAddonStudyFrameCommand = 32951;
// Written as zeros and skipped on reading; changing the size would shift whatever follows the
// frame in existing documents.
constexpr size_t kAddonFrameReservedBytes = 64;

CString AddonUnitSystem() { return GetNumbersPrefs().m_bMetricSystem ? CString(u"METRIC") : CString(u"IMPERIAL"); }

// Upper case is for the copy kept in the frame; Recompute passes GetAddonLanguage() to the program
// as it comes.
CString AddonLanguageCode() {
  CString language = GetAddonLanguage();
  language.MakeUpper();
  return language;
}
}  // namespace

CAddonReserve::CAddonReserve() { InitDefaults(); }

CAddonReserve::CAddonReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStaticTextReserve(pView, rect, nBankPosition) {
  InitDefaults();
}

// The defaults go in first so that the copied background and borders replace them. The answer is
// duplicated, not shared, since each frame owns its own and BuildDisplayedValues writes display
// indexes into it.
CAddonReserve::CAddonReserve(const CAddonReserve& other) : CStaticTextReserve() {
  InitDefaults();
  other.CopyStaticTo(*this);
  m_strLanguage = other.m_strLanguage;
  m_strUnitSystem = other.m_strUnitSystem;
  m_strFunctionId = other.m_strFunctionId;
  if (other.m_pResults) m_pResults = std::make_unique<CAddonStudyResults>(*other.m_pResults);
  m_strFirstTarget = other.m_strFirstTarget;
  m_strSecondTarget = other.m_strSecondTarget;
  m_bExit = other.m_bExit;
  m_LastTextColor = other.m_LastTextColor;
  SetBackground(other.m_BkColor, other.m_bTransparent);
  m_bFrameLeft = other.m_bFrameLeft;
  m_bFrameTop = other.m_bFrameTop;
  m_bFrameRight = other.m_bFrameRight;
  m_bFrameBottom = other.m_bFrameBottom;
}

// Results are filed under the frame's id in the document's manager, so they have to be withdrawn
// here or they would outlive the frame.
CAddonReserve::~CAddonReserve() {
  if (m_pDocument && m_pDocument->m_pResultManager) m_pDocument->m_pResultManager->RemoveResultsOfOwner(m_nReserveId);
}

CResultManager* CAddonReserve::GetParameterResultManager() const {
  return m_pDocument ? m_pDocument->m_pResultManager.get() : nullptr;
}

// Touches neither the function's fields nor the answer, which is why ConstructForFunction can call
// it again after filling them.
void CAddonReserve::InitDefaults() {
  m_nToolbarId = IDR_ADDON_STUDY_TOOLBAR;
  m_nSettingsSectionId = IDS_HOLESURFACE2D_SECTION;
  m_bAutoUpdate = TRUE;
  m_bZScale = FALSE;
  SetBackground(6, FALSE);
  m_bFrameLeft = m_bFrameTop = m_bFrameRight = m_bFrameBottom = TRUE;
  m_bAutoPlacement = TRUE;
}

CReserve* CAddonReserve::ConstructForFunction(CView* pView, const CRect& rect, int nBankPosition) {
  auto* frame = new CAddonReserve(pView, rect, nBankPosition);
  frame->m_strLanguage = AddonLanguageCode();
  frame->m_strUnitSystem = AddonUnitSystem();
  auto* doc = pView ? dynamic_cast<CKXDocument*>(pView->GetDocument()) : nullptr;
  CAddonDefinitions* defs = doc ? doc->m_pAddonDefinitions.get() : nullptr;
  // Without a document, a registry or an answer the frame is still returned, but with no results,
  // and InitReserve will then fail.
  if (const CAddonStudyResults* answer = defs ? GetStudyResults(*defs) : nullptr) {
    const CAddonFunction& f = defs->m_CurrentFunction;
    frame->m_strFunctionId = f.m_strFunctionId;
    frame->m_strFirstTarget = f.m_strFirstTarget;
    frame->m_strSecondTarget = f.m_strSecondTarget;
    frame->m_bExit = f.m_bExit;
    frame->m_pResults = std::make_unique<CAddonStudyResults>(*answer);
  }
  frame->InitDefaults();
  frame->BuildDisplayedValues(TRUE);
  return frame;
}

CReserve* CAddonReserve::Clone() const {
  auto* copy = new CAddonReserve(*this);
  copy->BuildDisplayedValues(FALSE);
  return copy;
}

// ---- the call ----

BOOL CAddonReserve::InitReserve() {
  if (!m_pResults) return FALSE;
  if (m_nCreatingCommand == ID_ILLUSTRATION_TEXT) BuildText(nullptr);
  // When Recompute returns FALSE it has left before its own display steps, so the same three are
  // done here on the old answer.
  if (Recompute(u"AUTO")) return TRUE;
  // A loaded document would drop a frame whose initialisation failed: it keeps its last answer.
  BuildDisplayedValues(FALSE);
  PublishResults();
  BuildText(nullptr);
  return TRUE;
}

// Each check that fails returns before m_pResults is changed, so a failed call keeps the last
// answer. Once the program has started the result is TRUE, even if the wait is cancelled; the
// display is then rebuilt from the answer already held.
BOOL CAddonReserve::Recompute(const CString& strMode) {
  CAddonDefinitions* defs = m_pDocument ? m_pDocument->m_pAddonDefinitions.get() : nullptr;
  if (!defs) return FALSE;
  const CKXObject* studiable = GetNodeStudiable();
  if (!studiable || !SaveVelkObject(GetSourceFilePath(), studiable)) return FALSE;
  CStringArray files;
  if (!ExportBankToExchangeFolder(m_pDocument, files)) return FALSE;
  // The program is the installed function's: a document only names the function it belongs to.
  CAddonFunction function;
  if (!FindInstalledFunction(2, CKXView::GetStudyKind(studiable), m_strFunctionId, function)) {
    SpyLogPrintf(u"ERROR: addon parameter study, the external function \"%s\" is not installed, it cannot be "
                 u"started.\n",
                 m_strFunctionId.GetString());
    return FALSE;
  }
  // The text of the last answer goes back to the program as its parameters; a frame without an
  // answer sends an empty string.
  const CString parameters = m_pResults ? m_pResults->m_strText : CString();
  if (!ExecuteExternalFunction(*defs, 2, function, strMode, parameters, GetAddonLanguage())) {
    SpyLogPrintf(u"ERROR: addon parameter study, unable to start the external application \"%s\".\n",
                 function.m_strFirstTarget.GetString());
    return FALSE;
  }
  IPageViewDialogs* dialogs = GetPageViewDialogs();
  CView* parent = m_pView ? m_pView : DocWindows().GetActivePageView(m_pDocument);
  if (dialogs && dialogs->WaitAddonAnswer(parent, m_pDocument))
    if (const CAddonStudyResults* answer = GetStudyResults(*defs))
      m_pResults = std::make_unique<CAddonStudyResults>(*answer);
  BuildDisplayedValues(FALSE);
  PublishResults();
  BuildText(nullptr);
  return TRUE;
}

// ---- displayed values and results ----

void CAddonReserve::BuildDisplayedValues(BOOL bRebuild) {
  const size_t n = m_pResults ? m_pResults->m_lstResults.size() : 0;
  // With equal counts the descriptors are reused and just their name and text are rewritten, so
  // what the user hid stays hidden, by position. Three descriptors and three results are kept; a
  // fourth result recreates all four from the template.
  if (m_Descriptors.GetSize() == 0 || static_cast<size_t>(m_Descriptors.GetSize()) != n) bRebuild = TRUE;
  if (bRebuild) DeleteObArrayElements(m_Descriptors);
  const CDisplayedValueDescriptor model = table_text::FixedTemplate(10);
  int nBlock = 0;
  for (size_t h = 0; h < n; ++h) {
    if (bRebuild) m_Descriptors.Add(new CDisplayedValueDescriptor(model));
    CDisplayedValueDescriptor& d = *m_Descriptors[static_cast<INT_PTR>(h)];
    CAddonResult& r = *m_pResults->m_lstResults[h];
    if (r.m_nKind == CAddonResult::kTextBlock) {
      // Blocks have their own counter: for block, parameter, block, the names end in 1 and 2 while
      // the parameter gets display index 1. The whole line goes into m_strUnit because
      // GetDescriptorText returns that field.
      d.m_strName.Format(u"Comment bloc %d", ++nBlock);
      d.m_strUnit = r.m_strText;
    } else {
      d.m_strName = u"Parameter " + r.m_strText;
      d.m_strUnit.Format(u"%s = %s %s\n", r.m_strText.GetString(), FormatNumberWithPrefs(r.m_dValue).GetString(),
                         r.m_strUnit.GetString());
      r.m_nDisplayIndex = static_cast<int>(h);
    }
  }
}

void CAddonReserve::PublishResults() {
  if (!m_pDocument || !m_pDocument->m_pResultManager) return;
  CResultManager& results = *m_pDocument->m_pResultManager;
  // Mark and purge enclose the loop, so a parameter now hidden or absent from the answer is not
  // added again and is left to the purge. Both run without an answer too.
  results.MarkResultsStale(m_nReserveId);
  if (m_pResults)
    for (const CAddonResult* r : m_pResults->m_lstResults)
      if (r->m_nKind == CAddonResult::kParameter && table_text::IsShown(m_Descriptors, r->m_nDisplayIndex))
        results.AddResult(m_nReserveId, r->m_strText, r->m_strUnit, r->m_dValue, CString());
  results.PurgeStaleResults(m_nReserveId);
}

void CAddonReserve::BuildText(void*) {
  // Frames are also rebuilt while they have no edit window, and there is nothing to write into
  // then.
  if (!m_pEdit || !m_pEdit->m_hWnd) return;
  table_text::Clear(m_pEdit.get());
  // Columns the add-ons align their text blocks on with tabs.
  table_text::SetParagraph(m_pEdit.get(), PFA_LEFT, {500, 2000, 3500, 5000, 6500, 8000, 9500, 11000});
  CTextReserve::BuildText(nullptr);
}

void CAddonReserve::RegisterResultTitle(UINT nCommandId) {
  CStaticTextReserve::RegisterResultTitle(nCommandId);
  if (nCommandId) PublishResults();
}

// ---- commands ----

BOOL CAddonReserve::OnCommand(UINT nID) {
  if (nID == ID_ADDON_RECALL_APPLICATION) {
    if (!m_pResults || !m_pResults->m_nStatus) return FALSE;
    if (!Recompute(u"SEMI_AUTO")) {
      SpyLogPrintf(u"ERROR: addon parameter study, unable to recalc correctly the parameters.\n");
      // A failed recalculation still counts as handled; FALSE is returned just when there is no
      // answer or its status is zero.
      return TRUE;
    }
    // A new answer may have more or fewer lines, so a resize is requested before the views are
    // refreshed.
    RequestTextResize();
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return TRUE;
  }
  // Colour picks refresh through the base; any other command may change what is shown.
  const BOOL result = CStaticTextReserve::OnCommand(nID);
  if (nID < 54000 || nID > 54999) PublishResults();
  return result;
}

void CAddonReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (pCmdUI && pCmdUI->m_nID == ID_ADDON_RECALL_APPLICATION) {
    pCmdUI->Enable(m_pResults && m_pResults->m_nStatus == 1);
    return;
  }
  CStaticTextReserve::OnUpdateCommandUI(pCmdUI);
}

BOOL CAddonReserve::BuildContextMenu() {
  // The base creates the menu that the two entries are appended to, so its failure ends the
  // method.
  if (!CStaticTextReserve::BuildContextMenu()) return FALSE;
  m_pMenu->AppendTextItem(MF_SEPARATOR);
  m_pMenu->AppendTextItem(0, ID_STUDY_PARAMETER_LIST, KXMenuTextFromResource(ID_STUDY_PARAMETER_LIST));
  return TRUE;
}

void CAddonReserve::SaveSettings(BOOL bFullPath, const CString& strProfile) {
  // GetSettingsKey has already applied the caller's flag, hence TRUE for the base. LoadSettings
  // must build its key the same way to find what was saved.
  CStaticTextReserve::SaveSettings(TRUE, GetSettingsKey(bFullPath, strProfile));
}

BOOL CAddonReserve::LoadSettings(BOOL bFullPath, const CString& strProfile) {
  return CStaticTextReserve::LoadSettings(TRUE, GetSettingsKey(bFullPath, strProfile));
}

// ---- archive ----

void CAddonReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CStaticTextReserve));
    CStaticTextReserve::Serialize(ar);
    ar << m_strLanguage << m_strUnitSystem << m_strFunctionId;
    ar.WriteObject(m_pResults.get());
    ar << m_strFirstTarget << m_strSecondTarget << m_bExit;
    model_archive::WriteZeros(ar, kAddonFrameReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = table_text::ReadSchema(ar, version, kSchema);
  // Format 1 has no class record before the base data: versions 2 and up, and negative ones, read
  // it, while 0 and 1 go straight on.
  if (version >= 2 || version < 0) ar.SerializeClass(RUNTIME_CLASS(CStaticTextReserve));
  CStaticTextReserve::Serialize(ar);
  // Must come before the bank lookup below, which searches this document.
  if (!m_pDocument) m_pDocument = dynamic_cast<CKXDocument*>(ar.m_pDocument);
  // Schema 9 and older store a bank entry's id here; reading it under schema 10 would consume the
  // start of the language string.
  if (schema < 10) {
    LONG id = 0;
    ar >> id;
    // An entry the document no longer has leaves the frame unbound.
    m_nBankPosition = table_text::BankPositionOfId(m_pDocument, id);
  }
  ar >> m_strLanguage >> m_strUnitSystem >> m_strFunctionId;
  CObject* results = ar.ReadOwnedObject(RUNTIME_CLASS(CAddonStudyResults));
  // The frame takes ownership of the object read, and any earlier answer is deleted.
  m_pResults.reset(static_cast<CAddonStudyResults*>(results));
  m_strFirstTarget.Empty();
  m_strSecondTarget.Empty();
  m_bExit = 0;
  // Schemas 1 and 2 lack these three fields, which then keep the cleared values set above.
  if (schema > 2) ar >> m_strFirstTarget >> m_strSecondTarget >> m_bExit;
  model_archive::SkipBytes(ar, kAddonFrameReservedBytes, CArchiveException::endOfFile);
  // The stored displayed values keep what the user hid; the parameters are numbered again.
  BuildDisplayedValues(FALSE);
}

void RegisterAddonFrames() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CAddonReserve), RUNTIME_CLASS(CAddonStudyResults),
                                            RUNTIME_CLASS(CAddonFnResults)};
  AfxRegisterClasses(kClasses);
  // Both study kinds share one command and one constructing function.
  for (int kind : {1, 2}) RegisterStudyReserve(kind, kAddonStudyFrameCommand, &CAddonReserve::ConstructForFunction, "CAddonReserve");
  RegisterAddonActiveXFrame();
}
