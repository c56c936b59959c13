/*
 * Gathers small window helpers that do not depend on one another: a rich edit that reads its text
 * as UTF-16, a button that swaps two captions, a metafile holder that saves itself to archives,
 * and a folder picker. The picker works from its constructor, which runs the dialog and then makes
 * the chosen folder the process's current directory; the dialog's callback starts from that
 * directory the next time.
 */
#include "SmallControls.h"

#include <vector>

#include "Archive.h"
#include "DC.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "FolderPicker.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "resource.h"

// ---- rich edit ----

CRichEd20State::~CRichEd20State() { m_hInstRichEdit20 = nullptr; }

BOOL CRichEd20State::EnsureLoaded() {
  // The control is the toolkit's own: there is no library to fail; the handle only marks it in use.
  if (!m_hInstRichEdit20) m_hInstRichEdit20 = reinterpret_cast<HMODULE>(this);
  return m_hInstRichEdit20 != nullptr;
}

// The function-local static is built on the first call and shared by the rich edits created here.
CRichEd20State& RichEd20State() {
  static CRichEd20State state;
  return state;
}

IMPLEMENT_DYNAMIC(CRichEditCtrl20, CRichEditCtrl)

BOOL CRichEditCtrl20::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, dwStyle, rect, pParentWnd, nID);
}

BOOL CRichEditCtrl20::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (!RichEd20State().EnsureLoaded()) return FALSE;
  return CreateOfClass(u"RichEdit20W", dwExStyle, dwStyle, rect, pParentWnd, nID);
}

int CRichEditCtrl20::GetTextLengthUnicode() {
  GETTEXTLENGTHEX request{GTL_PRECISE | GTL_NUMCHARS, CP_UNICODE_UTF16};
  const LRESULT n = SendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&request));
  return n == static_cast<LRESULT>(E_INVALIDARG) || n < 0 ? 0 : static_cast<int>(n);
}

CString CRichEditCtrl20::GetTextUnicode() {
  // The first request of 8192 bytes holds 4096 units, one of them for the terminator, so an answer
  // of 4095 means full and the size doubles. The last request is 1048576 bytes, and a longer text
  // is cut at 524287 units.
  DWORD cb = 8192;
  std::vector<WCHAR> buffer;
  LRESULT n = 0;
  for (;;) {
    buffer.assign(cb / sizeof(WCHAR), 0);
    GETTEXTEX request{cb, GT_DEFAULT, CP_UNICODE_UTF16, nullptr, nullptr};
    n = SendMessage(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&request), reinterpret_cast<LPARAM>(buffer.data()));
    // A text that filled the request may go on: ask again with twice the room, up to a million bytes.
    if (n != static_cast<LRESULT>(cb / sizeof(WCHAR) - 1) || cb >= 1000000) break;
    cb *= 2;
  }
  return CString(buffer.data(), static_cast<int>(n > 0 ? n : 0));
}

// ---- two-caption button ----

BEGIN_MESSAGE_MAP(CPushTextButton, CButton)
ON_CONTROL_REFLECT_EX(BN_CLICKED, &CPushTextButton::OnClicked)
END_MESSAGE_MAP()

CPushTextButton::CPushTextButton(UINT nText1, UINT nText2)
    : m_strText1(LoadStringById(nText1)), m_strText2(LoadStringById(nText2)) {}

void CPushTextButton::Reset() {
  m_nState = 0;
  SetWindowText(m_strText1);
}

void CPushTextButton::Toggle() {
  m_nState = 1 - m_nState;
  SetWindowText(m_nState ? m_strText2 : m_strText1);
}

BOOL CPushTextButton::OnClicked() {
  Toggle();
  // FALSE lets the parent window receive the click as well, after the caption has changed.
  return FALSE;
}

// ---- metafile of archives ----

IMPLEMENT_SERIAL(CEnhMetafile, CObject, 1 | VERSIONABLE_SCHEMA)

CEnhMetafile::~CEnhMetafile() { Attach(nullptr); }

// Takes ownership of the handle. The old one is deleted unless it is the same, and a null handle
// just frees it, as the destructor does.
void CEnhMetafile::Attach(HENHMETAFILE hEnhMetafile) {
  if (m_hEnhMetafile && m_hEnhMetafile != hEnhMetafile) ::DeleteEnhMetaFile(m_hEnhMetafile);
  m_hEnhMetafile = hEnhMetafile;
}

// The stored form is a DWORD size, that many bytes of metafile and 64 reserved bytes; no metafile
// is stored as size 0.
void CEnhMetafile::Serialize(CArchive& ar) {
  BYTE reserve[64] = {};
  if (ar.IsStoring()) {
    const UINT size = m_hEnhMetafile ? ::GetEnhMetaFileBits(m_hEnhMetafile, 0, nullptr) : 0;
    std::vector<BYTE> bits(size);
    if (size) ::GetEnhMetaFileBits(m_hEnhMetafile, size, bits.data());
    ar << static_cast<DWORD>(size);
    if (size) ar.Write(bits.data(), size);
    ar.Write(reserve, sizeof(reserve));
    return;
  }
  ar.GetObjectSchema();
  DWORD size = 0;
  ar >> size;
  // The size is outside input: it must fit in what remains before anything is allocated.
  ar.CheckRemaining(static_cast<ULONGLONG>(size) + sizeof(reserve));
  std::vector<BYTE> bits(size);
  if (size) ar.EnsureRead(bits.data(), size);
  HENHMETAFILE h = nullptr;
  if (size) {
    h = ::SetEnhMetaFileBits(size, bits.data());
    if (!h) AfxThrowArchiveException(CArchiveException::badClass);
  }
  // Attached before the last read, so that the object already owns the handle if EnsureRead
  // throws. Earlier failures leave the old metafile in place.
  Attach(h);
  ar.EnsureRead(reserve, sizeof(reserve));
}

// ---- folder picker ----

CString ShortenPathForStatus(const CString& strPath) {
  if (strPath.GetLength() <= 60) return strPath;
  CString path = strPath;
  // A path of 70 characters with its last separators at 62 and 50 is cut to 62, still above 57,
  // then to 50, and comes back as 54 characters. Without a usable separator it is cut at 57.
  while (path.GetLength() > 57) {
    const int cut = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    if (cut <= 0) {
      path = path.Left(57);
      break;
    }
    path = path.Left(cut);
  }
  return path + u" ...";
}

namespace {

int BrowseCallback(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM) {
  CWnd* picker = CWnd::FromHandle(hwnd);
  if (!picker) return 0;
  picker->SetWindowText(LoadStringById(IDS_BROWSE_FOR_DIRECTORY));
  if (uMsg == BFFM_INITIALIZED) {
    WCHAR current[MAX_PATH] = {};
    if (::GetCurrentDirectory(MAX_PATH, current))
      picker->SendMessage(BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(current));
  } else if (uMsg == BFFM_SELCHANGED) {
    WCHAR path[MAX_PATH] = {};
    if (::SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(lParam), path)) {
      const CString shown = ShortenPathForStatus(CString(path));
      picker->SendMessage(BFFM_SETSTATUSTEXT, 0, reinterpret_cast<LPARAM>(shown.GetString()));
    }
  }
  return 0;
}

}  // namespace

CBrowseForFolder::CBrowseForFolder(CWnd* pOwner) {
  if (Browse(pOwner) && !m_strFolder.IsEmpty()) ::SetCurrentDirectory(m_strFolder);
}

BOOL CBrowseForFolder::Browse(CWnd* pOwner) {
  LPITEMIDLIST root = nullptr;
  if (!m_strRoot.IsEmpty()) {
    root = ::ILCreateFromPath(m_strRoot);
    // A root that cannot be resolved ends the call before a dialog is shown and leaves m_strFolder
    // unchanged.
    if (!root) return FALSE;
  }
  m_strTitle = LoadStringById(IDS_CHOOSE_DIRECTORY);
  WCHAR name[MAX_PATH] = {};
  BROWSEINFO info{};
  info.hwndOwner = pOwner ? pOwner->m_hWnd : nullptr;
  info.pidlRoot = root;
  info.pszDisplayName = name;
  info.lpszTitle = m_strTitle.IsEmpty() ? u"Open" : m_strTitle.GetString();
  info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_RETURNFSANCESTORS | BIF_RETURNONLYFSDIRS;
  info.lpfn = &BrowseCallback;
  LPITEMIDLIST chosen = ::SHBrowseForFolder(&info);
  if (root) ::ILFree(root);
  if (!chosen) {
    m_strFolder.Empty();
    return FALSE;
  }
  // The display name stands in until the path is known; if the path lookup fails, it stays in
  // m_strFolder with FALSE returned, so the result must be tested first.
  m_strFolder = name;
  m_iImage = info.iImage;
  WCHAR path[MAX_PATH] = {};
  const BOOL ok = ::SHGetPathFromIDList(chosen, path);
  ::ILFree(chosen);
  if (!ok) return FALSE;
  m_strFolder = path;
  return TRUE;
}

void RegisterUiClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CEnhMetafile)};
  AfxRegisterClasses(kClasses);
}
