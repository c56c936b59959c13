/*
 * Holds one picture and draws it stretched to the frame, with commands to replace it, paste over
 * it and bring the frame to its size or proportions. Files and the clipboard both end in
 * m_Picture, which drawing, sizing and the archive then read. The frame is separate state: loading
 * a file leaves it alone, while a paste at natural size or a sizing command changes it through
 * SetRect. Serialize writes one layout but reads several older ones, chosen by the schema number.
 */
#include "BitmapReserve.h"

#include <sys/stat.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "Archive.h"
#include "Clipboard.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "FileDialogs.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "Image.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "ModelArchive.h"
#include "Picture.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "resource.h"
#include "Utilities.h"

// The 11 is stored with the class and is the number Serialize branches on when reading; keep it
// equal to kSchema, which Serialize assumes when the archive gives no number.
IMPLEMENT_SERIAL(CBitmapReserve, CRectReserve, VERSIONABLE_SCHEMA | 11)

namespace {

CString Loaded(UINT nID) {
  CString s;
  s.LoadString(nID);
  return s;
}

// True only for an existing regular file. A directory, or a path that stat cannot reach, gives
// false, so the loaders stop before trying to decode it.
bool IsRegularFile(const CString& strPath) {
  struct stat st {};
  const std::string path = CStringA(strPath).GetString();
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A picture of a file that the picture object does not read (PNG) as a bitmap picture.
BOOL LoadThroughImage(const CString& strPath, CIPicture& picture) {
  CImage image;
  if (FAILED(image.Load(strPath))) return FALSE;
  // Detach takes the bitmap out of the image, whose destructor would otherwise free it while the
  // picture uses it. The picture owns the handle only when SetFromBitmap succeeds, hence the
  // delete on failure.
  HBITMAP bitmap = image.Detach();
  if (FAILED(picture.SetFromBitmap(bitmap))) {
    ::DeleteObject(bitmap);
    return FALSE;
  }
  return TRUE;
}

// A copy the caller owns of a bitmap the clipboard keeps.
HBITMAP CopyOfBitmap(HBITMAP hSource) {
  CBitmap* source = hSource ? CBitmap::FromHandle(hSource) : nullptr;
  BITMAP bm{};
  if (!source || !source->GetBitmap(&bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
  CDC from, to;
  if (!from.CreateCompatibleDC(nullptr) || !to.CreateCompatibleDC(nullptr)) return nullptr;
  CBitmap copy;
  // The copy has 32 bits per pixel whatever the source has; BitBlt converts the colours.
  if (!copy.CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 32, nullptr)) return nullptr;
  CBitmap* oldFrom = from.SelectObject(source);
  CBitmap* oldTo = to.SelectObject(&copy);
  to.BitBlt(0, 0, bm.bmWidth, bm.bmHeight, &from, 0, 0, SRCCOPY);
  // Both bitmaps leave their DCs before the DCs are destroyed, and Detach keeps the local CBitmap
  // from deleting the handle that the caller receives.
  from.SelectObject(oldFrom);
  to.SelectObject(oldTo);
  return static_cast<HBITMAP>(copy.Detach());
}

}  // namespace

CBitmapReserve::CBitmapReserve() { InitDefaults(); }

CBitmapReserve::CBitmapReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CRectReserve(pView, rect, nBankPosition) {
  InitDefaults();
}

// Run by both constructors, and by Clone after CopyTo so that these values win over copied ones; a
// clone therefore starts with m_bKeepWidth FALSE.
void CBitmapReserve::InitDefaults() {
  m_bKeepWidth = FALSE;
  m_nToolbarId = IDR_BITMAP_TOOLBAR;
  m_nSettingsSectionId = IDS_BITMAP_SECTION;
  m_bActivatable = TRUE;
  m_bTakesDblClk = TRUE;
  m_bNormalisable = TRUE;
  m_bZScale = FALSE;
  // The next free place too when the user asks for automatic placement.
  m_bAutoPlacement = TRUE;
}

CReserve* CBitmapReserve::Clone() const {
  auto* p = new CBitmapReserve;
  CopyTo(*p);
  p->InitDefaults();
  p->m_Picture = m_Picture;
  return p;
}

void CBitmapReserve::Redraw() {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

// ---- the picture ----

BOOL CBitmapReserve::LoadPicturePath(const CString& strPath) {
  if (!IsRegularFile(strPath)) return FALSE;
  return m_Picture.LoadFromFile(strPath);
}

BOOL CBitmapReserve::LoadFromFile() {
  CString filter;
  for (UINT id : {IDS_FILTER_IMAGES, IDS_FILTER_BMP, IDS_FILTER_JPG, IDS_FILTER_GIF, IDS_FILTER_PNG, IDS_FILTER_WMF,
                  IDS_FILTER_EMF, IDS_FILTER_ALL_FORMATS})
    filter += Loaded(id);
  const CString section = Loaded(IDS_OPEN_DIALOG_SECTION), entry = Loaded(IDS_PREVIOUS_BITMAP_PATH);
  const CString previous = ShellGetProfileString(section, entry, u"");
  CCustomFileDialog dlg(filter, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING, TRUE,
                        nullptr, previous, m_pView, FALSE, FALSE, CUSTOM_FILE_PLAIN);
  dlg.m_ofn.nFilterIndex = static_cast<DWORD>(ShellGetProfileInt(section, u"nFilterIndex", 0));
  if (dlg.DoModal() != IDOK) return FALSE;
  const CString path = dlg.GetPathName();
  if (!IsRegularFile(path)) return FALSE;
  // Path and filter are remembered before decoding, so the next dialog starts from this file even
  // if it proves unreadable.
  ShellWriteProfileString(section, entry, path);
  ShellWriteProfileInt(section, u"nFilterIndex", static_cast<int>(dlg.m_ofn.nFilterIndex));
  // A file that decodes neither way leaves the picture the frame had.
  if (m_Picture.LoadFromFile(path)) return TRUE;
  return LoadThroughImage(path, m_Picture);
}

// Also FALSE while another program holds the clipboard open. Old-style metafiles count because
// Windows converts them to CF_ENHMETAFILE on request, the format Paste asks for.
BOOL CBitmapReserve::CanPaste() const {
  if (!::OpenClipboard(nullptr)) return FALSE;
  const BOOL can = ::IsClipboardFormatAvailable(CF_BITMAP) || ::IsClipboardFormatAvailable(CF_METAFILEPICT) ||
                   ::IsClipboardFormatAvailable(CF_ENHMETAFILE);
  ::CloseClipboard();
  return can;
}

// Needs the clipboard open, as Paste has it. The first GetEnhMetaFileBits call, without a buffer,
// only returns the size and the second fills the bytes. The handle stays the clipboard's and must
// not be deleted here.
BOOL CBitmapReserve::PasteEnhMetafile() {
  // The picture object takes metafiles from their bytes.
  HENHMETAFILE emf = static_cast<HENHMETAFILE>(::GetClipboardData(CF_ENHMETAFILE));
  if (!emf) return FALSE;
  const UINT size = ::GetEnhMetaFileBits(emf, 0, nullptr);
  if (size == 0) return FALSE;
  std::vector<BYTE> bytes(size);
  if (::GetEnhMetaFileBits(emf, size, bytes.data()) != size) return FALSE;
  return m_Picture.SetFromBytes(bytes.data(), bytes.size());
}

BOOL CBitmapReserve::PasteBitmap() {
  HBITMAP copy = CopyOfBitmap(static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP)));
  if (!copy) return FALSE;
  // On success the copy belongs to the picture; on failure it is still ours to delete.
  if (FAILED(m_Picture.SetFromBitmap(copy))) {
    ::DeleteObject(copy);
    return FALSE;
  }
  return TRUE;
}

// The metafile comes first and the bitmap is tried only if there is none or it fails, so scalable
// content wins when both are offered. A failed paste never resizes the frame.
void CBitmapReserve::Paste(BOOL bNaturalSize) {
  BOOL pasted = FALSE;
  if (::OpenClipboard(nullptr)) {
    if (::IsClipboardFormatAvailable(CF_ENHMETAFILE)) pasted = PasteEnhMetafile();
    if (!pasted && ::IsClipboardFormatAvailable(CF_BITMAP)) pasted = PasteBitmap();
    ::CloseClipboard();
  }
  if (pasted && m_Picture.HasPicture() && bNaturalSize) SetNaturalSize();
  Redraw();
}

// Keeps the top left corner. Redraw runs on both sides of SetRect so that the views are told while
// the frame is still the old one and again once it is the new one.
void CBitmapReserve::SetNaturalSize() {
  Redraw();
  const CSize s = m_Picture.GetPixelSize();
  SetRect(CRect(m_rect.left, m_rect.top, m_rect.left + s.cx, m_rect.top + s.cy));
  Redraw();
}

CRect CBitmapReserve::GetContentRect() const {
  const CSize s = m_Picture.GetPixelSize();
  const int W = m_rect.Width(), H = m_rect.Height();
  // A picture or a frame without area has no proportions to keep.
  if (!m_Picture.HasPicture() || s.cx <= 0 || s.cy <= 0 || W <= 0 || H <= 0) return m_rect;
  CRect r = m_rect;
  // The frame's other dimension cancels out, leaving W * cy / cx or H * cx / cy. A 200 x 100 frame
  // with a 400 x 160 picture becomes 200 x 80 when the width is kept and 250 x 100 when the height
  // is kept. Doubles avoid integer overflow in the products.
  if (m_bKeepWidth) {
    r.bottom = r.top + SaturatedLong(static_cast<double>(H) * (static_cast<double>(W) * s.cy) /
                                        (static_cast<double>(H) * s.cx));
  } else {
    r.right = r.left + SaturatedLong(static_cast<double>(W) * (static_cast<double>(H) * s.cx) /
                                        (static_cast<double>(W) * s.cy));
  }
  return r;
}

BOOL CBitmapReserve::CanNormalise() const {
  const CSize s = m_Picture.GetPixelSize();
  if (!m_Picture.HasPicture() || s.cx <= 0 || s.cy <= 0) return FALSE;
  // One test serves both commands: the width that fits the present height, rounded, against the
  // present width. With a 400 x 160 picture, a 200 x 100 frame gives 250 and can be normalised; a
  // 250 x 100 frame cannot.
  return MulDiv(s.cx, m_rect.Height(), s.cy) != m_rect.Width();
}

// ---- drawing ----

void CBitmapReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  int pen = 1;
  CRect r(left, top, right, bottom);
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    r = ScaleRectToDeviceDpi(pDC, left, top, right, bottom);
    // One screen pixel scaled to the printer's resolution, to match the scaled rectangle.
    pen = MulDiv(1, pDC->GetDeviceCaps(LOGPIXELSY), kScreenPixelsPerInch);
  }
  // A picture that fails to render falls through to the same white box and diagonals as an empty
  // frame.
  if (m_Picture.HasPicture() && m_Picture.GetPicture()->Render(pDC, r)) return;
  pDC->FillSolidRect(&r, RGB(255, 255, 255));
  CPen black(PS_SOLID, pen, RGB(0, 0, 0));
  CPen* old = pDC->SelectObject(&black);
  pDC->MoveTo(r.left, r.top);
  pDC->LineTo(r.right, r.bottom);
  pDC->MoveTo(r.left, r.bottom);
  pDC->LineTo(r.right, r.top);
  // The pen must leave the DC before its destructor runs, since GDI does not delete a selected
  // pen.
  pDC->SelectObject(old);
}

// ---- archive ----

void CBitmapReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
    CRectReserve::Serialize(ar);
    m_Picture.Serialize(ar);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  UINT schema = 1;
  if (version >= 2 || version < 0) {
    // The schema is taken before the base class reads, because the archive hands it out only for
    // the object being started. Format versions 0 and 1 carry none and count as schema 1.
    schema = ar.GetObjectSchema();
    if (schema == static_cast<UINT>(-1)) schema = kSchema;
  }
  if (version >= 2 || version < 0) ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
  CRectReserve::Serialize(ar);
  CIPicture picture;
  // Up to schema 9 the picture is a CDIB object, owned by the unique_ptr. Its bitmap is detached
  // so that it can pass to the picture; a failure is logged and reading goes on with an empty
  // picture.
  if (schema <= 9) {
    std::unique_ptr<CObject> object(ar.ReadObject(RUNTIME_CLASS(CDIB)));
    if (auto* dib = dynamic_cast<CDIB*>(object.get())) {
      HBITMAP bitmap = static_cast<HBITMAP>(dib->Detach());
      if (!bitmap || FAILED(picture.SetFromBitmap(bitmap))) {
        if (bitmap) ::DeleteObject(bitmap);
        SpyLogPrintf(u"ERROR: CBitmapReserve::Serialize(), unable to create the IPicture for an old DIB.\n");
      }
    }
  } else if (schema == 10) {
    DWORD flag = 0;
    ar >> flag;
    if (flag > 1) AfxThrowArchiveException(CArchiveException::badIndex);
    if (flag == 1) {
      // The count is checked against the limit and against what is left in the archive before the
      // buffer is allocated, so a damaged count throws instead of asking for huge memory.
      const DWORD count = ar.ReadInRange<DWORD>(0, CIPicture::kMaxStoredBytes, CArchiveException::endOfFile);
      model_archive::RequireRemaining(ar, count, CArchiveException::endOfFile);
      std::vector<BYTE> bytes(count);
      model_archive::ReadBlock(ar, bytes.data(), count, CArchiveException::endOfFile);
      if (!picture.SetFromBytes(bytes.data(), bytes.size()))
        SpyLogPrintf(u"ERROR: CBitmapReserve::Serialize(), OleLoadPicture() returned %d", static_cast<int>(E_FAIL));
    }
  } else if (schema == 11) {
    picture.Serialize(ar);
  }
  // Schema 1 has no reserved block; later ones end with the 64 bytes that storing writes as zeros.
  if (schema > 1) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  // Assigned only after all reads, so an exception on the way leaves the previous picture in
  // place.
  m_Picture = picture;
  m_bKeepWidth = FALSE;
}

// ---- settings ----

void CBitmapReserve::SaveSettings(BOOL bFullPath, const CString& strProfile) {
  // GetProfileFirstKey has already resolved the key, so the base class is told TRUE to take it as
  // a full path. Loading does the same, and all three methods must derive the key alike.
  CRectReserve::SaveSettings(TRUE, GetProfileFirstKey(bFullPath, strProfile));
}

BOOL CBitmapReserve::LoadSettings(BOOL bFullPath, const CString& strProfile) {
  return CRectReserve::LoadSettings(TRUE, GetProfileFirstKey(bFullPath, strProfile));
}

void CBitmapReserve::DeleteSettings(const CString& strProfile) {
  DeleteSettingsKey(GetProfileFirstKey(FALSE, strProfile));
}

// ---- commands ----

void CBitmapReserve::ShowPropertiesBar() { FrameShowStudyToolbar(this); }

BOOL CBitmapReserve::BuildContextMenu() {
  if (!m_pMenu) return FALSE;
  m_pMenu->DestroyAll();
  if (!m_pMenu->CreatePopupMenu()) return FALSE;
  // A 0 in the list stands for a separator.
  for (UINT id : std::initializer_list<UINT>{ID_BITMAP_CHANGE, 0u, ID_BITMAP_NATURAL_SIZE, ID_BITMAP_KEEP_HEIGHT,
                                              ID_BITMAP_KEEP_WIDTH}) {
    if (id == 0) m_pMenu->AppendTextItem(MF_SEPARATOR);
    else m_pMenu->AppendTextItem(0, id, KXMenuTextFromResource(id));
  }
  m_pMenu->RemoveExtraSeparators();
  return TRUE;
}

void CBitmapReserve::OnLButtonDblClk(UINT /*nFlags*/, int /*x*/, int /*y*/) {
  LoadFromFile();
  InvalidateInViews();
}

BOOL CBitmapReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  switch (nID) {
    case ID_BITMAP_CHANGE: {
      const BOOL loaded = LoadFromFile();
      if (loaded) InvalidateInViews();
      return loaded;
    }
    case ID_BITMAP_NATURAL_SIZE: SetNaturalSize(); return TRUE;
    case ID_BITMAP_KEEP_HEIGHT:
    case ID_BITMAP_KEEP_WIDTH:
      // The choice must be set before GetContentRect, which reads it to decide which side stays.
      m_bKeepWidth = nID == ID_BITMAP_KEEP_WIDTH;
      Redraw();
      SetRect(GetContentRect());
      Redraw();
      return FALSE;
    default: return FALSE;
  }
}

void CBitmapReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  switch (pCmdUI->m_nID) {
    case ID_BITMAP_NATURAL_SIZE: {
      const CSize s = m_Picture.GetPixelSize();
      // Enabled only when the command would change something: there is a picture and at least one
      // side differs from its pixel size.
      pCmdUI->Enable(m_Picture.HasPicture() && (m_rect.Width() != s.cx || m_rect.Height() != s.cy));
      pCmdUI->SetRadio(FALSE);
      break;
    }
    case ID_BITMAP_KEEP_HEIGHT:
    case ID_BITMAP_KEEP_WIDTH: pCmdUI->Enable(CanNormalise()); break;
    default: break;
  }
}
