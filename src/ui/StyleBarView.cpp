/*
 * Shows a text style in a row of lists and image buttons and reads the user's edits back from
 * them. CreateBar has to run first, since it attaches the controls and fills the lists that
 * SetStyle searches and GetStyle reads by index. A button's state is held twice, in the bar and in
 * the button, and SetStyle, EnableParts and Toggle write both together. A change by the user ends
 * in Notify, whose message carries only the notify id, so the new values have to be fetched with
 * GetStyle.
 */
#include "StyleBarView.h"

#include "DC.h"
#include "GdiObject.h"
#include "KXFontList.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "StyleDescriptor.h"
#include "ToolBar.h"
#include "WinApp.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CPushLikeToolbarButton, CButton)
IMPLEMENT_DYNAMIC(CStyleBarView, CDialog)

namespace {
// The number of entries in the colour list; a style's font colour is used directly as an index
// into it.
constexpr int kStandardColours = 40;
// Positions within the image list of the text toolbar resource, so they depend on the order of its
// buttons.
constexpr int kBoldImage = 4, kItalicImage = 5, kUnderlineImage = 6;
}  // namespace

// The size list is filled in this order and GetStyle maps the selected index back through the
// table, so list and table must stay in step: index 9 gives 16.
const int CStyleBarView::kSizes[24] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 22, 24, 28, 32, 36, 40, 48, 60, 72, 84, 96, 128};

// ---- CPushLikeToolbarButton

void CPushLikeToolbarButton::SetState(int nState) {
  // The state may be set before the button has a window; it is then simply stored and shows at the
  // first drawing.
  m_nState = nState;
  if (m_hWnd) Invalidate();
}

// Everything is drawn into a memory bitmap and copied to the screen in one step, so the button
// does not flicker while its edge and image are built up.
void CPushLikeToolbarButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  CDC* target = CDC::FromHandle(lpDIS->hDC);
  if (!target) return;
  const CRect item(lpDIS->rcItem);
  CDC dc;
  dc.CreateCompatibleDC(target);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(target, item.Width(), item.Height());
  CBitmap* old = dc.SelectObject(&bitmap);
  const CRect rect(0, 0, item.Width(), item.Height());
  dc.FillSolidRect(&rect, target->GetBkColor());
  // No theme library here: a raised edge, sunken when pressed, and the focus rectangle.
  const bool pressed = m_nState != 0 || (lpDIS->itemState & ODS_SELECTED);
  CRect edge = rect;
  dc.DrawEdge(&edge, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  if (lpDIS->itemState & ODS_FOCUS) {
    CRect focus = rect;
    focus.DeflateRect(2, 2);
    dc.DrawFocusRect(&focus);
  }
  // The image from a passing toolbar loaded with the resource.
  CWinApp* app = AfxGetApp();
  CWnd* owner = app && app->m_pMainWnd ? app->m_pMainWnd : GetParent();
  CToolBar bar;
  if (owner && bar.CreateEx(owner, TBSTYLE_FLAT, WS_CHILD | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0), 0xE800) &&
      bar.LoadToolBar(m_nToolbarId)) {
    // ExtractIcon makes a new icon that belongs to the caller, hence the DestroyIcon after
    // drawing.
    if (HICON icon = bar.GetImageList()->ExtractIcon(m_nImage)) {
      const CSize size = bar.GetImageSize();
      CPoint at((rect.Width() - size.cx) / 2, (rect.Height() - size.cy) / 2);
      // Only a stored state of 1 or 2 shifts the image by a pixel; a button merely held down by
      // the mouse changes its edge alone.
      if (m_nState != 0) at.Offset(1, 1);
      dc.DrawState(at, size, icon, DST_ICON | ((lpDIS->itemState & ODS_DISABLED) ? DSS_DISABLED : 0));
      ::DestroyIcon(icon);
    }
  }
  if (bar.m_hWnd) bar.DestroyWindow();
  target->BitBlt(item.left, item.top, item.Width(), item.Height(), &dc, 0, 0, SRCCOPY);
  // The bitmap is declared after the context and so is destroyed before it; GDI does not delete a
  // bitmap that is still selected, so the old one goes back first.
  dc.SelectObject(old);
}

// ---- CStyleBarView

CStyleBarView::CStyleBarView() : CDialog(IDD_STYLE_BAR) {}

BOOL CStyleBarView::CreateBar(const CRect& rect, CWnd* pParent, int nNotifyId) {
  if (!Create(IDD_STYLE_BAR, pParent)) return FALSE;
  SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  m_colourCombo.SubclassDlgItem(IDC_STYLE_COLOUR, this);
  m_fontNameCombo.SubclassDlgItem(IDC_STYLE_FONT_NAME, this);
  m_fontSizeCombo.SubclassDlgItem(IDC_STYLE_FONT_SIZE, this);
  // Without a font list the name list stays empty: SetStyle then finds no face, and GetStyle hands
  // back the one it was given.
  if (const CKXFontList* fonts = GetAppFontList())
    for (const LOGFONT& lf : fonts->GetMenuFonts()) m_fontNameCombo.AddString(CString(lf.lfFaceName));
  for (int size : kSizes) {
    CString text;
    text.Format(u"%d", size);
    m_fontSizeCombo.AddString(text);
  }
  // The entries all have the same blank text; what tells them apart is the item data, the colour's
  // number from 0 to 39.
  for (int i = 0; i < kStandardColours; ++i) m_colourCombo.SetItemData(m_colourCombo.AddString(u" "), static_cast<DWORD_PTR>(i));
  struct {
    CPushLikeToolbarButton& button;
    UINT id;
    int image;
  } buttons[] = {{m_boldButton, IDC_STYLE_BOLD, kBoldImage},
                 {m_italicButton, IDC_STYLE_ITALIC, kItalicImage},
                 {m_underlineButton, IDC_STYLE_UNDERLINE, kUnderlineImage}};
  for (auto& b : buttons) {
    b.button.SubclassDlgItem(b.id, this);
    b.button.m_nToolbarId = IDR_TEXT_TOOLBAR;
    b.button.m_nImage = b.image;
  }
  // Until this is set the id is 0 and Notify stays silent.
  m_nNotifyId = nNotifyId;
  return TRUE;
}

// Only the two font lists go through data exchange; the colour is read from its list directly and
// the button states live in members.
void CStyleBarView::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_CBIndex(pDX, IDC_STYLE_FONT_NAME, m_nFontName);
  DDX_CBIndex(pDX, IDC_STYLE_FONT_SIZE, m_nFontSize);
}

void CStyleBarView::SetStyle(const CStyleDescriptor& style) {
  m_nBold = style.m_bBold;
  m_nItalic = style.m_bItalic;
  m_nUnderline = style.m_bUnderlined;
  m_boldButton.SetState(m_nBold);
  m_italicButton.SetState(m_nItalic);
  m_underlineButton.SetState(m_nUnderline);
  // FindStringExact gives -1 for a face that is not listed, and the final UpdateData then clears
  // the selection.
  m_nFontName = m_fontNameCombo.m_hWnd ? m_fontNameCombo.FindStringExact(-1, style.m_strFontName) : -1;
  m_strGivenFace = style.m_strFontName;
  CString size;
  size.Format(u"%d", style.m_nFontSize);
  m_nFontSize = m_fontSizeCombo.m_hWnd ? m_fontSizeCombo.FindStringExact(-1, size) : -1;
  if (m_colourCombo.m_hWnd) m_colourCombo.SetCurSel(style.m_nFontColor);
  UpdateData(FALSE);
}

void CStyleBarView::GetStyle(CStyleDescriptor& style) {
  UpdateData(TRUE);
  style.m_bBold = m_nBold;
  style.m_bItalic = m_nItalic;
  style.m_bUnderlined = m_nUnderline;
  // A face missing from the list (a title's Arial where only metric twins are installed) stays the
  // style's own: the fixed font in its place turned a table's title monospace without the user asking.
  if (m_nFontName >= 0)
    m_fontNameCombo.GetLBText(m_nFontName, style.m_strFontName);
  else if (!m_strGivenFace.IsEmpty())
    style.m_strFontName = m_strGivenFace;
  else
    style.m_strFontName = LoadStringById(IDS_FONT_FACE_FIXED);
  // With no size selected the caller's size is left alone. A style of size 17, for example,
  // matches no entry, so it comes through unchanged.
  if (m_nFontSize >= 0 && m_nFontSize < static_cast<int>(std::size(kSizes))) style.m_nFontSize = kSizes[m_nFontSize];
  style.m_nFontColor = m_colourCombo.GetCurSel();
}

// A part is undefined when its button state is 2 or its list has no selection (-1). GetStyle
// copies a 2 or a colour of -1 as it stands, so ask here which fields hold a real value.
void CStyleBarView::GetDefinedParts(BOOL& bFont, BOOL& bSize, BOOL& bBold, BOOL& bItalic, BOOL& bUnderline,
                                    BOOL& bColour) {
  UpdateData(TRUE);
  bFont = m_nFontName != -1;
  bSize = m_nFontSize != -1;
  bBold = m_nBold != 2;
  bItalic = m_nItalic != 2;
  bUnderline = m_nUnderline != 2;
  bColour = m_colourCombo.GetCurSel() != -1;
}

void CStyleBarView::EnableParts(BOOL bFont, BOOL bColour, BOOL bSize, BOOL bBold, BOOL bItalic, BOOL bUnderline) {
  // Fetches the current selections first; otherwise the UpdateData(FALSE) at the end would put
  // older indices back over the user's choice.
  UpdateData(TRUE);
  m_fontNameCombo.EnableWindow(bFont);
  // The remembered face goes too, or GetStyle would still return it for the disabled part.
  if (!bFont) m_nFontName = -1, m_strGivenFace.Empty();
  m_colourCombo.EnableWindow(bColour);
  if (!bColour) m_colourCombo.SetCurSel(-1);
  m_fontSizeCombo.EnableWindow(bSize);
  if (!bSize) m_nFontSize = -1;
  struct {
    BOOL bOn;
    int& state;
    CPushLikeToolbarButton& button;
  } parts[] = {{bBold, m_nBold, m_boldButton}, {bItalic, m_nItalic, m_italicButton}, {bUnderline, m_nUnderline, m_underlineButton}};
  for (auto& p : parts) {
    p.button.EnableWindow(p.bOn);
    if (!p.bOn) {
      p.state = 2;
      p.button.SetState(2);
    }
  }
  UpdateData(FALSE);
}

// Passes the bar's own enabling on to its controls. Enabling switches on those that EnableParts
// had disabled as well, so EnableParts has to follow it. Controls not yet attached are skipped.
void CStyleBarView::OnEnable(BOOL bEnable) {
  for (CWnd* control : std::initializer_list<CWnd*>{&m_colourCombo, &m_boldButton, &m_italicButton, &m_underlineButton,
                                                    &m_fontNameCombo, &m_fontSizeCombo})
    if (control->m_hWnd) control->EnableWindow(bEnable);
}

// The new state is stored before Notify, because the parent handles the message during the call
// and may read the style at once.
void CStyleBarView::Toggle(int& nState, CPushLikeToolbarButton& button) {
  nState = nState == 0 ? 1 : 0;  // an undetermined state becomes 0
  button.SetState(nState);
  Notify();
}

void CStyleBarView::OnBold() { Toggle(m_nBold, m_boldButton); }
void CStyleBarView::OnItalic() { Toggle(m_nItalic, m_italicButton); }
void CStyleBarView::OnUnderline() { Toggle(m_nUnderline, m_underlineButton); }
void CStyleBarView::OnSelectionChange() { Notify(); }

void CStyleBarView::Notify() {
  if (m_nNotifyId != 0)
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_KX_STYLE_CHANGED, static_cast<WPARAM>(m_nNotifyId), 0);
}

BEGIN_MESSAGE_MAP(CStyleBarView, CDialog)
ON_WM_ENABLE()
ON_BN_CLICKED(IDC_STYLE_BOLD, &CStyleBarView::OnBold)
ON_BN_CLICKED(IDC_STYLE_ITALIC, &CStyleBarView::OnItalic)
ON_BN_CLICKED(IDC_STYLE_UNDERLINE, &CStyleBarView::OnUnderline)
ON_CBN_SELCHANGE(IDC_STYLE_COLOUR, &CStyleBarView::OnSelectionChange)
ON_CBN_SELCHANGE(IDC_STYLE_FONT_NAME, &CStyleBarView::OnSelectionChange)
ON_CBN_SELCHANGE(IDC_STYLE_FONT_SIZE, &CStyleBarView::OnSelectionChange)
END_MESSAGE_MAP()
