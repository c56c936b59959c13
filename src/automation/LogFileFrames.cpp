// The commands that reach frames, operators, the results and the preferences of later loads, and the
// refresh of the bank from its files.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "BankItem.h"
#include "BatchProcess.h"
#include "BitmapReserve.h"
#include "DocWindows.h"
#include "Exceptions.h"
#include "ImportDialogs.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "KXView.h"
#include "LogFileCommands.h"
#include "Preferences.h"
#include "ResultManager.h"
#include "SpyLog.h"
#include "TextHelpers.h"
#include "Units.h"
#include "Utilities.h"
#include "VelkBridge.h"

namespace {

constexpr UINT kEmptyBitmapCommand = 33005;  // Insert an empty bitmap reserve
// A number outside the int range names nothing: no frame or bank item has this id.
constexpr int kNoSuchIndex = INT_MIN;

// The blank-separated word at the start of the text (after blanks); the text after it in *pRest.
CString NextWord(const CString& strText, CString* pRest) {
  int i = 0;
  const int n = strText.GetLength();
  while (i < n && strText[i] == u' ') ++i;
  int j = i;
  while (j < n && strText[j] != u' ') ++j;
  CString word = strText.Mid(i, j - i);
  if (pRest) *pRest = strText.Mid(j);  // may be the text itself
  return word;
}

// A decimal integer word; kNoSuchIndex when it does not fit an int (digits after a sign only).
int IndexFromText(const CString& strText) {
  const std::string a = strText.ToUtf8();
  errno = 0;
  const long long v = std::strtoll(a.c_str(), nullptr, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return kNoSuchIndex;
  return static_cast<int>(v);
}

// "INDEX=n" taken out of the argument; -1 and the argument unchanged without it.
int TakeIndex(CString& strArgument) {
  const int at = strArgument.Find(u"INDEX=");
  if (at < 0) return -1;
  int end = strArgument.Find(u' ', at);
  if (end < 0) end = strArgument.GetLength();
  const int index = IndexFromText(strArgument.Mid(at + 6, end - at - 6));
  strArgument = strArgument.Left(at) + strArgument.Mid(end);
  strArgument.Trim();
  return index;
}

void LogNotTaken(const log_file_commands::TCommand& c, const CString& strRest) {
  SpyLogWrite(u"Error executing command line " + c.strKeyword + u" " + strRest);
}

// The bitmap frames of the edited page list, in list order.
std::vector<CBitmapReserve*> BitmapFrames(CKXDocument* pDocument) {
  std::vector<CBitmapReserve*> frames;
  for (POSITION pos = pDocument->m_Reserves.GetHeadPosition(); pos;)
    if (auto* b = dynamic_cast<CBitmapReserve*>(pDocument->m_Reserves.GetNext(pos))) frames.push_back(b);
  return frames;
}

}  // namespace

BOOL CLogFileActions::Refresh(CKXDocument* pDocument, int nMacroMode) {
  if (!pDocument) return FALSE;
  pDocument->m_nMacroMode = nMacroMode;
  BOOL ok = TRUE;
  CStudiableRefArray changes;
  try {
    int position = 0;
    for (POSITION pos = pDocument->m_Bank.GetHeadPosition(); pos; ++position) {
      CBankItem* item = pDocument->m_Bank.GetNext(pos);
      CKXObject* old = item->m_pStudiable;
      if (!old || old->GetFilePath().IsEmpty()) continue;
      CKXObject* fresh = LoadVelkFile(old->GetFilePath(), TRUE, FALSE, FALSE);
      if (!fresh) continue;
      // Frames and operators are made for the kind they were made on.
      if (fresh->GetStudiableType() != old->GetStudiableType()) {
        SpyLogPrintf(u"WARNING: %s holds another kind of studiable: the bank keeps its own\n",
                     old->GetFilePath().GetString());
        delete fresh;
        continue;
      }
      fresh->SetName(old->GetName());
      fresh->SetFilePath(old->GetFilePath());
      item->m_pStudiable = fresh;
      item->DeleteDisplayStudiable();
      if (pDocument->m_pCurrentStudiable == old) pDocument->m_pCurrentStudiable = fresh;
      changes.Add(new CStudiableRef{old, fresh, position, item->m_nId});
      DocWindows().BankRedrawItem(position);
    }
    // The re-runs hand the old studiables back for deletion, reruns or not.
    if (changes.GetSize() > 0) pDocument->RerunDerivedItems(changes);
  } catch (const std::bad_alloc&) {
    ok = FALSE;
  } catch (const CException&) {
    ok = FALSE;
  }
  if (!ok) {
    SpyLogWrite(CString(u"ERROR: the refresh of the bank failed\n"));
    // What was not handed over stays with the entries; the old studiables recorded are theirs no more.
    for (INT_PTR i = 0; i < changes.GetSize(); ++i) {
      delete changes[i]->m_pOld;
      delete changes[i];
    }
  }
  pDocument->m_nMacroMode = 0;
  return ok;
}

namespace log_file_commands {

BOOL LoadImage(TCommand& c) {
  CKXDocument* doc = c.pDocument;
  if (!doc) return TRUE;
  CString rest = c.strArgument;
  const CString file = PopFirstToken(rest);
  const BOOL bWasMaster = doc->m_bMasterPageMode;
  if (rest.Find(u"NORMAL_PAGE") >= 0) {
    doc->OnNormalPage();
    if (rest.Left(11) == u"NORMAL_PAGE") rest = rest.Mid(11);
  } else if (rest.Find(u"MASTER_PAGE") >= 0) {
    doc->OnMasterPage();
    if (rest.Left(11) == u"MASTER_PAGE") rest = rest.Mid(11);
  }
  rest.TrimLeft();
  const int n = rest.IsEmpty() ? -1 : CLogFileActions::ReadCommandInteger(rest);
  const std::vector<CBitmapReserve*> frames = BitmapFrames(doc);
  BOOL bPlaced = FALSE;
  if (n >= 1 && static_cast<size_t>(n) <= frames.size()) {
    CBitmapReserve* frame = frames[static_cast<size_t>(n) - 1];
    bPlaced = frame->LoadPicturePath(file);
    if (!bPlaced) SpyLogPrintf(u"ERROR: LOAD_IMAGE: the picture %s was not read\n", file.GetString());
    frame->InvalidateInViews();
  } else if (c.pView) {
    CReserve* made = c.pView->CreateReserve(kEmptyBitmapCommand, nullptr, -1);
    auto* last = made ? dynamic_cast<CBitmapReserve*>(made) : nullptr;
    bPlaced = last && last->LoadPicturePath(file);
    if (bPlaced)
      last->SetNaturalSize();
    else
      SpyLogPrintf(u"ERROR: LOAD_IMAGE: the picture %s was not put in a new frame\n", file.GetString());
  } else {
    SpyLogPrintf(u"ERROR: LOAD_IMAGE: no page view to make a frame for %s\n", file.GetString());
  }
  if (bWasMaster)
    doc->OnMasterPage();
  else
    doc->OnNormalPage();
  // A batch process has nobody to read the log: a document left without its picture fails the
  // command, so that its status does not say OK.
  return bPlaced || !IsBatchProcess();
}

BOOL Parameter(TCommand& c) {
  if (c.pDocument && c.pDocument->ApplyParameterCommand(c.strArgument)) return TRUE;
  SpyLogPrintf(u"Error in executing command: PARAMETER %s from log file!", c.strArgument.GetString());
  return FALSE;
}

BOOL TextBegin(TCommand& c) {
  if (c.pDocument && c.pDocument->ApplyTextBlock(c.strArgument)) {
    if (CKXView* view = ActiveViewOf(c.pDocument); view && view->m_hWnd) view->Invalidate();
    return TRUE;
  }
  SpyLogPrintf(u"Error in executing command: TEXT_BEGIN %s from log file!", c.strArgument.GetString());
  return FALSE;
}

// Taken or not, the run goes on: the wafer-profiler imports send commands to frames that a template
// may not hold.
BOOL ModifyReserve(TCommand& c) {
  CString rest = c.strArgument;
  const int index = TakeIndex(rest);
  if (!c.pDocument || c.pDocument->ModifyReserve(index, rest) == 0) LogNotTaken(c, rest);
  return TRUE;
}

BOOL ModifyOperator(TCommand& c) {
  CString rest = c.strArgument;
  const int index = TakeIndex(rest);
  if (!c.pDocument || !c.pDocument->ModifyBankItemOperator(index, rest)) LogNotTaken(c, rest);
  return TRUE;
}

BOOL Refresh(TCommand& c) {
  const int mode = c.strKeyword.CompareNoCase(u"REFRESH_INTERMEDIATE") == 0 ? 5 : 4;
  return CLogFileActions::Refresh(c.pDocument, mode);
}

BOOL AssociateStatPopulationFile(TCommand& c) {
  if (!c.pDocument) return TRUE;
  c.pDocument->SetStatPopulationFile(c.strArgument);
  if (c.pDocument->m_pResultManager) c.pDocument->m_pResultManager->ImportResultsForStatFromDocuments(c.strArgument);
  return TRUE;
}

BOOL SetMicroroughness(TCommand& c) {
  CString rest;
  const CString onOff = NextWord(c.strArgument, &rest);
  const CString valueText = NextWord(rest, &rest);
  const CString unit = NextWord(rest, &rest);
  const BOOL bEnable = onOff.CompareNoCase(u"enable") == 0;
  if (!bEnable && onOff.CompareNoCase(u"disable") != 0) {
    SpyLogPrintf(u"ERROR: unknown 1st argument \"%s\" for the command SET_MICROROUGHNESS", onOff.GetString());
    return FALSE;
  }
  if (!IsLengthUnitName(unit)) {
    SpyLogPrintf(u"ERROR: the unit \"%s\" used for the command SET_MICROROUGHNESS must be either a metric unit "
                 u"either an imperial unit.",
                 unit.GetString());
    return FALSE;
  }
  const double cutoff = std::strtod(valueText.ToUtf8().c_str(), nullptr) * UnitToMillimetreFactor(unit);
  // No load could filter with such a cut-off.
  if (bEnable && !(std::isfinite(cutoff) && cutoff > 0)) {
    SpyLogPrintf(u"ERROR: the cut-off \"%s %s\" of the command SET_MICROROUGHNESS is not a length a filter can use",
                 valueText.GetString(), unit.GetString());
    return FALSE;
  }
  CMicroroughnessPrefs& prefs = GetPreferences().m_MicroroughnessPrefs;
  prefs.m_bFilter = bEnable;
  prefs.m_dCustomCutoff = cutoff;
  const double standard[] = {0.0025, 0.008, 0.025};
  prefs.m_nCutoffChoice = 3;
  for (int i = 0; i < 3; ++i)
    if (IsNearlyEqual(cutoff, standard[i])) {
      prefs.m_nCutoffChoice = i;
      break;
    }
  return TRUE;
}

}  // namespace log_file_commands
