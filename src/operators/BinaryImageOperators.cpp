/*
 * Runs two operators on binary images: one applies erosion and dilation passes and labels the
 * grains that remain, the other splits the grains into two images by a measure and a threshold. In
 * both, DefineOperator takes over the parameters and any preview images the dialog computed, and
 * RunOperator either hands those previews on as results or computes afresh. m_bReuseParameters
 * decides between the two: it is set after loading a document and when a wanted preview is
 * missing. Previews are held by unique_ptr until RunOperator releases them into m_lstResults.
 */
#include "BinaryImageOperators.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "DocumentServices.h"
#include "Exceptions.h"
#include "GrainMeasures.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "OperatorHelpers.h"
#include "OperatorRunSupport.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "resource.h"

IMPLEMENT_SERIAL(CMorphoOperator, COperator, CMorphoOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CGrainSortingOperator, COperator, CGrainSortingOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kMorphoSection = u"Dialogs\\Morpho";
constexpr const WCHAR* kGrainSortingSection = u"Dialogs\\GrainSorting";

// A copy of a binary image; null (after the message) when memory runs out.
std::unique_ptr<CBinaryMatrix> CopyImage(const CBinaryMatrix& image) {
  try {
    // Running out of memory is reported here and turned into null, so callers test the pointer and
    // need no second message.
    return std::make_unique<CBinaryMatrix>(image);
  } catch (const std::bad_alloc&) {
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, static_cast<UINT>(-1));
    return nullptr;
  }
}

// The dialog's preview images, in order (null where it gave none or no binary image).
std::vector<std::unique_ptr<CBinaryMatrix>> TakePreviewImages(COperatorDialogRecord& record) {
  CTypedPtrArray<CObArray, CKXObject*> preview;
  // The record gives up its preview objects here, so every one must end up owned by the vector or
  // deleted.
  record.TakePreviewResults(preview);
  std::vector<std::unique_ptr<CBinaryMatrix>> images;
  for (INT_PTR i = 0; i < preview.GetSize(); ++i) {
    images.emplace_back(dynamic_cast<CBinaryMatrix*>(preview[i]));
    // An object of another type would otherwise have no owner. Its null slot stays in the vector,
    // because callers tell the images apart by position.
    if (!images.back()) delete preview[i];
  }
  return images;
}

// Compares as many samples as the vector holds, so the image must have at least that many;
// ComputeMorphology sizes the vector from the same image.
bool SameSamples(const CBinaryMatrix& a, const std::vector<LONG>& b) {
  return std::memcmp(a.GetSamples(), b.data(), b.size() * sizeof(LONG)) == 0;
}

}  // namespace

// ---- binary morphology -----------------------------------------------------------------------------

CMorphoOperator::CMorphoOperator() = default;

CMorphoOperator::CMorphoOperator(UINT nInputId) : COperator(nInputId) {}

CMorphoOperator::~CMorphoOperator() = default;

void CMorphoOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_nOperation) << static_cast<LONG>(m_bRemoveEdges) << static_cast<DWORD>(m_nDeepness)
       << static_cast<DWORD>(m_nIteration);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  // The schema decides which fields follow. Schema 1 ends after the edge flag, schemas 2 to 9 add
  // the 64 reserved bytes, and schema 10 puts deepness and iterations before those bytes.
  const UINT nSchema = CheckedOperatorSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG n = 0;
  ar >> n;
  m_nOperation = n;
  ar >> n;
  m_bRemoveEdges = n != 0;
  // Set before the schema test, so that an older document gets one pass at deepness 4 and not
  // whatever the object held.
  m_nDeepness = 4, m_nIteration = 1;
  if (nSchema >= 10) {
    DWORD d = 0;
    ar >> d;
    m_nDeepness = d;
    ar >> d;
    m_nIteration = d;
  }
  if (nSchema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  // The preview image is not stored, so a loaded operator has to compute its result.
  m_bReuseParameters = TRUE;
}

BOOL CMorphoOperator::InitOperator(BOOL) {
  if (!m_bInputTypeKnown) DetermineInputType();
  // Parameters that came with a document being re-applied must not be replaced by those of the
  // last dialog.
  if (!operator_support::IsReapplying(m_pDocument)) {
    m_nOperation = static_cast<int>(ShellGetProfileInt(kMorphoSection, u"nOperation", BINARY_MORPHO_OPENING));
    m_bRemoveEdges = ShellGetProfileInt(kMorphoSection, u"bRemoveEdges", 0) != 0;
    m_nDeepness = ShellGetProfileInt(kMorphoSection, u"Deepness", 4);
    m_nIteration = ShellGetProfileInt(kMorphoSection, u"Iteration", 1);
  }
  return TRUE;
}

BOOL CMorphoOperator::DefineOperator(CView* pView) {
  COperatorWaitCursor wait;
  const auto* pInput = dynamic_cast<const CBinaryMatrix*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  CMorphoDialogRecord record(u"CMorphoOperatorDlg");
  PrepareDialogRecord(record, *this, pView, pInput);
  record.m_nOperation = m_nOperation;
  record.m_bRemoveEdges = m_bRemoveEdges;
  record.m_nDeepness = m_nDeepness;
  record.m_nIteration = m_nIteration;
  // On a cancel the parameters, the preview and the saved settings all stay as they were.
  if (!OperatorHost().RunDialog(record)) return FALSE;

  m_nOperation = record.m_nOperation;
  m_bRemoveEdges = record.m_bRemoveEdges;
  m_nDeepness = record.m_nDeepness;
  m_nIteration = record.m_nIteration;
  std::vector<std::unique_ptr<CBinaryMatrix>> images = TakePreviewImages(record);
  // Without an image from the dialog the run computes it: the user's OK still gives a result.
  m_pPreviewBinary = images.empty() ? nullptr : std::move(images[0]);
  // With a preview, the next run hands over that image without computing it a second time.
  m_bReuseParameters = m_pPreviewBinary == nullptr;
  ShellWriteProfileInt(kMorphoSection, u"nOperation", m_nOperation);
  ShellWriteProfileInt(kMorphoSection, u"bRemoveEdges", m_bRemoveEdges);
  ShellWriteProfileInt(kMorphoSection, u"Deepness", static_cast<int>(m_nDeepness));
  ShellWriteProfileInt(kMorphoSection, u"Iteration", static_cast<int>(m_nIteration));
  return TRUE;
}

// Works on a copy and leaves the input alone. The deepness is turned into the neighbour count for
// Erode and Dilate as 5 minus deepness, held between 1 and 4: deepness 4 gives 1, 1 gives 4, 0
// gives 5 and is cut to 4. The subtraction is done in long long because in UINT a deepness of 9
// would wrap to a huge number instead of giving -4, which is raised to 1.
std::unique_ptr<CBinaryMatrix> CMorphoOperator::ComputeMorphology(const CBinaryMatrix& input) const {
  std::unique_ptr<CBinaryMatrix> image = CopyImage(input);
  if (!image) return nullptr;
  // The input may carry grain labels; they are reduced to a two-valued image before the passes.
  image->Binarize();
  // Deepness 4 is the strongest: one differing neighbour is enough.
  const int n = static_cast<int>(std::clamp<long long>(5 - static_cast<long long>(m_nDeepness), 1, 4));
  std::vector<LONG> before(image->GetSampleCount());
  // With zero iterations no pass is made, but the image still goes through the edge removal, if
  // asked for, and the labelling.
  for (UINT k = 0; k < m_nIteration; ++k) {
    std::memcpy(before.data(), image->GetSamples(), before.size() * sizeof(LONG));
    switch (m_nOperation) {
      // The comma operator runs the two calls from left to right, and that order is what separates
      // opening from closing. Each iteration does the whole pair, so two openings are erode,
      // dilate, erode, dilate.
      case BINARY_MORPHO_OPENING: image->Erode(n), image->Dilate(n); break;
      case BINARY_MORPHO_CLOSING: image->Dilate(n), image->Erode(n); break;
      case BINARY_MORPHO_EROSION: image->Erode(n); break;
      case BINARY_MORPHO_DILATION: image->Dilate(n); break;
      // An unknown operation leaves the image as it is, so the comparison below ends the loop
      // after the first pass.
      default: break;
    }
    // A pass that changed nothing changes nothing again: the remaining ones are skipped.
    if (SameSamples(*image, before)) break;
  }
  // Done before the labelling, so that labels go only to the grains that are left.
  if (m_bRemoveEdges) image->FillBorderRegions(0);
  image->Binarize();
  image->LabelRegions();
  return image;
}

BOOL CMorphoOperator::RunOperator() {
  COperatorWaitCursor wait;
  m_lstResults.RemoveAll();
  const auto* pInput = dynamic_cast<const CBinaryMatrix*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  if (m_bReuseParameters) {
    // The lambda returns TRUE even when ComputeMorphology gave null, so the outcome is judged by
    // the pointer test further down and not by bDone alone.
    const BOOL bDone = operator_support::RunGuarded([&] {
      m_pPreviewBinary = ComputeMorphology(*pInput);
      return TRUE;
    });
    // Drops any image still held from before, which the test below would otherwise accept as this
    // run's result.
    if (!bDone) m_pPreviewBinary.reset();
  }
  if (!m_pPreviewBinary) return FALSE;
  // The list receives the raw pointer and the member becomes null, so a preview serves one run
  // only.
  m_lstResults.Add(m_pPreviewBinary.release());
  return TRUE;
}

CString CMorphoOperator::GetDescription(int nKind, const CKXObject*) const {
  // Both tables are indexed by the operation code, so their order must follow the BINARY_MORPHO_
  // constants 0 to 3. The range test below has to stay ahead of the lookup.
  static constexpr UINT kTitles[] = {IDS_MORPHO_OPENING, IDS_MORPHO_CLOSING, IDS_MORPHO_EROSION, IDS_MORPHO_DILATION};
  static constexpr UINT kResults[] = {IDS_MORPHO_OPEN, IDS_MORPHO_CLOSED, IDS_MORPHO_ERODED, IDS_MORPHO_DILATED};
  if (nKind != 1 && nKind != 2) return LoadStringById(IDS_OPERATOR_UNKNOWN);
  if (m_nOperation < BINARY_MORPHO_OPENING || m_nOperation > BINARY_MORPHO_DILATION) return CString();
  return LoadStringById(nKind == 1 ? kTitles[m_nOperation] : kResults[m_nOperation]);
}

// ---- grain sorting ---------------------------------------------------------------------------------

CGrainSortingOperator::CGrainSortingOperator() { m_bReuseParameters = TRUE; }

// The last dialog's settings are read here, not in InitOperator as CMorphoOperator does, so
// initialising this operator leaves its parameters alone.
CGrainSortingOperator::CGrainSortingOperator(UINT nInputId) : COperator(nInputId) {
  m_nCriterion = ShellGetProfileInt(kGrainSortingSection, u"Criteria", 1);
  m_dThreshold = ReadOperatorDouble(kGrainSortingSection, u"Threshold", 0.0);
  m_bAboveImage = ShellGetProfileInt(kGrainSortingSection, u"AboveImage", 1) != 0;
  m_bBelowImage = ShellGetProfileInt(kGrainSortingSection, u"BelowImage", 0) != 0;
}

CGrainSortingOperator::~CGrainSortingOperator() = default;

void CGrainSortingOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<DWORD>(m_nCriterion) << m_dThreshold << static_cast<LONG>(m_bAboveImage)
       << static_cast<LONG>(m_bBelowImage);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT nSchema = CheckedOperatorSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG nCriterion = 0, n = 0;
  ar >> nCriterion >> m_dThreshold;
  // Stored as a DWORD and read as a LONG of the same size, then held to the known criteria: 0
  // becomes 1 and 15 becomes 11.
  m_nCriterion = static_cast<UINT>(std::clamp<LONG>(nCriterion, GRAIN_CRITERION_FIRST, GRAIN_CRITERION_LAST));
  ar >> n;
  m_bAboveImage = n != 0;
  ar >> n;
  m_bBelowImage = n != 0;
  // Schema 1 has no reserved bytes; skipping them there would eat into the next object or hit the
  // end of the file.
  if (nSchema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  m_bReuseParameters = TRUE;
}

BOOL CGrainSortingOperator::InitOperator(BOOL) {
  if (!m_bInputTypeKnown) DetermineInputType();
  return TRUE;
}

BOOL CGrainSortingOperator::DefineOperator(CView* pView) {
  COperatorWaitCursor wait;
  const auto* pInput = dynamic_cast<const CBinaryMatrix*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  CGrainSortingDialogRecord record(u"CGrainSortingDlg");
  PrepareDialogRecord(record, *this, pView, pInput);
  record.m_bReadOnly = record.m_bMacroMode;
  // The dialog counts criteria from 0 and the operator from 1: criterion 3 is index 2, and 1 is
  // added back after the dialog.
  record.m_nCriterionIndex = static_cast<int>(m_nCriterion) - 1;
  record.m_dThreshold = m_dThreshold;
  record.m_bAboveImage = m_bAboveImage, record.m_bBelowImage = m_bBelowImage;
  if (!OperatorHost().RunDialog(record)) return FALSE;

  m_nCriterion = static_cast<UINT>(record.m_nCriterionIndex + 1);
  m_dThreshold = record.m_dThreshold;
  m_bAboveImage = record.m_bAboveImage, m_bBelowImage = record.m_bBelowImage;
  // The "above" image, then the "below" one; those not wanted go with the vector.
  std::vector<std::unique_ptr<CBinaryMatrix>> images = TakePreviewImages(record);
  // Guarantees that both slots exist, null where the dialog gave no image. It must precede the two
  // references below, since a resize can move the elements.
  images.resize(std::max<size_t>(images.size(), 2));
  std::unique_ptr<CBinaryMatrix>& above = images[0];
  std::unique_ptr<CBinaryMatrix>& below = images[1];
  m_bReuseParameters = FALSE;
  if (m_bAboveImage) {
    m_pPreviewAbove = std::move(above);
    // One missing image among those wanted is enough to have the run compute both again.
    if (!m_pPreviewAbove) m_bReuseParameters = TRUE;
  }
  if (m_bBelowImage) {
    m_pPreviewBelow = std::move(below);
    if (!m_pPreviewBelow) m_bReuseParameters = TRUE;
  }
  ShellWriteProfileInt(kGrainSortingSection, u"Criteria", static_cast<int>(m_nCriterion));
  WriteOperatorDouble(kGrainSortingSection, u"Threshold", m_dThreshold);
  ShellWriteProfileInt(kGrainSortingSection, u"AboveImage", m_bAboveImage);
  ShellWriteProfileInt(kGrainSortingSection, u"BelowImage", m_bBelowImage);
  return TRUE;
}

BOOL CGrainSortingOperator::SortGrains(const CBinaryMatrix& input, UINT nCriterion, double dThreshold,
                                       std::unique_ptr<CBinaryMatrix>& above,
                                       std::unique_ptr<CBinaryMatrix>& below) const {
  // Cleared first, so that each early return leaves both outputs null.
  above.reset(), below.reset();
  std::unique_ptr<CBinaryMatrix> labels = CopyImage(input);
  if (!labels) return FALSE;
  // An image holds at most one label per point: a larger count is no labelling of it.
  if (labels->GetZMax() <= 0 || static_cast<size_t>(labels->GetZMax()) > labels->GetSampleCount()) {
    labels->Binarize();
    labels->LabelRegions();
  }
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(IDS_GRAIN_SORTING);
  level.SetStage(75, 100);
  std::vector<CGrainMeasures> grains;
  int nCount = 0;
  // The measures come from the labelled copy and must exist before the split, which compares the
  // chosen one with the threshold.
  if (!ComputeAllGrainMeasures(labels.get(), grains, nCount, ShowUserMessage)) return FALSE;
  level.SetStage(100, 100);
  CBinaryMatrix* pAbove = nullptr;
  CBinaryMatrix* pBelow = nullptr;
  if (!SplitGrainsByThreshold(labels.get(), pAbove, pBelow, grains, static_cast<int>(nCriterion), dThreshold,
                              ShowUserMessage))
    return FALSE;
  // The raw pointers get their owners only once the split has succeeded.
  above.reset(pAbove), below.reset(pBelow);
  return TRUE;
}

BOOL CGrainSortingOperator::RunOperator() {
  m_lstResults.RemoveAll();
  const auto* pInput = dynamic_cast<const CBinaryMatrix*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  std::unique_ptr<CBinaryMatrix> above, below;
  BOOL bDone = TRUE;
  if (m_bReuseParameters) {
    COperatorWaitCursor wait;
    // SortGrains makes both images whatever the flags say; one that is not wanted is freed when
    // its local pointer goes out of scope.
    bDone = operator_support::RunGuarded([&] { return SortGrains(*pInput, m_nCriterion, m_dThreshold, above, below); });
  } else {
    if (m_bAboveImage) above = std::move(m_pPreviewAbove);
    if (m_bBelowImage) below = std::move(m_pPreviewBelow);
  }
  // Only a wanted image that is missing counts as a failure. With both flags off the run succeeds
  // with an empty list.
  if (!bDone || (m_bAboveImage && !above) || (m_bBelowImage && !below)) {
    // A failed run keeps the user's choice of results: the next run makes them all again.
    m_pPreviewAbove.reset();
    m_pPreviewBelow.reset();
    return FALSE;
  }
  // When both are wanted, the "above" image comes first in the results.
  if (m_bAboveImage) m_lstResults.Add(above.release());
  if (m_bBelowImage) m_lstResults.Add(below.release());
  return TRUE;
}

CString CGrainSortingOperator::GetDescription(int nKind, const CKXObject*) const {
  return operator_support::DescribeByKind(nKind, IDS_GRAIN_SORTING, IDS_GRAIN_SORTED);
}
