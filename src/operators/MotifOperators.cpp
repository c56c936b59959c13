/*
 * Finds the motifs (hills, dales or shapes) of a profile or surface by a watershed, and turns them
 * either into a binary image or into a surface levelled on the partitions picked by the user. Both
 * operators smooth the input into m_pWorkSurface, build a CLpe tree on it, prune that tree by
 * height and area, then draw the remaining motifs as an image of labels with 0 between them. The
 * work surface must come before the tree and the tree before the image, so replacing the surface
 * drops the tree. DefineOperator runs the dialog, which can leave preview results in the operator;
 * RunOperator hands these over or, when m_bReuseParameters is set, computes them from the stored
 * settings.
 */
#include "MotifOperators.h"

#include <algorithm>
#include <cmath>

#include "ComputationContext.h"
#include "BankItem.h"
#include "BinaryMatrix.h"
#include "DIB.h"
#include "Exceptions.h"
#include "FilterPrefs.h"
#include "FormFit.h"
#include "GrainMeasures.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Lpe.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "OperatorRunSupport.h"
#include "Placeholders.h"
#include "ProfileAccess.h"
#include "SpatialFilter.h"
#include "Utilities.h"
#include "resource.h"
#include "ComputationSettings.h"

// VERSIONABLE_SCHEMA lets the archive pass objects of another schema to Serialize, which has to
// fetch the schema itself; that is why both loading branches start with ReadSchema.
IMPLEMENT_SERIAL(CBinaryPatternOperator, COperator, CBinaryPatternOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CPartitionLevellingOperator, COperator,
                 CPartitionLevellingOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kPatternSection = u"Dialogs\\PatternBinarization";
constexpr const WCHAR* kPartitionSection = u"Dialogs\\PartitionLevelling";
constexpr UINT kControlKey = 0x0008;  // the control key in mouse flags
constexpr int kHeightBits = 16;

// The cast makes the subtraction run in floating point, so a range as wide as the sample type
// cannot overflow.
double ZRangeMm(const CKXMatrix16& m) { return m.ZStepsToMm(static_cast<double>(m.GetZMax()) - m.GetZMin()); }

// The pruning of a fresh segmentation: by height, then by area from what the height left; without
// either every basin is a motif. The progress stages are set at dHeightStage and dAreaStage.
BOOL PruneMotifs(CLpe& lpe, const CKXMatrix16& surface, BOOL bUseHeight, BOOL bUseArea, double dHeight,
                 double dArea, const CProxyBarGraph& progress, double dHeightStage, double dAreaStage) {
  // The area threshold is a fraction of the whole X by Y extent: 0.01 on a surface of 2 mm by 3 mm
  // gives 0.06 mm².
  const double dAreaMm2 = dArea * surface.GetXLengthMm() * surface.GetYLengthMm();
  if (bUseHeight) {
    progress.SetStage(dHeightStage, 100.0);
    // The height threshold is a fraction of the Z range of the surface passed in, which is the
    // smoothed or gradient one and not the raw input: 0.05 of a 0.2 mm range prunes at 0.01 mm.
    lpe.EnableCriterion(LPE_CRITERION_HEIGHT, 1, dHeight * ZRangeMm(surface));
    if (!lpe.Run(TRUE, FALSE, FALSE, FALSE)) return FALSE;
    if (bUseArea) {
      progress.SetStage(dAreaStage, 100.0);
      // The height criterion is removed before the area one is set, so the second run judges by
      // area alone. That run differs from the first ones by its second argument, TRUE, because it
      // goes on from the motifs left by the height.
      lpe.ResetCriteria();
      lpe.EnableCriterion(LPE_CRITERION_AREA, 1, dAreaMm2);
      if (!lpe.Run(TRUE, TRUE, FALSE, FALSE)) return FALSE;
    }
    return TRUE;
  }
  progress.SetStage(dHeightStage, 100.0);
  if (bUseArea) {
    lpe.EnableCriterion(LPE_CRITERION_AREA, 1, dAreaMm2);
    return lpe.Run(TRUE, FALSE, FALSE, FALSE) ? TRUE : FALSE;
  }
  // No run takes place on this path, so the motif list has to be built explicitly before an image
  // can be drawn from it.
  lpe.BuildMotifList();
  return TRUE;
}

// The input as a profile or surface, or null.
const CKXMatrix16* MatrixInput(const COperator& op) { return dynamic_cast<const CKXMatrix16*>(op.GetInputStudiable(0)); }

// A profile or surface input, its kind worked out.
BOOL InitOnMatrixInput(COperator& op) {
  // A null input or another kind of studiable is refused here, before the input type is worked
  // out.
  if (!MatrixInput(op)) return FALSE;
  op.DetermineInputType();
  return TRUE;
}

}  // namespace

// The filter window and pruning settings both operators keep, under the same value names.
struct TPruning {
  // The fields are references to the members of the operator that made this object, so the const
  // methods below still change that operator. Use it as a temporary only, and keep the field order
  // in step with the two Pruning() methods, which fill it by position.
  UINT& nFilterSize;
  BOOL& bUseHeight;
  double& dHeight;
  BOOL& bUseArea;
  double& dArea;

  // With nothing stored yet, the settings are a window of 3, pruning at 5 % of the height range
  // and no area pruning.
  void Read(const WCHAR* s) const {
    nFilterSize = ShellGetProfileInt(s, u"m_nFilterSize", 3);
    bUseHeight = ShellGetProfileInt(s, u"m_bUseHeightAsThreshold", 1) != 0;
    dHeight = ReadOperatorDouble(s, u"m_dThresholdHeight", 0.05);
    bUseArea = ShellGetProfileInt(s, u"m_bUseAreaAsThreshold", 0) != 0;
    dArea = ReadOperatorDouble(s, u"m_dThresholdArea", 0.0);
  }
  void Write(const WCHAR* s) const {
    ShellWriteProfileInt(s, u"m_nFilterSize", static_cast<int>(nFilterSize));
    ShellWriteProfileInt(s, u"m_bUseHeightAsThreshold", bUseHeight);
    WriteOperatorDouble(s, u"m_dThresholdHeight", dHeight);
    ShellWriteProfileInt(s, u"m_bUseAreaAsThreshold", bUseArea);
    WriteOperatorDouble(s, u"m_dThresholdArea", dArea);
  }
  // Load must read the same fields in the same order and widths; a change on one side alone shifts
  // everything that follows in the archive.
  void Store(CArchive& ar) const {
    ar << static_cast<DWORD>(nFilterSize) << static_cast<LONG>(bUseHeight) << dHeight << static_cast<LONG>(bUseArea)
       << dArea;
  }
  void Load(CArchive& ar) const {
    DWORD u = 0;
    LONG n = 0;
    // The comma operator makes the read finish before the assignment; the temporaries give the
    // archive its fixed-width types whatever the type of the setting.
    ar >> u, nFilterSize = u;
    ar >> n, bUseHeight = n != 0;
    ar >> dHeight;
    ar >> n, bUseArea = n != 0;
    ar >> dArea;
  }
  // The switches shown in the dialog come from the thresholds, not from the stored switches: 0
  // means unused. FromRecord keeps to this by storing 0 for a criterion that is switched off.
  void ToRecord(CMotifPruningRecord& r) const {
    r.m_nFilterSize = nFilterSize;
    r.m_dHeight = dHeight, r.m_bUseHeight = dHeight != 0.0;
    r.m_dArea = dArea, r.m_bUseArea = dArea != 0.0;
  }
  void FromRecord(const CMotifPruningRecord& r) const {
    nFilterSize = r.m_nFilterSize;
    bUseHeight = r.m_bUseHeight, dHeight = r.m_bUseHeight ? r.m_dHeight : 0.0;
    bUseArea = r.m_bUseArea, dArea = r.m_bUseArea ? r.m_dArea : 0.0;
  }
};

namespace {

// The input smoothed by a mean over a square window (and, with bGradient, its gradient over the same
// window), the window no wider than the input. Null when a filter fails.
std::unique_ptr<CKXMatrix16> SmoothedSurface(const CKXMatrix16& input, UINT nFilterSize, BOOL bGradient) {
  // The window is cut to the input on each axis: a size of 3 on a profile of 200 points becomes 3
  // by 1.
  const int wx = static_cast<int>(std::min<UINT>(nFilterSize, static_cast<UINT>(input.GetNx())));
  const int wy = input.GetNy() > 1 ? static_cast<int>(std::min<UINT>(nFilterSize, static_cast<UINT>(input.GetNy()))) : 1;
  COperatorProgressLevel level;
  level.Get().SetText(CString());
  level.Get().SetStage(50, 100);
  std::unique_ptr<CKXMatrix16> smoothed(SpatialMeanFilter(&input, wx, wy,
                                                          FilteringContext(ShowUserMessage)));
  if (!smoothed) return nullptr;
  level.Get().SetStage(100, 100);
  // The gradient is computed from the smoothed surface before reset deletes it. If it fails, the
  // pointer becomes null, and the caller sees the same failure as for the mean.
  if (bGradient) smoothed.reset(SpatialGradientFilter(smoothed.get(), wx, wy,
                                                      FilteringContext(ShowUserMessage)));
  return smoothed;
}

}  // namespace

// ---- shared kernels --------------------------------------------------------------------------------

std::unique_ptr<CBinaryMatrix> MakeMotifBinaryImage(const CLpe& lpe) {
  std::unique_ptr<CBinaryMatrix> image;
  lpe.MakeMotifBinaryImage(image);
  return image;
}

// Clears each labelled pixel that has a 0 within the ellipse around it, which widens the lines
// between motifs and leaves the other labels as they are. Radii are in pixels.
void ErodeBinaryImageByEllipse(CBinaryMatrix* pImage, double dRadiusX, double dRadiusY) {
  // Written as negated comparisons so that a NaN radius also leaves the image untouched.
  if (!pImage || !(dRadiusX > 0) || !(dRadiusY > 0)) return;
  const int nx = pImage->GetNx(), ny = pImage->GetNy();
  // A window wider than the image reaches no further than the image.
  const int ra = SaturatedLong(std::min<double>(RoundToLong(dRadiusX), nx));
  const int rb = SaturatedLong(std::min<double>(RoundToLong(dRadiusY), ny));
  // One quadrant of the element is enough, since the ellipse is symmetric and the lookup below
  // uses absolute offsets. With radii 2 and 1 it holds (0,0), (1,0), (2,0) and (0,1), but not
  // (1,1), where 0.25 + 1 exceeds 1.
  std::vector<char> element(static_cast<size_t>(ra + 1) * (rb + 1), 0);
  auto in = [&](int j, int i) -> char& { return element[static_cast<size_t>(i) * (ra + 1) + j]; };
  // The smallest element is set by hand as a cross, because the formula depends on the unrounded
  // radius: at 1.45 the diagonal would get in (0.48 + 0.48), and at 0.8 even the direct neighbours
  // would drop out (1.56).
  if (ra == 1 && rb == 1) {
    in(0, 0) = in(1, 0) = in(0, 1) = 1;
  } else {
    for (int i = 0; i <= rb; ++i)
      for (int j = 0; j <= ra; ++j)
        in(j, i) = (j / dRadiusX) * (j / dRadiusX) + (i / dRadiusY) * (i / dRadiusY) <= 1.0;
  }
  // Neighbours are read from an untouched copy. Reading the image being changed would let freshly
  // cleared pixels erode the next ones, and the erosion would spread across whole motifs.
  const CBinaryMatrix copy(*pImage);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      // Pixels already at 0 cannot change, so the search is spared for them.
      if (copy.At(x, y) == 0) continue;
      bool bErode = false;
      // The window stops at the image edges, so the outside does not count as 0 and a motif
      // touching the border is not eroded from that side. Both loops end at the first 0 found.
      for (int yy = std::max(0, y - rb); yy <= std::min(ny - 1, y + rb) && !bErode; ++yy)
        for (int xx = std::max(0, x - ra); xx <= std::min(nx - 1, x + ra) && !bErode; ++xx)
          bErode = in(std::abs(xx - x), std::abs(yy - y)) && copy.At(xx, yy) == 0;
      if (bErode) pImage->At(x, y) = 0;
    }
}

// ---- binary motif segmentation ---------------------------------------------------------------------

CBinaryPatternOperator::CBinaryPatternOperator() = default;

// A new operator starts from the settings last accepted in the dialog. The default constructor
// reads none of them.
CBinaryPatternOperator::CBinaryPatternOperator(UINT nInputId) : COperator(nInputId) {
  m_nGrainType = ShellGetProfileInt(kPatternSection, u"m_nGrainType", MOTIF_HILLS);
  Pruning().Read(kPatternSection);
}

// The tree goes before the work surface, because it was built on a raw pointer to that surface.
CBinaryPatternOperator::~CBinaryPatternOperator() {
  m_pLpe.reset();
  m_pPreviewBinary.reset();
  m_pWorkSurface.reset();
}

// The image and the tree are not stored, only the settings that can compute them again. A block of
// 64 bytes closes the record, written as zeros and skipped on loading, so both sides must keep the
// same length.
void CBinaryPatternOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<DWORD>(m_nGrainType);
    Pruning().Store(ar);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  operator_support::ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  DWORD u = 0;
  ar >> u, m_nGrainType = u;
  Pruning().Load(ar);
  model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
}

void CBinaryPatternOperator::DeleteWatershed() { m_pLpe.reset(); }

TPruning CBinaryPatternOperator::Pruning() {
  return {m_nFilterSize, m_bUseHeightAsThreshold, m_dThresholdHeight, m_bUseAreaAsThreshold, m_dThresholdArea};
}

// First step of a computation: replaces m_pWorkSurface and drops the tree, which belongs to the
// old surface. It must be called again whenever the motif type or the window changes, since
// SegmentMotifs reuses an existing tree as it is.
BOOL CBinaryPatternOperator::PrepareMotifSurface(UINT nGrainType, UINT nFilterSize) {
  const CKXMatrix16* input = MatrixInput(*this);
  if (!input || nFilterSize < 1) return FALSE;
  // Without usable heights there is nothing to filter; a plain copy keeps the dimensions from
  // which SegmentMotifs makes its empty image.
  if (input->HasNoUsableHeights()) {
    DeleteWatershed();
    m_pWorkSurface.reset(static_cast<CKXMatrix16*>(input->Clone()));
    return TRUE;
  }
  DeleteWatershed();
  // Shapes are sought on the gradient, where steep edges become crests that separate the flatter
  // zones; hills and dales are sought on the heights themselves.
  std::unique_ptr<CKXMatrix16> smoothed = SmoothedSurface(*input, nFilterSize, nGrainType == MOTIF_SHAPES);
  if (!smoothed) return FALSE;
  m_pWorkSurface = std::move(smoothed);
  return TRUE;
}

// TRUE does not promise a tree: a surface without usable heights succeeds with m_pLpe null, so
// callers must test both.
BOOL CBinaryPatternOperator::BuildWatershed(UINT nGrainType) {
  if (!m_pWorkSurface) return FALSE;
  DeleteWatershed();
  if (m_pWorkSurface->HasNoUsableHeights()) return TRUE;
  // Only hills pass 1 here; dales and shapes both pass 0, shapes having already been turned into
  // dales of the gradient.
  m_pLpe = std::make_unique<CLpe>(m_pWorkSurface.get(), nGrainType == MOTIF_HILLS ? 1 : 0, kHeightBits, 1.0);
  if (m_pLpe->BuildDaleTree(CProxyBarGraph(), CurrentComputationContext())) return TRUE;
  m_pLpe.reset();
  return FALSE;
}

// Needs PrepareMotifSurface first. The tree is kept between calls, so new thresholds only cost a
// new pruning, and nGrainType counts only when the tree has to be built. The image given back
// through ppImage still belongs to the operator and is replaced by the next successful call.
BOOL CBinaryPatternOperator::SegmentMotifs(CBinaryMatrix** ppImage, UINT nGrainType, BOOL bUseHeight, BOOL bUseArea,
                                           double dHeight, double dArea) {
  if (!m_pWorkSurface) return FALSE;
  if (m_pWorkSurface->HasNoUsableHeights()) {
    m_pPreviewBinary = std::make_unique<CBinaryMatrix>(*m_pWorkSurface);
    // The copy carries the samples of the surface; they are cleared, and the Z range with them, so
    // that the image shows no motif.
    std::fill(m_pPreviewBinary->GetSamples(), m_pPreviewBinary->GetSamples() + m_pPreviewBinary->GetSampleCount(), 0);
    m_pPreviewBinary->SetZRange(0, 0);
  } else {
    COperatorProgressLevel level;
    const CProxyBarGraph& progress = level.Get();
    progress.SetText(CString());
    if (!m_pLpe) {
      progress.SetStage(20, 100);
      if (!BuildWatershed(nGrainType) || !m_pLpe) return FALSE;
    }
    // The tree may still hold the criteria of an earlier preview, which would otherwise add to the
    // new ones.
    m_pLpe->ResetCriteria();
    if (!PruneMotifs(*m_pLpe, *m_pWorkSurface, bUseHeight, bUseArea, dHeight, dArea, progress, 60, 80)) return FALSE;
    progress.SetStage(100, 100);
    std::unique_ptr<CBinaryMatrix> image = MakeMotifBinaryImage(*m_pLpe);
    if (!image) return FALSE;
    // The earlier preview is replaced only now, so a failed pruning leaves it in place.
    m_pPreviewBinary = std::move(image);
  }
  if (ppImage) *ppImage = m_pPreviewBinary.get();
  return TRUE;
}

BOOL CBinaryPatternOperator::InitOperator(BOOL) { return InitOnMatrixInput(*this); }

BOOL CBinaryPatternOperator::DefineOperator(CView* pView) {
  const CKXMatrix16* input = MatrixInput(*this);
  if (!input) return FALSE;
  CBinaryPatternDialogRecord record(u"CBinaryPatternDlg");
  PrepareDialogRecord(record, *this, pView, input);
  record.m_nGrainType = m_nGrainType;
  Pruning().ToRecord(record);
  // A cancelled dialog leaves the settings of the operator and the stored preferences unchanged.
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_nGrainType = record.m_nGrainType;
  Pruning().FromRecord(record);
  // An image left by the dialog is used as the result; without one, RunOperator has to compute it
  // from the settings.
  m_bReuseParameters = m_pPreviewBinary ? FALSE : TRUE;
  ShellWriteProfileInt(kPatternSection, u"m_nGrainType", static_cast<int>(m_nGrainType));
  Pruning().Write(kPatternSection);
  return TRUE;
}

// Failures inside the guarded block are raised as user exceptions, so that they leave by the same
// way as errors thrown by the computation.
BOOL CBinaryPatternOperator::RunOperator() {
  m_lstResults.RemoveAll();
  if (!MatrixInput(*this)) return FALSE;
  COperatorWaitCursor wait;
  const BOOL bDone = operator_support::RunGuarded([&]() -> BOOL {
    if (m_bReuseParameters) {
      COperatorProgressLevel level;
      level.Get().SetStage(20, 100);
      if (!PrepareMotifSurface(m_nGrainType, m_nFilterSize)) AfxThrowUserException();
      level.Get().SetStage(100, 100);
      if (!SegmentMotifs(nullptr, m_nGrainType, m_bUseHeightAsThreshold, m_bUseAreaAsThreshold, m_dThresholdHeight,
                         m_dThresholdArea))
        AfxThrowUserException();
    }
    if (!m_pPreviewBinary) AfxThrowUserException();
    // The operator gives up its pointer here, so the image is not deleted with m_pPreviewBinary.
    m_lstResults.Add(m_pPreviewBinary.release());
    return TRUE;
  });
  // A preview left after a failure is dropped, so that it cannot pass for a result later.
  if (!bDone) m_pPreviewBinary.reset();
  return bDone;
}

// Kind 1 names the operation and kind 2 the result, which gets the motif type added; a result that
// is not a matrix has an empty description.
CString CBinaryPatternOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  if (nKind == 1) return LoadStringById(IDS_BINARY_SEGMENTATION);
  if (nKind != 2) return LoadStringById(IDS_OPERATOR_UNKNOWN);
  if (!dynamic_cast<const CKXMatrix16*>(pResult)) return CString();
  CString str = LoadStringById(IDS_SEGMENTED) + u", ";
  if (m_nGrainType == MOTIF_DALES) str += LoadStringById(IDS_DALES_DETECTION);
  if (m_nGrainType == MOTIF_HILLS) str += LoadStringById(IDS_HILLS_DETECTION);
  if (m_nGrainType == MOTIF_SHAPES) str += LoadStringById(IDS_SHAPES_DETECTION);
  return str;
}

CDIB* CBinaryPatternOperator::MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                                                   int nNonMeasuredColor) {
  CDIB* dib = COperator::MakeSurfaceThumbnail(pBank, rect, pPalette, nNonMeasuredColor);
  // The thumbnail is already made at this point, so it must be deleted when the input turns out
  // not to be a profile or surface.
  return MatrixInput(*this) ? dib : (delete dib, nullptr);
}

// ---- partition levelling ---------------------------------------------------------------------------

CPartitionLevellingOperator::CPartitionLevellingOperator() = default;

CPartitionLevellingOperator::CPartitionLevellingOperator(UINT nInputId) : COperator(nInputId) {
  const WCHAR* s = kPartitionSection;
  Pruning().Read(s);
  m_bErodeZones = ShellGetProfileInt(s, u"m_bErodeZones", 0) != 0;
  m_nLevellingOperation = static_cast<int>(ShellGetProfileInt(s, u"m_nLevellingOperation", 0));
  m_bWantLevelledSurface = ShellGetProfileInt(s, u"m_bWantLevelledSurface", 1) != 0;
  m_bWantPartitionedSurface = ShellGetProfileInt(s, u"m_bWantPartitionedSurface", 1) != 0;
}

CPartitionLevellingOperator::~CPartitionLevellingOperator() = default;

// Selected points are stored, but not the motif numbers or labels found under them: those hold
// only for one segmentation and are worked out again by RebuildSelection.
void CPartitionLevellingOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar.WriteObject(m_pPartitionMask.get());
    Pruning().Store(ar);
    ar << static_cast<LONG>(m_bErodeZones) << m_dErodeDistance << static_cast<LONG>(m_bWantLevelledSurface)
       << static_cast<LONG>(m_bWantPartitionedSurface) << static_cast<LONG>(m_aSelectedPoints.size());
    for (const CRealPoint& p : m_aSelectedPoints) ar << p.x << p.y;
    ar << static_cast<LONG>(m_nLevellingOperation);
    model_archive::WriteZeros(ar, 60);
    return;
  }
  operator_support::ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  m_pPartitionMask.reset(static_cast<CMask*>(ar.ReadOwnedObject(RUNTIME_CLASS(CMask))));
  Pruning().Load(ar);
  LONG n = 0;
  ar >> n, m_bErodeZones = n != 0;
  ar >> m_dErodeDistance;
  ar >> n, m_bWantLevelledSurface = n != 0;
  ar >> n, m_bWantPartitionedSurface = n != 0;
  DWORD nPoints = 0;
  ar >> nPoints;
  // A point takes two doubles, 16 bytes, so a count of 1000 asks for 16000 remaining bytes before
  // the loop starts to fill the list. The product is taken in 64 bits so that a huge count cannot
  // wrap round.
  ar.CheckRemaining(static_cast<ULONGLONG>(nPoints) * 16);
  for (DWORD i = 0; i < nPoints; ++i) {
    CRealPoint p{};
    ar >> p.x >> p.y;
    m_aSelectedPoints.push_back(p);
  }
  ar >> n;
  // Values other than rotation are read as subtraction, so the member holds one of the two known
  // operations.
  m_nLevellingOperation = n == PARTITION_LEVEL_ROTATION ? PARTITION_LEVEL_ROTATION : PARTITION_LEVEL_SUBTRACTION;
  model_archive::SkipBytes(ar, 60, CArchiveException::endOfFile);
  // Emptying both lists makes their size differ from that of a non-empty point list, which is what
  // triggers RebuildSelection at the next computation.
  m_aSelectedMotifs.clear();
  m_aSelectedLabels.clear();
}

void CPartitionLevellingOperator::DeleteWatershed() { m_pLpe.reset(); }

TPruning CPartitionLevellingOperator::Pruning() {
  return {m_nFilterSize, m_bUseHeightAsThreshold, m_dThresholdHeight, m_bUseAreaAsThreshold, m_dThresholdArea};
}

// Partitions are sought on the gradient whatever the settings. The tree is dropped first, because
// it was built on the surface being replaced.
BOOL CPartitionLevellingOperator::PrepareGradient(UINT nFilterSize) {
  const CKXMatrix16* input = MatrixInput(*this);
  if (!input || nFilterSize < 1) return FALSE;
  DeleteWatershed();
  m_pWorkSurface = SmoothedSurface(*input, nFilterSize, TRUE);
  return m_pWorkSurface != nullptr;
}

// Needs PrepareGradient first. The tree looks for the dales of the gradient, that is the zones
// bounded by steep edges.
BOOL CPartitionLevellingOperator::BuildWatershed() {
  if (!m_pWorkSurface) return FALSE;
  m_pLpe = std::make_unique<CLpe>(m_pWorkSurface.get(), 0, kHeightBits, 1.0);
  if (m_pLpe->BuildDaleTree(CProxyBarGraph(), CurrentComputationContext())) return TRUE;
  m_pLpe.reset();
  return FALSE;
}

// Brings labels and results up to date. With bResegment FALSE, the existing motifs and labels are
// kept and only the results are rebuilt, which suits a change of selection; thresholds and margin
// then have no effect as long as the labels exist. The pointers given back still belong to the
// operator.
BOOL CPartitionLevellingOperator::ComputePartitions(CBinaryMatrix** ppLabels, CKXMatrix16** ppPartitioned,
                                                    CKXMatrix16** ppLevelled, BOOL bErode, int nLevellingOperation,
                                                    BOOL bResegment, BOOL bUseHeight, BOOL bUseArea, double dMarginMm,
                                                    double dHeight, double dArea) {
  // Outputs are cleared first, so a caller gets null pointers after a failure.
  if (ppLabels) *ppLabels = nullptr;
  if (ppPartitioned) *ppPartitioned = nullptr;
  if (ppLevelled) *ppLevelled = nullptr;
  COperatorProgressLevel level;
  const CProxyBarGraph& progress = level.Get();
  progress.SetText(CString());
  if (!m_pLpe) {
    progress.SetStage(20, 100);
    if (!BuildWatershed()) return FALSE;
    // A fresh tree has not been pruned, and older labels do not match it, so the segmentation is
    // forced.
    bResegment = TRUE;
  }
  if (bResegment) {
    // Motif numbers and labels belong to the previous segmentation. The points stay, and the size
    // mismatch has them looked up again in the new one.
    m_aSelectedMotifs.clear();
    m_aSelectedLabels.clear();
    m_pPartitionLabels.reset(), m_pPartitioned.reset(), m_pLevelled.reset();
    for (int c = LPE_CRITERION_HEIGHT; c <= LPE_CRITERION_VOLUME; ++c) m_pLpe->SetCriterion(c, 0, 1, 0.0);
    if (!PruneMotifs(*m_pLpe, *m_pWorkSurface, bUseHeight, bUseArea, dHeight, dArea, progress, 40, 60)) return FALSE;
  }
  progress.SetStage(80, 100);
  if (!m_pPartitionLabels) {
    m_pPartitionLabels = MakeMotifBinaryImage(*m_pLpe);
    if (!m_pPartitionLabels) return FALSE;
    if (bErode && dMarginMm != 0.0) {
      // The margin is converted to pixels on each axis, with at least one pixel: 0.01 mm with
      // steps of 0.004 mm and 0.02 mm gives radii of 2.5 and 1. Unequal steps are why the element
      // is an ellipse.
      const double rx = std::max(1.0, dMarginMm / m_pPartitionLabels->GetStepMm(AXIS_X));
      const double ry = std::max(1.0, dMarginMm / m_pPartitionLabels->GetStepMm(AXIS_Y));
      ErodeBinaryImageByEllipse(m_pPartitionLabels.get(), rx, ry);
    }
  }
  progress.SetStage(100, 100);
  BuildPartitionResults(nLevellingOperation);
  if (ppLabels) *ppLabels = m_pPartitionLabels.get();
  if (ppPartitioned) *ppPartitioned = m_pPartitioned.get();
  if (ppLevelled) *ppLevelled = m_pLevelled.get();
  return TRUE;
}

void CPartitionLevellingOperator::BuildPartitionResults(int nLevellingOperation) {
  const CKXMatrix16* input = MatrixInput(*this);
  if (!input || !m_pPartitionLabels) return;
  if (m_aSelectedPoints.size() != m_aSelectedMotifs.size()) RebuildSelection();
  // A label above 0 means that at least one point lies inside a partition; points on lines carry 0
  // and do not count.
  if (std::any_of(m_aSelectedLabels.begin(), m_aSelectedLabels.end(), [](LONG l) { return l > 0; })) {
    std::unique_ptr<CBinaryMatrix> chosen(BinaryImageKeepingLabels(m_pPartitionLabels.get(), m_aSelectedLabels));
    if (!chosen) return;
    // This masked copy serves only for its mask, which tells LevelMatrix16 which points to level
    // on; the levelling itself is applied to the full input.
    std::unique_ptr<CKXMatrix16> selection = MaskSurfaceByBinaryImage(input, chosen.get(), TRUE, CurrentComputationContext());
    if (!selection) return;
    std::unique_ptr<CKXMatrix16> levelled(LevelMatrix16(input, selection->GetMask(),
                                                        nLevellingOperation == PARTITION_LEVEL_ROTATION, FALSE, FALSE,
                                                        CurrentComputationContext(), !IsMetricSystem()));
    if (!levelled) return;
    levelled->CompactZRange(CurrentComputationContext());
    // Members are replaced only once the levelling has succeeded. The partitioned surface is then
    // cut out of the levelled one, so both results share the same heights.
    m_pLevelled = std::move(levelled);
    m_pPartitioned = MaskSurfaceByBinaryImage(m_pLevelled.get(), chosen.get(), FALSE, CurrentComputationContext());
    return;
  }
  // Without a selection there is no reference to level on: the partitioned surface has its points
  // marked as not measured, and the levelled one is a plain copy of the input.
  m_pPartitionMask = std::make_unique<CMask>(input->GetNx(), input->GetNy());
  m_pPartitionMask->Fill(MASK_NOT_MEASURED);
  std::unique_ptr<CKXObject> flagged = CloneForNonMeasuredPoints(input, TRUE);
  // Ownership moves only if the clone really is a matrix; otherwise flagged keeps it and deletes
  // it on return.
  m_pPartitioned.reset(dynamic_cast<CKXMatrix16*>(flagged.get()) ? static_cast<CKXMatrix16*>(flagged.release())
                                                                   : nullptr);
  m_pLevelled.reset(static_cast<CKXMatrix16*>(input->Clone()));
}

// Finds the motif and label under each selected point again, keeping the three lists parallel:
// entry i of each describes the same point.
void CPartitionLevellingOperator::RebuildSelection() {
  m_aSelectedMotifs.clear();
  m_aSelectedLabels.clear();
  if (!m_pPartitionLabels) return;
  const int nx = m_pPartitionLabels->GetNx(), ny = m_pPartitionLabels->GetNy();
  // The index advances at the end of the body, because erasing a duplicate moves the next point
  // into the current place.
  for (size_t i = 0; i < m_aSelectedPoints.size();) {
    const CRealPoint p = m_aSelectedPoints[i];
    // Points are fractions of the image size: 0.25 of 400 columns is column 100, while 1.0 gives
    // 400 and is clamped to 399. A value that is not finite becomes 0, as clamp cannot order a
    // NaN.
    const double fx = std::isfinite(p.x) ? p.x * nx : 0.0, fy = std::isfinite(p.y) ? p.y * ny : 0.0;
    const int x = SaturatedLong(std::clamp(fx, 0.0, nx - 1.0));
    const int y = SaturatedLong(std::clamp(fy, 0.0, ny - 1.0));
    int m = -1;
    if (m_pLpe) m_pLpe->GetMotifAt(x, y, m);
    const LONG label = m_pPartitionLabels->At(x, y);
    // Both tests are needed: a pixel cleared by the erosion has label 0 although the tree may
    // still place it in a motif.
    if (m >= 0 && label > 0) {
      if (std::find(m_aSelectedMotifs.begin(), m_aSelectedMotifs.end(), m) != m_aSelectedMotifs.end()) {
        // Two points can fall into one motif when a stronger pruning has merged their partitions;
        // the first is kept, so a later toggle removes the motif completely.
        m_aSelectedPoints.erase(m_aSelectedPoints.begin() + static_cast<std::ptrdiff_t>(i));  // a duplicate
        continue;
      }
      m_aSelectedMotifs.push_back(m);
      m_aSelectedLabels.push_back(label);
    } else {
      // Kept in step with the points: a point on a line selects nothing.
      m_aSelectedMotifs.push_back(-1);
      m_aSelectedLabels.push_back(0);
    }
    ++i;
  }
}

// Changes the selection only; the results follow at the next call of BuildPartitionResults, for
// instance through ComputePartitions without a new segmentation.
void CPartitionLevellingOperator::TogglePartitionAt(UINT nFlags, int nColumn, int nRow) {
  if (!m_pLpe || !m_pPartitionLabels) return;
  const int nx = m_pPartitionLabels->GetNx(), ny = m_pPartitionLabels->GetNy();
  if (nColumn < 0 || nRow < 0 || nColumn >= nx || nRow >= ny) return;
  int m = -1;
  m_pLpe->GetMotifAt(nColumn, nRow, m);
  if (m < 0) return;
  const LONG label = m_pPartitionLabels->At(nColumn, nRow);
  if (label == 0) return;
  // The lists must be parallel before the search below, since the position found in one is used to
  // erase from the others.
  if (m_aSelectedPoints.size() != m_aSelectedMotifs.size()) RebuildSelection();
  // Stored as fractions so that the point does not depend on the image size: column 100 of 400
  // gives 0.25.
  const CRealPoint p{static_cast<double>(nColumn) / nx, static_cast<double>(nRow) / ny};
  const auto it = std::find(m_aSelectedMotifs.begin(), m_aSelectedMotifs.end(), m);
  const bool bSelected = it != m_aSelectedMotifs.end();
  // A plain click replaces the whole selection by this motif, or empties it if the motif was
  // already selected. With the control key, the motif is added or removed and the others stay.
  if (!(nFlags & kControlKey)) {
    m_aSelectedPoints.clear(), m_aSelectedMotifs.clear(), m_aSelectedLabels.clear();
    if (bSelected) return;
  } else if (bSelected) {
    // The position is taken before the erasures, because erasing through the iterator invalidates
    // it.
    const auto i = it - m_aSelectedMotifs.begin();
    m_aSelectedPoints.erase(m_aSelectedPoints.begin() + i);
    m_aSelectedMotifs.erase(it);
    m_aSelectedLabels.erase(m_aSelectedLabels.begin() + i);
    return;
  }
  m_aSelectedPoints.push_back(p);
  m_aSelectedMotifs.push_back(m);
  m_aSelectedLabels.push_back(label);
}

// Limits the margin to 5 % of the X length, so at most 0.5 mm on a 10 mm surface. Negative values,
// NaN and a missing input give 0, which means no erosion.
double CPartitionLevellingOperator::ClampedMargin(double dMarginMm) const {
  const CKXMatrix16* input = MatrixInput(*this);
  const double dMaximum = input ? 0.05 * input->GetXLengthMm() : 0.0;
  if (!(dMarginMm > 0)) return 0.0;
  return std::min(dMarginMm, dMaximum);
}

BOOL CPartitionLevellingOperator::InitOperator(BOOL) { return InitOnMatrixInput(*this); }

BOOL CPartitionLevellingOperator::DefineOperator(CView* pView) {
  const CKXMatrix16* input = MatrixInput(*this);
  if (!input) return FALSE;
  CPartitionLevellingDialogRecord record(u"CPartitionLevellingDlg");
  PrepareDialogRecord(record, *this, pView, input);
  Pruning().ToRecord(record);
  record.m_dErodeDistance = ClampedMargin(m_dErodeDistance);
  // A margin of 0 is offered as one X step, so that switching the erosion on starts from a value
  // that has an effect.
  if (record.m_dErodeDistance == 0.0) record.m_dErodeDistance = input->GetStepMm(AXIS_X);
  record.m_bErodeZones = m_bErodeZones;
  record.m_nLevellingOperation = m_nLevellingOperation;
  record.m_bWantLevelled = m_bWantLevelledSurface, record.m_bWantPartitioned = m_bWantPartitionedSurface;
  if (!OperatorHost().RunDialog(record)) return FALSE;
  Pruning().FromRecord(record);
  m_bErodeZones = record.m_bErodeZones;
  // The distance is kept at 0 while the erosion is off, the same convention as for the pruning
  // thresholds.
  m_dErodeDistance = record.m_bErodeZones ? record.m_dErodeDistance : 0.0;
  m_nLevellingOperation = record.m_nLevellingOperation;
  m_bWantLevelledSurface = record.m_bWantLevelled, m_bWantPartitionedSurface = record.m_bWantPartitioned;
  if (m_pPartitioned && m_pPartitioned->GetMask()) m_pPartitionMask = std::make_unique<CMask>(*m_pPartitioned->GetMask());
  // A new computation is needed as soon as one wanted result is missing from what the dialog left.
  m_bReuseParameters = (m_bWantLevelledSurface && !m_pLevelled) || (m_bWantPartitionedSurface && !m_pPartitioned);
  const WCHAR* s = kPartitionSection;
  Pruning().Write(s);
  ShellWriteProfileInt(s, u"m_bErodeZones", m_bErodeZones);
  ShellWriteProfileInt(s, u"m_nLevellingOperation", m_nLevellingOperation);
  ShellWriteProfileInt(s, u"m_bWantLevelledSurface", m_bWantLevelledSurface);
  ShellWriteProfileInt(s, u"m_bWantPartitionedSurface", m_bWantPartitionedSurface);
  return TRUE;
}

BOOL CPartitionLevellingOperator::RunOperator() {
  m_lstResults.RemoveAll();
  if (!MatrixInput(*this)) return FALSE;
  COperatorWaitCursor wait;
  const BOOL bDone = operator_support::RunGuarded([&]() -> BOOL {
    if (m_bReuseParameters) {
      COperatorProgressLevel level;
      level.Get().SetStage(20, 100);
      if (!PrepareGradient(m_nFilterSize)) AfxThrowUserException();
      level.Get().SetStage(100, 100);
      m_dErodeDistance = ClampedMargin(m_dErodeDistance);
      // The segmentation is forced, but the selected points survive it, so the partitions picked
      // earlier are found again in the new labels.
      if (!ComputePartitions(nullptr, nullptr, nullptr, m_bErodeZones, m_nLevellingOperation, TRUE,
                             m_bUseHeightAsThreshold, m_bUseAreaAsThreshold, m_dErodeDistance, m_dThresholdHeight,
                             m_dThresholdArea))
        AfxThrowUserException();
      // This copy outlives the result, which leaves the operator below; the thumbnail draws from
      // it.
      m_pPartitionMask.reset(m_pPartitioned && m_pPartitioned->GetMask() ? new CMask(*m_pPartitioned->GetMask())
                                                                         : nullptr);
    }
    // Checked before anything is added, so the list does not end up with only one of two wanted
    // results.
    if ((m_bWantLevelledSurface && !m_pLevelled) || (m_bWantPartitionedSurface && !m_pPartitioned))
      AfxThrowUserException();
    // The levelled surface must be added first: with two results, IsLevelledResult tells them
    // apart by position.
    if (m_bWantLevelledSurface) m_lstResults.Add(m_pLevelled.release());
    if (m_bWantPartitionedSurface) m_lstResults.Add(m_pPartitioned.release());
    return TRUE;
  });
  if (!bDone) m_pPartitioned.reset(), m_pLevelled.reset();
  return bDone;
}

bool CPartitionLevellingOperator::IsLevelledResult(const CKXObject* pResult) const {
  if (m_lstResults.GetSize() >= 2) return FindResult(pResult) == 0;
  // With a single result the position says nothing, so the wanted flag decides; RemoveResult has
  // to keep the flags true to the list.
  return m_bWantLevelledSurface != FALSE;
}

void CPartitionLevellingOperator::RemoveResult(CKXObject* pResult) {
  // The flag is changed while the result is still listed, since its position identifies it. After
  // the levelled one of two is removed, its flag is FALSE and the remaining result is rightly
  // taken as the partitioned one.
  if (FindResult(pResult) >= 0) {
    if (IsLevelledResult(pResult))
      m_bWantLevelledSurface = FALSE;
    else
      m_bWantPartitionedSurface = FALSE;
  }
  COperator::RemoveResult(pResult);
}

// Kinds 1 and 2 give the same text here, chosen by which of the two results is asked about.
CString CPartitionLevellingOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  if ((nKind != 1 && nKind != 2) || !dynamic_cast<const CKXMatrix16*>(pResult)) return CString();
  return LoadStringById(IsLevelledResult(pResult) ? IDS_LEVELLED_USING_PARTITIONS : IDS_PARTITIONED);
}

CDIB* CPartitionLevellingOperator::MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                                                        int nNonMeasuredColor) {
  // The base image serves only as a test that a thumbnail can be made; it is deleted, and one
  // built from the input with the partition mask and the input's own mask takes its place.
  CDIB* base = COperator::MakeSurfaceThumbnail(pBank, rect, pPalette, nNonMeasuredColor);
  if (!base) return nullptr;
  delete base;
  const CKXMatrix16* input = MatrixInput(*this);
  if (!input || input->GetStudiableType() != STUDIABLE_SURFACE) return nullptr;
  return MakeTwoHalfSurfaceImage(input, m_pPartitionMask.get(), input->GetMask(), pPalette, nNonMeasuredColor);
}
