/*
 * Paints a frame's border, number badge, title band and shadow, and moves the border's members
 * between the archive, the profile and the toolbar commands. Drawing starts in Draw, which lets
 * the class paint its content and then lays the border over it; the drawing steps do their own
 * scaling to printer dots. Colour and thickness are chosen in two steps: a command opens a menu
 * and is remembered as pending, and a later command carries the chosen row. The archive and the
 * profile share the same limits for colour and thickness, so that what is loaded from one can be
 * stored in the other.
 */
#include "RectReserve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Archive.h"
#include "BankItem.h"
#include "CmdUI.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "RegistryHelpers.h"
#include "Saturated.h"
#include "ShellState.h"
#include "SettingsExchange.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "resource.h"

// The schema number must agree with the 3 that Serialize passes when it reads. VERSIONABLE_SCHEMA
// lets the archive hand older schemas to Serialize instead of refusing them itself.
IMPLEMENT_SERIAL(CRectReserve, CReserve, VERSIONABLE_SCHEMA | 3)

namespace {

// Bytes of zeros stored after the border's fields. The loader skips the same count from schema 2
// on, so changing it would shift everything read after the border.
constexpr size_t kBorderReserve = 64;

// Border thickness codes run from -4 (a quarter pixel) to 4 pixels: a wild code in a document or the
// settings would make every redraw paint a border millions of pixels wide.
bool IsBorderThicknessCode(LONG nCode) { return nCode >= -4 && nCode <= 4; }
// These heights are in screen pixels; the drawing methods scale them when the device is a printer.
constexpr int kTitleBandHeight = 20;
constexpr int kTitleFontHeight = 11;
constexpr int kBadgeFontHeight = 10;

// Whether the class is a text frame other than a static text frame: those draw no badge.
bool IsEditableTextFrame(const CRuntimeClass* pClass) {
  bool text = false;
  // Goes from the object's class up through its bases. A static text frame anywhere on the way
  // ends the search at once, even if CTextReserve is also among the bases. Classes are matched by
  // name, so renaming either one changes the result.
  for (const CRuntimeClass* c = pClass; c; c = c->m_pBaseClass) {
    if (std::strcmp(c->m_lpszClassName, "CStaticTextReserve") == 0) return false;
    if (std::strcmp(c->m_lpszClassName, "CTextReserve") == 0) text = true;
  }
  return text;
}

void MakeSwissFont(CFont& font, int nHeight, int nWeight) {
  font.CreateFont(nHeight, 0, 0, 0, nWeight, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                  PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
}

}  // namespace

CRectReserve::CRectReserve() { m_nSettingsSectionId = IDS_RECTRES_SECTION; }

CRectReserve::CRectReserve(CView* pView, const CRect& rect, int nBankPosition) : CReserve(pView, rect, nBankPosition) {
  m_nSettingsSectionId = IDS_RECTRES_SECTION;
}
CRectReserve::~CRectReserve() = default;

double CRectReserve::ThicknessOfCode(int nCode) {
  // Code 2 is 2 pixels, -2 is 1 / 2 = 0.5 and -4 is 0.25. Code 0 falls through to 1, which also
  // keeps it out of the division.
  if (nCode > 0) return nCode;
  if (nCode < 0) return 1.0 / -static_cast<double>(nCode);
  return 1.0;
}

int CRectReserve::ArchiveFormatVersion(const CArchive& ar) { return GetArchiveFormatVersion(ar); }

UINT CRectReserve::ReadSchemaAndBaseTag(CArchive& ar, UINT nCurrentSchema, CRuntimeClass* pBase) {
  const int version = ArchiveFormatVersion(ar);
  // Documents from version 2 on store class tags. A negative version means that no document is
  // behind the archive, and such data is read in the tagged layout as well.
  const BOOL bTagged = version >= 2 || version < 0;
  UINT schema = 1;
  if (bTagged) {
    // The archive gives an object's schema only once and answers -1 after that, so it is taken
    // here a single time, before the base tag is read. A -1 is taken as the current schema.
    schema = ar.GetObjectSchema();
    if (schema == static_cast<UINT>(-1)) schema = nCurrentSchema;
  }
  if (schema < 1 || schema > nCurrentSchema) AfxThrowArchiveException(CArchiveException::badSchema);
  if (bTagged) ar.SerializeClass(pBase);
  return schema;
}

BOOL CRectReserve::ReadFlag(CArchive& ar) {
  LONG v = 0;
  ar >> v;
  // Refusing anything but 0 and 1 matters beyond this read: GetFrameCommandState adds the side
  // flags up to count them.
  if (v != 0 && v != 1) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  return v;
}

void CRectReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CReserve));
    CReserve::Serialize(ar);
    // Each field is stored as a LONG, and the order here has to match the reads below: colour,
    // thickness, left, top, right, bottom, title.
    ar << static_cast<LONG>(m_nFrameColor) << static_cast<LONG>(m_nFrameThickness) << static_cast<LONG>(m_bFrameLeft)
       << static_cast<LONG>(m_bFrameTop) << static_cast<LONG>(m_bFrameRight) << static_cast<LONG>(m_bFrameBottom)
       << static_cast<LONG>(m_bShowTitle);
    model_archive::WriteZeros(ar, kBorderReserve);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = GetPrefsReadSchema(ar, 3);
  if (version >= 2) ar.SerializeClass(RUNTIME_CLASS(CReserve));
  CReserve::Serialize(ar);
  // The border's values are first read into locals and checked. The members are set only after the
  // last read, so an exception on the way leaves the border as it was, although the base's part
  // has been read by then.
  LONG color = 0, thickness = 0;
  ar >> color >> thickness;
  int c = color;
  // Old colour indexes are remapped before the range check, so the limit applies to the index the
  // frame will really use.
  if (version >= 0 && version <= 5) RemapLegacyColorIndex(c);
  if (c < 0 || c > kMaxFrameColorIndex) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  if (!IsBorderThicknessCode(thickness)) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  const BOOL left = ReadFlag(ar), top = ReadFlag(ar), right = ReadFlag(ar), bottom = ReadFlag(ar);
  LONG title = 0;
  // Schema 1 ends after the four sides, schema 2 adds the reserved bytes, and schema 3 puts the
  // title flag in front of them.
  if (schema > 2) ar >> title;
  if (schema > 1) model_archive::SkipBytes(ar, kBorderReserve, CArchiveException::endOfFile);
  m_nFrameColor = c;
  m_nFrameThickness = thickness;
  m_bFrameLeft = left;
  m_bFrameTop = top;
  m_bFrameRight = right;
  m_bFrameBottom = bottom;
  m_bShowTitle = title;
}

void CRectReserve::CopyTo(CRectReserve& o) const {
  const CRect r = PlacementOfCopy();
  o.m_rect = r;
  o.SetRect(r);
  o.m_pDocument = m_pDocument;
  o.m_pView = m_pView;
  o.m_bPrintable = m_bPrintable;
  o.m_nPage = m_nPage;
  o.m_bFixed = m_bFixed;
  o.m_bNormalisable = m_bNormalisable;
  o.m_bZScale = m_bZScale;
  o.m_nCreatingCommand = m_nCreatingCommand;
  o.m_OverlapPrefs.CopyFrom(m_OverlapPrefs);
  o.m_nBankPosition = m_nBankPosition;
  o.m_bKeepAspect = m_bKeepAspect;
  o.m_dAspectRatio = m_dAspectRatio;
  o.m_nRedrawState = 1;
  // The number is reset, not copied, so the copy does not carry the source's number in its badge.
  o.m_nReserveId = 0;
  o.m_nFrameColor = m_nFrameColor;
  o.m_nFrameThickness = m_nFrameThickness;
  o.m_bFrameLeft = m_bFrameLeft;
  o.m_bFrameTop = m_bFrameTop;
  o.m_bFrameRight = m_bFrameRight;
  o.m_bFrameBottom = m_bFrameBottom;
  o.m_bShowTitle = m_bShowTitle;
}

CReserve* CRectReserve::Clone() const {
  // The caller owns the new frame. A derived class needs its own Clone, since this one makes a
  // plain CRectReserve whatever the object's class is.
  auto* p = new CRectReserve;
  CopyTo(*p);
  return p;
}

BOOL CRectReserve::IsSnappable() const { return m_bFrameLeft || m_bFrameTop || m_bFrameRight || m_bFrameBottom; }

CKXObject* CRectReserve::GetNodeStudiable() const {
  if (!m_pDocument || m_nBankPosition < 0) return nullptr;
  CBankItem* item = m_pDocument->m_Bank.GetItemAt(m_nBankPosition);
  return item ? item->m_pStudiable : nullptr;
}

BOOL CRectReserve::IsMasterPageEditing() const { return m_pDocument && m_pDocument->m_bMasterPageMode; }

// ---- drawing ----

void CRectReserve::Draw(CDC* pDC, const CRect&) {
  if (!pDC) return;
  const CRect r = m_rect;
  int saved = pDC->SaveDC();
  DoDrawings(pDC, r.left, r.top, r.right, r.bottom);
  if (HasTitle() && m_bShowTitle) DrawTitleBand(pDC, r.left, r.top, r.right, r.bottom);
  // Drops whatever the content and the title band left selected or set in the device context, so
  // that the border starts from the caller's state. The border comes last because the white title
  // band would otherwise cover its inner part.
  pDC->RestoreDC(saved);
  saved = pDC->SaveDC();
  DrawBorderAndBadge(pDC, r.left, r.top, r.right, r.bottom);
  pDC->RestoreDC(saved);
}

void CRectReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  DrawBorderAndBadge(pDC, left, top, right, bottom);
}

void CRectReserve::DrawBorderAndBadge(CDC* pDC, int L, int T, int R, int B) {
  if (!pDC) return;
  const int screenWidth = R - L;
  double x = ThicknessOfCode(m_nFrameThickness);
  const bool printer = pDC->IsPrinting();
  // A frame that is not printable keeps its screen coordinates and thickness even on a printing
  // device.
  if (printer && m_bPrintable) {
    const CRect s = ScaleRectToDeviceDpi(pDC, L, T, R, B);
    L = s.left, T = s.top, R = s.right, B = s.bottom;
    x = pDC->GetDeviceCaps(LOGPIXELSX) * x / kScreenPixelsPerInch;
  }
  // At least one device pixel is drawn: code -4 on the screen is 0.25, which would round to
  // nothing. On a printer with six times the screen's resolution, code -2 becomes 0.5 * 6 = 3
  // dots.
  const int c = std::max(1, SaturatedRound(x));
  // Splits the thickness around the edge line: e lies to the left of or above it, f to the right
  // or below. A thickness of 3 gives e = 1 and f = 2, so the left side covers L - 1 to L + 2; a
  // thickness of 1 gives e = 0 and f = 1.
  const int e = c / 2, f = c - e;
  const COLORREF colour = GetStandardColor(m_nFrameColor);
  CBrush brush;
  if (printer) brush.CreateSolidBrush(colour);
  auto fill = [&](int l, int t, int r, int b) {
    const CRect rc(l, t, r, b);
    if (printer) pDC->FillRect(&rc, &brush);
    else pDC->FillSolidRect(&rc, colour);
  };
  // Each side reaches past one of its ends to fill a corner, but only if the neighbouring side
  // there is shown: left fills the top left, top the top right, right the bottom right and bottom
  // the bottom left. Without the neighbour it stops at the rectangle's edge.
  if (m_bFrameLeft) fill(L - e, m_bFrameTop ? T - e : T, L + f, B);
  if (m_bFrameTop) fill(L, T - e, m_bFrameRight ? R + e : R, T + f);
  if (m_bFrameRight) fill(R - e, T, R + f, m_bFrameBottom ? B + f : B);
  if (m_bFrameBottom) fill(m_bFrameLeft ? L - e : L, B - e, R, B + f);

  if (!m_bActive || IsEditableTextFrame(GetRuntimeClass())) return;
  const int saved = pDC->SaveDC();
  CFont font;
  MakeSwissFont(font, ScaleYToDeviceDpi(pDC, kBadgeFontHeight), FW_BOLD);
  pDC->SelectObject(&font);
  CString text;
  text.Format(u" %d ", m_nReserveId);
  const CSize size = pDC->GetTextExtent(text);
  // The badge is left out when the number does not fit inside the frame in both directions.
  if (size.cx < R - L && size.cy < B - T) {
    pDC->SetTextColor(PALETTERGB(0, 0, 255));
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextAlign(TA_LEFT | TA_TOP);
    const CRect clip(L, T, R, B);
    pDC->ExtTextOut(L + screenWidth - static_cast<int>(size.cx), T, ETO_CLIPPED, &clip, text, nullptr);
  }
  pDC->RestoreDC(saved);
}

int CRectReserve::GetTitleBandHeight(CDC* pDC) const {
  if (!m_bShowTitle) return 0;
  if (pDC && pDC->IsPrinting()) return MulDiv(kTitleBandHeight, pDC->GetDeviceCaps(LOGPIXELSY), kScreenPixelsPerInch);
  return kTitleBandHeight;
}

void CRectReserve::DrawTitleBand(CDC* pDC, int L, int T, int R, int B) {
  if (!pDC) return;
  const int b = GetTitleBandHeight(pDC);
  if (pDC->IsPrinting() && m_bPrintable) {
    const CRect s = ScaleRectToDeviceDpi(pDC, L, T, R, B);
    L = s.left, T = s.top, R = s.right, B = s.bottom;
  }
  pDC->FillSolidRect(L, T, R - L, b, RGB(255, 255, 255));
  pDC->MoveTo(L, T + b);
  pDC->LineTo(R, T + b);
  CFont font;
  const int height = pDC->IsPrinting() ? MulDiv(kTitleFontHeight, pDC->GetDeviceCaps(LOGPIXELSY), kScreenPixelsPerInch)
                                       : kTitleFontHeight;
  MakeSwissFont(font, height, FW_BOLD);
  CFont* old = pDC->SelectObject(&font);
  CRect text(L, T, R, B);
  // The inset is a tenth of the band. With b = 20 the text runs from T + 2 to T + 18; in a frame
  // lower than the band, the frame's own inset bottom is the limit instead.
  text.DeflateRect(b / 10, b / 10);
  text.bottom = std::min<LONG>(text.bottom, T + b - b / 10);
  pDC->SetBkMode(TRANSPARENT);
  pDC->DrawText(GetTitleText(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The font is a local object, so it has to be out of the device context before its destructor
  // deletes it.
  pDC->SelectObject(old);
}

void CRectReserve::DrawShadow(CDC* pDC, int L, int T, int R, int B) {
  if (!pDC || !(m_bFrameLeft && m_bFrameTop && m_bFrameRight && m_bFrameBottom)) return;
  int s = 5;
  if (pDC->IsPrinting() && m_bPrintable) {
    const CRect r = ScaleRectToDeviceDpi(pDC, L, T, R, B);
    L = r.left, T = r.top, R = r.right, B = r.bottom;
    // The scale is rounded to a whole factor before it is multiplied: a printer with 6.25 times
    // the screen's resolution gives 5 * 6 = 30 dots.
    s = 5 * MulDiv(1, pDC->GetDeviceCaps(LOGPIXELSY), kScreenPixelsPerInch);
  }
  const COLORREF grey = PALETTERGB(132, 132, 132);
  // Both bands are shifted by s and meet in the bottom right corner. For a frame from (0, 0) to
  // (100, 50) with s = 5, the right band covers x 100 to 105 and y 5 to 55, the lower one x 5 to
  // 105 and y 50 to 55.
  pDC->FillSolidRect(R, T + s, s, B - T, grey);
  pDC->FillSolidRect(L + s, B, R - L, s, grey);
}

// ---- commands ----

void CRectReserve::ShowFrameToolbar() {
  IFrameHost* host = GetFrameHost();
  if (!host || !FrameIsCommandAllowed(50229) || host->IsFrameToolbarShown()) return;
  const bool master = IsMasterPageEditing();
  if (!host->ShowFrameToolbar(master ? IDR_MASTERPAGE_FRAME_TOOLBAR : IDR_FRAME_TOOLBAR))
    SpyLogPrintf(u"ERROR: unable to load frame toolbar for study (ID = %s)\n",
                 master ? u"IDR_MASTERPAGE_FRAME_TOOLBAR" : u"IDR_FRAME_TOOLBAR");
}

BOOL CRectReserve::OnFrameCommand(UINT nID, BOOL bApplyToSelection) {
  auto setFlag = [](BOOL& flag, BOOL value) {
    const BOOL changed = flag != value;
    flag = value;
    return changed;
  };
  switch (nID) {
    case ID_FRAME_COLOR: {
      // Remembers which menu is open. The chosen row comes back as a command counted from
      // KX_FIRST_AUTO_COMMAND, which does not itself tell colour from thickness. Opening the menu
      // changes nothing yet, hence the FALSE.
      m_nPendingFillInCommand = nID;
      std::vector<TPopupDesc> descs;
      MakeColourMenuItemsWithNone(descs);
      FramePopupStyleMenu(descs.data(), static_cast<int>(descs.size()), nID, bApplyToSelection ? -1 : m_nFrameColor, 8);
      return FALSE;
    }
    case ID_FRAME_THICKNESS: {
      m_nPendingFillInCommand = nID;
      std::vector<TPopupDesc> descs(5);
      // The order of these rows is shared with the checked row below and with kCodes, which turns
      // the chosen row back into a code; all three have to change together.
      const double values[] = {0.25, 0.5, 1, 2, 4};
      for (size_t i = 0; i < 5; ++i) {
        descs[i].m_nKind = TPopupDesc::kNumeric;
        descs[i].m_dNumber = values[i];
      }
      // Row 4 is also checked for codes without a row of their own, such as 3 or -3.
      int checked = 4;
      if (m_nFrameThickness == -4) checked = 0;
      else if (m_nFrameThickness == -2) checked = 1;
      else if (m_nFrameThickness == 1) checked = 2;
      else if (m_nFrameThickness == 2) checked = 3;
      FramePopupStyleMenu(descs.data(), 5, nID, bApplyToSelection ? -1 : checked, 0);
      return FALSE;
    }
    case ID_FRAME_ALL_SIDES: {
      const BOOL all = m_bFrameLeft && m_bFrameTop && m_bFrameRight && m_bFrameBottom;
      // For a single frame this toggles: four sides shown are all hidden, while three or fewer
      // become four. For a selection it always shows them, so that frames in different states end
      // up alike.
      const BOOL show = !(all && !bApplyToSelection);
      m_bFrameLeft = m_bFrameTop = m_bFrameRight = m_bFrameBottom = show;
      InvalidateInViews();
      return TRUE;
    }
    case ID_FRAME_LEFT:
    case ID_FRAME_TOP:
    case ID_FRAME_RIGHT:
    case ID_FRAME_BOTTOM: {
      BOOL* sides[] = {&m_bFrameLeft, &m_bFrameTop, &m_bFrameRight, &m_bFrameBottom};
      // Indexing by the difference needs the four side commands to have consecutive numbers in the
      // order left, top, right, bottom.
      BOOL& side = *sides[nID - ID_FRAME_LEFT];
      side = bApplyToSelection ? TRUE : !side;
      InvalidateInViews();
      return TRUE;
    }
    case ID_FRAME_PRINTABLE: return setFlag(m_bPrintable, TRUE);
    case ID_FRAME_NOT_PRINTABLE: return setFlag(m_bPrintable, FALSE);
    case ID_FRAME_FIXED:
    case ID_FRAME_UNLOCKED: {
      const BOOL changed = setFlag(m_bFixed, nID == ID_FRAME_FIXED);
      InvalidateInViews();
      return changed;
    }
    case ID_FRAME_ACCEPT_OVERLAP: return setFlag(m_OverlapPrefs.m_bAcceptOverlapping, TRUE);
    case ID_FRAME_EXCLUDE_OVERLAP: return setFlag(m_OverlapPrefs.m_bAcceptOverlapping, FALSE);
    case ID_FRAME_KEEP_ASPECT:
      m_bKeepAspect = TRUE;
      // The ratio is width over height, so 300 by 200 gives 1.5. A frame without height keeps its
      // former ratio, which avoids a division by zero.
      if (m_rect.Height() > 0) m_dAspectRatio = static_cast<double>(m_rect.Width()) / m_rect.Height();
      return TRUE;
    case ID_FRAME_FREE_RESIZING:
      m_bKeepAspect = FALSE;
      return TRUE;
    default: break;
  }
  if (nID < KX_FIRST_AUTO_COMMAND || nID > KX_FIRST_AUTO_COMMAND + 999) return FALSE;
  const int n = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
  BOOL changed = FALSE;
  if (m_nPendingFillInCommand == ID_FRAME_COLOR) {
    // The row number is the colour index itself. The kNoColourEntry row, the present colour and
    // indexes above the limit change nothing.
    if (n != kNoColourEntry && n != m_nFrameColor && n <= kMaxFrameColorIndex) {
      m_nFrameColor = n;
      changed = TRUE;
    }
  } else if (m_nPendingFillInCommand == ID_FRAME_THICKNESS) {
    static constexpr int kCodes[] = {-4, -2, 1, 2};
    // Row 1 gives -2, half a pixel; row 4 and anything beyond it give 4.
    const int code = n < 4 ? kCodes[n] : 4;
    if (code != m_nFrameThickness) {
      m_nFrameThickness = code;
      changed = TRUE;
    }
  }
  InvalidateInViews();
  return changed;
}

int CRectReserve::GetFrameCommandState(CCmdUI* pCmdUI) {
  if (!pCmdUI) return 0;
  switch (pCmdUI->m_nID) {
    case ID_FRAME_ALL_SIDES: {
      // Adding the flags counts the sides because each is exactly 0 or 1. Four give 1, none gives
      // 0, and one to three give 2 for a mixed state.
      const int n = m_bFrameLeft + m_bFrameTop + m_bFrameRight + m_bFrameBottom;
      return n == 4 ? 1 : n == 0 ? 0 : 2;
    }
    case ID_FRAME_LEFT: return m_bFrameLeft;
    case ID_FRAME_TOP: return m_bFrameTop;
    case ID_FRAME_RIGHT: return m_bFrameRight;
    case ID_FRAME_BOTTOM: return m_bFrameBottom;
    case ID_FRAME_PRINTABLE: return m_bPrintable;
    case ID_FRAME_NOT_PRINTABLE: return !m_bPrintable;
    case ID_FRAME_FIXED: return m_bFixed;
    case ID_FRAME_UNLOCKED: return !m_bFixed;
    case ID_FRAME_ACCEPT_OVERLAP: return m_OverlapPrefs.m_bAcceptOverlapping;
    case ID_FRAME_EXCLUDE_OVERLAP: return !m_OverlapPrefs.m_bAcceptOverlapping;
    case ID_FRAME_KEEP_ASPECT: return m_bKeepAspect;
    case ID_FRAME_FREE_RESIZING: return !m_bKeepAspect;
    default: return 0;
  }
}

// ---- settings ----

CString CRectReserve::GetSettingsKey(BOOL bFullPath, const CString& strProfile) const {
  if (bFullPath) return strProfile;
  // Section strings name registry keys: never translated.
  CString section;
  // The section comes from the id set in the constructor, so a derived class gets its own section
  // by setting another id there.
  section.LoadString(m_nSettingsSectionId);
  return section + u"\\" + strProfile;
}

CString CRectReserve::GetProfileFirstKey(BOOL bFullPath, const CString& strProfile) const {
  if (bFullPath) return strProfile;
  CString section;
  section.LoadString(m_nSettingsSectionId);
  return strProfile + u"\\" + section;
}

void CRectReserve::SaveSettings(BOOL bFullPath, const CString& strProfile) {
  SaveSettingsOf(*this, bFullPath, strProfile);
}

BOOL CRectReserve::LoadSettings(BOOL bFullPath, const CString& strProfile) {
  return LoadSettingsOf(*this, bFullPath, strProfile);
}

BOOL CRectReserve::ExchangeSettings(CSettingsExchange& x) {
  // This entry is probed because the step always writes it. When it is missing, loading stops
  // before any member has changed; when saving, the probe is always TRUE.
  if (!x.Has(u"m_bFrameLeft")) return FALSE;
  // What the archive would refuse is refused here too, so a bad profile value never makes a saved
  // document unreadable: such a value gives the default.
  x.Flag(u"m_bFrameLeft", m_bFrameLeft, 1);
  x.Flag(u"m_bFrameTop", m_bFrameTop, 1);
  x.Flag(u"m_bFrameRight", m_bFrameRight, 1);
  x.Flag(u"m_bFrameBottom", m_bFrameBottom, 1);
  // A missing or refused colour loads as index 4, which is not the 0 a new frame starts with.
  x.Colour(u"frameColor", m_nFrameColor, 4, kMaxFrameColorIndex);
  x.Int(u"frameThickness", m_nFrameThickness, 1, IsBorderThicknessCode);
  if (x.IsLoading()) InvalidateInViews();
  return TRUE;
}

void CRectReserve::DeleteSettings(const CString& strProfile) { DeleteSettingsKey(GetSettingsKey(FALSE, strProfile)); }

void CRectReserve::DeleteSettingsKey(const CString& strKey) {
  HKEY app = nullptr;
  if (!CRegistryHelpers::OpenAppRegistryKey(HKEY_CURRENT_USER, &app, KEY_ALL_ACCESS)) return;
  RegDeleteTree(app, strKey);
  RegCloseKey(app);
}
