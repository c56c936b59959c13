/*
 * Shows a file-open dialog whose extra pane previews the selected file. A change of selection
 * starts a background load, and the completion turns the first loaded studiable into a picture and
 * two lines of text, then invalidates the pane. The pane draws nothing itself: its paint goes back
 * to the dialog as WM_DRAWITEM, where the picture is drawn or, without one, the status text.
 * Because a load can outlast its dialog, the set of live dialogs is consulted before a completion
 * touches its owner. One load handle is held at a time, and a new load cancels the one it names.
 */
#include "OpenWithPreviewFileDialog.h"

#include <set>

#include "CurveDraw.h"
#include "DIB.h"
#include "DocView.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "KXListCtrl.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "StudiableLoader.h"
#include "WinApp.h"
#include "WndDC.h"
#include "resource.h"

namespace {

// Counted in characters, not bytes: it sizes the WCHAR buffer and is also given to the file dialog
// as nMaxFile, so the two must stay equal.
constexpr int kFileBufferSize = 32000;
constexpr char16_t kOpenSection[] = u"Settings\\OpenDialog";
constexpr char16_t kOpenWithPreview[] = u"OpenWithPreview";
// Curves of the preview: the standard colours of the curve and of the white ground.
constexpr int kCurveColor = 10;
constexpr int kWhiteColor = 6;

// The dialogs open now: a completion finds its dialog only while it exists.
std::set<const COpenWithPreviewFileDialog*>& LiveDialogs() {
  // Membership is tested by address alone, so a pointer to a destroyed dialog can be looked up
  // without being dereferenced.
  static std::set<const COpenWithPreviewFileDialog*> s;
  return s;
}

CString Int(INT_PTR n) {
  CString s;
  s.Format(u"%d", static_cast<int>(n));
  return s;
}

CString Length(double d, const CString& unit) { return FormatNumberWithPrefs(d) + u" " + unit; }

// N lines span N-1 steps, and the step is divided by the unit ratio to give the length unit. With
// 101 lines, a ratio of 1000 and a step of 0.5 the result is 100 / 1000 * 0.5 = 0.05. A zero ratio
// gives 0 instead of a division by zero.
double YLength(const CKXBaseMatrix* m) {
  const double ratio = m->GetUnitRatio(AXIS_Y);
  return ratio != 0.0 ? (m->GetNy() - 1) / ratio * m->GetStep(AXIS_Y) : 0.0;
}

// Every pattern entry of a filter string, in order ("*.vlk;*.pro" for the own formats).
std::vector<CString> SplitPatterns(const CString& filter) {
  std::vector<CString> out;
  for (const QFileFilter& f : QParseFileFilter(filter)) out.push_back(f.strPatterns);
  return out;
}

// Null when there is no application, no main frame or no active document of this class;
// StartPreviewLoad then uses 0 as the loading value.
CKXDocument* ActiveDocument() {
  CWinApp* app = AfxGetApp();
  auto* frame = dynamic_cast<CFrameWnd*>(app ? app->m_pMainWnd : nullptr);
  return frame ? dynamic_cast<CKXDocument*>(frame->GetActiveDocument()) : nullptr;
}

std::unique_ptr<IStudiableOpenDialog> MakeDialog(CWnd* pParent, DWORD dwFlags, const CString& strFilter) {
  return std::make_unique<COpenWithPreviewFileDialog>(TRUE, nullptr, nullptr, dwFlags, strFilter, pParent);
}

}  // namespace

BEGIN_MESSAGE_MAP(CPreviewPictureWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CPreviewPictureWnd::OnPaint() {
  // The paint imitates what Windows sends for an owner-drawn control. SendMessage returns only
  // after the parent has drawn, so the device context is still valid during the drawing. CPaintDC
  // also validates the area when there is no parent, without which WM_PAINT would keep coming.
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_STATIC;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID());
  dis.itemAction = ODA_DRAWENTIRE;
  dis.hwndItem = m_hWnd;
  dis.hDC = dc.GetSafeHdc();
  dis.rcItem = client;
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

IMPLEMENT_DYNAMIC(COpenWithPreviewFileDialog, CFileDialog)

BEGIN_MESSAGE_MAP(COpenWithPreviewFileDialog, CFileDialog)
ON_WM_DESTROY()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

COpenWithPreviewFileDialog::COpenWithPreviewFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName,
                                                       DWORD dwFlags, LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, nullptr, dwFlags | OFN_ENABLETEMPLATE | OFN_ENABLESIZING, lpszFilter,
                  pParentWnd),
      m_FileBuffer(kFileBufferSize, 0) {
  m_ofn.lpTemplateName = MAKEINTRESOURCE(IDD_OPEN_WITH_PREVIEW);
  m_ofn.hInstance = nullptr;
  if (lpszDefExt) m_strDefExtension = lpszDefExt;
  // The name is cut to 31999 characters at most; as the buffer starts zero-filled, the last
  // element stays the terminating null.
  if (lpszFileName) {
    const CString name(lpszFileName);
    const int n = std::min(name.GetLength(), kFileBufferSize - 1);
    std::copy(name.GetString(), name.GetString() + n, m_FileBuffer.begin());
  }
  // The dialog structure keeps a raw pointer into the vector, so m_FileBuffer must not be resized
  // while the dialog exists.
  m_ofn.lpstrFile = m_FileBuffer.data();
  m_ofn.nMaxFile = kFileBufferSize;
  m_Patterns = SplitPatterns(lpszFilter ? CString(lpszFilter) : CString());
  LiveDialogs().insert(this);
}

// The entry goes first, so a completion that arrives while the load is being cancelled no longer
// finds this dialog.
COpenWithPreviewFileDialog::~COpenWithPreviewFileDialog() {
  LiveDialogs().erase(this);
  // Normally cancelled in WM_DESTROY; a dialog never shown may still hold a load.
  if (m_hPreviewLoad) GetStudiableLoader()->CancelLoading(m_hPreviewLoad);
}

void COpenWithPreviewFileDialog::Install() { SetStudiableOpenDialogMaker(&MakeDialog); }

CString COpenWithPreviewFileDialog::GetSelectedExtension() const {
  const DWORD index = m_ofn.nFilterIndex;
  // The filter index counts from 1, and 0 means no listed filter; both that and an index past the
  // patterns fall back to the default extension. For "*.vlk;*.pro" the first pattern "*.vlk" is
  // kept and its two leading characters dropped, giving "vlk". A pattern of two characters or
  // fewer gives an empty string, while "*.*" gives "*".
  if (index == 0 || index > m_Patterns.size()) return m_strDefExtension;
  CString first = m_Patterns[index - 1];
  const int semi = first.Find(u';');
  if (semi >= 0) first = first.Left(semi);
  first.Trim();
  return first.GetLength() > 2 ? first.Mid(2) : CString();
}

CString COpenWithPreviewFileDialog::GetStatusText() const {
  // The returned copy is made before the lock is released, so a caller never holds a reference
  // into the guarded string.
  CSingleLock lock(&m_csStatus, TRUE);
  return m_strStatus;
}

void COpenWithPreviewFileDialog::SetStatusText(const CString& str) {
  CSingleLock lock(&m_csStatus, TRUE);
  m_strStatus = str;
}

BOOL COpenWithPreviewFileDialog::OnInitDialog() {
  CFileDialog::OnInitDialog();
  m_nPreview = static_cast<int>(ShellGetProfileInt(kOpenSection, kOpenWithPreview, 1));
  if (m_Link.SubclassDlgItem(IDC_PREVIEW_MORE_LINK, this)) m_Link.SetHelpTopic(IDD_OPEN_WITH_PREVIEW);
  CRect frame;
  CWnd* pFrame = GetDlgItem(IDC_PREVIEW_FRAME);
  // The child window is placed in the dialog's client coordinates, hence the conversion from
  // screen coordinates. Two pixels on each side leave the frame's border visible.
  if (pFrame) {
    pFrame->GetWindowRect(&frame);
    ScreenToClient(&frame);
    frame.DeflateRect(2, 2);
  }
  // The class has no background brush and the window erases nothing, so OnDrawItem must fill the
  // whole rectangle itself.
  if (!pFrame || !m_wndPreview.CreateEx(0, AfxRegisterWndClass(0), u"", WS_CHILD | WS_VISIBLE, frame, this, IDC_PREVIEW_PICTURE)) {
    EndDialog(3);
    return TRUE;
  }
  return TRUE;
}

// Only the picture and the two lines are dropped. The pane keeps its old pixels until
// RedrawPreview is called, which callers do afterwards. The window test allows a call before the
// dialog has its controls.
void COpenWithPreviewFileDialog::ClearPreview() {
  m_pPicture.reset();
  if (m_hWnd) {
    SetDlgItemText(IDC_PREVIEW_KIND, u"");
    SetDlgItemText(IDC_PREVIEW_EXTENT, u"");
  }
}

void COpenWithPreviewFileDialog::RedrawPreview() {
  if (m_wndPreview.m_hWnd) m_wndPreview.Invalidate();
}

void COpenWithPreviewFileDialog::OnFileNameChange() {
  const CString path = GetPathName();
  if (path.IsEmpty() || !PathFileExists(path) || (GetFileAttributes(path) & FILE_ATTRIBUTE_DIRECTORY)) {
    // Forgetting the path lets the same file be loaded again when it is selected after a folder or
    // an empty name.
    m_strLastPath.Empty();
    ClearPreview();
    RedrawPreview();
    return;
  }
  if (GetSelectedCount() > 1) return;  // several files: the former preview stays
  // A repeated notification for the same file would otherwise cancel its load and start it anew.
  if (path == m_strLastPath) return;
  m_strLastPath = path;
  m_nPreview = 1;
  const DWORD index = m_ofn.nFilterIndex;
  // Format ids run parallel to the filters, but from 0: filter 2 reads m_FormatIds[1]. The loader
  // gets -1 when no filter is chosen or no id was set for it.
  const int formatId = index > 0 && index <= m_FormatIds.size() ? m_FormatIds[index - 1] : -1;
  StartPreviewLoad(path, formatId);
  RedrawPreview();
}

void COpenWithPreviewFileDialog::StartPreviewLoad(const CString& strPath, int nFormatId) {
  SetStatusText(LoadStringById(IDS_PREVIEW_LOADING));
  // The old picture must go because OnDrawItem prefers a picture to the status text, so the text
  // would stay hidden behind it.
  ClearPreview();
  if (!m_nPreview || strPath.IsEmpty() || GetSelectedCount() > 1) {
    SetStatusText(LoadStringById(IDS_NO_PREVIEW));
    return;
  }
  CStudiableLoader* loader = GetStudiableLoader();
  // Cancelling first keeps m_hPreviewLoad naming the latest load only, which the completion and
  // the destructor rely on.
  if (m_hPreviewLoad) loader->CancelLoading(m_hPreviewLoad);
  m_hPreviewLoad = nullptr;
  // The options of the main frame's document.
  CKXDocument* doc = ActiveDocument();
  CLoadingStudiableParams params(doc ? doc->m_nLoadingValue : 0);
  // The last argument comes back as m_pOwner in OnPreviewLoaded, and the handle is the one
  // compared there.
  if (!loader->LoadStudiableInBackground(strPath, nFormatId, params, &OnPreviewLoaded, &m_hPreviewLoad, this)) {
    m_hPreviewLoad = nullptr;
    SetStatusText(LoadStringById(IDS_NO_PREVIEW));
    return;
  }
  SetStatusText(CString());
}

void COpenWithPreviewFileDialog::OnPreviewLoaded(CLoadingThreadParams* pParams, int nResult) {
  auto* dlg = static_cast<COpenWithPreviewFileDialog*>(pParams->m_pOwner);
  // The owner may already be destroyed, so the set is asked before any member is read; the cast
  // above does not touch the object.
  if (!dlg || !LiveDialogs().count(dlg)) return;
  // The handle is cleared only if it belongs to this load; a late completion of an earlier one
  // must not erase the handle of its successor.
  if (pParams->m_hThread == dlg->m_hPreviewLoad) dlg->m_hPreviewLoad = nullptr;
  // A file may give several studiables, but only the first is previewed. The pointer is borrowed
  // from the parameters: BuildPreview draws from it at once and keeps nothing but the picture and
  // the texts.
  const CKXObject* first = nResult == 1 && pParams->m_Studiables.GetSize() > 0 ? pParams->m_Studiables[0] : nullptr;
  if (!first || !dlg->BuildPreview(first)) {
    dlg->SetStatusText(LoadStringById(IDS_NO_PREVIEW));
    dlg->ClearPreview();
  }
  dlg->RedrawPreview();
}

BOOL COpenWithPreviewFileDialog::BuildPreview(const CKXObject* pStudiable) {
  CRect r(0, 0, 160, 120);
  // The 160 by 120 default serves when there is no pane window yet to measure.
  if (m_wndPreview.m_hWnd) m_wndPreview.GetClientRect(&r);
  std::unique_ptr<CDIB> picture(RenderPreviewPicture(pStudiable, r.Width(), r.Height()));
  // The members change only after a successful rendering; on failure it is OnPreviewLoaded that
  // clears the former preview.
  if (!picture) return FALSE;
  m_pPicture = std::move(picture);
  CString kind, extent;
  BuildPreviewTexts(pStudiable, &kind, &extent);
  if (m_hWnd) {
    SetDlgItemText(IDC_PREVIEW_KIND, kind);
    SetDlgItemText(IDC_PREVIEW_EXTENT, extent);
  }
  return TRUE;
}

CDIB* COpenWithPreviewFileDialog::RenderPreviewPicture(const CKXObject* pStudiable, int cx, int cy) {
  // A height of 1 is refused too, since half of it would be a band of no rows. The caller owns the
  // returned bitmap.
  if (!pStudiable || cx <= 0 || cy <= 1) return nullptr;
  const int kind = pStudiable->GetStudiableType();
  if (kind != STUDIABLE_PROFILE && kind != STUDIABLE_PROFILE_SERIES)
    return MakeStudiableThumbnail(pStudiable, GetThumbnailPalette(ActiveDocument()), CRect(0, 0, cx, cy));
  // Curves in a band half as high, with a quarter of white above and below.
  const int band = cy / 2;
  std::unique_ptr<CDIB> curves;
  if (kind == STUDIABLE_PROFILE) {
    curves.reset(MakeProfileImage(static_cast<const CKXMatrix16*>(pStudiable), nullptr, nullptr, cx, band, kCurveColor,
                                  kWhiteColor));
  } else {
    const auto* series = static_cast<const CKXMatrix16Series*>(pStudiable);
    curves.reset(NewCurveBitmap(cx, band, kCurveColor, kWhiteColor));
    CDC mem;
    // All members of the series are drawn into the same rectangle, one over the other, and null
    // members are skipped.
    if (curves && mem.CreateCompatibleDC(nullptr)) {
      CBitmap* old = mem.SelectObject(curves.get());
      CRect rc = CurveBitmapRect(*curves);
      for (INT_PTR i = 0; i < series->GetMemberArraySize(); ++i)
        if (const CKXMatrix16* m = series->GetMember(i))
          DrawCurveWithDefaultStyle(m, kCurveColor, &mem, nullptr, 0, &rc, 1.0, 0.0);
      // The bitmap must leave the memory context before the context is destroyed and before its
      // pixels are read below.
      mem.SelectObject(old);
    }
  }
  std::unique_ptr<CDIB> whole(NewCurveBitmap(cx, cy, kCurveColor, kWhiteColor));
  if (!curves || !whole) return nullptr;
  // For a height of 120 the band has 60 rows and starts at row 30, so rows 30 to 89 hold the
  // curves and 30 white rows remain on each side.
  const int top = cy / 4;
  for (int y = 0; y < band; ++y) {
    // Asking for each row's address keeps the copy independent of row order and padding. It moves
    // cx bytes a row, so both bitmaps must have one byte per pixel and agree on the colours those
    // bytes select.
    const BYTE* src = curves->GetPixelAddress(0, y);
    BYTE* dst = whole->GetPixelAddress(0, top + y);
    if (src && dst) std::copy(src, src + cx, dst);
  }
  return whole.release();
}

void COpenWithPreviewFileDialog::BuildPreviewTexts(const CKXObject* pStudiable, CString* pKind, CString* pExtent) {
  CString kind, extent;
  const int type = pStudiable ? pStudiable->GetStudiableType() : 0;
  const CString xUnit = pStudiable ? pStudiable->GetLengthUnit(AXIS_X) : CString();
  // A null studiable fails both casts and leaves two empty texts; either output pointer may be
  // null as well.
  if (const auto* series = dynamic_cast<const CKXMatrix16Series*>(pStudiable)) {
    // Without a reference member the counts read 0, and the Y length of a series of surfaces is
    // left out.
    const CKXMatrix16* ref = series->GetReferenceMember();
    const INT_PTR members = series->GetMemberArraySize();
    const int points = ref ? ref->GetNx() : 0;
    const CString count = FormatNumberWithPrefs(static_cast<double>(members));
    if (type == STUDIABLE_PROFILE_SERIES) {
      kind = LoadStringById(IDS_KIND_SERIES) + u" " +
             FormatStringById(IDS_PREVIEW_PROFILES_POINTS, Int(members).GetString(), Int(points).GetString());
      extent = count + u" x " + Length(series->GetXExtent(), xUnit);
    } else {
      const int lines = ref ? ref->GetNy() : 0;
      kind = LoadStringById(IDS_KIND_SERIES) + u" " +
             FormatStringById(IDS_PREVIEW_SURFACES_LINES_POINTS, Int(members).GetString(), Int(lines).GetString(),
                              Int(points).GetString());
      extent = count + u" x " + Length(series->GetXExtent(), xUnit);
      if (ref) extent += u" x " + Length(YLength(ref), ref->GetLengthUnit(AXIS_Y));
    }
  } else if (const auto* m = dynamic_cast<const CKXMatrix16*>(pStudiable)) {
    const CString nx = Int(m->GetNx()), ny = Int(m->GetNy());
    switch (type) {
      case STUDIABLE_PROFILE:
        kind = LoadStringById(IDS_KIND_PROFILE) + u" " + FormatStringById(IDS_PREVIEW_POINTS, nx.GetString());
        extent = Length(m->GetXExtent(), xUnit);
        break;
      // For discs the lines are meridians or parallels, so the extent gives their number and the X
      // length instead of a Y length.
      case STUDIABLE_DISC:
      case STUDIABLE_DISC_2:
        kind = LoadStringById(type == STUDIABLE_DISC ? IDS_KIND_DISC_MERIDIANS : IDS_KIND_DISC_PARALLELS) + u" " +
               FormatStringById(type == STUDIABLE_DISC ? IDS_PREVIEW_MERIDIANS_POINTS : IDS_PREVIEW_PARALLELS_POINTS,
                                ny.GetString(), nx.GetString());
        extent = FormatNumberWithPrefs(m->GetNy()) + u" x " + Length(m->GetXExtent(), xUnit);
        break;
      // Every remaining matrix type is described as lines and points; a binary image differs only
      // in its kind text.
      default:
        kind = LoadStringById(type == STUDIABLE_BINARY_IMAGE ? IDS_KIND_BINARY_IMAGE : IDS_KIND_SURFACE) + u" " +
               FormatStringById(IDS_PREVIEW_LINES_POINTS, ny.GetString(), nx.GetString());
        extent = Length(m->GetXExtent(), xUnit) + u" x " + Length(YLength(m), m->GetLengthUnit(AXIS_Y));
        break;
    }
  }
  if (pKind) *pKind = kind;
  if (pExtent) *pExtent = extent;
}

void COpenWithPreviewFileDialog::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS) {
  if (nIDCtl != IDC_PREVIEW_PICTURE || !lpDIS) return;
  CDC* pDC = CDC::FromHandle(lpDIS->hDC);
  const CRect rc(lpDIS->rcItem);
  pDC->FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
  if (m_pPicture) {
    m_pPicture->DrawInRect(pDC, rc.left, rc.top, rc.right, rc.bottom);
    return;
  }
  const CString text = GetStatusText();
  LOGFONT lf{};
  // MulDiv(8, 96, 72) rounds 10.67 to 11, and 11 * 115 / 100 = 12.65 rounds to 13. The negative
  // sign asks for the character height rather than the cell height.
  lf.lfHeight = -MulDiv(MulDiv(8, 96, 72) * 115, 1, 100);  // the dialog's 8 points, 15% larger
  lf.lfWeight = FW_NORMAL;
  lf.lfItalic = TRUE;
  lf.lfQuality = CLEARTYPE_QUALITY;
  const CString face(u"MS Shell Dlg");
  // At most LF_FACESIZE - 1 characters are copied, so the zeroed structure keeps its terminating
  // null.
  for (int i = 0; i < face.GetLength() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  CFont font;
  if (!font.CreateFontIndirect(&lf)) {
    lf.lfQuality = DEFAULT_QUALITY;
    font.CreateFontIndirect(&lf);
  }
  // Restoring the context deselects the font before it is destroyed at the end of the function,
  // and also undoes the clipping and the text alignment.
  const int saved = pDC->SaveDC();
  pDC->SelectObject(&font);
  pDC->SetBkMode(TRANSPARENT);
  pDC->IntersectClipRect(&rc);
  pDC->SetTextAlign(TA_CENTER | TA_TOP);
  // With this alignment the point is the top centre of the text: it is centred across the pane but
  // begins at half its height.
  pDC->TextOut(rc.left + rc.Width() / 2, rc.top + rc.Height() / 2, text);
  pDC->RestoreDC(saved);
}

BOOL COpenWithPreviewFileDialog::OnFileNameOK() {
  m_nPreview = 1;
  ShellWriteProfileInt(kOpenSection, kOpenWithPreview, 1);
  // FALSE tells the framework to accept the name and let the dialog close.
  return FALSE;
}

void COpenWithPreviewFileDialog::OnDestroy() {
  // Before the lock and the picture go: a completion after this must find nothing to call.
  if (m_hPreviewLoad) GetStudiableLoader()->CancelLoading(m_hPreviewLoad);
  // A null handle keeps the destructor from cancelling the same load again.
  m_hPreviewLoad = nullptr;
  LiveDialogs().erase(this);
  CFileDialog::OnDestroy();
}
