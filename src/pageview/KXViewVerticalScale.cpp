// One vertical scale for several study frames: their Z display settings merged into one that a
// dialog edits, then given back to each frame in its own unit; and one image normalisation for the
// selected frames.
#include <algorithm>
#include <cfloat>

#include "CmdUI.h"
#include "KXDocument.h"
#include "KXView.h"
#include "MessageBoxes.h"
#include "Reserve.h"
#include "StudyFrameAccess.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "ZAxisDisplayPrefs.h"

namespace {
// Null until SetStudyFrameAccess is called. The pointer is only kept, never deleted here, so the
// object must outlive its use by the commands.
IStudyFrameAccess* g_pStudyFrameAccess = nullptr;

// The permission of a display type (0 heights, 1 depths, 2 centred, 3 absolute).
BOOL& Allowed(CZAxisDisplayPrefs& p, int nType) {
  // Returns a reference, so the same call reads or sets a permission. Any number outside 0 to 2
  // reaches the absolute one, so callers must keep to 0 to 3.
  switch (nType) {
    case 0: return p.m_bAllowHeights;
    case 1: return p.m_bAllowDepths;
    case 2: return p.m_bAllowCentered;
    default: return p.m_bAllowAbsolute;
  }
}
}  // namespace

void SetStudyFrameAccess(IStudyFrameAccess* pAccess) { g_pStudyFrameAccess = pAccess; }
IStudyFrameAccess* GetStudyFrameAccess() { return g_pStudyFrameAccess; }

// Orders the values from the highest count to the lowest by moving the smallest remaining one to
// the end. Counts 2, 0, 1, 0 for values 0 to 3 give 0, 2, 3, 1. Ties do not keep their order: four
// equal counts give 1, 2, 3, 0, so another sort would change which type wins a tie.
std::vector<int> OrderByCounts(std::vector<std::pair<int, int>> pairs) {
  for (size_t unplaced = pairs.size(); unplaced > 1; --unplaced) {
    size_t smallest = 0;
    for (size_t i = 1; i < unplaced; ++i)
      if (pairs[i].second < pairs[smallest].second) smallest = i;
    std::swap(pairs[smallest], pairs[unplaced - 1]);
  }
  std::vector<int> order;
  for (const auto& p : pairs) order.push_back(p.first);
  return order;
}

BOOL CKXView::MergeVerticalScales(const std::vector<CZAxisDisplayPrefs*>& frames, CZAxisDisplayPrefs& merged,
                                  CString& strRefusal) {
  // The merged settings start with everything allowed, and each frame can only take permissions
  // away.
  merged.m_strUnit.Empty();
  merged.m_bAbsoluteAvailable = TRUE;
  for (int t = 0; t < 4; ++t) Allowed(merged, t) = TRUE;
  merged.m_bAllowAutomatic = TRUE;
  // The limits start inverted so that the first frame's values replace them.
  double relMin = DBL_MAX, relMax = -DBL_MAX, absMin = DBL_MAX, absMax = -DBL_MAX;
  int types[4] = {}, ranges[3] = {};
  for (CZAxisDisplayPrefs* f : frames) {
    for (int t = 0; t < 4; ++t)
      if (!Allowed(*f, t)) Allowed(merged, t) = FALSE;
    if (!f->m_bAllowAutomatic) merged.m_bAllowAutomatic = FALSE;
    if (!f->m_bAbsoluteAvailable) merged.m_bAbsoluteAvailable = FALSE;
    // The merged unit is taken from the frames in order. A later unit may differ but must have the
    // same family base unit, otherwise the merge is refused.
    if (merged.m_strUnit.IsEmpty())
      merged.m_strUnit = f->m_strUnit;
    else if (GetUnitFamilyBaseUnit(f->m_strUnit) != GetUnitFamilyBaseUnit(merged.m_strUnit)) {
      strRefusal = u"Incompatible units";
      return FALSE;
    }
    // Limits are compared in millimetres. With -2 to 3 µm and 0 to 0.01 mm, the union is -0.002 to
    // 0.01 mm, which the end of the method turns into -2 to 10 when µm is the merged unit.
    const double k = UnitToMillimetreFactor(f->m_strUnit);
    relMin = std::min(relMin, f->m_dUserMin * k);
    relMax = std::max(relMax, f->m_dUserMax * k);
    absMin = std::min(absMin, f->m_dAbsUserMin * k);
    absMax = std::max(absMax, f->m_dAbsUserMax * k);
    // Values out of range are not counted, which also keeps the index inside the array.
    if (f->m_nDisplayType >= 0 && f->m_nDisplayType < 4) ++types[f->m_nDisplayType];
    if (f->m_nRangeMode >= 0 && f->m_nRangeMode < 3) ++ranges[f->m_nRangeMode];
  }
  int type = -1;
  // The type most frames use wins if all of them allow it; otherwise the next one is tried, even
  // one that no frame shows now.
  for (int t : OrderByCounts({{0, types[0]}, {1, types[1]}, {2, types[2]}, {3, types[3]}}))
    if (type < 0 && Allowed(merged, t)) type = t;
  if (type < 0) {
    strRefusal = u"Incompatible axis orientation";
    return FALSE;
  }
  int range = -1;
  // Only mode 0 needs the automatic permission, so a mode is always found. One frame in mode 0 and
  // one in mode 1 give mode 1, by the tie order of OrderByCounts.
  for (int m : OrderByCounts({{0, ranges[0]}, {1, ranges[1]}, {2, ranges[2]}}))
    if (range < 0 && (m != 0 || merged.m_bAllowAutomatic)) range = m;
  merged.m_nDisplayType = type;
  merged.m_nRangeMode = range;
  // An empty list has no unit to look up, so the factor is 1.
  const double k = frames.empty() ? 1.0 : UnitToMillimetreFactor(merged.m_strUnit);
  merged.m_dUserMin = relMin / k;
  merged.m_dUserMax = relMax / k;
  merged.m_dAbsUserMin = absMin / k;
  merged.m_dAbsUserMax = absMax / k;
  return TRUE;
}

void CKXView::OnSetVerticalScale() {
  CKXDocument* doc = GetDocument();
  IStudyFrameAccess* access = GetStudyFrameAccess();
  if (!doc || !access) return;
  // The two lists are filled together: scales[i] belongs to frames[i].
  std::vector<CReserve*> frames;
  std::vector<CZAxisDisplayPrefs*> scales;
  for (POSITION pos = m_pSelection->GetHeadPosition(); pos;) {
    CReserve* r = m_pSelection->GetNext(pos);
    if (CZAxisDisplayPrefs* z = access->GetVerticalScale(r)) {
      frames.push_back(r);
      scales.push_back(z);
    }
  }
  // Frames that are not study frames enable the command but take nothing.
  if (frames.empty()) return;
  CZAxisDisplayPrefs merged;
  CString refusal;
  if (!MergeVerticalScales(scales, merged, refusal)) {
    ShowMaskableMessageBox(refusal, MB_OK, TRUE);
    return;
  }
  // The dialog edits the merged copy only, so a cancel leaves the frames unchanged.
  if (!access->EditVerticalScale(merged, this)) return;
  // Read after the dialog, so that it goes with the unit the merged settings then hold.
  const double k = UnitToMillimetreFactor(merged.m_strUnit);
  for (size_t i = 0; i < frames.size(); ++i) {
    CZAxisDisplayPrefs& z = *scales[i];
    z.m_nDisplayType = merged.m_nDisplayType;
    z.m_nRangeMode = merged.m_nRangeMode;
    // Only range mode 1 carries limits to the frames; in the other modes each frame keeps its own.
    if (merged.m_nRangeMode == 1) {
      // Converts from the merged unit to the frame's: from mm to µm the ratio is 1 / 0.001 = 1000,
      // so 0.01 becomes 10.
      const double ratio = k / UnitToMillimetreFactor(z.m_strUnit);
      // The absolute type keeps its limits in a pair of its own, so the relative pair is not
      // touched.
      if (merged.m_nDisplayType == 3) {
        z.m_dAbsUserMin = merged.GetMin() * ratio;
        z.m_dAbsUserMax = merged.GetMax() * ratio;
      } else {
        z.m_dUserMin = merged.GetMin() * ratio;
        z.m_dUserMax = merged.GetMax() * ratio;
      }
    }
    // The frame learns of its new scale before the views are refreshed.
    access->VerticalScaleChanged(frames[i]);
    doc->UpdateViewsAndBars(nullptr, HINT_RESERVE, frames[i]);
  }
}

void CKXView::OnUpdateSetVerticalScale(CCmdUI* pCmdUI) {
  IStudyFrameAccess* access = GetStudyFrameAccess();
  BOOL bEnable = !m_pSelection->IsEmpty();
  for (POSITION pos = m_pSelection->GetHeadPosition(); pos && bEnable;) {
    CReserve* r = m_pSelection->GetNext(pos);
    // One unsuitable frame is enough to disable the command. Without an access object, the frame's
    // own flag decides alone.
    bEnable = r->m_bZScale && (!access || access->GetVerticalScale(r) || !access->IsStudyFrame(r));
  }
  pCmdUI->Enable(bEnable);
}

void CKXView::OnNormalizeImage() {
  CKXDocument* doc = GetDocument();
  IStudyFrameAccess* access = GetStudyFrameAccess();
  if (!doc || !access) return;
  // The dialog counts from 0 and the stored choice from -1, hence the shift by one here and back
  // after it. A cancel leaves the stored choice alone.
  int selection = m_nNormalisationChoice + 1;
  if (!access->ChooseNormalisation(selection, this)) return;
  m_nNormalisationChoice = selection - 1;
  for (POSITION pos = m_pSelection->GetHeadPosition(); pos;) {
    CReserve* r = m_pSelection->GetNext(pos);
    // One normalisable frame enables the command, so the others in the selection must be passed
    // over here.
    if (!r->m_bNormalisable || !access->IsStudyFrame(r)) continue;
    access->ApplyNormalisation(r, m_nNormalisationChoice);
    doc->UpdateViewsAndBars(nullptr, HINT_RESERVE, r);
  }
}

void CKXView::OnUpdateNormalizeImage(CCmdUI* pCmdUI) {
  BOOL bEnable = FALSE;
  for (POSITION pos = m_pSelection->GetHeadPosition(); pos && !bEnable;) bEnable = m_pSelection->GetNext(pos)->m_bNormalisable;
  pCmdUI->Enable(bEnable);
}
