/*
 * Shows a bank as owner-drawn rows and turns mouse and key input on them into selection, reload,
 * recall and check actions. BuildStudiableInfo produces the texts of one item, which DrawItem
 * paints and GetTipText puts into the balloon. Inserting a row sends a notification back to the
 * control, whose handler renders the thumbnail, so m_Thumbnails runs parallel to the rows and to
 * the bank items of the same index. The bank must therefore hold an item at its index before the
 * row goes in. Setup has to run before the first row, as it supplies the bank, palette, columns,
 * image list and tooltip.
 */
#include "KXListCtrl.h"

#include <algorithm>
#include <cmath>

#include "BankItem.h"
#include "DocWindows.h"
#include "DIB.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "Resources.h"
#include "Saturated.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "Units.h"
#include "WndDC.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CKXListCtrl, CListCtrl)

namespace {

// Thumbnails are rendered into a rectangle 56 wide, so a 60 wide column leaves 2 pixels on either
// side, enough for the one-pixel frame DrawItem puts around them.
constexpr int kPictureWidth = 60;
constexpr int kButtonWidth = 60;
constexpr int kCheckWidth = 25;
constexpr int kIconSize = 48;

// A kind not listed gives an empty string, so the kind line of the row stays blank and the rest of
// the texts are still built.
CString KindName(int nKind) {
  switch (nKind) {
    case STUDIABLE_PROFILE: return LoadStringById(IDS_KIND_PROFILE);
    case STUDIABLE_SURFACE: return LoadStringById(IDS_KIND_SURFACE);
    case STUDIABLE_BINARY_IMAGE: return LoadStringById(IDS_KIND_BINARY_IMAGE);
    case STUDIABLE_PROFILE_SERIES: return LoadStringById(IDS_KIND_PROFILE_SERIES);
    case STUDIABLE_SURFACE_SERIES: return LoadStringById(IDS_KIND_SURFACE_SERIES);
    case STUDIABLE_DISC: return LoadStringById(IDS_KIND_DISC_MERIDIANS);
    case STUDIABLE_DISC_2: return LoadStringById(IDS_KIND_DISC_PARALLELS);
    default: return CString();
  }
}

CString Num(double x) { return FormatNumberWithPrefs(x); }
CString Count(INT_PTR n) {
  // The cast matters: %d takes an int, while INT_PTR has 64 bits in a 64-bit build.
  CString s;
  s.Format(u"%d", static_cast<int>(n));
  return s;
}

// "label: value unit"
CString SizeLine(const WCHAR* label, double value, const CString& unit) {
  return CString(label) + u": " + Num(value) + u" " + unit;
}

// Y length of a grid: (ny - 1) steps in the Y unit.
double YLength(const CKXBaseMatrix* m) {
  // The step is divided by the unit ratio to reach the displayed unit: 101 rows at step 0.5 with
  // ratio 1000 give 100 * 0.5 / 1000 = 0.05. A zero ratio yields 0 instead of a division by zero.
  const double ratio = m->GetUnitRatio(AXIS_Y);
  return ratio != 0.0 ? (m->GetNy() - 1) * m->GetStep(AXIS_Y) / ratio : 0.0;
}

double ZRangeInUnit(double dRangeMm, const CString& strZUnit) {
  // The factor is the size of one unit in millimetres: a range of 0.002 mm with a factor of 0.001
  // becomes 2. A factor of 0 gives 0 rather than an infinite value.
  const double f = UnitToMillimetreFactor(strZUnit);
  return f != 0.0 ? dRangeMm / f : 0.0;
}

// The centred rectangle of size cx x cy inside r.
CRect Centred(const CRect& r, int cx, int cy) {
  // A 48 pixel icon in a 60 pixel cell starts 6 pixels in. Something larger than the rectangle
  // gets a negative offset and sticks out on both sides.
  const int x = r.left + (r.Width() - cx) / 2, y = r.top + (r.Height() - cy) / 2;
  return CRect(x, y, x + cx, y + cy);
}

}  // namespace

// The caller borrows the palette and must not delete it. One taken from the document lives no
// longer than the document's entry, so a list that keeps it needs a new SetPalette or Setup call
// when that entry goes.
CKXPalette* GetThumbnailPalette(CKXDocument* pDocument) {
  if (CKXPalette* p = GetDefaultPseudoColorPalette()) return p;
  if (pDocument && pDocument->m_Palettes.GetSize() > 0 && pDocument->m_Palettes[0]) return pDocument->m_Palettes[0];
  // Without a document: the built-in palettes, made once.
  static struct TBuiltIn {
    CKXPaletteArray palettes;
    TBuiltIn() { CreateDefaultPalettes(palettes); }
    ~TBuiltIn() {
      for (INT_PTR i = 0; i < palettes.GetSize(); ++i) delete palettes[i];
    }
  } s_builtIn;
  return s_builtIn.palettes.GetSize() > 0 ? s_builtIn.palettes[0] : nullptr;
}

TStudiableInfo BuildStudiableInfo(const CBankItem* pItem) {
  TStudiableInfo info;
  const CKXObject* s = pItem ? pItem->m_pStudiable : nullptr;
  if (!s) return info;
  CString* t = info.strings;
  const int kind = s->GetStudiableType();
  t[2] = pItem->m_strName.IsEmpty() ? pItem->GetDerivationText() : pItem->m_strName;
  t[3] = KindName(kind);
  t[4] = CString(u"Studiable type: ") + t[3];
  t[5] = CString(u"Filename: ") + s->GetFilePath();
  t[6] = CString(u"Measured by: ") + s->GetOperatorName();

  const CString xUnit = s->GetLengthUnit(AXIS_X);
  const double xLength = s->GetXExtent();
  if (const auto* series = dynamic_cast<const CKXMatrix16Series*>(s)) {
    const CKXMatrix16* ref = series->GetReferenceMember();
    const INT_PTR members = series->GetMemberArraySize();
    // A ratio of 0 counts as 1 here, so the raw step is used. The T size spans the gaps between
    // members: 5 members at step 2 with ratio 1 give 8.
    const double seriesRatio = series->m_dSeriesRatio != 0.0 ? series->m_dSeriesRatio : 1.0;
    const double tSize = (members - 1) * series->m_dSeriesStep / seriesRatio;
    const CString zUnit = series->GetLengthUnit(AXIS_Z);
    // A profile series has no Y size, so slot 8 stays empty and GetTipText drops that line.
    if (kind == STUDIABLE_PROFILE_SERIES) {
      t[1] = FormatStringById(IDS_SUMMARY_PROFILE_SERIES, Count(members).GetString(), Num(xLength).GetString(),
                              xUnit.GetString());
    } else {
      // Y comes from the reference member; without one the summary still gets built, with length 0
      // and no unit.
      const double yLength = ref ? YLength(ref) : 0.0;
      const CString yUnit = ref ? ref->GetLengthUnit(AXIS_Y) : CString();
      t[1] = FormatStringById(IDS_SUMMARY_SURFACE_SERIES, Count(members).GetString(), Num(xLength).GetString(),
                              xUnit.GetString(), Num(yLength).GetString(), yUnit.GetString());
      t[8] = SizeLine(u"Y size", yLength, yUnit);
    }
    t[7] = SizeLine(u"X size", xLength, xUnit);
    t[9] = SizeLine(u"Z range", ZRangeInUnit(series->GetZRangeMm(), zUnit), zUnit);
    t[10] = SizeLine(u"T size", tSize, series->m_strSeriesLengthUnit);
  } else if (const auto* m = dynamic_cast<const CKXMatrix16*>(s)) {
    const CString yUnit = m->GetLengthUnit(AXIS_Y), zUnit = m->GetLengthUnit(AXIS_Z);
    const double yLength = YLength(m);
    const double zRange = ZRangeInUnit(MatrixGetZRangeMm(*m), zUnit);
    // Each slot keeps its place across the kinds, because the drawing and the tip read them by
    // number: slot 8 is the Y size for a surface and the Rho size for a disc.
    switch (kind) {
      case STUDIABLE_PROFILE:
        t[1] = Num(xLength) + u" " + xUnit;
        t[7] = SizeLine(u"X size", xLength, xUnit);
        t[9] = SizeLine(u"Z range", zRange, zUnit);
        break;
      case STUDIABLE_SURFACE:
      case STUDIABLE_BINARY_IMAGE:
        t[1] = Num(xLength) + u" " + xUnit + u" X " + Num(yLength) + u" " + yUnit;
        t[7] = SizeLine(u"X size", xLength, xUnit);
        t[8] = SizeLine(u"Y size", yLength, yUnit);
        // A binary image shares the surface's texts except for this line, which stays empty and so
        // is left out of the tip.
        if (kind == STUDIABLE_SURFACE) t[9] = SizeLine(u"Z range", zRange, zUnit);
        break;
      case STUDIABLE_DISC:
      case STUDIABLE_DISC_2:
        // The rows of a disc's grid are its meridians or parallels, so Ny is given as a count here
        // and not as a length.
        t[1] = FormatStringById(kind == STUDIABLE_DISC ? IDS_SUMMARY_DISC_MERIDIANS : IDS_SUMMARY_DISC_PARALLELS,
                                Count(m->GetNy()).GetString(), Num(xLength).GetString(), xUnit.GetString());
        t[7] = SizeLine(u"Theta size", xLength, xUnit);
        t[8] = SizeLine(u"Rho size", yLength, yUnit);
        t[9] = SizeLine(u"Z range", zRange, zUnit);
        break;
      default:
        break;
    }
  }
  // Rounding to whole seconds comes before the split, so the parts always agree with each other:
  // 3725 s gives 1 h 2 m 5 s.
  const long long secs = SaturatedRoundLongLong(s->m_dMeasureDuration);
  t[11].Format(u"%s %d h %d m %d s", u"Measure duration: ", static_cast<int>(secs / 3600),
               static_cast<int>((secs % 3600) / 60), static_cast<int>(secs % 60));
  t[12] = CString(u"Comment: ") + s->GetComment();
  // Removes the space left behind by an empty unit or value. "Comment: " becomes "Comment:", which
  // is not empty, so such a label still shows in the tip.
  for (CString& str : info.strings) str.Trim();
  return info;
}

// The list-view notifications normally go to the parent window. Reflecting them lets the control
// maintain m_Thumbnails itself, whatever window holds it.
BEGIN_MESSAGE_MAP(CKXListCtrl, CListCtrl)
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_KEYDOWN()
ON_NOTIFY_REFLECT(LVN_INSERTITEM, &CKXListCtrl::OnInsertItem)
ON_NOTIFY_REFLECT(LVN_DELETEITEM, &CKXListCtrl::OnDeleteItem)
ON_NOTIFY_REFLECT(LVN_DELETEALLITEMS, &CKXListCtrl::OnDeleteAllItems)
END_MESSAGE_MAP()

CKXListCtrl::CKXListCtrl() {
  m_Thumbnails.SetSize(0, 10);
  // Loaded without LR_SHARED, so both icons belong to this object and the destructor has to
  // destroy them.
  m_hReloadIcon = static_cast<HICON>(LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(IDI_RELOAD_STUDIABLE), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  m_hRecallIcon = static_cast<HICON>(LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(IDI_RECALL_OPERATOR), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

CKXListCtrl::~CKXListCtrl() {
  if (m_hReloadIcon) DestroyIcon(m_hReloadIcon);
  if (m_hRecallIcon) DestroyIcon(m_hRecallIcon);
  // Releases the thumbnails that no row deletion has released. Entries may be null, which delete
  // accepts.
  for (INT_PTR i = 0; i < m_Thumbnails.GetSize(); ++i) delete m_Thumbnails[i];
  m_Thumbnails.RemoveAll();
}

int CKXListCtrl::CreateList(const RECT& rect, CWnd* pParent, CBankItemList* pBank, CKXDocument* pDocument,
                            BOOL bButtonColumn, BOOL bCheckColumn) {
  // LVS_OWNERDRAWFIXED works in report view and has the control hand over whole rows, so DrawItem
  // must paint every column itself.
  const DWORD style = WS_VISIBLE | WS_CHILD | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDRAWFIXED |
                      LVS_NOCOLUMNHEADER | LVS_NOSORTHEADER;
  if (!Create(style, rect, pParent, IDC_BANK_LIST)) return 0;
  return Setup(pBank, rect, pDocument, bButtonColumn, bCheckColumn);
}

// May be called again on a living control: the columns are rebuilt, while the image list and the
// tooltip are created once and kept. Rows already present are not removed. A 0 can come after some
// members and columns have been changed, so a failed call does not leave the earlier state.
int CKXListCtrl::Setup(CBankItemList* pBank, const RECT& rect, CKXDocument* pDocument, BOOL bButtonColumn,
                       BOOL bCheckColumn) {
  m_pBank = pBank;
  m_pDocument = pDocument;
  m_bButtonColumn = bButtonColumn;
  m_bCheckColumn = bCheckColumn;
  // Must come before the first insertion, since RenderThumbnail uses m_pPalette; thumbnails
  // already present are recoloured.
  SetPalette(GetThumbnailPalette(pDocument));
  SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
  SetBkColor(DarkenColour(0.02, GetSysColor(COLOR_WINDOW)));
  // Deleting column 0 moves the others down, so the loop repeats until the call fails. At most
  // three columns are made below, and the bound of 8 merely ends the loop in any case.
  for (int n = 8; n > 0 && DeleteColumn(0); --n) {
  }
  // The control's own client width once it exists: its border takes from the rectangle given.
  int width = rect.right - rect.left;
  if (m_hWnd) {
    CRect client;
    GetClientRect(&client);
    if (client.Width() > 0) width = client.Width();
  }
  const CString name = LoadStringById(IDS_LIST_NAME_COLUMN);
  // The order of columns here must match NameColumn and PictureColumn. With buttons and a width of
  // 400 the columns are 60, 60 and 280 wide.
  if (m_bButtonColumn || m_bCheckColumn) {
    if (InsertColumn(0, u"recall-total", LVCFMT_LEFT, m_bButtonColumn ? kButtonWidth : kCheckWidth) < 0) return 0;
    if (InsertColumn(1, u"picture", LVCFMT_LEFT, kPictureWidth) < 0) return 0;
    if (InsertColumn(2, name, LVCFMT_LEFT, width - 2 * kPictureWidth) < 0) return 0;
  } else {
    if (InsertColumn(0, u"picture", LVCFMT_LEFT, kPictureWidth) < 0) return 0;
    if (InsertColumn(1, name, LVCFMT_LEFT, width - kPictureWidth) < 0) return 0;
  }
  // The image list starts without images: in report view the height of the small image list sets
  // the row height, and this makes rows tall enough for a thumbnail.
  if (!m_ImageList.GetSafeHandle() && !m_ImageList.Create(kPictureWidth, kPictureWidth, ILC_COLOR32, 0, 2)) return 0;
  SetImageList(&m_ImageList, LVSIL_SMALL);
  // A second Setup must not create the tip window again. The tool starts with an empty text, which
  // OnMouseMove replaces for the cell under the pointer.
  if (!m_ToolTip.m_hWnd) {
    if (!m_ToolTip.Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_NOFADE | TTS_BALLOON)) return 0;
    m_ToolTip.AddWindowTool(this, u"");
    // The details come on several lines: a tip breaks lines only with a width to wrap to.
    m_ToolTip.SetMaxTipWidth(600);
  }
  return 1;
}

// The rectangle is in screen coordinates, which does no harm because Setup takes nothing but its
// width.
int CKXListCtrl::Reconfigure(CBankItemList* pBank, CKXDocument* pDocument) {
  CRect r;
  GetWindowRect(&r);
  return Setup(pBank, r, pDocument, m_bButtonColumn, m_bCheckColumn);
}

CBankItem* CKXListCtrl::GetBankItem(int nIndex) const { return m_pBank ? m_pBank->GetItemAt(nIndex) : nullptr; }

TStudiableInfo CKXListCtrl::GetItemInfo(int nIndex) const {
  return m_pBank ? BuildStudiableInfo(GetBankItem(nIndex)) : TStudiableInfo();
}

// The search stops at the smaller of the row and bank counts, so the index is valid in both: with
// 5 rows and 4 items, row 4 is not reported. A row counts when it is selected and focused at once.
// Without a document the answer is -1.
int CKXListCtrl::GetSelectedIndex() const {
  if (!m_pDocument) return -1;
  const int n = std::min(GetItemCount(), static_cast<int>(m_pDocument->m_Bank.GetCount()));
  for (int i = 0; i < n; ++i)
    if (GetItemState(i, LVIS_SELECTED | LVIS_FOCUSED) == (LVIS_SELECTED | LVIS_FOCUSED)) return i;
  return -1;
}

// States travel by copy, one entry per row with nonzero for checked. Setting them does not
// repaint, so the caller must do that if rows are already visible.
void CKXListCtrl::GetCheckStates(CUIntArray& states) const { states.Copy(m_CheckStates); }
void CKXListCtrl::SetCheckStates(const CUIntArray& states) { m_CheckStates.Copy(states); }

// The item must already stand at nIndex in the bank: the thumbnail is rendered inside InsertItem
// through GetBankItem, not from pItem.
int CKXListCtrl::InsertStudiableItem(int nIndex, CBankItem* pItem) {
  const TStudiableInfo info = BuildStudiableInfo(pItem);
  {
    // The name column grows to its widest line.
    CClientDC dc(this);
    // The font must be the one DrawItem selects, or the measured widths would not fit the painted
    // text.
    CFont* pOld = dc.SelectObject(CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))));
    int widest = 0;
    for (int k : {2, 1, 3}) widest = std::max(widest, static_cast<int>(dc.GetTextExtent(info.strings[k]).cx));
    dc.SelectObject(pOld);
    // The column grows here and does not shrink. A widest line of 200 needs 212, of which 4 pixels
    // are the left margin of the text and 8 stay free on the right.
    if (GetColumnWidth(NameColumn()) < widest + 12) SetColumnWidth(NameColumn(), widest + 12);
  }
  // Index -1 addresses all rows. The old selection has to go before InsertItem, because
  // OnInsertItem selects the new row while that call is still running.
  SetItemState(-1, 0, LVIS_SELECTED);
  LVITEM item{};
  item.mask = LVIF_STATE;
  item.iItem = nIndex;
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  const int row = InsertItem(&item);
  if (row < 0) return -1;
  // This text is not what the user sees: DrawItem takes its lines from the bank item at each
  // paint.
  SetItemText(row, 0, info.strings[2]);
  if (m_bCheckColumn) {
    // A row beyond the array starts checked, while an existing entry is kept. States set before
    // the list is filled thus survive: with 3 entries, inserting row 1 changes nothing and
    // inserting row 3 appends a 1.
    if (m_CheckStates.GetSize() <= row) m_CheckStates.SetAtGrow(row, 1);
  }
  // The tag is fixed at insertion and later decides the icon, the tip and what a click on the
  // button does.
  SetItemData(row, pItem && pItem->m_pOperator ? KXLIST_RECALL_ROW : KXLIST_RELOAD_ROW);
  return row;
}

// The caller owns the image. Null means that the row has no studiable or that no image could be
// made. Profiles get a flatter box, 56 x 40 instead of 56 x 56.
CDIB* CKXListCtrl::RenderThumbnail(int nIndex) const {
  const CBankItem* item = GetBankItem(nIndex);
  const CKXObject* s = item ? item->m_pStudiable : nullptr;
  if (!s) return nullptr;
  const int kind = s->GetStudiableType();
  const bool curve = kind == STUDIABLE_PROFILE || kind == STUDIABLE_PROFILE_SERIES;
  const CRect r(0, 0, 56, curve ? 40 : 56);
  return MakeStudiableThumbnail(s, m_pPalette, r);
}

void CKXListCtrl::OnInsertItem(NMHDR* pNMHDR, LRESULT* pResult) {
  const int row = reinterpret_cast<NMLISTVIEW*>(pNMHDR)->iItem;
  *pResult = 0;
  // A row equal to the size is allowed, as this is an append. A null thumbnail is stored as well,
  // since leaving it out would shift the images of all later rows.
  if (row < 0 || row > m_Thumbnails.GetSize()) return;
  m_Thumbnails.InsertAt(row, RenderThumbnail(row));
  EnsureVisible(row, FALSE);
  SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
}

void CKXListCtrl::OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult) {
  const int row = reinterpret_cast<NMLISTVIEW*>(pNMHDR)->iItem;
  *pResult = 0;
  // Removing the entry moves the later ones down just as the rows move. The test also absorbs the
  // deletions that follow OnDeleteAllItems, when the array is already empty.
  if (row < 0 || row >= m_Thumbnails.GetSize()) return;
  delete m_Thumbnails[row];
  m_Thumbnails.RemoveAt(row);
}

void CKXListCtrl::OnDeleteAllItems(NMHDR*, LRESULT* pResult) {
  for (INT_PTR i = 0; i < m_Thumbnails.GetSize(); ++i) delete m_Thumbnails[i];
  m_Thumbnails.RemoveAll();
  *pResult = FALSE;  // the per-row deletions still come, and find nothing
}

void CKXListCtrl::UpdateThumbnail(int nIndex) {
  if (nIndex < 0 || nIndex >= GetItemCount() || nIndex >= m_Thumbnails.GetSize()) return;
  // The new image is made before the old one is deleted, so the slot never holds a dangling
  // pointer. The row is not invalidated here, and the change appears at its next paint.
  CDIB* pNew = RenderThumbnail(nIndex);
  delete m_Thumbnails[nIndex];
  m_Thumbnails[nIndex] = pNew;
  if (CBankItem* item = GetBankItem(nIndex)) item->RebuildName();
}

// The pointer is borrowed and goes stale when the row is deleted or its thumbnail updated.
const CDIB* CKXListCtrl::GetThumbnail(int nIndex) const {
  return nIndex >= 0 && nIndex < m_Thumbnails.GetSize() ? m_Thumbnails[nIndex] : nullptr;
}

// Keeps the pointer for thumbnails rendered later, so the palette must stay alive while it is set.
// Existing images are recoloured in place and not rendered again.
void CKXListCtrl::SetPalette(CKXPalette* pPalette) {
  m_pPalette = pPalette;
  for (INT_PTR i = 0; i < m_Thumbnails.GetSize(); ++i)
    if (m_Thumbnails[i]) ApplyPaletteToDIB(250, pPalette, m_Thumbnails[i]);
  if (m_hWnd) Invalidate();
}

BOOL CKXListCtrl::OnEraseBkgnd(CDC* pDC) {
  // Called with the paint's buffer: the strip of the buttons, then the list's background.
  CRect client;
  GetClientRect(&client);
  // The strip runs to the bottom of the window, below the last row too. Its colour is the one
  // DrawItem assumes behind the icons of unselected rows, so the two must change together.
  if (m_bButtonColumn) {
    CRect strip(client.left, client.top, client.left + GetColumnWidth(0), client.bottom);
    pDC->FillSolidRect(&strip, LightenColour(0.25, GetSysColor(COLOR_BTNFACE)));
    client.left = strip.right;
  }
  pDC->FillSolidRect(&client, GetBkColor());
  return TRUE;
}

// Adds up the widths from the row's own left edge: with widths 60, 60 and 280 and a left edge of
// 1, column 2 covers 121 to 401.
CRect CKXListCtrl::ColumnRect(const CRect& row, int nColumn) const {
  int left = row.left;
  for (int c = 0; c < nColumn; ++c) left += GetColumnWidth(c);
  return CRect(left, row.top, left + GetColumnWidth(nColumn), row.bottom);
}

void CKXListCtrl::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  if (!lpDIS || lpDIS->CtlType != ODT_LISTVIEW) return;
  CDC* pDC = CDC::FromHandle(lpDIS->hDC);
  const int row = static_cast<int>(lpDIS->itemID);
  CRect rc(lpDIS->rcItem);
  CRect client;
  GetClientRect(&client);
  // This colour is also the background DrawIconEx composes the icon on, so it follows what lies
  // beneath: the strip's colour, or the highlight on a selected row.
  COLORREF bk = LightenColour(0.25, GetSysColor(COLOR_BTNFACE));
  if ((GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) && m_bDrawSelection) {
    // The highlight reaches the client's right edge for a narrow row. For one wider than the
    // client it ends 2 pixels before the row does: a 600 wide row in a 400 wide client is filled
    // to 598.
    CRect sel(rc.left, rc.top, rc.Width() > client.Width() ? rc.right - 2 : client.right, rc.bottom);
    bk = LightenColour(0.75, GetSysColor(COLOR_HIGHLIGHT));
    pDC->FillSolidRect(&sel, bk);
    CBrush frame(GetSysColor(COLOR_HIGHLIGHT));
    pDC->FrameRect(&sel, &frame);
  }
  // Done after the selection is painted, so the highlight covers the full row and the cells stay
  // inside its frame.
  rc.DeflateRect(1, 1);
  const bool leadColumn = m_bButtonColumn || m_bCheckColumn;
  const CRect picture = ColumnRect(rc, PictureColumn());
  // The text lines spread over the whole height of the row.
  CRect name = ColumnRect(rc, NameColumn());
  name.right = std::max(name.right, rc.right);
  name.top = lpDIS->rcItem.top;
  name.bottom = lpDIS->rcItem.bottom;
  if (m_bButtonColumn) {
    const CRect cell = ColumnRect(rc, 0);
    CRect icon = Centred(cell, kIconSize, kIconSize);
    const bool recall = GetItemData(row) == KXLIST_RECALL_ROW;
    if (row == m_nHotItem) {
      CRect hot = icon;
      hot.InflateRect(2, 2);
      pDC->FillSolidRect(&hot, LightenColour(0.75, GetSysColor(COLOR_HIGHLIGHT)));
      CBrush frame(GetSysColor(COLOR_HIGHLIGHT));
      pDC->FrameRect(&hot, &frame);
      // The icon moves one pixel up and left while the pointer is over it, and one down and right
      // while pressed, which gives the button its raised or sunken look.
      icon.OffsetRect(m_bButtonPressed ? 1 : -1, m_bButtonPressed ? 1 : -1);
    }
    CBrush back(bk);
    if (HICON h = recall ? m_hRecallIcon : m_hReloadIcon)
      DrawIconEx(pDC->GetSafeHdc(), icon.left, icon.top, h, kIconSize, kIconSize, 0, static_cast<HBRUSH>(back.GetSafeHandle()), DI_NORMAL);
  } else if (m_bCheckColumn) {
    const CRect box = Centred(ColumnRect(rc, 0), 13, 13);
    pDC->FillSolidRect(&box, GetSysColor(COLOR_WINDOW));
    CBrush frame(RGB(0, 0, 0));
    pDC->FrameRect(&box, &frame);
    // A row without an entry is drawn unchecked. The mark is two strokes inside the 13 pixel box,
    // from (3,6) over (5,9) to (10,3).
    if (row < m_CheckStates.GetSize() && m_CheckStates[row]) {
      CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
      CPen* pOld = pDC->SelectObject(&pen);
      pDC->MoveTo(box.left + 3, box.top + 6);
      pDC->LineTo(box.left + 5, box.top + 9);
      pDC->LineTo(box.left + 10, box.top + 3);
      // The old pen must be back in the device context before the local pen is destroyed, as a
      // selected GDI object cannot be deleted properly.
      pDC->SelectObject(pOld);
    }
  }
  (void)leadColumn;
  if (CDIB* thumb = row < m_Thumbnails.GetSize() ? m_Thumbnails[row] : nullptr) {
    const CBankItem* item = GetBankItem(row);
    const int kind = item && item->m_pStudiable ? item->m_pStudiable->GetStudiableType() : 0;
    const bool framed = kind != STUDIABLE_PROFILE && kind != STUDIABLE_PROFILE_SERIES;
    CRect img = Centred(picture, thumb->Width(), thumb->Height());
    if (framed) {
      CRect frame = img;
      // The frame lies one pixel outside the image, so drawing the image afterwards does not cover
      // it.
      frame.InflateRect(1, 1);
      CBrush black(RGB(0, 0, 0));
      pDC->FrameRect(&frame, &black);
    }
    thumb->DrawInRect(pDC, img.left, img.top, img.right, img.bottom);
  }
  CFont* pOld = pDC->SelectObject(CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))));
  DrawStudiableItemText(pDC, name, GetItemInfo(row));
  pDC->SelectObject(pOld);
}

void CKXListCtrl::DrawStudiableItemText(CDC* pDC, const CRect& rect, const TStudiableInfo& info) {
  // RestoreDC at the end puts back the caller's font and background mode, and takes the two local
  // fonts out of the context before their destructors run.
  const int saved = pDC->SaveDC();
  pDC->SetBkMode(TRANSPARENT);
  LOGFONT lf{};
  if (CFont* cur = pDC->GetCurrentFont()) cur->GetLogFont(&lf);
  lf.lfWeight = FW_NORMAL;
  lf.lfUnderline = TRUE;
  CFont underlined;
  underlined.CreateFontIndirect(&lf);
  lf.lfUnderline = FALSE;
  CFont plain;
  plain.CreateFontIndirect(&lf);
  pDC->SelectObject(&plain);
  const int h = pDC->GetTextExtent(CString(u"A")).cy;
  // Four equal gaps surround three lines. In a 60 pixel row with 13 pixel text the gap is 21 / 4 =
  // 5, so the lines start at 5, 23 and 41.
  const int g = (rect.Height() - 3 * h) / 4;
  const int x = rect.left + 4;
  pDC->SelectObject(&underlined);
  pDC->TextOut(x, rect.top + g, info.strings[2]);
  pDC->SelectObject(&plain);
  pDC->TextOut(x, rect.top + h + 2 * g, info.strings[3]);
  pDC->TextOut(x, rect.top + 2 * h + 3 * g, info.strings[1]);
  pDC->RestoreDC(saved);
}

BOOL CKXListCtrl::HitTestButtonColumn(CPoint point, int* pRow) const {
  if (pRow) *pRow = -1;
  // Without a lead column, column 0 is the picture, and a hit on it must not pass for a button.
  if (!m_bButtonColumn && !m_bCheckColumn) return 0;
  int row = -1;
  const int column = SubItemHitTest(point, &row);
  if (row < 0 || column != 0) return 0;
  if (pRow) *pRow = row;
  return 1;
}

CString CKXListCtrl::GetTipText(int nRow, int nColumn, CString* pTitle, int* pHotRow) const {
  if (pTitle) pTitle->Empty();
  if (pHotRow) *pHotRow = -1;
  if (nRow < 0) return CString();
  // Without a lead column the picture is column 0.
  const int column = (m_bButtonColumn || m_bCheckColumn) ? nColumn : nColumn + 1;
  if (column == 1 || column == 2) {
    const CBankItem* item = GetBankItem(nRow);
    if (!item) return CString();
    const TStudiableInfo info = BuildStudiableInfo(item);
    CString body = info.strings[4];
    // The size lines come first, then file, operator, duration and comment. Slots a kind does not
    // fill are skipped.
    for (int k : {7, 8, 9, 10, 5, 6, 11, 12})
      if (!info.strings[k].IsEmpty()) body += u"\n" + info.strings[k];
    if (pTitle) *pTitle = info.strings[2];
    return body;
  }
  if (column == 0 && m_bButtonColumn) {
    if (pHotRow) *pHotRow = nRow;
    return LoadStringById(GetItemData(nRow) == KXLIST_RECALL_ROW ? IDS_TIP_RECALL_OPERATOR : IDS_TIP_RELOAD_STUDIABLE);
  }
  return CString();
}

void CKXListCtrl::RedrawRow(int nRow) {
  // Accepts -1, so callers can pass the previous m_nHotItem without testing it.
  if (nRow < 0 || nRow >= GetItemCount()) return;
  CRect r;
  if (GetItemRect(nRow, &r, LVIR_BOUNDS)) InvalidateRect(&r, FALSE);
}

void CKXListCtrl::OnMouseMove(UINT nFlags, CPoint point) {
  m_bTrackingMouse = TRUE;
  int buttonRow = -1;
  // Recomputed at each move: dragging off the column with the button down clears the mark and
  // coming back sets it. OnLButtonUp relies on the latest value.
  m_bButtonPressed = (nFlags & MK_LBUTTON) && HitTestButtonColumn(point, &buttonRow);
  int row = -1;
  const int column = SubItemHitTest(point, &row);
  if (row < 0) {
    m_ToolTip.Pop();
    m_ToolTip.UpdateTipText(u"", this);
    if (m_nHotItem != -1) {
      const int old = m_nHotItem;
      m_nHotItem = -1;
      RedrawRow(old);
      UpdateWindow();
    }
    Default();
    return;
  }
  // The balloon is closed when the pointer enters another cell, so that it opens anew with that
  // cell's text.
  if (row != m_nTipItem || column != m_nTipSubItem) {
    m_ToolTip.Pop();
    m_nTipItem = row;
    m_nTipSubItem = column;
  }
  CString title;
  int hot = -1;
  const CString text = GetTipText(row, column, &title, &hot);
  if (!text.IsEmpty()) {
    m_ToolTip.SetTitle(TTI_NONE, title);
    m_ToolTip.UpdateTipText(text, this);
  }
  // Both the row losing the raised button and the one gaining it are repainted, at once through
  // UpdateWindow.
  if (hot != m_nHotItem) {
    const int old = m_nHotItem;
    m_nHotItem = hot;
    RedrawRow(old);
    RedrawRow(hot);
    UpdateWindow();
  }
  Default();
}

void CKXListCtrl::OnMouseLeave() {
  m_bTrackingMouse = FALSE;
  const int old = m_nHotItem;
  m_nHotItem = -1;
  m_bButtonPressed = FALSE;
  RedrawRow(old);
  UpdateWindow();
}

void CKXListCtrl::SelectAndTell(int nRow) {
  // Leaving early for the row already selected spares the owner a repeated notice. Otherwise the
  // state is set before SelectRow, so an owner that asks for the selected index gets the new row.
  if (nRow < 0 || nRow == GetSelectedIndex()) return;
  SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  if (auto* owner = dynamic_cast<IKXListOwner*>(GetParent())) owner->SelectRow(nRow);
}

void CKXListCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
  Default();
  // The press selects the row under it, as the control's own press would.
  SelectAndTell(HitTest(point));
  if (!m_bButtonColumn) return;
  int row = -1;
  // Off the lead column row comes back as -1, which clears the hot button.
  m_bButtonPressed = HitTestButtonColumn(point, &row);
  const int old = m_nHotItem;
  m_nHotItem = row;
  RedrawRow(old);
  RedrawRow(row);
  UpdateWindow();
  (void)nFlags;
}

// A quick second press arrives here instead of in OnLButtonDown, so it does not itself mark the
// button as pressed.
void CKXListCtrl::OnLButtonDblClk(UINT, CPoint point) {
  const int row = HitTest(point);
  if (row < 0) return;
  if (auto* owner = dynamic_cast<IKXListOwner*>(GetParent())) owner->DoubleClickRow(row);
}

void CKXListCtrl::OnLButtonUp(UINT, CPoint point) {
  Default();
  // The mark is cleared before any early return, so a release elsewhere cannot leave the button
  // drawn as pressed.
  const BOOL bPressed = m_bButtonPressed;
  m_bButtonPressed = FALSE;
  if (!m_pDocument || m_pDocument->m_bMasterPageMode || !((m_bButtonColumn && bPressed) || m_bCheckColumn)) return;
  int row = -1;
  if (!HitTestButtonColumn(point, &row)) return;
  if (m_bButtonColumn) {
    if (GetItemData(row) == KXLIST_RECALL_ROW) {
      // Posted and not sent, so the view handles the command after this mouse message is finished.
      // It carries no row; without an active page view nothing happens.
      if (CView* view = DocWindows().GetActivePageView(m_pDocument)) view->PostMessage(WM_COMMAND, ID_OP_RECALL_LAST, 0);
    } else {
      m_pDocument->ReloadBankItem(row);
    }
  } else {
    // Growing fills with zeros, so the first click on a row without an entry checks it: with 2
    // entries, a click on row 4 grows the array to 5 and sets the last to 1.
    if (m_CheckStates.GetSize() <= row) m_CheckStates.SetSize(row + 1);
    m_CheckStates[row] = m_CheckStates[row] ? 0 : 1;
    RedrawRow(row);
  }
}

void CKXListCtrl::OnRButtonDown(UINT, CPoint point) {
  if (!m_pDocument || m_pDocument->m_bMasterPageMode) return;
  // The row under the button becomes the selected one before the context menu (on release) asks
  // for the current row.
  SelectAndTell(HitTest(point));
  SetFocus();
}

void CKXListCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  // F6 too: the window holding the list takes the keys back to the page.
  if ((nChar == VK_BACK || nChar == VK_DELETE || nChar == VK_F6) && GetParent()) {
    // The repeat count and the flags are packed back into one lParam as they came with the
    // message. The list's own handling is skipped for these keys.
    GetParent()->SendMessage(WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags));
    return;
  }
  Default();
}
