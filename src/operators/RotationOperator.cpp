/*
 * Turns a surface in its plane, with m_dAngle as the setting that decides the result. InitOperator
 * takes the settings from the user profile, DefineOperator replaces them with the dialog's answer
 * and may keep its preview in m_pRotated, and Serialize restores them without a surface.
 * RunOperator then delivers the preview or, when m_bReuseParameters is set, a surface it computes
 * itself. The thumbnail and the preview snake draw from the frame corners, so these have to match
 * the last result.
 */
#include "RotationOperator.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "AngleFormat.h"
#include "ArealKernels.h"
#include "BankItem.h"
#include "DIB.h"
#include "Exceptions.h"
#include "NoValue.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "OperatorHelpers.h"
#include "ProfileAccess.h"
#include "Rotation.h"
#include "StudiableImages.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "ComputationContext.h"

// VERSIONABLE_SCHEMA lets Serialize receive an older schema number; without it MFC refuses an
// object whose stored schema differs from the current one.
IMPLEMENT_SERIAL(CRotationOperator, COperator, CRotationOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kRotationSection = u"Dialogs\\Rotation";

}  // namespace

CRotationOperator::CRotationOperator() = default;

CRotationOperator::CRotationOperator(UINT nInputId) : COperator(nInputId) {}

CRotationOperator::~CRotationOperator() = default;

void CRotationOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << m_dAngle << static_cast<LONG>(m_bApplyInitialSurfaceSize)
       << static_cast<LONG>(m_bCustomAngleEnteredInClockWiseEdit) << static_cast<LONG>(m_nRotationType);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT nSchema = CheckedOperatorSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  ar >> m_dAngle;
  LONG n = 0;
  if (nSchema >= 4) {
    ar >> n;
    m_bApplyInitialSurfaceSize = n != 0;
  }
  if (nSchema >= 5) {
    ar >> n;
    m_bCustomAngleEnteredInClockWiseEdit = n != 0;
  }
  m_nRotationType = ROTATION_HALF;
  // Schema 6 kept a flag and a kind in place of the type: flag 1 with kind 1 gives 1 + 5 = 6, the
  // second automatic type. Older schemas stay at ROTATION_HALF but still turn by the stored angle,
  // because RunOperator uses the type only to recognise the automatic ones.
  if (nSchema == 6) {
    LONG bAutomatic = 0, nKind = 0;
    ar >> bAutomatic >> nKind;
    m_nRotationType = bAutomatic ? nKind + ROTATION_AUTOMATIC_FIRST : ROTATION_HALF;
  } else if (nSchema >= 7) {
    ar >> n;
    m_nRotationType = n;
  }
  if (nSchema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  if (nSchema == 3) {
    ar >> n;
    m_bApplyInitialSurfaceSize = n != 0;
  }
  // The archive holds no rotated surface, so the next run has to compute one.
  m_bReuseParameters = TRUE;
}

BOOL CRotationOperator::InitOperator(BOOL) {
  if (!dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0))) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  if (m_nInputType != OPERATOR_INPUT_SURFACE) return FALSE;
  // The user's last settings apply only without a document or in a plainly opened one; in other
  // open modes the operator keeps the values it already has.
  if (!m_pDocument || m_pDocument->m_nOpenMode == OPEN_PLAIN) {
    // The angle is 8 bytes of a double; any other length is the half turn.
    m_dAngle = 180.0;
    std::vector<BYTE> data;
    if (ShellGetProfileBinary(kRotationSection, u"Angle", data) && data.size() == 8) {
      double d = 0.0;
      std::memcpy(&d, data.data(), 8);
      // A NaN or an infinity would match none of the angle comparisons in RunOperator and go on
      // into the general rotation, so the 180 degrees set above stay.
      if (std::isfinite(d)) m_dAngle = d;
    }
    m_bApplyInitialSurfaceSize = ShellGetProfileInt(kRotationSection, u"Apply-Initial-Surface-Size", 0) != 0;
    m_bCustomAngleEnteredInClockWiseEdit =
        ShellGetProfileInt(kRotationSection, u"CustomAngleEnteredInClockWiseEdit", 0) != 0;
    m_nRotationType = static_cast<int>(ShellGetProfileInt(kRotationSection, u"m_nRotationType", 0));
  }
  return TRUE;
}

BOOL CRotationOperator::DefineOperator(CView* pView) {
  COperatorWaitCursor wait;
  CKXObject* pInput = nullptr;
  CKXObject* pDisplay = nullptr;
  if (!GetInputAndDisplayCopy(pInput, pDisplay) || !dynamic_cast<CKXMatrix16*>(pInput) ||
      !dynamic_cast<CKXMatrix16*>(pDisplay))
    return FALSE;
  CRotationDialogRecord record(u"CRotationDlg");
  PrepareDialogRecord(record, *this, pView, pInput);
  record.m_pDisplayInput = pDisplay;
  record.m_nRotationType = m_nRotationType;
  record.m_dAngle = m_dAngle;
  record.m_bApplyInitialSurfaceSize = m_bApplyInitialSurfaceSize;
  record.m_bClockwise = m_bCustomAngleEnteredInClockWiseEdit;
  if (!OperatorHost().RunDialog(record)) return FALSE;

  for (int i = 0; i < 4; ++i) m_FrameCorners[i] = record.m_FrameCorners[i];
  const int t = record.m_nRotationType;
  if (t == ROTATION_QUARTER_ANTICLOCKWISE) {
    m_dAngle = 90.0;
  } else if (t == ROTATION_QUARTER_CLOCKWISE) {
    // Angles count anticlockwise, so a clockwise quarter is 360 - 90 = 270.
    m_dAngle = 270.0;
  } else if (t >= ROTATION_TYPED && t <= ROTATION_AUTOMATIC_FIRST + 1) {
    // Types 3 to 6, typed and automatic, bring their angle in the record. Wrapping turns -30 into
    // 330 and -90 into 270, which the exact right-angle tests then recognise.
    double d = record.m_dAngle;
    m_dAngle = WrapAngle360(d);
  } else {
    m_dAngle = 180.0;
  }
  m_nRotationType = t;
  m_bApplyInitialSurfaceSize = record.m_bApplyInitialSurfaceSize;
  m_bCustomAngleEnteredInClockWiseEdit = t == ROTATION_TYPED_CLOCKWISE;
  std::unique_ptr<CKXMatrix16> rotated;
  if (TakeWantedPreviews(record, rotated, TRUE, rotated, FALSE)) {
    m_pRotated = std::move(rotated);
    m_bReuseParameters = FALSE;
  } else {
    // Without a preview the run turns the surface: the user's OK still gives a result.
    m_bReuseParameters = TRUE;
  }
  BYTE bytes[8];
  std::memcpy(bytes, &m_dAngle, 8);
  ShellWriteProfileBinary(kRotationSection, u"Angle", bytes, 8);
  ShellWriteProfileInt(kRotationSection, u"Apply-Initial-Surface-Size", m_bApplyInitialSurfaceSize);
  ShellWriteProfileInt(kRotationSection, u"CustomAngleEnteredInClockWiseEdit", m_bCustomAngleEnteredInClockWiseEdit);
  ShellWriteProfileInt(kRotationSection, u"m_nRotationType", m_nRotationType);
  return TRUE;
}

// A failed computation, an MFC exception and a lack of memory end alike: m_pRotated is cleared,
// the result list stays empty and FALSE is returned.
BOOL CRotationOperator::RunOperator() {
  COperatorWaitCursor wait;
  m_lstResults.RemoveAll();
  CKXObject* pInput = nullptr;
  CKXObject* pDisplay = nullptr;
  if (!GetInputAndDisplayCopy(pInput, pDisplay)) return FALSE;
  const auto* input = dynamic_cast<const CKXMatrix16*>(pInput);
  if (!input || !dynamic_cast<const CKXMatrix16*>(pDisplay)) return FALSE;
  try {
    if (m_bReuseParameters) {
      m_FrameCorners[0] = CRealPoint(0, 0), m_FrameCorners[1] = CRealPoint(1, 0);
      m_FrameCorners[2] = CRealPoint(1, 1), m_FrameCorners[3] = CRealPoint(0, 1);
      COperatorProgressLevel level;
      // The automatic types measure the direction again here, so an operator run on another
      // surface gets that surface's own angle.
      if (m_nRotationType == ROTATION_AUTOMATIC_FIRST || m_nRotationType == ROTATION_AUTOMATIC_FIRST + 1) {
        level.Get().SetStage(50.0, 100.0);
        double dAngle = 0.0;
        if (!ComputeAutomaticAngle(m_nRotationType - ROTATION_AUTOMATIC_FIRST, input,
                                   static_cast<const CKXMatrix16*>(pDisplay), dAngle)) {
          m_pRotated.reset();
          return FALSE;
        }
        m_dAngle = dAngle;
      }
      level.Get().SetStage(100.0, 100.0);
      std::unique_ptr<CKXMatrix16> out;
      int nDone = 0;
      // The comparisons are exact: 90.0 takes the quarter turn, while 90.001 goes to the general
      // rotation in the last branch, the only one that looks at the initial-size option. No turn
      // at all gives a plain copy.
      if (m_dAngle == 0.0 || m_dAngle == 360.0) {
        out.reset(static_cast<CKXMatrix16*>(input->Clone()));
        nDone = 1;
      } else if (m_dAngle == 90.0) {
        nDone = RotateMatrix16Quarter(input, out, ROTATE_QUARTER_90, ShowUserMessage);
      } else if (m_dAngle == 180.0) {
        nDone = RotateMatrix16Half(input, out, ShowUserMessage);
      } else if (m_dAngle == 270.0) {
        nDone = RotateMatrix16Quarter(input, out, ROTATE_QUARTER_270, ShowUserMessage);
      } else {
        nDone = RotateMatrix16(input, out, m_bApplyInitialSurfaceSize, m_dAngle, ShowUserMessage, CurrentComputationContext());
      }
      if (!nDone || !out) {
        m_pRotated.reset();
        return FALSE;
      }
      m_pRotated = std::move(out);
    }
  } catch (const CException&) {
    m_pRotated.reset();
    return FALSE;
  } catch (const std::bad_alloc&) {
    m_pRotated.reset();
    return FALSE;
  }
  if (m_pRotated) {
    // The size is read first, because release() leaves m_pRotated empty.
    const int nx = m_pRotated->GetNx(), ny = m_pRotated->GetNy();
    m_lstResults.Add(m_pRotated.release());
    if (!IsRightAngle() && m_dAngle != 0.0 && !m_bApplyInitialSurfaceSize) ComputeFrameCorners(m_dAngle, nx, ny, input);
  }
  return TRUE;
}

BOOL CRotationOperator::ComputeAutomaticAngle(int k, const CKXMatrix16* pSurface, const CKXMatrix16* pDisplay,
                                              double& dAngle) {
  if (!pSurface || (k != 0 && k != 1)) return FALSE;
  COperatorProgressLevel level;
  // The turn is 180 minus the direction for k = 0 and 90 minus it for k = 1. A direction of 30
  // gives 150 or 60; one of 120 with k = 1 gives -30, which wraps to 330.
  const double dDirection = ComputeStd(pSurface, pDisplay);
  if (IsNoValue(dDirection) || !std::isfinite(dDirection)) return FALSE;
  // To the thousandth of a degree the rotation dialog shows, far finer than the direction is found:
  // a texture already along the axis is not turned by a trace of a degree.
  double d = RoundAngleEntry((90.0 - 90.0 * k) + (90.0 - dDirection));
  // Wrapping has to follow the rounding: -0.0002 rounds to zero and ends as a plain copy, whereas
  // wrapped first it would be 359.9998.
  dAngle = WrapAngle360(d);
  return TRUE;
}

// Takes each corner as an offset from the result's centre, turns it back into input points and
// divides by the last index. With equal steps, 101 x 101 input points, a 51 x 51 result and 45
// degrees, the left-top offset (-25, 25) lands at X = 50, Y = 14.6, stored as (0.5, 0.146).
void CRotationOperator::ComputeFrameCorners(double dAngle, int nResultX, int nResultY, const CKXMatrix16* pInput) {
  if (!pInput) return;
  const int nx = pInput->GetNx(), ny = pInput->GetNy();
  const double sx = pInput->GetStepMm(AXIS_X), sy = pInput->GetStepMm(AXIS_Y);
  // A single point along an axis would mean a division by zero below, and the negated tests also
  // catch a NaN step. The corners then keep their former values.
  if (nx < 2 || ny < 2 || !(sx > 0.0) || !(sy > 0.0)) return;
  const double t = dAngle * M_PI / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  // k makes the weights |s| and |c| add up to 1, so each result step lies between the two input
  // steps: 1 and 2 at 45 degrees both become 1.5.
  const double k = 1.0 / (std::fabs(s) + std::fabs(c));
  const double sxr = k * (std::fabs(s * sy) + std::fabs(c * sx));
  const double syr = k * (std::fabs(s * sx) + std::fabs(c * sy));
  const double cx = (nx - 1) / 2.0, cy = (ny - 1) / 2.0;
  const double hx = (nResultX - 1) / 2.0, hy = (nResultY - 1) / 2.0;
  const double offsets[4][2] = {{-hx, hy}, {-hx, -hy}, {hx, -hy}, {hx, hy}};
  for (int i = 0; i < 4; ++i) {
    const double dx = offsets[i][0], dy = offsets[i][1];
    const double X = cx + dx * (c * sxr / sx) + dy * (s * syr / sx);
    const double Y = cy + dx * (s * sxr / sy) - dy * (c * syr / sy);
    m_FrameCorners[i] = CRealPoint(X / (nx - 1), Y / (ny - 1));
  }
}

CDIB* CRotationOperator::MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                                              int nNonMeasuredColor) {
  if (IsRightAngle() || m_bApplyInitialSurfaceSize)
    return COperator::MakeSurfaceThumbnail(pBank, rect, pPalette, nNonMeasuredColor);
  const auto* p = dynamic_cast<const CKXMatrix16*>(
      pBank && m_aInputIds.GetSize() ? pBank->FindStudiableById(static_cast<int>(m_aInputIds[0])) : nullptr);
  if (!p || p->GetStudiableType() != STUDIABLE_SURFACE) return nullptr;
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(p, prefs);
  double zoom[4];
  ResetZoomWindow(zoom);
  std::unique_ptr<CDIB> dib(MakeSurfaceImage(&prefs, 1, 1, zoom, 0.0, 0.0, p));
  if (!dib) return nullptr;
  ApplyPaletteToDIB(250, pPalette, dib.get(), 250, 0, 0);
  // The frame's corners on the image (fractions of the extent from the first to the last point); an
  // angle that is a whole number of quarter turns, or a whole turn or more, draws no frame.
  const double a = std::fabs(m_dAngle);
  const bool bFrame = a < 360.0 && std::fmod(a, 90.0) != 0.0;
  double cx[4], cy[4];
  for (int i = 0; i < 4; ++i)
    cx[i] = m_FrameCorners[i].x * (p->GetNx() - 1), cy[i] = m_FrameCorners[i].y * (p->GetNy() - 1);
  // A point is inside when its cross products with the four sides do not mix signs, so either
  // winding of the corners works; zero, a point in line with a side, counts for neither sign.
  auto inFrame = [&](double x, double y) {
    int nPositive = 0, nNegative = 0;
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      const double cross = (cx[j] - cx[i]) * (y - cy[i]) - (cy[j] - cy[i]) * (x - cx[i]);
      nPositive += cross > 0.0, nNegative += cross < 0.0;
    }
    return nPositive == 0 || nNegative == 0;
  };
  // Image rows run top-down from the first row of the surface; the bitmap is stored bottom-up.
  const int W = dib->Width(), H = dib->Height();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (!bFrame || !inFrame(x, y)) {
        // Inverts the pixel's byte, 10 becoming 245. With 100 rows, image row 0 is stored row 99.
        BYTE* px = dib->GetPixelAddress(x, H - 1 - y);
        *px = static_cast<BYTE>(255 - *px);
      }
  // Painted last, so that the colour of the non-measured points is not inverted.
  if (p->GetMask()) PaintNonMeasuredPoints(nNonMeasuredColor, dib.get(), p->GetMask());
  return dib.release();
}

// Kind 1 picks the IDS_ROTATION texts, kind 2 the IDS_ROTATED ones. 270 degrees reads as 90
// clockwise, and an angle without a text of its own, zero included, is formatted as a number.
CString CRotationOperator::GetDescription(int nKind, const CKXObject*) const {
  if (nKind != 1 && nKind != 2) return LoadStringById(IDS_OPERATOR_UNKNOWN);
  if (m_dAngle == 90.0) return LoadStringById(nKind == 1 ? IDS_ROTATION_90_ANTICLOCKWISE : IDS_ROTATED_90_ANTICLOCKWISE);
  if (m_dAngle == 180.0) return LoadStringById(nKind == 1 ? IDS_ROTATION_180 : IDS_ROTATED_180);
  if (m_dAngle == 270.0) return LoadStringById(nKind == 1 ? IDS_ROTATION_90_CLOCKWISE : IDS_ROTATED_90_CLOCKWISE);
  CString str;
  str.Format(LoadStringById(nKind == 1 ? IDS_ROTATION_ANGLE : IDS_ROTATED_ANGLE), m_dAngle);
  return str;
}

// Returns the frame as a closed outline, or null for a right angle, where the result covers the
// whole input. No pointer to the new object is kept here, so the caller has to take it over.
CSnake* CRotationOperator::CreatePreviewSnake() {
  if (IsRightAngle()) return nullptr;
  const RECT limits{0, 0, 10000, 10000};
  auto* frame = new CSnake(&limits, 0, 0, 1, 1, CRealPoint(0.0, 0.0));
  frame->SetMessageReceiver(ShowUserMessage);
  frame->AddPoints(m_FrameCorners, 4);
  frame->m_bClosed = TRUE;
  return frame;
}
