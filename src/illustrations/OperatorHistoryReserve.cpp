/*
 * Shows how a studiable was obtained as a column of boxes, with the original on top, the operators
 * below it and the current studiable at the bottom. InitReserve walks the bank backwards from the
 * frame's position and keeps the texts and the operator count; DoDrawings works from these alone,
 * so a change in the bank shows only after InitReserve has run again. Colours are changed in two
 * commands: the first opens a popup and remembers which colour is meant, the second brings the
 * chosen entry.
 */
#include "OperatorHistoryReserve.h"

#include <vector>

#include "Archive.h"
#include "BankItem.h"
#include "CmdUI.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMenu.h"
#include "KXObject.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "Operator.h"
#include "ProfileAccess.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "resource.h"

IMPLEMENT_SERIAL(COperatorHistoryReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 2)

namespace {

// Writing and skipping must use the same size, or whatever follows in the archive is read from the
// wrong place.
constexpr size_t kHistoryReservedBytes = 64;

CString HistoryString(UINT nID) {
  CString s;
  s.LoadString(nID);
  return s;
}

CString HistoryKindText(const CKXObject* pStudiable) {
  static const UINT kTexts[] = {IDS_CURRENT_PROFILE,        IDS_CURRENT_SURFACE,       IDS_CURRENT_BINARY_IMAGE,
                                IDS_CURRENT_PROFILE_SERIES, IDS_CURRENT_SURFACE_SERIES, IDS_CURRENT_MERIDIAN_DISC,
                                IDS_CURRENT_PARALLEL_DISC};
  const int kind = pStudiable ? pStudiable->GetStudiableType() : 0;
  // Kinds count from 1 and the table from 0, so kind 2 takes the second text, the current surface.
  // No studiable, or a kind outside 1 to 7, gives an empty text.
  return kind >= 1 && kind <= 7 ? HistoryString(kTexts[kind - 1]) : CString();
}

CString HistoryFirstLine(const CString& s) {
  const int n = s.Find(u'\n');
  return n >= 0 ? s.Left(n) : s;
}

}  // namespace

COperatorHistoryReserve::COperatorHistoryReserve() { InitHistoryDefaults(); }

COperatorHistoryReserve::COperatorHistoryReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CMetrologyReserve(pView, rect, nBankPosition) {
  InitHistoryDefaults();
}

void COperatorHistoryReserve::InitHistoryDefaults() {
  m_nSettingsSectionId = IDS_OPERATOR_HISTORY_SECTION;
  m_nToolbarId = IDR_OPERATOR_HISTORY_TOOLBAR;
  m_bActivatable = TRUE;
  m_bZScale = FALSE;
  m_bAutoUpdate = TRUE;
}

CReserve* COperatorHistoryReserve::Clone() const {
  auto* p = new COperatorHistoryReserve;
  // The texts and the operator count are not copied here; InitReserve works them out from the
  // bank.
  CopyMetrologyTo(*p);
  p->m_OperatorColor = m_OperatorColor;
  p->m_SurfaceColor = m_SurfaceColor;
  p->m_BackColor = m_BackColor;
  p->m_LineColor = m_LineColor;
  p->m_nPenWidth = 1;
  return p;
}

// ---- the chain ----

std::vector<int> COperatorHistoryReserve::WalkChain() const {
  // Holds bank positions from the current studiable back to the earliest one found, so two
  // operators give three entries. It stays empty without a document or an item at the frame's
  // position.
  std::vector<int> chain;
  const CBankList* bank = m_pDocument ? &m_pDocument->m_Bank : nullptr;
  const CBankItem* item = bank ? bank->GetItemAt(m_nBankPosition) : nullptr;
  if (!item) return chain;
  int position = m_nBankPosition;
  chain.push_back(position);
  // The limit on steps ends the walk even if operators refer to each other in a circle.
  for (INT_PTR steps = 0; steps < bank->GetCount(); ++steps) {
    const COperator* op = item->m_pOperator;
    // An item without an operator, or whose operator has no input, is the start of the chain.
    if (!op || op->m_aInputIds.GetSize() == 0) break;
    // Only the first input is followed, so for an operator with several inputs the other branches
    // do not appear.
    const CBankItem* input = bank->FindItemById(static_cast<int>(op->m_aInputIds[0]));
    const POSITION at = input && input->m_pStudiable ? bank->FindPositionOfStudiable(input->m_pStudiable) : nullptr;
    // When the input is no longer in the bank the walk stops, and the last item found takes the
    // top box.
    if (!at) break;
    position = bank->IndexOf(at);
    item = bank->GetItemAt(position);
    if (!item) break;
    chain.push_back(position);
  }
  return chain;
}

BOOL COperatorHistoryReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  const std::vector<int> chain = WalkChain();
  // A chain of three positions has two operators and gets four texts: the current kind, the two
  // operators with the latest first, and the original. An empty chain still gets two texts, so the
  // drawing has an entry for both end boxes.
  m_nOperatorCount = chain.empty() ? 0 : static_cast<int>(chain.size()) - 1;
  m_Texts.assign(static_cast<size_t>(m_nOperatorCount) + 2, CString());
  m_Texts[0] = HistoryKindText(GetNodeStudiable());
  if (chain.empty()) return TRUE;
  const CBankList& bank = m_pDocument->m_Bank;
  for (int i = 0; i < m_nOperatorCount; ++i) {
    const CBankItem* made = bank.GetItemAt(chain[static_cast<size_t>(i)]);
    // The operator needs no null test: WalkChain goes past an item only if it has one, and the
    // loop leaves out the last item of the chain.
    m_Texts[static_cast<size_t>(i) + 1] = HistoryFirstLine(made->m_pOperator->GetDescription(1, made->m_pStudiable));
  }
  const CBankItem* original = bank.GetItemAt(chain.back());
  m_Texts.back() = HistoryString(IDS_ORIGINAL_STUDIABLE) + (original->m_pStudiable ? original->m_pStudiable->GetRootName() : CString());
  return TRUE;
}

// ---- drawing ----

BOOL COperatorHistoryReserve::NeedsWhiteText(int nColor) {
  const COLORREF c = GetStandardColor(nColor);
  // Green counts one and a half times because it looks brighter. Pure green gives 382 and keeps
  // dark text, while pure blue gives 255, below 288, and takes white.
  return GetRValue(c) + 3 * GetGValue(c) / 2 + GetBValue(c) < 288;
}

void COperatorHistoryReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  int threshold = kTextThreshold, penWidth = m_nPenWidth;
  int fontHeight = (g_nInterfaceLanguage == 5 || g_nInterfaceLanguage == 6 ? 11 : 10) + 1;
  // On a printer the area, text threshold, pen and font are all scaled together, so the page keeps
  // the proportions of the screen.
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    const CRect r = ScaleRectToDeviceDpi(pDC, left, top, right, bottom);
    left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    threshold = ScaleYToDeviceDpi(pDC, threshold);
    penWidth = ScaleYToDeviceDpi(pDC, penWidth);
    fontHeight = ScaleYToDeviceDpi(pDC, fontHeight);
  }
  const int n = m_nOperatorCount;
  // The height is split into equal bands: n + 2 boxes, n + 1 connectors between them and one gap
  // at each end, 2n + 5 in all. With two operators and a height of 180, each band is 20.
  const int h = (bottom - top) / (2 * n + 5);
  // The side margin is about a tenth of the width, rounded down to an even number: 210 gives 20.
  const int m = 2 * ((right - left) / 20);
  const int saved = pDC->SaveDC();
  CBrush back, operators, surfaces;
  back.CreateSolidBrush(GetStandardColor(m_BackColor));
  operators.CreateSolidBrush(GetStandardColor(m_OperatorColor));
  surfaces.CreateSolidBrush(GetStandardColor(m_SurfaceColor));
  CPen pen(PS_SOLID, penWidth, GetStandardColor(m_LineColor));
  CFont font;
  font.CreateFont(fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                  PROOF_QUALITY, FF_SWISS, HistoryString(IDS_FONT_FACE_SANS));
  CPen* oldPen = pDC->SelectObject(&pen);
  CFont* oldFont = pDC->SelectObject(&font);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  // With no background colour the fill is left out and whatever lies behind the frame stays
  // visible.
  if (m_BackColor != kNoColourEntry) {
    const CRect all(left, top, right, bottom);
    pDC->FillRect(&all, &back);
  }
  const int boxes = n + 2;
  const int middle = left + (right - left) / 2;
  for (int i = 1; i <= boxes; ++i) {
    // With a band of 20 and top at 0, the first box runs from 20 to 40, its connector to 60 and
    // the second box from there to 80.
    const CRect box(left + m, top + (2 * i - 1) * h, right - m, top + 2 * i * h);
    const bool end = i == 1 || i == boxes;
    CBrush* old = pDC->SelectObject(end ? &surfaces : &operators);
    if (end) pDC->RoundRect(&box, CPoint(h, h));
    else pDC->Rectangle(&box);
    pDC->SelectObject(old);
    if (i < boxes)
      for (int dx = -1; dx <= 1; ++dx) {
        // Three strokes side by side make the connector thicker than the outline of the boxes.
        pDC->MoveTo(middle + dx, top + 2 * i * h);
        pDC->LineTo(middle + dx, top + (2 * i + 1) * h);
      }
    // The texts run from current to original and the boxes the other way, so the index is
    // reversed: with two operators, box 1 takes entry 3 and box 4 takes entry 0.
    const size_t entry = static_cast<size_t>(n + 2 - i);
    // Boxes no higher than the threshold stay without text, and the size test covers a count that
    // does not match the texts.
    if (h > threshold && entry < m_Texts.size()) {
      pDC->SetTextColor(GetStandardColor(NeedsWhiteText(end ? m_SurfaceColor : m_OperatorColor) ? 6 : 0));
      CRect text = box;
      pDC->DrawText(SubstituteMicroSign(m_Texts[entry]), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
  pDC->SetBkMode(oldMode);
  // Font and pen are deselected before their destructors delete them at the end of the function.
  pDC->SelectObject(oldFont);
  pDC->SelectObject(oldPen);
  pDC->RestoreDC(saved);
}

// ---- archive ----

void COperatorHistoryReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    CMetrologyReserve::Serialize(ar);
    // The order is background, surface, operator, and the reading below must follow it. Line
    // colour and pen width are not written here; they are kept only through the settings.
    ar << static_cast<LONG>(m_BackColor) << static_cast<LONG>(m_SurfaceColor) << static_cast<LONG>(m_OperatorColor);
    model_archive::WriteZeros(ar, kHistoryReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, kSchema);
  m_BackColor = ReadColourIndex(ar, version);
  m_SurfaceColor = ReadColourIndex(ar, version);
  m_OperatorColor = ReadColourIndex(ar, version);
  // Schema 1 records have no reserved block.
  if (schema >= 2) model_archive::SkipBytes(ar, kHistoryReservedBytes, CArchiveException::endOfFile);
}

// ---- settings ----

BOOL COperatorHistoryReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CMetrologyReserve::ExchangeSettings(x)) return FALSE;
  // A stored value no colour menu offers gives the default.
  x.Colour(u"m_BackColor", m_BackColor, 4, kMaxFrameColorIndex);
  x.Colour(u"m_OperatorColor", m_OperatorColor, 11, kMaxFrameColorIndex);
  x.Colour(u"m_SurfaceColor", m_SurfaceColor, 34, kMaxFrameColorIndex);
  x.Colour(u"m_LineColor", m_LineColor, 0, kMaxFrameColorIndex);
  x.Int(u"m_nPenWidth", m_nPenWidth, 1, CSettingsExchange::InRange(1, 20));
  return TRUE;
}

// ---- commands ----

void COperatorHistoryReserve::ShowPropertiesBar() { FrameShowStudyToolbar(this); }

BOOL COperatorHistoryReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  // The base call provides the menu object, but its entries are dropped and replaced by the colour
  // popups alone.
  m_pMenu->DestroyAll();
  if (!m_pMenu->CreatePopupMenu()) return FALSE;
  AppendColourPopups(*m_pMenu, {static_cast<UINT>(ID_STUDY_BACKGROUND_COLOR)}, TRUE);
  m_pMenu->AppendTextItem(MF_SEPARATOR);
  AppendColourPopups(*m_pMenu, {static_cast<UINT>(ID_HISTORY_SURFACE_COLOR), static_cast<UINT>(ID_HISTORY_OPERATOR_COLOR)},
                     FALSE);
  return TRUE;
}

BOOL COperatorHistoryReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  // Maps a colour command to the member it edits, or null for another command. It serves both the
  // command that opens a popup and, later, the remembered one.
  auto current = [&](UINT id) -> int* {
    switch (id) {
      case ID_STUDY_BACKGROUND_COLOR: return &m_BackColor;
      case ID_HISTORY_SURFACE_COLOR: return &m_SurfaceColor;
      case ID_HISTORY_OPERATOR_COLOR: return &m_OperatorColor;
      default: return nullptr;
    }
  };
  if (int* colour = current(nID)) {
    // A pick carries only its position in the popup, so the command that opened it has to be kept
    // until then.
    m_nPendingFillInCommand = nID;
    std::vector<TPopupDesc> descs;
    const int n = nID == ID_STUDY_BACKGROUND_COLOR ? MakeColourMenuItems(descs) : MakeColourMenuItemsWithNone(descs);
    FramePopupStyleMenu(descs.data(), n, nID, *colour, 8);
    // Nothing has changed yet, hence FALSE; the pick arrives as a separate command.
    return FALSE;
  }
  if (!IsColourPick(nID)) return CMetrologyReserve::OnCommand(nID);
  int* colour = current(m_nPendingFillInCommand);
  // The popup was opened by a command not handled here, so the base class takes the pick and the
  // views are refreshed afterwards.
  if (!colour) {
    const BOOL result = CMetrologyReserve::OnCommand(nID);
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return result;
  }
  const int n = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
  BOOL changed = FALSE;
  const bool noneRefused = m_nPendingFillInCommand != ID_STUDY_BACKGROUND_COLOR;
  // Picking the current colour, an entry beyond the last colour, or no colour for the boxes
  // changes nothing and returns FALSE. Only the background may be without colour.
  if (n != *colour && n <= kMaxFrameColorIndex && !(noneRefused && n == kNoColourEntry)) {
    *colour = n;
    changed = TRUE;
  }
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return changed;
}

void COperatorHistoryReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  int colour = -1;
  switch (id) {
    case ID_STUDY_BACKGROUND_COLOR: colour = m_BackColor; break;
    case ID_HISTORY_SURFACE_COLOR: colour = m_SurfaceColor; break;
    case ID_HISTORY_OPERATOR_COLOR: colour = m_OperatorColor; break;
    default: return;
  }
  // An index below 0 means the update is not for a single colour entry, so it never gets a check
  // mark.
  pCmdUI->SetCheck(index >= 0 && index == colour);
}
