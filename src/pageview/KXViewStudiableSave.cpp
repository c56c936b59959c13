// "Save the Studiable...": the current studiable written in one of the file types of its kind, the
// folder and type remembered per kind.
#include <algorithm>

#include "Array.h"
#include "BankItem.h"
#include "CmdUI.h"
#include "Exporters.h"
#include "FileDialogs.h"
#include "GalvorFiles.h"
#include "Iso5436File.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "KXView.h"
#include "MessageBoxes.h"
#include "Operator.h"
#include "PageViewHost.h"
#include "Preferences.h"
#include "PrfFile.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "SdfFile.h"
#include "SplitPath.h"
#include "StudiableSaveFormats.h"
#include "UbmAsciiFile.h"
#include "VelkBridge.h"
#include "Z42MapFile.h"
#include "ReserveClassTable.h"
#include "resource.h"

namespace {

// Without a host nothing restricts the command, so it counts as allowed.
BOOL IsSaveAllowed(UINT nID) {
  IPageViewHost* host = GetPageViewHost();
  return host ? host->IsCommandAllowed(nID) : TRUE;
}

// Gives null for an object of another class, and the writers below are handed that result as it
// is.
const CKXMatrix16* Matrix(const CKXObject* p) { return dynamic_cast<const CKXMatrix16*>(p); }

// The pattern after the last "|" of a filter text, its trailing "|" removed first ("*.vlk").
CString LastFilterComponent(CString strFilter) {
  if (strFilter.Right(1) == u"|") strFilter = strFilter.Left(strFilter.GetLength() - 1);
  const int bar = strFilter.ReverseFind(u'|');
  return bar >= 0 ? strFilter.Mid(bar + 1) : strFilter;
}

// The menu text of each kind, 1 to 6.
UINT SaveTextOfKind(int nKind) {
  // The 0 given to any other kind is more than a missing text: OnUpdateSaveStudiable takes it as a
  // reason to disable the command.
  switch (nKind) {
    case 1: return IDS_SAVE_PROFILE;
    case 2: return IDS_SAVE_SURFACE;
    case 3: return IDS_SAVE_BINARY_IMAGE;
    case 4: return IDS_SAVE_PROFILE_SERIES;
    case 5: return IDS_SAVE_SURFACE_SERIES;
    case 6: return IDS_SAVE_DISC;
    default: return 0;
  }
}

}  // namespace

// Kinds count from 1, so kind 2 reads keys[1], "\\Surface". A kind outside 1 to 7 gives an empty
// string, and the settings then go to the common section itself.
CString GetStudiableSaveSubKey(int nKind) {
  static const WCHAR* const keys[] = {u"\\Profile",        u"\\Surface",       u"\\BinaryImage", u"\\ProfileSeries",
                                      u"\\SurfaceSeries",  u"\\DiscMeridian",  u"\\DiscParallel"};
  return nKind >= 1 && nKind <= 7 ? CString(keys[nKind - 1]) : CString();
}

// Lists the types in the order the dialog shows them. OnSaveStudiable builds its filter from this
// list and uses the chosen index to find the writer in it, so a type's text and its writer must
// stay in one entry. A kind not handled here gives an empty list, which ends the save before any
// dialog.
std::vector<TStudiableSaveFormat> GetStudiableSaveFormats(const CKXObject& studiable, const CFileFiltersPrefs& prefs) {
  std::vector<TStudiableSaveFormat> out;
  auto velk = [](const CString& path, const CKXObject* p) { return SaveVelkObject(path, p); };
  // A factory and not a bar: the writers that capture it make their bar when they run, so listing
  // the types or cancelling the dialog creates none, and the bar ends with the writer.
  auto progress = [] { return CProxyBarGraph(); };
  switch (studiable.GetStudiableType()) {
    case 1:
      out.push_back({IDS_FILTER_PRO, velk});
      if (prefs.m_bOrvaneTessick) {
        out.push_back({IDS_FILTER_ORVANE_PRF, [](const CString& path, const CKXObject* p) {
                         return SavePrfFileWithUnits(Matrix(p), path, 0);
                       }});
        out.push_back({IDS_FILTER_ORVANE_OXTEL_PRF,
                       [](const CString& path, const CKXObject* p) { return SavePrfFile(path, Matrix(p)); }});
      }
      if (prefs.m_bGalvorwerke)
        out.push_back({IDS_FILTER_GALVOR_PIP,
                       [](const CString& path, const CKXObject* p) { return SaveGalvorFiles(path, Matrix(p)); }});
      if (prefs.m_bUBM)
        out.push_back({IDS_FILTER_UBM_UA2,
                       [](const CString& path, const CKXObject* p) { return SaveUbmAsciiProfile(Matrix(p), path); }});
      out.push_back({IDS_FILTER_TXT_PROFILES, [progress](const CString& path, const CKXObject* p) {
                       const CProxyBarGraph bar = progress();
                       return SaveAsciiDataFile(nullptr, path, Matrix(p), &bar);
                     }});
      // This writer's result is compared with 0 to bring it to the BOOL that every entry returns.
      out.push_back({IDS_FILTER_ISO5436, [](const CString& path, const CKXObject* p) {
                       return static_cast<BOOL>(SaveIso5436File(path, Matrix(p)) != 0);
                     }});
      break;
    case 2:
    case 3:
      out.push_back({IDS_FILTER_VLK, velk});
      out.push_back({IDS_FILTER_UBM_UA3, [progress](const CString& path, const CKXObject* p) {
                       const CProxyBarGraph bar = progress();
                       return SaveUbmAsciiSurface(Matrix(p), path, &bar);
                     }});
      out.push_back({IDS_FILTER_TXT_SURFACES, [progress](const CString& path, const CKXObject* p) {
                       const CProxyBarGraph bar = progress();
                       return SaveAsciiDataFile(nullptr, path, Matrix(p), &bar);
                     }});
      out.push_back({IDS_FILTER_SDF, [progress](const CString& path, const CKXObject* p) {
                       const CProxyBarGraph bar = progress();
                       return SaveSdfFile(SDF_EXPORT_ASK, path, Matrix(p), &bar);
                     }});
      out.push_back({IDS_FILTER_STL, [](const CString& path, const CKXObject* p) { return SaveStlFile(Matrix(p), path); }});
      if (prefs.m_bPelzor)
        out.push_back({IDS_FILTER_Z42_MAP,
                       [](const CString& path, const CKXObject* p) { return SaveZ42MapFile(Matrix(p), path); }});
      break;
    case 4:
    case 5: {
      const auto* series = dynamic_cast<const CKXMatrix16Series*>(&studiable);
      const CKXMatrix16* ref = series ? series->GetReferenceMember() : nullptr;
      // The reference member tells whether the series holds profiles (type 1) or surfaces. Without
      // one, the kind of the series decides, 4 standing for profiles.
      const bool bProfiles = ref ? ref->GetStudiableType() == 1 : studiable.GetStudiableType() == 4;
      out.push_back({static_cast<UINT>(bProfiles ? IDS_FILTER_SPRO : IDS_FILTER_SVLK), velk});
      break;
    }
    case 6:
    case 7:
      out.push_back({IDS_FILTER_DISC, velk});
      break;
    default:
      break;
  }
  return out;
}

// The order matters: the pending comment is stored first, then the types are listed, the dialog is
// prepared from the remembered settings, the file is written, and the settings are updated last.
void CKXView::OnSaveStudiable() {
  if (!IsSaveAllowed(ID_SAVE_STUDIABLE)) return;
  CKXDocument* doc = GetDocument();
  CKXObject* s = doc ? doc->m_pCurrentStudiable : nullptr;
  if (!s) return;
  // A comment being edited goes into its studiable first.
  RunStudiableSaveHook(m_pActiveReserve);
  const int kind = s->GetStudiableType();
  const std::vector<TStudiableSaveFormat> formats = GetStudiableSaveFormats(*s, GetPreferences().m_FileFiltersPrefs);
  if (formats.empty()) return;
  // Each kind has its own section, for example "Settings\\OpenDialog\\Surface" for kind 2, so
  // folders and type indexes of different kinds do not mix.
  const CString section = CString(u"Settings\\OpenDialog") + GetStudiableSaveSubKey(kind);

  const CString remembered = ShellGetProfileString(section, u"PreviousStudiablePath", u"");
  const CString existing = remembered.IsEmpty() ? CString() : GetExistingPathForDialog(remembered, 3);
  CString folder, rememberedName;
  if (!existing.IsEmpty()) {
    // Either separator may end the folder. "/data/a.vlk" has its last one at 5, giving the folder
    // "/data/" and the name "a.vlk". With none the result is -1, so the folder is empty and the
    // whole text is the name.
    const int slash = std::max(existing.ReverseFind(u'/'), existing.ReverseFind(u'\\'));
    folder = existing.Left(slash + 1);
    rememberedName = existing.Mid(slash + 1);
    // A wildcard is no file name and must not be proposed as one.
    if (rememberedName == u"*.*") rememberedName.Empty();
  }
  // The proposed name: the operator's stored name for its result, the studiable's name, or the
  // name of the file saved last.
  CString proposed;
  // Also decides, after the save, whether the path is remembered: a name taken from the studiable
  // or its operator leaves the stored path as it was.
  bool bFromStudiable = false;
  // A studiable that is not in the bank, or whose item has no operator, goes on to the next source
  // of a name.
  if (POSITION pos = doc->m_Bank.FindPositionOfStudiable(s)) {
    const CBankItem* item = doc->m_Bank.GetAt(pos);
    if (item && item->m_pOperator) proposed = item->m_pOperator->GetStoredResultName(s);
  }
  if (!proposed.IsEmpty()) bFromStudiable = true;
  else if (!s->GetSecondText().IsEmpty()) proposed = s->GetName(), bFromStudiable = true;
  else proposed = rememberedName;

  CString filter;
  CStringArray extensions;
  // The filter texts and the extensions are added in step, so one index fits both lists and the
  // formats.
  for (const TStudiableSaveFormat& f : formats) {
    const CString text = LoadStringById(f.nFilterId);
    filter += text;
    extensions.Add(LastFilterComponent(text));
  }
  // A filter list ends with two bars, and this adds the closing one after the last text.
  filter += u"|";
  // Filter indexes count from 1, and 0 is also read as the first type further down, so both
  // defaults lead to the first entry.
  const int defaultIndex = kind == 2 || kind == 3 ? 1 : 0;
  const int lastIndex = static_cast<int>(ShellGetProfileInt(section, u"Last extension index", defaultIndex));

  CKXFileSaveDialog dlg(filter, OFN_HIDEREADONLY | OFN_ENABLESIZING, extensions, folder.IsEmpty() ? nullptr : folder.GetString(),
                        this);
  // A negative stored index would become a huge DWORD, so it is raised to 0.
  dlg.m_ofn.nFilterIndex = static_cast<DWORD>(std::max(0, lastIndex));
  // The last place of the buffer is left for the terminator: with room for 260 characters at most
  // 259 are copied, and a longer name is cut.
  const int room = static_cast<int>(dlg.m_ofn.nMaxFile) - 1;
  for (int i = 0; i < proposed.GetLength() && i < room; ++i) dlg.m_ofn.lpstrFile[i] = proposed[i];
  if (dlg.DoModal() != IDOK) return;
  const CString path = dlg.GetPathWithExtension();
  const int chosen = static_cast<int>(dlg.m_ofn.nFilterIndex);
  // Index 0 takes the first type, as the dialog shows it.
  const int entry = chosen == 0 ? 0 : chosen - 1;
  BOOL bSaved = FALSE;
  // Index 3 runs formats[2]. An index beyond the list runs no writer and leaves bSaved FALSE, so
  // the user gets the failure message.
  if (entry >= 0 && entry < static_cast<int>(formats.size())) bSaved = formats[entry].write(path, s);
  if (!bSaved) ShowMaskableMessageBoxById(IDS_SAVE_FAILED, MB_OK | MB_ICONEXCLAMATION, TRUE);
  if (!bFromStudiable) {
    // The path is looked up again after the writing, and an empty answer leaves the earlier
    // setting in place.
    const CString saved = GetExistingPathForDialog(path, 3);
    if (!saved.IsEmpty()) ShellWriteProfileString(section, u"PreviousStudiablePath", saved);
  }
  // Stored as the dialog gave it, counted from 1, because the next save puts it back into
  // nFilterIndex. This happens even when the writing failed.
  ShellWriteProfileInt(section, u"Last extension index", chosen);
}

void CKXView::OnUpdateSaveStudiable(CCmdUI* pCmdUI) {
  const CKXDocument* doc = GetDocument();
  // An empty bank counts as having no current studiable, whatever the pointer holds. The kind is
  // then 0, which keeps the menu text and disables the command.
  const CKXObject* s = doc && !doc->m_Bank.IsEmpty() ? doc->m_pCurrentStudiable : nullptr;
  const int kind = s ? s->GetStudiableType() : 0;
  if (const UINT text = SaveTextOfKind(kind)) pCmdUI->SetText(LoadStringById(text));
  pCmdUI->Enable(IsSaveAllowed(ID_SAVE_STUDIABLE) && s && !doc->m_bMasterPageMode && SaveTextOfKind(kind) != 0);
}
