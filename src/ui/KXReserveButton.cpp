/*
 * Measures and draws a push button with an optional picture, and a grey hint beside it, on the
 * screen or on a printing context. Fixed sizes are written for the screen and go through ToDevice,
 * which enlarges them only when printing. The two drawing functions save the context first and
 * restore it before their local font, brush and pen are destroyed, so these are no longer selected
 * at that point. Measuring and drawing work out their sizes separately, so a change to the margins
 * belongs in both.
 */
#include "KXReserveButton.h"

#include <algorithm>

#include "GdiObject.h"
#include "MessageBoxes.h"
#include "resource.h"

namespace {

// At 600 dpi a size of 12 becomes 12 * 600 / 96 = 75 device units.
constexpr int kScreenDpi = 96;

// A value scaled from the screen's resolution to a printing context's.
int ToDevice(CDC* pDC, int n) { return pDC->IsPrinting() ? MulDiv(n, pDC->GetDeviceCaps(LOGPIXELSY), kScreenDpi) : n; }

// The negative height asks for the character height instead of the cell height, which would
// include internal leading.
BOOL MakeCaptionFont(CFont& font, int nSize) {
  return font.CreateFont(-nSize, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                         CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
}

CSize PictureSize(IKXButtonPicture* pPicture) { return pPicture ? pPicture->GetPixelSize() : CSize(0, 0); }

}  // namespace

CSize MeasureReserveButton(CWnd*, IKXButtonPicture* pPicture, CDC* pDC, int nFontSize, const CString& strCaption) {
  if (!pDC) return CSize(0, 0);
  const int nMargin = ToDevice(pDC, 2);
  CFont font;
  MakeCaptionFont(font, ToDevice(pDC, nFontSize));
  CFont* pOld = pDC->SelectObject(&font);
  const CSize text = pDC->GetTextExtent(strCaption);
  // The font must leave the context before it is destroyed at the end of the function.
  pDC->SelectObject(pOld);
  const CSize picture = PictureSize(pPicture);
  // On the screen a caption 50 wide without a picture gives 50 + 6 * 2 = 62.
  return CSize(text.cx + 6 * nMargin + picture.cx, std::max<LONG>(picture.cy, 20));
}

CSize DrawReserveButton(const TReserveButton& b, CDC* pDC) {
  if (!pDC) return CSize(0, 0);
  const int nSaved = pDC->SaveDC();
  CSize picture = PictureSize(b.pPicture);
  // The gap beside the picture is added before scaling, so it grows with the picture in print.
  if (b.pPicture) picture.cx += 2;
  const int m1 = ToDevice(pDC, 1), m2 = ToDevice(pDC, 2), m3 = ToDevice(pDC, 3);
  const int nMinHeight = ToDevice(pDC, b.nMinHeight);
  picture = CSize(ToDevice(pDC, picture.cx), ToDevice(pDC, picture.cy));

  CFont font;
  MakeCaptionFont(font, ToDevice(pDC, b.nFontSize));
  pDC->SelectObject(&font);
  pDC->SetTextAlign(TA_BASELINE | TA_CENTER);
  pDC->SetBkMode(TRANSPARENT);
  const CSize text = pDC->GetTextExtent(b.strCaption);
  TEXTMETRIC tm{};
  pDC->GetTextMetrics(&tm);

  CRect rc = b.rect;
  if (b.nLayout != 2) {
    // The button wraps its content but never outgrows the rectangle. On the screen, a 50 x 15
    // caption without a picture and with a minimum height of 20 gives 62 x 27.
    const int w = std::min<int>(text.cx + 6 * m2 + picture.cx, b.rect.Width());
    const int h = std::min<int>(std::max<int>(nMinHeight, text.cy + 6 * m2), b.rect.Height());
    if (b.nLayout == 1) {
      rc = CRect(b.rect.left + 2, b.rect.top + 2, b.rect.left + 2 + w, b.rect.top + 2 + h);
    } else {
      const int x = b.rect.left + (b.rect.Width() - w) / 2, y = b.rect.top + (b.rect.Height() - h) / 2;
      rc = CRect(x, y, x + w, y + h);
    }
  }

  // Face and a raised (or, pressed, sunken) edge.
  CBrush face(::GetSysColor(COLOR_BTNFACE));
  CPen edge(PS_SOLID, 1, ::GetSysColor(COLOR_BTNFACE));
  pDC->SelectObject(&face);
  pDC->SelectObject(&edge);
  pDC->Rectangle(&rc);
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  CRect frame = rc;
  // Each pass draws a ring one unit wide, further in: one on the screen, six at 600 dpi. It stops
  // early if the button is too small.
  for (int k = 0; k < m1 && frame.Width() > 0 && frame.Height() > 0; ++k) {
    pDC->Draw3dRect(&frame, b.nPressed == 1 ? shadow : light, b.nPressed == 1 ? light : shadow);
    frame.DeflateRect(1, 1);
  }

  // A picture taller than the space or wider than the button shrinks, keeping its proportions.
  const int spaceH = std::max(0, rc.Height() - 2 * m3), spaceW = std::max(0, rc.Width() - 2 * m2);
  // A 40 x 30 picture in a height of 15 becomes 20 x 15; the width test then works on the reduced
  // size.
  if (picture.cy > spaceH && picture.cy > 0) picture = CSize(MulDiv(picture.cx, spaceH, picture.cy), spaceH);
  if (picture.cx > spaceW && picture.cx > 0) picture = CSize(spaceW, MulDiv(picture.cy, spaceW, picture.cx));

  if (!b.strCaption.IsEmpty()) {
    CRect clip = rc;
    clip.DeflateRect(m2, m2);
    pDC->IntersectClipRect(&clip);
    pDC->SetTextColor(::GetSysColor(b.bDisabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    // With centred alignment x is the middle of the room right of the picture: a width of 100 and
    // a picture of 20 give 60.
    const int x = rc.left + picture.cx + (rc.Width() - picture.cx) / 2;
    // TextOut takes the baseline here. An ascent of 12 and a descent of 4 put it 4 below the
    // middle, which centres the text.
    const int y = rc.top + rc.Height() / 2 + (tm.tmAscent - tm.tmDescent) / 2;
    pDC->TextOut(x, y, b.strCaption);
    pDC->SelectClipRgn(nullptr);
  }
  if (b.pPicture && picture.cx > 0 && picture.cy > 0) {
    const int x = rc.left + m2, y = rc.top + (rc.Height() - picture.cy) / 2;
    b.pPicture->Render(pDC, CRect(x, y, x + picture.cx, y + picture.cy));
  }
  pDC->RestoreDC(nSaved);
  return CSize(rc.Width(), rc.Height());
}

void DrawReserveButtonHint(CDC* pDC, const CRect& button, const CRect& room, const CString& strHint) {
  if (!pDC || strHint.IsEmpty()) return;
  const int nSaved = pDC->SaveDC();
  CFont font;
  MakeCaptionFont(font, ToDevice(pDC, 11));
  pDC->SelectObject(&font);
  const CSize text = pDC->GetTextExtent(strHint);
  const int gap = ToDevice(pDC, 3);
  // With the button's bottom at 90, a gap of 3 and a text height of 12, the hint ends at 105; in a
  // room ending at 100 it goes above.
  const int top = button.bottom + gap + text.cy <= room.bottom ? button.bottom + gap : button.top - gap - text.cy;
  pDC->SetTextAlign(TA_TOP | TA_CENTER);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(::GetSysColor(COLOR_GRAYTEXT));
  pDC->TextOut((button.left + button.right) / 2, top, strHint);
  pDC->RestoreDC(nSaved);
}
