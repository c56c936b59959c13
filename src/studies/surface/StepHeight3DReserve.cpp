// The step height between two areas of a surface: construction and copies, the archive, the
// settings, the surface image with the areas and the drawing of the frame.
#include "StepHeight3DReserve.h"
#include "ComputationContext.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "FormFit.h"
#include "FrameBaseArchive.h"
#include "GdiObject.h"
#include "ImageResultsDrawing.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXPalette.h"
#include "KXReserveButton.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "DisplayedValues.h"
#include "SettingsExchange.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyValueTable.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "Utilities.h"

// VERSIONABLE_SCHEMA lets records with an older schema number reach Serialize, which branches on
// that number; without it MFC refuses a record whose number differs from kSchema. A change of the
// stored layout needs a higher kSchema and a branch for the old one.
IMPLEMENT_SERIAL(C3DStepHeightReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | C3DStepHeightReserve::kSchema)

namespace {

// The storing side writes this many zeros at the end of the record and the loading side skips as
// many, so another count would shift whatever follows in the archive.
constexpr size_t kStepReservedBytes = 64;
// SetNoValues puts this marker in the results, and it stays there until a computation replaces it.
constexpr double kStepNoValue = -8888.0;
// Colour-table entries of the image: heights, then the same heights inside an area.
constexpr int kStepHalfRamp = 125;

struct TStepValueRow {
  UINT nNameId;
  BOOL bVisible;
  const WCHAR* pszKey;
};

// Rows stand in the order of the VALUE_ enum, since the same index picks the descriptor, its
// visibility and its settings key. The keys are looked up as text, so changing a spelling,
// "Inclinaison" included, would lose the settings stored under it.
const TStepValueRow kStepValues[C3DStepHeightReserve::VALUE_COUNT] = {
    {IDS_SH3D_HEIGHT_DIFFERENCE, TRUE, u"Height difference"},
    {IDS_SH3D_ANGLE_DIFFERENCE, TRUE, u"Angle difference"},
    {IDS_SH3D_ORIENTATION, FALSE, u"Orientation"},
    {IDS_SH3D_INCLINATION, FALSE, u"Inclinaison"},
    {IDS_SH3D_ZMIN, FALSE, u"Minimum Height"},
    {IDS_LPE_MEAN_HEIGHT, FALSE, u"Mean Height"},
    {IDS_SH3D_ZMAX, FALSE, u"Maximum Height"},
    {IDS_SH3D_ZMAX2_ZMEAN1, FALSE, u"ZMax2-ZMean1"},
    {IDS_SH3D_ZMIN2_ZMEAN1, FALSE, u"ZMin2-ZMean1"},
    {IDS_SH3D_ZMAX2_ZMIN1, FALSE, u"ZMax2-ZMin1"},
    {IDS_SH3D_XMIN, FALSE, u"XMin"},
    {IDS_SH3D_YMIN, FALSE, u"YMin"},
    {IDS_SH3D_XMAX, FALSE, u"XMax"},
    {IDS_SH3D_YMAX, FALSE, u"YMax"}};
const WCHAR* const kStepLevelKey = u"Do Level Surface";

// A flag of an archive: anything but 1 reads as 0.
int ReadStepFlag(CArchive& ar) {
  LONG v = 0;
  ar >> v;
  return v == 1 ? 1 : 0;
}

// A count of shapes: each needs at least its class tag and a point count, so no more can remain.
LONG ReadStepShapeCount(CArchive& ar) {
  LONG n = 0;
  ar >> n;
  if (n < 0) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  // The count is widened before the multiplication, because six times a large LONG does not fit in
  // 32 bits. A count of 1000 asks for 6000 remaining bytes, so a damaged count is refused before
  // the caller loops over it.
  ar.CheckRemaining(static_cast<ULONGLONG>(n) * 6);
  return n;
}

// A shape of an archive: a free polygon whose points are numbers; null when the archive held none.
std::unique_ptr<CSnake> ReadStepShape(CArchive& ar) {
  std::unique_ptr<CObject> o(ar.ReadOwnedObject(RUNTIME_CLASS(CSnake)));
  if (!o) return nullptr;
  // The test asks for exactly CSnake, so an object of a derived class is refused too; the cast
  // below relies on it.
  if (o->GetRuntimeClass() != RUNTIME_CLASS(CSnake))
    AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  std::unique_ptr<CSnake> s(static_cast<CSnake*>(o.release()));
  CRealPointArray points;
  s->GetRealPoints(points);
  // A single NaN or infinite coordinate would spread through the sums that place the area labels,
  // so the whole record is refused.
  for (INT_PTR i = 0; i < points.GetSize(); ++i)
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
      AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  return s;
}

// v rounded half away from zero, as the labels are placed.
int RoundStepLabel(double v) {
  // The tiny excess over a half absorbs rounding errors in the product: 2.4999999995 gives 3, and
  // -2.5 gives -3.
  return v >= 0 ? SaturatedLong(v + 0.500000001) : SaturatedLong(v - 0.5 - 1e-9);
}

}  // namespace

CReserve* New3DStepHeightReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new C3DStepHeightReserve(pView, rect, nBankPosition);
}

C3DStepHeightReserve::C3DStepHeightReserve() { InitDefaults(); }

// Unlike the default constructor, this one also starts the frame in the surface's true
// proportions.
C3DStepHeightReserve::C3DStepHeightReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
  StartInTrueProportions();
}

// InitDefaults resets the results and the scale flag, so the members copied from the other frame
// must be assigned after it. It fills the descriptors only when there are none, which keeps any
// that CopyMetrologyTo has brought over.
C3DStepHeightReserve::C3DStepHeightReserve(const C3DStepHeightReserve& o) : CStudyFrameOf() {
  o.CopyMetrologyTo(*this);
  InitDefaults();
  m_nDragState = o.m_nDragState;
  m_bResultsShown = o.m_bResultsShown;
  // Shapes are owned by their frame, so each is duplicated. Their order is kept, which keeps
  // m_nCurrentShape pointing at the matching shape.
  for (int area = 0; area < 2; ++area)
    for (const auto& s : o.Shapes(area)) {
      auto copy = std::make_unique<CSnake>();
      copy->CopyFrom(*s);
      Shapes(area).push_back(std::move(copy));
    }
  if (o.m_pMask1) m_pMask1 = std::make_unique<CMask>(*o.m_pMask1);
  if (o.m_pMask2) m_pMask2 = std::make_unique<CMask>(*o.m_pMask2);
  m_nMode = o.m_nMode;
  m_nCurrentArea = o.m_nCurrentArea;
  m_nCurrentShape = o.m_nCurrentShape;
  m_bLevel = o.m_bLevel;
  if (o.m_pLevelled) m_pLevelled.reset(static_cast<CKXMatrix16*>(o.m_pLevelled->Clone()));
  std::copy(std::begin(o.m_dResults), std::end(o.m_dResults), std::begin(m_dResults));
  m_WithScale = o.m_WithScale;
  // Comes last because the image depends on the masks, the levelling and the shown state copied
  // above.
  InvalidateResults();
}

// A frame destroyed in the middle of a drag must not leave the cursor confined.
C3DStepHeightReserve::~C3DStepHeightReserve() { ReleaseClip(); }

void C3DStepHeightReserve::InitDefaults() {
  SetStudyFrameKind(*this, IDR_3D_STEP_HEIGHT_TOOLBAR, IDS_3D_STEP_HEIGHT_SECTION,
                    FRAME_INTERACTIVE | FRAME_ACTIVATABLE | FRAME_NORMALISABLE | FRAME_DOUBLE_CLICKS | FRAME_PREFERRED_VIEW);
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 10;
  m_nReserved1 = m_nReserved2 = IDS_STEP_HEIGHT_LEGEND;
  m_WithScale = TRUE;
  m_nScaleStripWidth = 62;
  // Existing descriptors are left alone, so the visibility they carry is not put back to the
  // defaults of the table.
  if (m_Descriptors.GetSize() == 0) {
    SetValueDescriptors(m_Descriptors, kStepValues);
    if (m_pListText) {
      m_pListText->ClearTexts();
      m_pListText->SetLineCount(3, 16, FALSE);
    }
  }
  m_bShowParameters = TRUE;
  SetNoValues();
}

void C3DStepHeightReserve::SetNoValues() { std::fill(std::begin(m_dResults), std::end(m_dResults), kStepNoValue); }

// UpdateResultsTable dereferences a descriptor only after this test, which covers both an index
// out of range and an empty entry.
BOOL C3DStepHeightReserve::Visible(int nValue) const {
  return nValue >= 0 && nValue < m_Descriptors.GetSize() && m_Descriptors[nValue] && m_Descriptors[nValue]->m_bVisible;
}

// Gives the surface as it comes from the node, never the levelled copy, and null when the node
// holds something other than a matrix.
const CKXMatrix16* C3DStepHeightReserve::Surface() const {
  return dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
}

// Prefers the levelled surface when there is one. That object is replaced when a levelled
// computation runs again, so a caller should not keep the pointer across ComputeResults.
CKXObject* C3DStepHeightReserve::GetStudiable() const {
  if (m_bLevel && m_pLevelled) return m_pLevelled.get();
  return dynamic_cast<CKXMatrix16*>(GetNodeStudiable());
}

int C3DStepHeightReserve::GetMinHeight() const { return (m_pListText ? m_pListText->GetHeight() : 0) + 100; }

void C3DStepHeightReserve::GetMinimumGraphSize(int* pWidth, int* pHeight) const {
  if (pWidth) *pWidth = 150;
  if (pHeight) *pHeight = 38;
}

// On screen, DoDrawings fits the image by the same layout and proportions, so shapes limited to
// this rectangle lie exactly over the picture.
CRect C3DStepHeightReserve::GetImageRect() const {
  CRect graph;
  GetLayoutRect(&graph, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  return FitRectToAspect(graph);
}

CRect C3DStepHeightReserve::GetComputeButtonRect() const {
  CRect results;
  GetLayoutRect(&results, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_RESULTS, FALSE);
  // An eighth of the width is left free on either side. Results spanning 0 to 160 by 0 to 60 give
  // w = 20 and cy = 30, so the button covers 20 to 140 by 13 to 47.
  const int w = results.Width() / 8;
  const int cy = (results.top + results.bottom) / 2;
  return CRect(results.left + w, cy - kButtonHeight / 2, results.right - w, cy + kButtonHeight / 2);
}

void C3DStepHeightReserve::SetRect(const CRect& rect) {
  // The base goes first because GetImageRect works from m_rect.
  CMetrologyReserve::SetRect(rect);
  UpdateShapeLimits();
}

void C3DStepHeightReserve::UpdateShapeLimits() {
  const CRect image = GetImageRect();
  for (int area = 0; area < 2; ++area)
    for (auto& s : Shapes(area)) {
      // The image also moves when the colour scale or the results list changes the layout.
      if (EqualRect(&s->GetLimits(), &image)) continue;
      // The limits are set before the device points and bounds are refreshed, since shape points
      // are fractions of the image and their pixels depend on its rectangle.
      s->SetLimits(image);
      s->UpdateDevicePoints();
      s->UpdateBounds();
    }
}

// ---- life ----

BOOL C3DStepHeightReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  const CKXMatrix16* surface = Surface();
  if (!surface) return FALSE;
  // Loaded without its surface at hand: the masks come from the shapes now.
  if (!m_pMask1 || !m_pMask2) {
    // RebuildAreaMasks turns the results on, so the shown state is saved and put back around it.
    const int shown = m_bResultsShown;
    RebuildAreaMasks();
    m_bResultsShown = shown;
  }
  // A refresh may bring a surface of another size: area 1 follows it before the surface is levelled.
  if (m_bLevel && m_pMask1) {
    // If resampling fails, area 1 and the previous levelled surface both stay as they were.
    std::unique_ptr<CMask> reference(m_pMask1->Resample(surface->m_nx, surface->m_ny, ShowUserMessage));
    if (reference) {
      m_pMask1 = std::make_unique<CMask>(*reference);
      // In an area mask MASK_NOT_MEASURED marks the points inside the area; LevelMatrix16 is given
      // the two values exchanged, here as in ComputeResults.
      reference->SwapValues(MASK_NOT_MEASURED, MASK_MEASURED);
      m_pLevelled.reset(LevelMatrix16(surface, reference.get(), 0, 1, 0, CurrentComputationContext()));
    }
    InvalidateResults();
  }
  UpdateShapeLimits();
  ResetResultsList(*this);
  MeasureResultsList();
  // This has to precede ComputeResults: it brings both masks to the size of the surface, and masks
  // of another size yield no values.
  InvalidateResults();
  ComputeResults();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return TRUE;
}

// ---- the image ----

BOOL C3DStepHeightReserve::InvalidateResults() {
  // Cleared before anything can fail, so a failed rebuild is not tried again at every drawing.
  m_bImageStale = FALSE;
  // The levelled surface is pictured only while results are shown; during drawing of the areas the
  // original one appears.
  const CKXMatrix16* source = m_bLevel && m_bResultsShown && m_pLevelled ? m_pLevelled.get() : Surface();
  if (!source) return FALSE;
  // A missing mask is filled with MASK_MEASURED, which here means that no point belongs to the
  // area. An existing one of another size is resampled.
  for (std::unique_ptr<CMask>* mask : {&m_pMask1, &m_pMask2}) {
    if (!*mask) {
      *mask = std::make_unique<CMask>(source->m_nx, source->m_ny);
      (*mask)->Fill(MASK_MEASURED);
    } else if ((*mask)->GetNx() != source->m_nx || (*mask)->GetNy() != source->m_ny) {
      std::unique_ptr<CMask> resampled((*mask)->Resample(source->m_nx, source->m_ny, ShowUserMessage));
      if (!resampled) return FALSE;
      *mask = std::move(resampled);
    }
  }
  // Starts from area 1 and adds the points of area 2, so the picture marks the union of both while
  // the two masks stay separate.
  CMask both(*m_pMask1);
  both.SetWhereOtherEquals(*m_pMask2, MASK_NOT_MEASURED, MASK_NOT_MEASURED, nullptr, FALSE);
  // Before any area is drawn the whole surface shows in the study's palette, the one its colour
  // scale shows; the photo palette then marks what lies outside the areas.
  if (Shapes(0).empty() && Shapes(1).empty()) both.Fill(MASK_NOT_MEASURED);
  m_pImageCache.reset(
      MakeSurfaceImageWithMask(m_pZDisplay.get(), 1, 1, nullptr, 0, 0, source, &both, MASK_NOT_MEASURED));
  if (!m_pImageCache) return FALSE;
  if (source->GetMask()) PaintNonMeasuredPoints(m_NMPtsColor, m_pImageCache.get(), source->GetMask());
  // The image holds two ramps of 125 entries: 0 to 124 take the photo palette for points outside
  // the areas, 125 to 249 the study's palette for points inside.
  ApplyPaletteToDIB(kStepHalfRamp, GetDefaultPhotoPalette(), m_pImageCache.get(), kStepHalfRamp, 0, 0);
  if (m_pPalette) ApplyPaletteToDIB(kStepHalfRamp, m_pPalette, m_pImageCache.get(), kStepHalfRamp, 0, kStepHalfRamp);
  return TRUE;
}

BOOL C3DStepHeightReserve::SetPalette(CKXPalette* pPalette) {
  if (!pPalette) return FALSE;
  // The new palette is retained before the old one is released; if both are the same object, the
  // reverse order could drop its last reference.
  ++pPalette->m_nRefCount;
  ReleasePalette();
  m_pPalette = pPalette;
  if (m_pImageCache) {
    // Recolours the existing image at once, both ramps as in InvalidateResults; the stale flag
    // then has it rebuilt at the next drawing.
    ApplyPaletteToDIB(kStepHalfRamp, GetDefaultPhotoPalette(), m_pImageCache.get(), kStepHalfRamp, 0, 0);
    ApplyPaletteToDIB(kStepHalfRamp, m_pPalette, m_pImageCache.get(), kStepHalfRamp, 0, kStepHalfRamp);
  }
  m_bImageStale = TRUE;
  return TRUE;
}

// ---- drawing ----

void C3DStepHeightReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect graph, results;
  GetLayoutRect(&graph, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  GetLayoutRect(&results, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_RESULTS, FALSE);
  const BOOL printing = pDC->IsPrinting();
  int pen = 1, fontHeight = 11;
  if (printing) {
    // Leaves before SaveDC, so no saved state remains on the device context.
    if (!m_bPrintable) return;
    graph = ScaleRectToDeviceDpi(pDC, graph.left, graph.top, graph.right, graph.bottom);
    results = ScaleRectToDeviceDpi(pDC, results.left, results.top, results.right, results.bottom);
    pen = std::max(1, ScaleYToDeviceDpi(pDC, 1));
    fontHeight = ScaleYToDeviceDpi(pDC, fontHeight);
  }
  const int saved = pDC->SaveDC();
  if (m_bImageStale) InvalidateResults();
  // Shapes are drawn on screen only, so their limits stay in screen coordinates and a print run
  // does not move them.
  if (!printing) UpdateShapeLimits();
  const CRect image = FitRectToAspect(graph);
  if (m_pImageCache) m_pImageCache->DrawInRect(pDC, image.left, image.top, image.right, image.bottom, m_NbColors);
  CPen outline(PS_SOLID, pen, PALETTERGB(0, 0, 0));
  CPen* oldPen = pDC->SelectObject(&outline);
  // Polyline does not close a figure, so the first corner is repeated as the fifth point.
  const POINT box[5] = {{image.left, image.bottom}, {image.left, image.top}, {image.right, image.top},
                        {image.right, image.bottom}, {image.left, image.bottom}};
  pDC->Polyline(box, 5);
  pDC->SelectObject(oldPen);
  if (m_bResultsShown) {
    if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, results);
  } else if (!printing) {
    // A control of the screen: the page printed shows the areas and no button.
    const TReserveButton button =
        MakeStudyButton(*this, IDS_SH3D_COMPUTE, m_bComputePressed, !BothAreasDefined(), results, 0);
    const CSize size = DrawReserveButton(button, pDC);
    // A disabled button gets a hint about what is missing. The centre of the results area gives
    // the position of the button, from which the hint is placed.
    if (button.bDisabled) {
      const CPoint at((results.left + results.right - size.cx) / 2, (results.top + results.bottom - size.cy) / 2);
      DrawReserveButtonHint(pDC, CRect(at, size), CRect(left, image.bottom, right, bottom),
                            LoadStringById(IDS_SH3D_COMPUTE_HINT));
    }
  }
  if (!printing) {
    const CSnake* current = const_cast<C3DStepHeightReserve*>(this)->GetCurrentShape();
    for (int area = 0; area < 2; ++area)
      for (auto& s : Shapes(area)) {
        const bool isCurrent = s.get() == current;
        // Results mode draws the shapes of both areas; the other modes draw just the current one.
        if (m_nMode != MODE_RESULTS && !isCurrent) continue;
        // The current shape shows its handles in drawing and results mode but not in selection
        // mode.
        const int selected = isCurrent && m_nMode != MODE_SELECTION ? 1 : 0;
        s->m_bMarkHandles = s->m_bShowHandles = (m_nMode == MODE_RESULTS ? isCurrent : selected);
        s->Draw(pDC, image);
      }
  }
  // Each area's shapes but the current one carry the area's number at their centroid.
  CFont font;
  font.CreateFont(-fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                  CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
  CFont* oldFont = pDC->SelectObject(&font);
  pDC->SetBkColor(PALETTERGB(255, 255, 255));
  pDC->SetBkMode(OPAQUE);
  pDC->SetTextColor(PALETTERGB(0, 0, 0));
  pDC->SetTextAlign(TA_CENTER | TA_BASELINE);
  const CSnake* current = const_cast<C3DStepHeightReserve*>(this)->GetCurrentShape();
  for (int area = 0; area < 2; ++area)
    for (const auto& s : Shapes(area)) {
      // Skipping shapes without points also keeps the division by n below from dividing by zero.
      if (s.get() == current || s->GetPointCount() == 0) continue;
      double cx = 0, cy = 0;
      const int n = s->GetPointCount();
      // GetRealPoint counts from 1, hence the inclusive upper bound.
      for (int i = 1; i <= n; ++i) {
        cx += s->GetRealPoint(i).x;
        cy += s->GetRealPoint(i).y;
      }
      // This is the mean of the corners. Corners at x = 0.2, 0.6, 0.6 and 0.2 give 0.4, which in
      // an image 200 pixels wide puts the label 80 pixels from its left edge.
      cx /= n, cy /= n;
      const CString label = area == 0 ? u" 1 " : u" 2 ";
      pDC->TextOut(image.left + RoundStepLabel(image.Width() * cx), image.top + RoundStepLabel(image.Height() * cy), label);
    }
  // The local font must be out of the device context before it is destroyed at the end of the
  // method.
  pDC->SelectObject(oldFont);
  pDC->RestoreDC(saved);
}

// ---- settings ----

BOOL C3DStepHeightReserve::ExchangeSettings(CSettingsExchange& x) {
  // Settings without the key of the first value are refused before the visibilities or the
  // levelling flag are touched.
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(kStepValues[0].pszKey)) return FALSE;
  x.Visibility(m_Descriptors, VALUE_COUNT, [](int i) { return kStepValues[i].pszKey; }, [](int) { return 1; });
  x.Flag(kStepLevelKey, m_bLevel, 0);
  return TRUE;
}

// ---- archive ----

void C3DStepHeightReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // Stored in order: base, shown flag, levelling flag, a counted list of shapes per area,
    // reserved zeros. Masks, levelled surface and numbers are left out, since they can be worked
    // out again from the shapes and the surface.
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    ar << static_cast<LONG>(m_bResultsShown ? 1 : 0) << static_cast<LONG>(m_bLevel ? 1 : 0);
    for (int area = 0; area < 2; ++area) {
      ar << static_cast<LONG>(Shapes(area).size());
      for (const auto& s : Shapes(area)) ar.WriteObject(s.get());
    }
    model_archive::WriteZeros(ar, kStepReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, kSchema);
  // Shapes are gathered here and moved into the frame after the last read, so an exception on the
  // way leaves its shape lists unchanged.
  std::vector<std::unique_ptr<CSnake>> read[2];
  // Up to schema 21 an area had at most one shape, stored ahead of the flags; a null or pointless
  // one means an undrawn area.
  if (schema <= 21)
    for (auto& list : read)
      if (auto s = ReadStepShape(ar); s && s->GetPointCount() > 0) list.push_back(std::move(s));
  if (schema <= 4)
    for (int k = 0; k < 2; ++k) {
      // The stored masks are read just to advance the archive, then dropped, because
      // RebuildAreaMasks makes them from the shapes.
      std::unique_ptr<CObject> discarded(ar.ReadOwnedObject(RUNTIME_CLASS(CMask)));
      if (discarded && !discarded->IsKindOf(RUNTIME_CLASS(CMask)))
        AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
    }
  // Held in a local because RebuildAreaMasks would overwrite the member; it is assigned after that
  // call.
  const int shown = ReadStepFlag(ar);
  if (!m_pListText) m_pListText = std::make_unique<CListText>();
  if (schema == 2) {
    LONG skipped = 0;
    ar >> skipped;
    ReadAndDiscardDefineDrawParam(ar);
  }
  const int level = schema >= 4 ? ReadStepFlag(ar) : 0;
  if (schema >= 11 && schema <= 22) m_BkColor = ReadColourIndex(ar, version);
  if (schema >= 21 && schema <= 22) m_NMPtsColor = ReadColourIndex(ar, version);
  // From schema 22 on each area has a counted list, and a null entry is an error instead of an
  // undrawn area.
  if (schema >= 22)
    for (auto& list : read) {
      const LONG n = ReadStepShapeCount(ar);
      for (LONG i = 0; i < n; ++i) {
        auto s = ReadStepShape(ar);
        if (!s) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
        list.push_back(std::move(s));
      }
    }
  if (schema >= 2) model_archive::SkipBytes(ar, kStepReservedBytes, CArchiveException::endOfFile);
  m_Area1 = std::move(read[0]);
  m_Area2 = std::move(read[1]);
  m_bLevel = level;
  m_nCurrentShape = -1;
  m_nCurrentArea = 0;
  // Needs the shapes and m_bLevel in place, so it follows their assignment.
  RebuildAreaMasks();
  m_bResultsShown = shown;
  m_nMode = MODE_RESULTS;
  for (int area = 0; area < 2; ++area)
    for (auto& s : Shapes(area)) s->m_bClosed = TRUE;
}
