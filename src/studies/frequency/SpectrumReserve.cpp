/*
 * Shows the Fourier amplitude spectrum of a surface as an image with a cross-hair, and reads
 * frequency, wavelength, angle, magnitude and phase at that point. InvalidateResults runs the
 * chain from the studiable to a work matrix, a windowed copy, the complex transform, the cropped
 * amplitude image and its bitmap, reusing earlier stages that are still valid. ComputeResults then
 * makes the pending cursor current, reads the spectrum there and refills the results table, so it
 * has to follow InvalidateResults when the data change. Mouse and keys set the pending cursor, in
 * thousandths of the image, before calling ComputeResults.
 */
#include "SpectrumReserve.h"

#include <algorithm>
#include <cmath>

#include "AngleFormat.h"
#include "ComputationContext.h"
#include "Apodization.h"
#include "Archive.h"
#include "BankItem.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "ComplexMatrix.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "DocWindows.h"
#include "FrameBaseArchive.h"
#include "NumbersPrefs.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "MetrologyPrefs.h"
#include "ModelArchive.h"
#include "Placeholders.h"
#include "Resources.h"
#include "ProfileAccess.h"
#include "Resample.h"
#include "ResultManager.h"
#include "SettingsExchange.h"
#include "Spectrum.h"
#include "SpectrumExport.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "StudyValueTable.h"
#include "Units.h"
#include "Utilities.h"
#include "Wnd.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// 12 is the schema written. Serialize uses the same number when the archive gives none and as the
// highest it accepts, so a new field means raising it in those places too.
IMPLEMENT_SERIAL(CSpectrumReserve, CImageReserve, VERSIONABLE_SCHEMA | 12)

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMagnifierSide = 9;
constexpr int kOutsideEntry = 249;
// Kept in the order of the VALUE_ constants: UpdateResultsTable uses one index for the descriptor
// made from this list and for its switch, so a misplaced entry would give a value another one's
// visibility.
constexpr UINT kValueNames[CSpectrumReserve::VALUE_COUNT] = {IDS_SPECTRUM_COORDINATE, IDS_SPECTRUM_WAVELENGTH,
                                                            IDS_SPECTRUM_ANGLE, IDS_SPECTRUM_MAGNITUDE,
                                                            IDS_SPECTRUM_PHASE};
const WCHAR* const kValueKeys[CSpectrumReserve::VALUE_COUNT] = {u"Coordinates", u"Wavelength", u"Angle", u"Amplitude",
                                                                u"Phase"};

BOOL IsSpectrumNoValue(double d) { return IsNearlyEqual(d, CSpectrumReserve::kNoValue); }

CPoint ClientToPage(CView* pView, int x, int y) {
  return DocWindows().ClientToPageRect(pView, CRect(x, y, x, y)).TopLeft();
}

// Display row y of an 8-bit bitmap (rows are stored bottom up).
BYTE* Pixel(const CDIB& dib, int x, int y) { return dib.GetPixelAddress(x, dib.Height() - 1 - y); }

}  // namespace

CReserve* NewSpectrumReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CSpectrumReserve(pView, rect, nBankPosition);
}

CSpectrumReserve::CSpectrumReserve() { InitSpectrumDefaults(); }

CSpectrumReserve::CSpectrumReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitSpectrumDefaults();
}

// The defaults run after the base copy and overwrite base members such as the margins and
// m_WithScale, which is why m_WithScale is copied again. Matrices and bitmap are not copied: the
// new frame has no spectrum until InvalidateResults has run.
CSpectrumReserve::CSpectrumReserve(const CSpectrumReserve& o) : CStudyFrameOf(o) {
  InitSpectrumDefaults();
  m_nDisplayMode = o.m_nDisplayMode;
  m_bModeLog = o.m_bModeLog;
  m_nCursorX = m_nPendingCursorX = o.m_nCursorX;
  m_nCursorY = m_nPendingCursorY = o.m_nCursorY;
  m_bCursorChosen = o.m_bCursorChosen;
  m_bUseWindowFunction = o.m_bUseWindowFunction;
  m_WithScale = o.m_WithScale;
}

CSpectrumReserve::~CSpectrumReserve() = default;

// The cursor starts at 500 thousandths on both axes, which ComputeResults maps to column nx / 2
// and row ny / 2, the zero frequency, for even and odd sizes alike: 201 * 500 / 1000 gives 100, as
// does 201 / 2.
void CSpectrumReserve::InitSpectrumDefaults() {
  SetStudyFrameKind(*this, IDR_SPECTRUM_TOOLBAR, IDS_SPECTRUM_SECTION,
                    FRAME_INTERACTIVE | FRAME_ACTIVATABLE | FRAME_NORMALISABLE);
  m_bZScale = TRUE;
  m_WithScale = FALSE;
  m_bWithGrid = FALSE;
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 10;
  DeleteMatrices();
  m_pImageCache.reset();
  m_dFrequencyX = m_dFrequencyY = m_dPhase = m_dMagnitude = m_dWavelength = m_dAngle = 0;
  m_nPendingCursorX = m_nPendingCursorY = m_nCursorX = m_nCursorY = 500;
  m_bCursorChosen = FALSE;
  m_nDisplayMode = 1;
  m_bModeLog = TRUE;
  m_bUseWindowFunction = FALSE;
  m_bTransformStale = TRUE;
  // A list that already has entries, as it can after the base copy, is kept instead of being
  // filled again.
  if (m_Descriptors.GetSize() == 0) SetValueDescriptors(m_Descriptors, kValueNames);
  ResetResultsList(*this);
  m_nResultsLayout = 1;
}

// Drops the whole chain back to the work matrix, so the next InvalidateResults starts from the
// studiable. The bitmap in m_pImageCache is not touched, which lets InvalidateResults set a
// placeholder image first and call this after.
void CSpectrumReserve::DeleteMatrices() {
  m_pSpectrumImage.reset();
  m_pTransform.reset();
  m_pWindowedMatrix.reset();
  m_pWorkMatrix.reset();
}

void CSpectrumReserve::GetMinimumGraphSize(int* pWidth, int* pHeight) const {
  CImageReserve::GetMinimumGraphSize(pWidth, pHeight);
  if (pWidth) *pWidth = std::max(*pWidth, 70);
}

void CSpectrumReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  CImageReserve::GetResultsTableSize(nColumns, nRows);
  nColumns = 2;
}

// ---- computation ----

BOOL CSpectrumReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  if (!dynamic_cast<const CKXMatrix16*>(GetNodeStudiable())) return FALSE;
  // InvalidateResults would reuse a work matrix that is still there, so it is dropped to make the
  // studiable be read again. The outcome of that call is not tested: without a spectrum
  // ComputeResults sets kNoValue and the frame still initialises.
  m_pWorkMatrix.reset();
  m_pWindowedMatrix.reset();
  m_pTransform.reset();
  InvalidateResults();
  ComputeResults();
  m_nRedrawState = 0;
  return TRUE;
}

// Rebuilds the spectrum image; FALSE when there is nothing to transform or a step fails. The work
// matrix is kept until it is dropped, the transform until m_bTransformStale is set. Switching
// between linear and logarithmic therefore redoes only the amplitude image, while switching the
// window redoes the transform from the same work matrix.
BOOL CSpectrumReserve::InvalidateResults() {
  CWaitCursor wait;
  const auto* node = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  CBankItem* item = m_pDocument && m_nBankPosition >= 0 ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr;
  int code = 0;
  const auto* display = item ? dynamic_cast<const CKXMatrix16*>(item->GetDisplayStudiable(FALSE, code)) : nullptr;
  const BOOL placeholder = node && node->HasNoUsableHeights();
  // The old bitmap goes too, so no spectrum of earlier data stays on screen. A studiable without
  // usable heights gets an image made from itself, and with the matrices gone the mouse and key
  // handlers return at once.
  if (!item || !display || placeholder) {
    m_pImageCache.reset();
    if (placeholder) m_pImageCache.reset(MakeSurfaceImage(m_pZDisplay.get(), 1, 1, nullptr, 0.0, 0.0, node));
    DeleteMatrices();
    return FALSE;
  }
  const CProxyBarGraph progress;
  if (progress.GetBarGraph()) progress.PushLevel();
  // Failures below leave through here: Reset takes the place of the PopLevel that only the
  // successful end reaches.
  auto fail = [&] {
    progress.Reset();
    return FALSE;
  };
  const int nx = display->GetNx(), ny = display->GetNy();
  const int nx2 = NextPowerOfTwo(nx), ny2 = NextPowerOfTwo(ny);
  CFilterPrefs prefs;
  prefs.Load();
  const BOOL resample = prefs.m_nFilterMode == 0;
  if (resample) {
    // The extra columns are split between both sides, the second taking the remainder so that the
    // two add up exactly. With nx = 200 and nx2 = 256 the 56 extra columns give 28 and 28.
    // ComputeResults needs these margins to get from an image column back to a transform column.
    m_nMarginLeftCrop = RoundToLong((nx2 - nx) * 0.5);
    m_nMarginRightCrop = nx2 - nx - m_nMarginLeftCrop;
    m_nMarginTopCrop = RoundToLong((ny2 - ny) * 0.5);
    m_nMarginBottomCrop = ny2 - ny - m_nMarginTopCrop;
  } else {
    m_nMarginLeftCrop = m_nMarginRightCrop = m_nMarginTopCrop = m_nMarginBottomCrop = 0;
  }
  if (!m_pWorkMatrix) {
    progress.SetStage(20, 100);
    if (!resample || (nx == nx2 && ny == ny2)) {
      m_pWorkMatrix.reset(static_cast<CKXMatrix16*>(display->Clone()));
    } else {
      const int levels = static_cast<int>(std::max<LONG>(0, display->GetZMax() - display->GetZMin()));
      ResampleMatrix16(display, m_pWorkMatrix, nx2, ny2, levels, FALSE, FALSE, TRUE, ShowUserMessage, CurrentComputationContext(), progress);
    }
    if (!m_pWorkMatrix) return fail();
    m_bTransformStale = TRUE;
  }
  if (m_bTransformStale || !m_pTransform) {
    progress.SetStage(30, 100);
    m_pWindowedMatrix.reset();
    m_pTransform.reset();
    if (!ApplyApodizationWindow(m_pWorkMatrix.get(), m_pWindowedMatrix, progress,
                                m_bUseWindowFunction ? APODIZATION_HANN : APODIZATION_NONE, CurrentComputationContext())) {
      m_pWindowedMatrix.reset();
      return fail();
    }
    // Cleared only after the window has been applied, so a failure there leaves the flag set. From
    // here on a failed step resets m_pTransform, and the missing transform makes the next call
    // start over.
    m_bTransformStale = FALSE;
    progress.SetStage(40, 100);
    if (!MatrixToPaddedComplex(-1, -1, m_pWindowedMatrix.get(), m_pTransform, progress, 0)) {
      m_pTransform.reset();
      return fail();
    }
    progress.SetStage(80, 100);
    if (!m_pTransform->Transform(1, progress)) {
      // A cancelled transform is no transform: the next recomputation starts it again.
      m_pTransform.reset();
      m_bTransformStale = TRUE;
      return fail();
    }
  }
  progress.SetStage(100, 100);
  // Display modes 2 and 3 only come from documents: they show the amplitude as mode 1 does.
  {
    CAutoUnitConversionOff noAuto;
    std::unique_ptr<CKXMatrix16> full;
    if (!BuildAmplitudeSpectrumMatrix16(m_pTransform.get(), full, m_pWorkMatrix.get(), m_bModeLog, CurrentComputationContext()) || !full)
      return fail();
    // Cuts the margins off the centred spectrum. With 256 columns and margins of 28, columns 28 to
    // 227 remain and the zero frequency moves from column 128 to column 100, which is nx / 2 of
    // the cropped image.
    m_pSpectrumImage = CropMatrix16(full.get(), m_nMarginLeftCrop, m_nMarginRightCrop, m_nMarginTopCrop,
                                    m_nMarginBottomCrop);
  }
  if (!m_pSpectrumImage) return fail();
  InitZAxisDisplayPrefs(m_pSpectrumImage.get(), *m_pZDisplay);
  m_pImageCache.reset(MakeSurfaceImage(m_pZDisplay.get(), 1, 1, nullptr, 0.0, 0.0, m_pSpectrumImage.get()));
  if (!m_pImageCache) return fail();
  if (m_pPalette) SetPalette(m_pPalette);
  if (progress.GetBarGraph()) progress.PopLevel();
  return TRUE;
}

void CSpectrumReserve::ComputeResults() {
  // An input handler has to set the pending pair before it calls, because the current cursor is
  // overwritten here.
  m_nCursorX = m_nPendingCursorX;
  m_nCursorY = m_nPendingCursorY;
  // Until a point is chosen the cross-hair rests on the zero frequency, which has no wavelength
  // or direction: nothing is read there.
  if (!m_bCursorChosen || !m_pTransform || !m_pWorkMatrix || !m_pWindowedMatrix || !m_pSpectrumImage) {
    m_dFrequencyX = m_dFrequencyY = m_dPhase = m_dMagnitude = m_dWavelength = m_dAngle = kNoValue;
  } else {
    const int nx = m_pSpectrumImage->GetNx(), ny = m_pSpectrumImage->GetNy();
    const int ncx = m_pTransform->GetNx(), ncy = m_pTransform->GetNy();
    const double dx = m_pWorkMatrix->GetStep(AXIS_X), dy = m_pWorkMatrix->GetStep(AXIS_Y);
    const int ix = std::clamp(static_cast<int>(static_cast<long long>(nx) * m_nCursorX / 1000), 0, nx - 1);
    const int iy = std::clamp(static_cast<int>(static_cast<long long>(ny) * m_nCursorY / 1000), 0, ny - 1);
    // One transform sample is 1 / (ncx * dx) in frequency, so the divisor uses the transform's
    // size, not the cropped image's. With ncx = 256 and dx = 0.5, a point 64 columns right of the
    // centre is at 64 / 128 = 0.5, a wavelength of 2. Rows count downwards, hence the reversed
    // difference for Y.
    m_dFrequencyX = (ix - nx / 2) / (ncx * dx);
    m_dFrequencyY = (ny / 2 - iy) / (ncy * dy);
    if (m_nDisplayMode != 0) {
      // The transform sample of the frequency under the cross-hair: the image holds the spectrum
      // centred and cropped by the margins.
      const int c = ((ix + m_nMarginLeftCrop - ncx / 2) % ncx + ncx) % ncx;
      // The zero frequency is sample 0 of the transform but the middle of the image, and % keeps a
      // negative sign in C++, hence the second remainder. With 256 samples and a margin of 28,
      // image index 100 gives 0, and index 99 gives -1, which wraps to 255.
      const int r = ((iy + m_nMarginTopCrop - ncy / 2) % ncy + ncy) % ncy;
      const double re = m_pTransform->Re(c, r), im = m_pTransform->Im(c, r);
      m_dPhase = IsNearlyEqual(im, 0.0) ? kNoValue : std::atan(im / re);
      // Read from the image, not from re and im, so the magnitude is in the scale, linear or
      // logarithmic, the image was built in. The image must therefore be rebuilt before this runs
      // when the scale changes.
      m_dMagnitude = m_pZDisplay->RawToDisplayValue(m_pSpectrumImage.get(), m_pSpectrumImage->At(ix, iy));
    }
    double angle = std::atan2(m_dFrequencyY, m_dFrequencyX);
    // Opposite frequencies have the same direction, so the left half plane is folded onto the
    // right and the result stays between -90 and 90 degrees. Frequencies (-1, 1) give 135 degrees
    // from atan2 and end as -45; (-1, -1) give -135 and end as 45.
    if (m_dFrequencyX < 0) angle += m_dFrequencyY < 0 ? kPi : -kPi;
    m_dAngle = angle;
    // The reciprocal of the length of the frequency vector: 0.3 and 0.4 give 0.5, so a wavelength
    // of 2. A point chosen on the zero frequency itself gets 0, not kNoValue.
    if (m_dFrequencyX != 0 && m_dFrequencyY != 0)
      m_dWavelength = 1.0 / std::sqrt(m_dFrequencyX * m_dFrequencyX + m_dFrequencyY * m_dFrequencyY);
    else if (m_dFrequencyX != 0)
      m_dWavelength = std::fabs(1.0 / m_dFrequencyX);
    else if (m_dFrequencyY != 0)
      m_dWavelength = std::fabs(1.0 / m_dFrequencyY);
    else
      m_dWavelength = 0;
  }
  CRect results;
  GetLayoutRect(&results, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  UpdateResultsTable(results.left, results.top, results.right, results.bottom);
}

// Fills the list two cells at a time, a row of the two-column table, and publishes the same
// numbers if there is a result manager. Hidden values are left out of both, and the rectangle
// passed in is ignored.
void CSpectrumReserve::UpdateResultsTable(int, int, int, int) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return;
  CResultManager* results = BeginResultsTable(*this);
  const CString ux = m->GetStepUnit(AXIS_X), uy = m->GetStepUnit(AXIS_Y), uz = m->GetLengthUnit(AXIS_Z);
  const CString rad = LoadStringById(IDS_SPECTRUM_RAD);
  int row = 0, column = 0;
  auto cell = [&](const CDisplayedValueDescriptor& d, const CString& text) {
    CDisplayedValueDescriptor c(d);
    c.m_strName = SubstituteMicroSign(text);
    c.m_strUnit.Empty();
    AddResultToTable(c, CString(), row, column, FALSE);
  };
  // No point chosen, no value published: the stale ones are purged below.
  auto publish = [&](const CString& name, const CString& unit, double value) {
    if (results && m_bCursorChosen) results->AddResult(m_nReserveId, name, unit, value, CString());
  };
  // Degrees and radians of an angle: the cell text and the two published values.
  auto angleCell = [&](const CDisplayedValueDescriptor& d, UINT nName, double value) {
    const CString name = LoadStringById(nName);
    cell(d, name + u" : ");
    const BOOL none = IsSpectrumNoValue(value);
    // A missing angle must not be converted, or the factor would turn kNoValue into an ordinary
    // looking number.
    const double deg = none ? kNoValue : value * kDegreesPerRadian;
    cell(d, none ? CString(u"*****° (*****") + rad + u")"
                 : FormatAngleWithPrefs(deg) + u"° (" + FormatDisplayValue(value) + rad + u")");
    publish(name + u" (°)", u"°", deg);
    publish(name + u" (rad)", u"rad", none ? kNoValue : value);
  };
  for (int k = 0; k < VALUE_COUNT && k < m_Descriptors.GetSize(); ++k) {
    const CDisplayedValueDescriptor* d = m_Descriptors[k];
    if (!d || !d->m_bVisible) continue;
    switch (k) {
      case VALUE_COORDINATE: {
        const BOOL noX = IsNearlyEqual(m_dFrequencyX, 0.0) || IsSpectrumNoValue(m_dFrequencyX);
        const BOOL noY = IsNearlyEqual(m_dFrequencyY, 0.0) || IsSpectrumNoValue(m_dFrequencyY);
        const double x = noX ? kNoValue : (m_nCursorX >= 500 ? 1.0 : -1.0) / m_dFrequencyX;
        // The sign follows the half the cross-hair is in: a vertical frequency of 0.5 above the
        // centre gives 2, and -0.5 below it gives -2.
        const double y = noY ? kNoValue : (m_nCursorY >= 500 ? -1.0 : 1.0) / std::fabs(m_dFrequencyY);
        // The cross-hair on the zero frequency (where it starts) points at no period: no text rather
        // than two rows of stars.
        const BOOL bNoPoint = noX && noY;
        cell(*d, bNoPoint ? CString() : noX ? CString(u"X: *****") : u"X: " + FormatDisplayValue(x) + u" " + ux);
        cell(*d, bNoPoint ? CString() : noY ? CString(u"Y: *****") : u"Y: " + FormatDisplayValue(y) + u" " + uy);
        publish(u"X", ux, x);
        publish(u"Y", uy, y);
        break;
      }
      case VALUE_WAVELENGTH: {
        const CString name = LoadStringById(IDS_SPECTRUM_WAVELENGTH);
        cell(*d, name + u" : ");
        cell(*d, (IsSpectrumNoValue(m_dWavelength) ? CString(u"*****") : FormatDisplayValue(m_dWavelength)) + u" " + ux);
        publish(name, ux, m_dWavelength);
        break;
      }
      case VALUE_ANGLE: angleCell(*d, IDS_SPECTRUM_ANGLE, m_dAngle); break;
      case VALUE_MAGNITUDE: {
        const CString name = LoadStringById(IDS_SPECTRUM_MAGNITUDE);
        cell(*d, name + u" : ");
        const CString value = IsSpectrumNoValue(m_dMagnitude) ? CString(u"*****") : FormatDisplayValue(m_dMagnitude);
        // The image is built in the scale m_bModeLog selects, so the unit follows the same flag
        // here and in the published result.
        cell(*d, m_bModeLog ? value + u" dBc" : value + u" " + uz);
        publish(name, m_bModeLog ? CString(u"dBc") : uz, m_dMagnitude);
        break;
      }
      case VALUE_PHASE: angleCell(*d, IDS_SPECTRUM_PHASE, m_dPhase); break;
      default: break;
    }
  }
  MeasureResultsList();
  if (results) results->PurgeStaleResults(m_nReserveId);
}

// ---- drawing ----

CRect CSpectrumReserve::GetSpectrumSquare(const CRect& frame) const {
  CRect graph;
  GetLayoutRect(&graph, frame.left, frame.top, frame.right, frame.bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  // Modes other than -1 centre the largest square that fits: a graph 300 wide and 200 high gives
  // side 200, starting 50 further right. DoDrawings and OnMouseMove both take their rectangle from
  // here, which keeps a click under the drawn cross-hair.
  if (m_nNormalizationMode != -1) {
    const int side = std::max(0, static_cast<int>(std::min(graph.Width(), graph.Height())));
    const int l = graph.left + (graph.Width() - side) / 2, t = graph.top + (graph.Height() - side) / 2;
    graph = CRect(l, t, l + side, t + side);
  }
  return graph;
}

void CSpectrumReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect frame(left, top, right, bottom);
  CRect square = GetSpectrumSquare(frame);
  CRect results;
  GetLayoutRect(&results, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  const BOOL printing = pDC->IsPrinting();
  int w = 1;
  if (printing) {
    if (!m_bPrintable) return;
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    square = ScaleRectToDeviceDpi(pDC, square.left, square.top, square.right, square.bottom);
    results = ScaleRectToDeviceDpi(pDC, results.left, results.top, results.right, results.bottom);
    w = ScaleLengthToDeviceDpi(pDC, 1);
  }
  if (m_pImageCache)
    m_pImageCache->DrawInRect(pDC, square.left, square.top, square.right, square.bottom, 1, nullptr, FALSE, 253,
                              SRCCOPY, COLORONCOLOR);
  const int cy = square.top + square.Height() * m_nCursorY / 1000;
  const int cx = square.left + square.Width() * m_nCursorX / 1000;
  CPen black(PS_SOLID, w, RGB(0, 0, 0));
  CPen* oldPen = pDC->SelectObject(&black);
  auto crossHair = [&](int dx, int dy) {
    pDC->MoveTo(square.left + dx, cy + dy);
    pDC->LineTo(square.right + dx, cy + dy);
    pDC->MoveTo(cx + dx, square.top + dy);
    pDC->LineTo(cx + dx, square.bottom + dy);
  };
  if (printing) {
    // Inverting needs the pixels already drawn, which printers often cannot give back, so paper
    // gets a black cross over a white one shifted by a line width. The white pen must leave the
    // device context before its scope ends; selecting the black one sees to that.
    CPen white(PS_SOLID, w, RGB(255, 255, 255));
    pDC->SelectObject(&white);
    crossHair(w, w);
    pDC->SelectObject(&black);
    crossHair(0, 0);
  } else {
    // Inverted lines show over both light and dark pixels. The old mode is put back before the
    // outline, which would otherwise be inverted too.
    const int oldRop = pDC->SetROP2(R2_NOT);
    crossHair(0, 0);
    pDC->SetROP2(oldRop);
  }
  const POINT outline[5] = {{square.left, square.top}, {square.right, square.top}, {square.right, square.bottom},
                            {square.left, square.bottom}, {square.left, square.top}};
  pDC->Polyline(outline, 5);
  if (m_pListText) {
    // The list stops 75 from the right edge: the lens starts at 70 and its cross lines stick out 5
    // further.
    CRect list = results;
    // Up to the magnifier, which stands in the frame's bottom right corner.
    list.right = frame.right - (printing ? ScaleXPairToDeviceDpi(pDC, 75, 0).first : 75);
    m_pListText->MeasureExtent(pDC, FALSE, list);
    if (m_bShowParameters) m_pListText->Draw(pDC, list);
  }
  // The magnifier: the 9 x 9 bitmap pixels around the cross-hair in the bottom right corner.
  if (m_pImageCache && m_pImageCache->BitsPerPixel() == 8) {
    const int s70 = printing ? ScaleXPairToDeviceDpi(pDC, 70, 0).first : 70, s10 = printing ? ScaleXPairToDeviceDpi(pDC, 10, 0).first : 10;
    const CRect inset(frame.right - s70, frame.bottom - s70, frame.right - s10, frame.bottom - s10);
    CDIB lens;
    if (lens.Create(kMagnifierSide, kMagnifierSide, 8)) {
      const CDIB& dib = *m_pImageCache;
      // Subtracting 4, half of kMagnifierSide, puts the pixel under the cross-hair in the middle
      // cell: with xc = 100 the lens covers columns 96 to 104. The two numbers must change
      // together.
      const int xc = dib.Width() * m_nPendingCursorX / 1000, yc = dib.Height() * m_nPendingCursorY / 1000;
      for (int j = 0; j < kMagnifierSide; ++j)
        for (int i = 0; i < kMagnifierSide; ++i) {
          const int x = xc - 4 + i, y = yc - 4 + j;
          const BOOL inside = x >= 0 && y >= 0 && x < dib.Width() && y < dib.Height();
          *Pixel(lens, i, j) = inside ? *Pixel(dib, x, y) : static_cast<BYTE>(kOutsideEntry);
        }
      ApplyPaletteToDIB(250, m_pPalette, &lens);
      const int mx = (inset.left + inset.right) / 2, my = (inset.top + inset.bottom) / 2;
      // Drawn across the whole inset before the lens covers it, so that just the stubs outside
      // remain visible.
      pDC->MoveTo(mx, inset.top - 5 * w);
      pDC->LineTo(mx, inset.bottom + 5 * w);
      pDC->MoveTo(inset.left - 5 * w, my);
      pDC->LineTo(inset.right + 5 * w, my);
      lens.DrawInRect(pDC, inset.left, inset.top, inset.right, inset.bottom, 1, nullptr, FALSE, 253, SRCCOPY,
                      COLORONCOLOR);
      CBrush frameBrush;
      frameBrush.CreateSolidBrush(RGB(0, 0, 0));
      CRect around = inset;
      around.InflateRect(1, 1);
      pDC->FrameRect(&around, &frameBrush);
    }
  }
  pDC->SelectObject(oldPen);
}

// ---- mouse and keys ----

void CSpectrumReserve::OnLButtonDown(UINT nFlags, int x, int y) { OnMouseMove(nFlags, x, y); }

// The flags of a button-up message no longer include the left button, so it is passed explicitly,
// or OnMouseMove would take the release for a plain move. SetOwnRelease(TRUE) comes last because
// OnMouseMove may just have set FALSE.
void CSpectrumReserve::OnLButtonUp(UINT, int x, int y) {
  OnMouseMove(MK_LBUTTON, x, y);
  DocWindows().SetOwnRelease(m_pView, TRUE);
}

void CSpectrumReserve::OnMouseMove(UINT nFlags, int x, int y) {
  if (!m_pTransform) return;
  const CRect square = GetSpectrumSquare(m_rect);
  const CPoint pt = ClientToPage(m_pView, x, y);
  // A square of no size has no place for the cross-hair.
  if (!(nFlags & MK_LBUTTON) || !square.PtInRect(pt) || square.Width() <= 0 || square.Height() <= 0) {
    m_nPendingCursorX = m_nCursorX;
    m_nPendingCursorY = m_nCursorY;
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return;
  }
  ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_SPECTRUM_CROSS)));
  const int ncx = m_pTransform->GetNx(), ncy = m_pTransform->GetNy();
  const long long k = static_cast<long long>(ncx) * (pt.x - square.left) / square.Width();
  const long long r = static_cast<long long>(ncy) * (pt.y - square.top) / square.Height();
  // Snaps the click to the middle of a transform column. In a square 512 wide over 256 columns, a
  // click 300 from the left is column 150, and 150.5 * 1000 / 256 is about 588, which
  // ComputeResults maps back to 150. The column's left edge, 585.9, could fall to 149 once cut to
  // a whole number.
  m_nPendingCursorX = SaturatedLong((k + 0.5) * 1000 / ncx);
  m_nPendingCursorY = SaturatedLong((r + 0.5) * 1000 / ncy);
  m_bCursorChosen = TRUE;
  ComputeResults();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  DocWindows().SetOwnRelease(m_pView, FALSE);
}

void CSpectrumReserve::OnKeyDown(UINT nChar, UINT, UINT) {
  if (!m_pTransform || !m_pSpectrumImage) return;
  // Ctrl or Shift makes the step ten times larger. In an image of 200 columns an arrow key moves
  // the cursor 1000 / 200 = 5 thousandths, one column, or 50 with the modifier.
  const int n = (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_SHIFT) < 0) ? 10 : 1;
  const int nx = m_pSpectrumImage->GetNx(), ny = m_pSpectrumImage->GetNy();
  m_nPendingCursorX = m_nCursorX;
  m_nPendingCursorY = m_nCursorY;
  switch (nChar) {
    case VK_LEFT: m_nPendingCursorX = std::clamp(m_nPendingCursorX + (-1000 * n) / nx, 0, 999); break;
    case VK_RIGHT: m_nPendingCursorX = std::clamp(m_nPendingCursorX + (1000 * n) / nx, 0, 999); break;
    case VK_UP: m_nPendingCursorY = std::clamp(m_nPendingCursorY + (-1000 * n) / ny, 0, 999); break;
    case VK_DOWN: m_nPendingCursorY = std::clamp(m_nPendingCursorY + (1000 * n) / ny, 0, 999); break;
    // Other keys leave before the cursor counts as chosen, so they cannot cause values to be
    // published.
    default: return;
  }
  m_bCursorChosen = TRUE;
  ComputeResults();
  InvalidateInViews();
}

// ---- commands ----

BOOL CSpectrumReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  // The colour scale command is taken from its place in the base menu and put back in the group
  // with the spectrum commands. The insertion can leave two separators side by side, hence the
  // clean-up after it.
  DeleteMenuCommand(menu, ID_STUDY_COLOR_SCALE);
  CMenuInserter after = InsertAfterBackgroundColour(menu);
  InsertMenuItems(after, {0, ID_STUDY_COLOR_SCALE, 0, ID_SPECTRUM_LINEAR, ID_SPECTRUM_LOG, 0, ID_SPECTRUM_WINDOW, 0,
                          ID_SPECTRUM_EXPORT});
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CSpectrumReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  // Kept to notice a change of display type made by the base class: the magnitude is converted
  // through m_pZDisplay, so the results are then computed again.
  const int typeBefore = m_pZDisplay->m_nDisplayType;
  BOOL result = FALSE;
  if (IsColourPick(nID)) {
    result = CImageReserve::OnCommand(nID);
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  } else {
    switch (nID) {
      case ID_STUDY_DISPLAY_PARAMETERS:
      case ID_SPECTRUM_MODE_2:
      case ID_SPECTRUM_MODE_3: {
        const int mode = nID == ID_STUDY_DISPLAY_PARAMETERS ? 1 : nID == ID_SPECTRUM_MODE_2 ? 2 : 3;
        if (mode != m_nDisplayMode) {
          m_nDisplayMode = mode;
          InvalidateResults();
          InvalidateInViews();
          result = TRUE;
        }
        break;
      }
      case ID_SPECTRUM_LINEAR:
      case ID_SPECTRUM_LOG: {
        const BOOL log = nID == ID_SPECTRUM_LOG;
        if (m_bModeLog != log) {
          m_bModeLog = log;
          InvalidateResults();
          ComputeResults();
          InvalidateInViews();
          result = TRUE;
        }
        break;
      }
      case ID_SPECTRUM_EXPORT: ExportSpectrum(); break;
      case ID_SPECTRUM_WINDOW:
        m_bUseWindowFunction = !m_bUseWindowFunction;
        // Without the flag InvalidateResults would reuse the transform made with the other window
        // setting.
        m_bTransformStale = TRUE;
        InvalidateResults();
        ComputeResults();
        if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
        break;
      default: result = CImageReserve::OnCommand(nID); break;
    }
  }
  if (m_pZDisplay->m_nDisplayType != typeBefore) {
    ComputeResults();
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  }
  if (result) {
    const CRect rb = GetResultsRect();
    UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
  }
  return result;
}

void CSpectrumReserve::ExportSpectrum() { ExportFrameSpectrum(*this, FALSE); }

void CSpectrumReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  switch (id) {
    case ID_STUDY_DISPLAY_PARAMETERS: pCmdUI->SetCheck(m_nDisplayMode == 1); return;
    case ID_SPECTRUM_MODE_2: pCmdUI->SetCheck(m_nDisplayMode == 2); return;
    case ID_SPECTRUM_MODE_3: pCmdUI->SetCheck(m_nDisplayMode == 3); return;
    case ID_SPECTRUM_LINEAR: pCmdUI->SetRadio(!m_bModeLog); return;
    case ID_SPECTRUM_LOG: pCmdUI->SetRadio(m_bModeLog); return;
    case ID_SPECTRUM_WINDOW: pCmdUI->SetCheck(m_bUseWindowFunction); return;
    case ID_SPECTRUM_EXPORT: pCmdUI->Enable(TRUE); return;
    default: CImageReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- settings ----

BOOL CSpectrumReserve::ExchangeSettings(CSettingsExchange& x) {
  // This key marks settings meant for this frame; without it nothing is changed and the base class
  // is not asked.
  if (!x.Has(u"m_bModeLog")) return FALSE;
  x.Flag(u"m_bModeLog", m_bModeLog, TRUE);
  x.Visibility(m_Descriptors, VALUE_COUNT, [](int k) { return kValueKeys[k]; }, [](int) { return 1; }, TRUE);
  x.Flag(u"UseWindowFunction", m_bUseWindowFunction, 0);
  return CImageReserve::ExchangeSettings(x);
}

// ---- archive ----

void CSpectrumReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CImageReserve>(ar, *this);
    ar << static_cast<LONG>(m_nDisplayMode) << static_cast<LONG>(m_bModeLog) << static_cast<LONG>(m_nCursorX)
       << static_cast<LONG>(m_nCursorY) << static_cast<LONG>(m_bUseWindowFunction);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  UINT schema = 1;
  if (version >= 2) {
    // GetObjectSchema gives the schema once per object and -1 afterwards, so it is called a single
    // time, before the base class is read. Format versions below 2 skip this and are read as
    // schema 1.
    schema = ar.GetObjectSchema();
    if (schema == static_cast<UINT>(-1)) schema = 12;
    if (schema < 1 || schema > 12) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    ar.SerializeClass(RUNTIME_CLASS(CImageReserve));
  }
  CImageReserve::Serialize(ar);
  auto bad = [&] { AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName); };
  LONG mode = 0, log = 0, cx = 0, cy = 0;
  ar >> mode >> log >> cx >> cy;
  if (mode < 0 || mode > 3 || (log != 0 && log != 1)) bad();
  m_nDisplayMode = mode;
  m_bModeLog = log;
  // A cross-hair outside the image is put back on its border.
  m_nCursorX = m_nPendingCursorX = std::clamp<LONG>(cx, 0, 999);
  m_nCursorY = m_nPendingCursorY = std::clamp<LONG>(cy, 0, 999);
  // The archive keeps no mark of a chosen point: a cross-hair off the zero frequency was chosen.
  m_bCursorChosen = m_nCursorX != 500 || m_nCursorY != 500;
  // Schemas 10 and 11 hold a colour at this point, and 11 and later the window flag next; schema
  // 12, written above, has no colour here. The archive is a plain stream, so the reads must keep
  // this order.
  if (schema == 10 || schema == 11) m_BkColor = ReadColourIndex(ar, version);
  m_bUseWindowFunction = FALSE;
  if (schema >= 11) {
    LONG window = 0;
    ar >> window;
    if (window != 0 && window != 1) bad();
    m_bUseWindowFunction = window;
  }
  if (schema >= 2) study_archive::SerializeReserved(ar);
  if (schema < 12) m_WithScale = FALSE;
  // No matrix is stored, so the transform has to be computed after loading.
  m_bTransformStale = TRUE;
}
