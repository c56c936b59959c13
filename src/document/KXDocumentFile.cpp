// The document's archive in both directions: after the head, the bank id counter, the document's
// palettes, the bank, the statistics population file, the frames of the page and of the master page
// and the pages information. Reading also turns the archive into a working document (mini-macro
// merge, substitution of a template's studiables, rebuild of the derived entries, rescaling to the
// printer) and recovers what it can after a failure; the stage reached decides what the user is told.
#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <vector>

#include "ControlItem.h"
#include "DocPagesInfo.h"
#include "DocWindows.h"
#include "DocumentFile.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXObject.h"
#include "KXPalette.h"
#include "LoadBudget.h"
#include "MessageBoxes.h"
#include "Operator.h"
#include "PageRender.h"
#include "ProxyBarGraph.h"
#include "PrinterDefaults.h"
#include "SpyLog.h"
#include "StatisticsFiles.h"
#include "VersionInfo.h"
#include "resource.h"

namespace {

// What was being done when a failure came; it picks the message.
enum : int {
  kStageStoring = -3,
  kStageLoading = -2,
  kStageItems = -1,
  kStageBank = 0,
  kStagePageFrames = 1,
  kStageMasterFrames = 2,
  kStageAfterFrames = 3,
  kStageReplay = 4,
  kStageSilent = 5,
};

UINT MessageOfStage(int nStage) {
  switch (nStage) {
    case kStageStoring: return IDS_DOCUMENT_STORE_ERROR;
    case kStageLoading: return IDS_DOCUMENT_LOAD_ERROR;
    case kStageBank: return IDS_BANK_LOAD_ERROR;
    case kStageReplay: return IDS_OPERATORS_REPLAY_ERROR;
    case kStagePageFrames: return IDS_RESERVES_LOAD_ERROR;
    case kStageMasterFrames: return IDS_MASTER_RESERVES_LOAD_ERROR;
    case kStageSilent: return 0;
    default: return IDS_UNDEFINED_OPERATION_ERROR;
  }
}

constexpr int kFirstDocumentPalette = 4;
// The largest page a head may name: ten metres, in millimetres (printer page) and in page units of
// 1/96 inch (stored page).
constexpr LONG kMaxPageMM = 10000;
constexpr LONG kMaxPageUnits = kMaxPageMM * 96 * 10 / 254;
// Builds of major version 4 before this one were betas.
constexpr int kBetaMajor = 4;
constexpr int kFirstReleasedBuild = 3638;
constexpr int kFirstStatFileVersion = 40;
constexpr int kFirstPagesInfoVersion = 17;
constexpr int kFirstScreenFlagVersion = 15;
// A palette record takes at least its two counts.
constexpr ULONGLONG kMinPaletteBytes = 8;

// The writer's version from the program's version record; zeros when it has none.
void GetProgramVersion(int nDigits[4]) {
  std::fill(nDigits, nDigits + 4, 0);
  WCHAR path[1024] = {};
  if (!GetModuleFileName(nullptr, path, 1024)) return;
  DWORD handle = 0;
  std::vector<BYTE> block(GetFileVersionInfoSize(path, &handle));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  if (block.empty() || !GetFileVersionInfo(path, handle, static_cast<DWORD>(block.size()), block.data()) ||
      !VerQueryValue(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &len) || !fixed)
    return;
  nDigits[0] = HIWORD(fixed->dwFileVersionMS);
  nDigits[1] = LOWORD(fixed->dwFileVersionMS);
  nDigits[2] = HIWORD(fixed->dwFileVersionLS);
  nDigits[3] = LOWORD(fixed->dwFileVersionLS);
}

// The palette record's use count doubles as its keep-in-document mark: palettes that frames use are
// the document's own; the others come back from the application's list on reading.
bool IsKeptInDocument(const CKXPalette* p) { return p && p->IsKeptInDocument(); }

// Failures that end reading without a message (the user said no, or stopped).
[[noreturn]] void FailSilently(int& nStage) {
  nStage = kStageSilent;
  AfxThrowUserException();
}

class CDocumentArchive {
 public:
  CDocumentArchive(CKXDocument& doc, CArchive& ar) : d(doc), m_ar(ar), w(DocWindows()) {}

  void Store();
  // FALSE when the signature is not one of ours (nothing else read).
  BOOL Load();
  // The message of the stage a failure came in.
  void ReportFailure() const;
  void Complete();
  bool HeadRead() const { return m_bHeadRead; }

  int m_nStage = kStageItems;
  TDocumentFileHead m_head;

 private:
  // Logs the signature read, tells the user the file cannot be read, and gives FALSE.
  BOOL RefuseSignature();
  void ReadPalettes(DWORD n);
  void MergePalette(CKXPalette* p);
  void ReadBank();
  void MergeBank();
  void AskAboutBetaVersion();
  void ReplaceObsoleteFrames(CReserveList& list);
  void AskAboutDeprecated3D();
  // The creator version of the head is this program's or a later one.
  bool WrittenByThisVersionOrLater() const;
  void ApplyOrientation();
  void AddDefaultStudyFrame();

  CKXDocument& d;
  CArchive& m_ar;
  IDocumentWindows& w;
  bool m_bMerge = false;
  bool m_bBankReadEmpty = false;
  bool m_bHeadRead = false;
  bool m_bKeepAxonometricFrames = false;
  int m_nFrameCountBefore = 0;
  std::vector<std::unique_ptr<COperator>> m_replacedOperators;
};

void CDocumentArchive::Store() {
  m_nStage = kStageStoring;
  TDocumentFileHead& h = m_head;
  h.nCompressionLevel = d.m_nCompressionLevel;
  GetProgramVersion(h.nCreatorVersion);
  h.bScreenInterface = w.IsScreenInterface();
  h.sizeStoredPage = CSize(d.m_nPageWidth, d.m_nPageHeight);
  h.nPageCount = d.m_nPageCount;
  h.bMasterPageMode = d.m_bMasterPageMode;
  h.sizePrinterPage = d.m_sizePrinterPage;
  h.nOrientation = d.m_nOrientation;
  h.bLocked = d.m_bLocked;
  h.strPassword = d.m_strPassword;
  // The thumbnail is page 1 as the document draws it, with or without a page view.
  CImage thumbnail;
  thumbnail.Attach(RenderPageToBitmap(&d, 1, w.GetActivePageView(&d)));
  if (thumbnail.IsNull()) thumbnail.Create(1, 1, 32);
  WriteDocumentFileHead(m_ar, h, thumbnail);
  SpyLogPrintf(u"INFOS: Page = %d x %d\n", d.m_nPageWidth, d.m_nPageHeight);
  SpyLogPrintf(u"INFOS: Printer page = %d x %d\n", d.m_sizePrinterPage.cx, d.m_sizePrinterPage.cy);
  if (!d.m_bMasterPageMode) {
    m_ar << DWORD(d.m_nNextBankId);
    DWORD n = 0;
    for (int i = kFirstDocumentPalette; i < DOCUMENT_PALETTE_SLOTS; ++i)
      if (IsKeptInDocument(d.m_Palettes[i])) ++n;
    m_ar << n;
    for (int i = kFirstDocumentPalette; i < DOCUMENT_PALETTE_SLOTS; ++i)
      if (IsKeptInDocument(d.m_Palettes[i])) m_ar.WriteObject(d.m_Palettes[i]);
    w.ProgressSetStage(40);
    d.m_Bank.Serialize(m_ar);
  }
  m_ar << d.m_strStatPopulationFile;
  w.ProgressSetStage(80);
  d.m_Reserves.Serialize(m_ar);
  w.ProgressSetStage(90);
  d.m_MasterReserves.Serialize(m_ar);
  m_ar << DWORD(d.m_pPagesInfo ? 1 : 0);
  if (d.m_pPagesInfo) m_ar.WriteObject(d.m_pPagesInfo);
}

BOOL CDocumentArchive::Load() {
  // Frames after these are the merged ones, even when the reading fails before the frame lists.
  m_nFrameCountBefore = static_cast<int>(d.m_Reserves.GetCount());
  try {
    ReadDocumentObjectItems(m_ar);
  } catch (const CArchiveException& e) {
    // A file that does not begin as a document does (a text file, another program's) has no
    // signature of ours: it is refused as one; a file cut short keeps the message of its stage.
    if (e.m_cause != CArchiveException::badClass) throw;
    return RefuseSignature();
  }
  m_nStage = kStageLoading;
  TDocumentFileHead& h = m_head;
  const BOOL bKnown = ReadDocumentSignatureAndHead(m_ar, h);
  SpyLogPrintf(u"INFOS: Signature read: %s\n", h.strSignature.GetString());
  if (!bKnown) return RefuseSignature();
  // Page sizes rescale every frame: a head with a page beyond a few metres is no document.
  auto pageFits = [](const CSize& size, LONG nMax) {
    return size.cx >= 0 && size.cy >= 0 && size.cx <= nMax && size.cy <= nMax;
  };
  if ((h.bHasStoredPageSize && !pageFits(h.sizeStoredPage, kMaxPageUnits)) || !pageFits(h.sizePrinterPage, kMaxPageMM))
    AfxThrowArchiveException(CArchiveException::badIndex);
  m_bHeadRead = true;
  const int v = h.nFormatVersion;
  d.m_nFormatVersion = static_cast<WORD>(v);
  m_bMerge = d.m_nOpenMode == OPEN_MERGE;
  if (m_bMerge) d.m_nMiniMacroScrollPosition = -1;
  d.m_nCompressionLevel = h.nCompressionLevel;
  if (h.bHasCreatorVersion) AskAboutBetaVersion();
  if (h.bHasStoredPageSize) d.m_sizeStoredPage = h.sizeStoredPage;
  if (!m_bMerge) {
    // The page count decides the document's height: it must stay within what coordinates hold.
    const int pageHeight = std::max(d.m_nPageHeight, DEFAULT_PRINTER_PAGE_HEIGHT);
    if (h.nPageCount < 0 || h.nPageCount > kMaxDocumentCoordinate / pageHeight)
      AfxThrowArchiveException(CArchiveException::badIndex);
    d.m_nPageCount = std::max(h.nPageCount, 1);
  }
  if (!m_bMerge) d.m_bMasterPageMode = h.bMasterPageMode;
  SpyLogPrintf(u"INFOS: Page = %d x %d\n", d.m_nPageWidth, d.m_nPageHeight);
  SpyLogPrintf(u"INFOS: Printer page = %d x %d\n", h.sizePrinterPage.cx, h.sizePrinterPage.cy);
  if (h.bHasOrientation) ApplyOrientation();
  if (v >= 7) {
    d.m_bLocked = h.bLocked;
    if (d.m_bLocked && d.m_nOpenMode == OPEN_TEMPLATE_DIALOGS) d.m_nOpenMode = OPEN_TEMPLATE;
    if (d.m_bLocked && d.m_nOpenMode == OPEN_DIALOGS) d.m_nOpenMode = OPEN_PLAIN;
    d.m_strPassword = h.strPassword;
  }

  if (!h.bMasterPageMode) {
    DWORD counter = 0;
    m_ar >> counter;
    if (counter > INT_MAX / 2) AfxThrowArchiveException(CArchiveException::badIndex);
    if (m_bMerge)
      d.m_nNextBankId += static_cast<int>(counter) - 2;
    else
      d.m_nNextBankId = static_cast<int>(counter);
    DWORD nPalettes = 0;
    m_ar >> nPalettes;
    m_ar.CheckRemaining(ULONGLONG(nPalettes) * kMinPaletteBytes);
    ReadPalettes(nPalettes);
    w.ProgressSetStage(40);
    m_nStage = kStageBank;
    if (m_bMerge)
      MergeBank();
    else
      ReadBank();
    if (d.m_nOpenMode != OPEN_PLAIN && d.m_nOpenMode != OPEN_DIALOGS && d.m_nOpenMode != OPEN_FILE && !m_bMerge) {
      if (m_bBankReadEmpty) {
        SpyLogPrintf(u"WARNING: the template document contains no studiable!\n");
        ShowMaskableMessageBoxById(IDS_TEMPLATE_WITHOUT_STUDIABLES, MB_OK | MB_ICONWARNING, TRUE);
      }
      if (!d.SubstituteStudiables(TRUE)) {
        SpyLogPrintf(u"ERROR: Studiable substitution failed!\n");
        FailSilently(m_nStage);
      }
    }
    d.ReplaceOldDefectErasingOperators(m_replacedOperators);
    m_nStage = kStageReplay;
    BOOL bContinue = TRUE;
    if (!d.RebuildOperators(&bContinue)) {
      SpyLogPrintf(u"ERROR: Impossible to rebuild operators!\n");
      const int mode = d.m_nOpenMode;
      d.m_nOpenMode = OPEN_PLAIN;
      if (!bContinue || mode == OPEN_TEMPLATE_DIALOGS || mode == OPEN_DIALOGS) FailSilently(m_nStage);
      AfxThrowUserException();
    }
    if (!d.m_Bank.IsEmpty()) d.m_pCurrentStudiable = d.m_Bank.GetHead()->m_pStudiable;
  } else {
    d.m_nSavedPageCount = 1;
    d.m_nNextBankId = 1;
  }
  d.RecalcPageExtent(nullptr);
  d.m_strStatPopulationFile.Empty();
  if (v >= kFirstStatFileVersion) m_ar >> d.m_strStatPopulationFile;
  if (!d.m_strStatPopulationFile.IsEmpty() && d.m_pResultManager)
    d.m_pResultManager->ImportResultsForStatFromDocuments(d.m_strStatPopulationFile);

  w.ProgressSetStage(80);
  m_nFrameCountBefore = static_cast<int>(d.m_Reserves.GetCount());
  m_nStage = kStagePageFrames;
  d.m_Reserves.Serialize(m_ar);
  SpyLogPrintf(u"INFOS: Reserves loaded correctly.\n");
  w.ProgressSetStage(90);
  m_nStage = kStageMasterFrames;
  d.m_MasterReserves.Serialize(m_ar);
  SpyLogPrintf(u"INFOS: Master Reserves loaded correctly.\n");
  m_nStage = kStageAfterFrames;
  AskAboutDeprecated3D();
  {
    // New frames take ids after every id read, so no two frames share one.
    int largest = 0;
    for (CReserveList* list : {&d.m_Reserves, &d.m_MasterReserves})
      for (POSITION pos = list->GetHeadPosition(); pos;) largest = std::max(largest, list->GetNext(pos)->m_nReserveId);
    d.m_nNextReserveId = std::max(d.m_nNextReserveId, largest + 1);
    w.ProgressPushLevel();
    w.ProgressSetStage(92);
    ReplaceObsoleteFrames(d.m_Reserves);
    w.ProgressSetStage(94);
    ReplaceObsoleteFrames(d.m_MasterReserves);
    w.ProgressPopLevel();
  }

  if (v >= kFirstPagesInfoVersion) {
    DWORD present = 0;
    m_ar >> present;
    if (present > 1) AfxThrowArchiveException(CArchiveException::badSchema);
    if (present == 1) {
      auto* info = static_cast<CDocPagesInfo*>(m_ar.ReadOwnedObject(RUNTIME_CLASS(CDocPagesInfo)));
      if (!info) AfxThrowArchiveException(CArchiveException::badClass);
      delete d.m_pPagesInfo;
      d.m_pPagesInfo = info;
    }
  }
  // The page view takes the interface the document was saved in.
  if (v >= kFirstScreenFlagVersion && !h.bScreenInterface != !w.IsScreenInterface()) {
    if (CView* view = w.GetActivePageView(&d)) {
      if (h.bScreenInterface)
        w.SwitchToScreenMode(view);
      else
        w.SwitchToDocumentMode(view);
    }
  }
  SpyLogPrintf(u"Document loaded.\n");
  return TRUE;
}

void CDocumentArchive::ReplaceObsoleteFrames(CReserveList& list) {
  CView* view = w.GetActivePageView(&d);
  // Three-dimensional frames drawn by the graphics library keep no display settings.
  const CRuntimeClass* pGLClass = CRuntimeClass::FromName("CGLReserve");
  const CRuntimeClass* pAxonometricClass = CRuntimeClass::FromName("C3DReserve");
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    CReserve* old = list.GetNext(pos);
    if (m_bKeepAxonometricFrames && pAxonometricClass && old->IsKindOf(pAxonometricClass)) continue;
    CReserve* fresh = old->CreateReplacementReserve(old->GetRect(), old->m_nBankPosition, view);
    if (!fresh) continue;
    fresh->m_pDocument = &d;
    fresh->m_nReserveId = d.m_nNextReserveId++;
    if (!pGLClass || !fresh->IsKindOf(pGLClass)) {
      fresh->LoadSettings(u"Memo");
      fresh->LoadSettings(u"Default");
      fresh->DeleteSettings(u"Default");
    }
    if (fresh->InitReserve()) {
      list.SetAt(at, fresh);
      delete old;
      d.SetModifiedFlag(TRUE);
      d.m_bReservesReplaced = TRUE;
    } else {
      delete fresh;
    }
  }
}

bool CDocumentArchive::WrittenByThisVersionOrLater() const {
  if (!m_head.bHasCreatorVersion) return false;
  int self[4];
  GetProgramVersion(self);
  return !std::lexicographical_compare(m_head.nCreatorVersion, m_head.nCreatorVersion + 4, self, self + 4);
}

void CDocumentArchive::AskAboutDeprecated3D() {
  const CRuntimeClass* p3DClass = CRuntimeClass::FromName("C3DReserve");
  // Without the frame class that replaces them there is nothing to offer.
  if (d.m_bOld3DAsked || !p3DClass || !CRuntimeClass::FromName("CGLReserve")) return;
  // This program still makes the axonometric frames: in a document it wrote they are the user's
  // choice, not old studies. A population run reads its documents with nobody there to answer.
  if (WrittenByThisVersionOrLater() || IsPopulationCheckPaused()) {
    m_bKeepAxonometricFrames = true;
    return;
  }
  bool found = false;
  for (CReserveList* list : {&d.m_Reserves, &d.m_MasterReserves})
    for (POSITION pos = list->GetHeadPosition(); pos && !found;) found = list->GetNext(pos)->IsKindOf(p3DClass);
  if (!found) return;
  w.RedrawMainWindow();
  const int answer = MessageBoxById(IDS_DOCUMENT_OLD_3D_STUDIES, MB_YESNO | MB_ICONINFORMATION, 0, w.GetVersionString());
  d.m_bOld3DAsked = TRUE;
  d.m_bReplaceOld3D = answer != IDNO;
}

void CDocumentArchive::AskAboutBetaVersion() {
  const int* c = m_head.nCreatorVersion;
  SpyLogPrintf(u"INFOS: Document created using Quorlands version %d.%d.%d build %d\n", c[0], c[1], c[2], c[3]);
  if (c[0] != kBetaMajor || c[3] >= kFirstReleasedBuild) return;
  SpyLogPrintf(u"WARNING: current document has been saved with a beta version !\n");
  w.RedrawMainWindow();
  if (MessageBoxById(IDS_DOCUMENT_BETA_VERSION, MB_YESNO | MB_ICONWARNING, 0, w.GetVersionString()) != IDYES) FailSilently(m_nStage);
}

void CDocumentArchive::ApplyOrientation() {
  const WORD before = d.m_nOrientation;
  d.m_nOrientation = static_cast<WORD>(m_head.nOrientation);
  if (m_bMerge) return;
  if (d.m_nOrientation != 1 && d.m_nOrientation != 2) d.m_nOrientation = 1;
  // The application's printer takes the document's orientation; its printable page turns with it.
  CString device;
  DEVMODE devMode{};
  if (!GetDefaultPrinter(device, devMode)) return;
  devMode.dmOrientation = static_cast<short>(d.m_nOrientation);
  SetDefaultPrinter(device, &devMode);
  if ((before == 1 && d.m_nOrientation == 2) || (before == 2 && d.m_nOrientation == 1))
    std::swap(d.m_sizePrinterPage.cx, d.m_sizePrinterPage.cy);
}

void CDocumentArchive::ReadPalettes(DWORD n) {
  if (m_bMerge) {
    for (DWORD i = 0; i < n; ++i) {
      auto* p = static_cast<CKXPalette*>(m_ar.ReadOwnedObject(RUNTIME_CLASS(CKXPalette)));
      if (!p) AfxThrowArchiveException(CArchiveException::badClass);
      MergePalette(p);
    }
    return;
  }
  // Slots 4 and up: the file's palettes, then the application's that are not among them.
  if (n > DOCUMENT_PALETTE_SLOTS - kFirstDocumentPalette) AfxThrowArchiveException(CArchiveException::badIndex);
  int slot = kFirstDocumentPalette;
  for (int i = slot; i < DOCUMENT_PALETTE_SLOTS; ++i) {
    delete d.m_Palettes[i];
    d.m_Palettes[i] = nullptr;
  }
  d.m_nPaletteCount = kFirstDocumentPalette;
  for (DWORD i = 0; i < n; ++i) {
    auto* p = static_cast<CKXPalette*>(m_ar.ReadOwnedObject(RUNTIME_CLASS(CKXPalette)));
    if (!p) AfxThrowArchiveException(CArchiveException::badClass);
    d.m_Palettes[slot++] = p;
    d.m_nPaletteCount = slot;
  }
  const int nApplication = w.GetApplicationPaletteCount();
  for (int a = 0; a < nApplication && slot < DOCUMENT_PALETTE_SLOTS; ++a) {
    const CKXPalette* p = w.GetApplicationPalette(a);
    if (!p) continue;
    bool present = false;
    for (int i = 0; i < slot && !present; ++i) present = d.m_Palettes[i] && d.m_Palettes[i]->IsEqual(p);
    if (present) continue;
    d.m_Palettes[slot++] = new CKXPalette(*p);
  }
  d.m_nPaletteCount = slot;
}

void CDocumentArchive::MergePalette(CKXPalette* p) {
  for (int i = 0; i < DOCUMENT_PALETTE_SLOTS; ++i) {
    if (d.m_Palettes[i] && d.m_Palettes[i]->IsEqual(p)) {
      delete p;
      return;
    }
  }
  for (int i = 0; i < DOCUMENT_PALETTE_SLOTS; ++i) {
    if (!d.m_Palettes[i]) {
      d.m_Palettes[i] = p;
      ++d.m_nPaletteCount;
      return;
    }
  }
  for (int i = kFirstDocumentPalette; i < DOCUMENT_PALETTE_SLOTS; ++i) {
    if (!IsKeptInDocument(d.m_Palettes[i])) {
      delete d.m_Palettes[i];
      d.m_Palettes[i] = p;
      return;
    }
  }
  delete p;
  const CString text(u"Not enouth space de load the mini-macro palette(s)");
  SpyLogPrintf(u"%s\n", text.GetString());
  ShowMaskableMessageBox(text, MB_OK | MB_ICONERROR, TRUE);
  AfxThrowUserException();
}

void CDocumentArchive::ReadBank() {
  d.m_Bank.Serialize(m_ar);
  // Ids are positions: an entry read with another id would be found under the wrong one.
  int id = 1;
  for (POSITION pos = d.m_Bank.GetHeadPosition(); pos; ++id)
    if (d.m_Bank.GetNext(pos)->m_nId != id) AfxThrowArchiveException(CArchiveException::badIndex);
  m_bBankReadEmpty = d.m_Bank.IsEmpty();
}

void CDocumentArchive::MergeBank() {
  CBankItemList merged;
  merged.Serialize(m_ar);
  m_bBankReadEmpty = merged.IsEmpty();
  if (merged.IsEmpty()) AfxThrowArchiveException(CArchiveException::badIndex);
  // The macro's first entry stands for the studiable it is applied to: the document's current one.
  delete merged.RemoveHead();
  const int countBefore = static_cast<int>(d.m_Bank.GetCount());
  // The merged frames find their studiables by the same shift.
  d.m_nMergeOffset = countBefore;
  const UINT currentId = static_cast<UINT>(d.GetCurrentBankItemId());
  int next = countBefore + 1;
  while (!merged.IsEmpty()) {
    CBankItem* item = merged.RemoveHead();
    item->m_nId = next++;
    COperator* op = item->m_pOperator;
    if (item->IsDerived() && op && item->m_SourceIds.GetSize() == op->m_aInputIds.GetSize()) {
      for (INT_PTR k = 0; k < item->m_SourceIds.GetSize(); ++k) {
        const UINT s = item->m_SourceIds[k];
        const UINT to = s == 1 ? currentId : s + static_cast<UINT>(countBefore) - 1;
        item->m_SourceIds[k] = to;
        op->m_aInputIds[k] = to;
      }
    }
    d.m_Bank.AddTail(item);
  }
}

// The study a template's first studiable is shown with when the template brought none of its own.
UINT DefaultStudyCommand(CKXObject* pStudiable) {
  if (auto* matrix = dynamic_cast<CKXMatrix16*>(pStudiable)) {
    switch (matrix->GetStudiableType()) {
      case STUDIABLE_BINARY_IMAGE: return ID_STUDIES_BINARY_IMAGE;
      case STUDIABLE_DISC:
      case STUDIABLE_DISC_2: return ID_STUDIES_DISC_IMAGE;
      default: return matrix->GetNy() > 1 ? ID_STUDIES_PSEUDO_COLOR : ID_STUDIES_PROFILE;
    }
  }
  if (auto* series = dynamic_cast<CKXMatrix16Series*>(pStudiable)) {
    if (!series->GetReferenceMember()) series->UpdateReferenceMember();
    const CKXMatrix16* reference = series->GetReferenceMember();
    return reference && reference->GetNy() > 1 ? ID_STUDIES_PROFILE : 0;
  }
  return 0;
}

void CDocumentArchive::AddDefaultStudyFrame() {
  CView* view = w.GetActivePageView(&d);
  if (!view) return;
  CKXObject* studiable = d.m_Bank.GetHead()->m_pStudiable;
  if (const UINT command = DefaultStudyCommand(studiable)) w.CreateReserve(view, command, studiable, 0);
  if (CReserve* current = w.GetCurrentReserve(view)) {
    w.SetLastActiveReserve(view, current);
    current->Deactivate();
    current->StopAnimation();
    w.RedrawView(view);
  }
  w.UpdateToolBarForReserve(view);
}

BOOL CDocumentArchive::RefuseSignature() {
  SpyLogPrintf(u"ERROR: bad signature (\"%s\") in document header!\n", m_head.strSignature.GetString());
  MessageBoxById(IDS_DOCUMENT_TOO_RECENT, MB_OK | MB_ICONERROR, 0);
  return FALSE;
}

void CDocumentArchive::ReportFailure() const {
  if (const UINT message = MessageOfStage(m_nStage)) ShowMaskableMessageBoxById(message, MB_OKCANCEL | MB_ICONERROR, TRUE);
}

void CDocumentArchive::Complete() {
  const BOOL bLoading = m_ar.IsLoading();
  if (!d.m_bSerializeOK) {
    // Derived entries whose rebuild failed go; their sources stay.
    if (bLoading) {
      for (POSITION pos = d.m_Bank.GetTailPosition(); pos;) {
        const POSITION at = pos;
        if (!d.m_Bank.GetPrev(pos)->m_pStudiable) d.m_Bank.DeleteItem(at);
      }
      if (d.m_pCurrentStudiable && d.m_Bank.FindPositionOfStudiable(d.m_pCurrentStudiable) == nullptr)
        d.m_pCurrentStudiable = d.m_Bank.IsEmpty() ? nullptr : d.m_Bank.GetHead()->m_pStudiable;
    }
  }
  const bool bMerge = d.m_nOpenMode == OPEN_MERGE || m_bMerge;
  if (bLoading && d.m_nOpenMode != OPEN_PLAIN && m_bBankReadEmpty && !d.m_Bank.IsEmpty()) AddDefaultStudyFrame();
  if (d.m_nOpenMode != OPEN_MERGE) d.m_nOpenMode = OPEN_PLAIN;
  if (bLoading && m_bHeadRead && m_head.bMasterPageMode) d.OnNormalPage();
  d.RecalcPageExtent(nullptr);
  if (!bLoading) return;

  // Frame ids: numbered afresh when the file carried none.
  if (!d.m_Reserves.IsEmpty() && d.m_Reserves.GetHead()->m_nReserveId <= 0) {
    int id = 1;
    for (POSITION pos = d.m_Reserves.GetHeadPosition(); pos;) d.m_Reserves.GetNext(pos)->m_nReserveId = id++;
    d.m_nNextReserveId = id;
  } else {
    int largest = 0;
    for (POSITION pos = d.m_Reserves.GetHeadPosition(); pos;)
      largest = std::max(largest, d.m_Reserves.GetNext(pos)->m_nReserveId);
    d.m_nNextReserveId = largest + 1;
  }

  if (m_bHeadRead) {
    const CSize current = d.m_sizePrinterPage, file = m_head.sizePrinterPage;
    if (w.IsScreenInterface() || current.cx <= 0 || current.cy <= 0) {
      const CSize stored = m_head.bHasStoredPageSize ? m_head.sizeStoredPage : CSize(0, 0);
      d.RescaleReserves(FALSE, FALSE, 0, stored.cx, stored.cy);
    } else if (file != current) {
      const int oldW = SaturatedCoordinate(double(d.m_nPageWidth) * file.cx / current.cx);
      const int oldH = SaturatedCoordinate(double(d.m_nPageHeight) * file.cy / current.cy);
      d.RescaleReserves(FALSE, TRUE, bMerge ? m_nFrameCountBefore : 0, oldW, oldH);
    }
  }
  if (bMerge && static_cast<int>(d.m_Reserves.GetCount()) > m_nFrameCountBefore)
    d.PlaceMergedReserves(m_nFrameCountBefore);

  for (INT_PTR i = d.m_DeferredDeletions.GetSize() - 1; i >= 0; --i)
    if (POSITION pos = d.m_Bank.FindPositionById(static_cast<int>(d.m_DeferredDeletions[i]))) d.DeleteBankItem(pos);
  d.m_DeferredDeletions.RemoveAll();
  const INT_PTR nPending = d.m_PendingStudiables.GetSize();
  for (INT_PTR i = 0; i < nPending; ++i) d.AddToBank(nullptr, d.m_PendingStudiables[i], i == nPending - 1);
  d.m_PendingStudiables.RemoveAll();
}

}  // namespace

void CKXDocument::Serialize(CArchive& ar) {
  // The preview's item class may hold the name since the last preview.
  EnsureClassRegistered(RUNTIME_CLASS(CControlItem));
  IDocumentWindows& w = DocWindows();
  BeginWaitCursor();
  w.ProgressPushLevel();
  m_bSerializeOK = TRUE;
  IBarGraph* bar = GetCurrentBarGraph();
  const UINT nStops = bar ? bar->GetStopCount() : 0;
  CDocumentArchive job(*this, ar);
  BOOL bKnown = TRUE;
  // What the whole document unpacks is bounded, not only each of its blocks.
  std::optional<CLoadBudget> budget;
  if (ar.IsLoading()) budget.emplace(ar.m_strFileName.IsEmpty() ? GetPathName() : ar.m_strFileName);
  try {
    if (ar.IsStoring()) {
      m_nFormatVersion = CURRENT_DOCUMENT_FORMAT_VERSION;
      job.Store();
    } else {
      bKnown = job.Load();
    }
  } catch (...) {
    m_bSerializeOK = FALSE;
    // A STOP answered while it opened: what was read is kept, and the user, who asked for it, gets
    // no error message.
    if (ar.IsLoading() && bar && bar->GetStopCount() != nStops) job.m_nStage = kStageSilent;
  }
  if (!m_bSerializeOK && budget && budget->WasRefused() && job.m_nStage != kStageSilent) {
    CString text;
    text.Format(u"%s: %s. It is not read further.", GetPathName().GetString(), budget->GetRefusal().GetString());
    SpyLogPrintf(u"ERROR: %s\n", text.GetString());
    ShowMaskableMessageBox(text, MB_OK | MB_ICONERROR, TRUE);
  } else if (!m_bSerializeOK) {
    job.ReportFailure();
  }
  // A file whose head could not be read whole is no document: nothing of it is kept.
  const bool bNoDocument = !bKnown || (ar.IsLoading() && !job.HeadRead());
  if (!bNoDocument) job.Complete();
  m_nFormatVersion = CURRENT_DOCUMENT_FORMAT_VERSION;
  w.ProgressPopLevel();
  EndWaitCursor();
  // The opener must fail on what is no document (or one of a later program), and a failed store
  // must not replace the destination with what was written so far.
  if (bNoDocument) AfxThrowArchiveException(CArchiveException::badSchema);
  if (ar.IsStoring() && !m_bSerializeOK) AfxThrowArchiveException(CArchiveException::genericException);
}
