/*
 * Fits a polynomial, circle, sphere or cylinder to the input over the points of a mask, and
 * delivers the input minus the form, the form alone, or both. InitOperator brings the masks to the
 * input's size and loads the settings, DefineOperator runs the dialog and may take over its
 * previews, and RunOperator calls Compute when m_bReuseParameters is set. Both routes leave their
 * matrices in the two preview members, from which RunOperator moves them to the result list. With
 * two results the removed surface comes first, and the naming and removal methods depend on that
 * order.
 */
#include "FormRemovalOperator.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "AmplitudeKernels.h"
#include "BankItem.h"
#include "Exceptions.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "ProfileAccess.h"

// Starts from a symbolic expression in a1, a2 and so on, puts the scaled coefficients in place of
// those names, then tidies the signs. An expression of 10000 characters or more gives an empty
// string.
CString PolynomialFormulaText(const CPolynome& polynome, const CKXMatrix16& matrix) {
  const int d = polynome.GetDegree(), m = matrix.m_ny < 2 ? 0 : d;
  LONG nCount = 0;
  CString str;
  BuildPolynomialExpression(nCount, str, d, m);
  if (str.GetLength() >= 10000) return CString();
  // The dots must go before the numbers come in, since a later replacement would also hit the
  // decimal points of the values.
  str.Replace(u".", u"*");
  // a1, a2 ... of the expression: the coefficients in index units, by Y power, then by X power.
  std::vector<double> coefficients;
  // For a surface of degree 2 this collects six values, by (Y power, X power): a1 is (0,0), a2
  // (0,1), a3 (0,2), a4 (1,0), a5 (1,1) and a6 (2,0).
  for (int j = 0; j <= m; ++j)
    for (int k = 0; k <= d && j + k <= d; ++k) coefficients.push_back(polynome.GetCoefficient(j, k));
  const double zmm = matrix.GetStepMm(3);
  // Counting down keeps the names apart: with a1 replaced first, the text a12 would become the
  // value of a1 followed by a 2.
  for (int u = static_cast<int>(coefficients.size()); u >= 1; --u) {
    CString strName;
    strName.Format(u"a%d", u);
    str.Replace(strName.GetString(), FormatDisplayValue(coefficients[u - 1] * zmm).GetString());
  }
  // A plus followed by a negative value becomes a spaced minus, by way of "=", while any other
  // minus is parked as "#" and returns without spaces. So "-1.5+-0.2*x" passes through
  // "#1.5=0.2*x" and ends as "-1.5 - 0.2*x". The order of these replacements matters, because "+-"
  // must be caught before the single signs are.
  str.Replace(u"+-", u"=");
  str.Replace(u"-", u"#");
  str.Remove(u'^');
  str.Replace(u"+", u" + ");
  str.Replace(u"=", u" - ");
  str.Replace(u"#", u"-");
  return str;
}

// VERSIONABLE_SCHEMA makes MFC pass an older schema number on to Serialize instead of refusing the
// object, which lets the reading branch handle the earlier layouts.
IMPLEMENT_SERIAL(CFormRemovalOperator, COperator, CFormRemovalOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kFormProfileSection = u"Dialogs\\FormRemoval2D";
constexpr const WCHAR* kFormSurfaceSection = u"Dialogs\\FormRemoval";

// Tells whether a mask restricts nothing; one unmeasured cell is enough for false, and a mask
// without cells gives true. Serialize uses it to decide whether an older record needs a step.
bool MaskUsesEveryPoint(const CMask& mask) {
  for (int y = 0; y < mask.GetNy(); ++y)
    for (int x = 0; x < mask.GetNx(); ++x)
      if (mask.Cell(x, y) != MASK_MEASURED) return false;
  return true;
}

// The Z range is recomputed because it would otherwise still describe the heights that were
// overwritten.
void ZeroSamples(CKXMatrix16& m) {
  std::fill(m.GetSamples(), m.GetSamples() + m.GetSampleCount(), 0);
  m.RecomputeZRange();
}

}  // namespace

CFormRemovalOperator::CFormRemovalOperator() = default;

CFormRemovalOperator::CFormRemovalOperator(UINT nInputId) : COperator(nInputId) {}

// The array holds plain pointers, so the steps have to be deleted here by hand.
CFormRemovalOperator::~CFormRemovalOperator() { DeleteAllObjects(m_aLevelOperations); }

// Gives the target its own copies, so both sides can delete their steps. RemoveAll drops the
// target's pointers without deleting the objects, so a target that owns steps must be cleared by
// its caller first.
void CFormRemovalOperator::CopyLevelOperations(CLevelOpArray& target) const {
  target.RemoveAll();
  AppendStepCopies(m_aLevelOperations, target);
}

// ---- archive ---------------------------------------------------------------------------------------

void CFormRemovalOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar.WriteObject(m_pUserMask.get());
    ar << static_cast<LONG>(m_bWantFormAlone) << static_cast<LONG>(m_bWantFormRemoved)
       << static_cast<LONG>(m_nPolynomDegree) << static_cast<LONG>(m_nFormToRemove) << m_nFormKind;
    WriteStepList(ar, m_aLevelOperations);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT nSchema = CheckedOperatorSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  m_pUserMask.reset(static_cast<CMask*>(ar.ReadOwnedObject(RUNTIME_CLASS(CMask))));
  // The stored order is form alone, form removed, degree, form.
  LONG n[4] = {};
  ar >> n[0] >> n[1] >> n[2] >> n[3];
  m_bWantFormAlone = n[0] != 0, m_bWantFormRemoved = n[1] != 0;
  m_nPolynomDegree = n[2], m_nFormToRemove = n[3];
  // A schema 1 record ends here; the form kind and the steps keep the values they had.
  if (nSchema < 2) return;
  ar >> m_nFormKind;
  // Reading into a local list means that an exception from the archive leaves the operator's
  // present steps untouched.
  CLevelOpArray steps;
  if (nSchema >= 4) {
    ReadStepList(ar, steps);
  } else if (m_pUserMask && !MaskUsesEveryPoint(*m_pUserMask)) {
    // Older records stand for their user mask by a reference step.
    steps.Add(new CLevelOperation(nullptr, LEVELOP_REFERENCE));
  }
  DeleteAllObjects(m_aLevelOperations);
  for (INT_PTR i = 0; i < steps.GetSize(); ++i) m_aLevelOperations.Add(steps[i]);
  // The 64 spare bytes are part of the record from schema 3 on; skipping them leaves the archive
  // at the start of whatever follows.
  if (nSchema >= 3) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
}

// ---- preparing and defining ------------------------------------------------------------------------

void CFormRemovalOperator::RemoveResult(CKXObject* pResult) {
  // Clears the flag of the result being removed, so that a later run does not make it again. Index
  // 0 is the removed surface when that one is wanted; if the form alone was the single result it
  // also sits at index 0, and the second branch catches it. The lookup has to come before the base
  // call takes the object out.
  const INT_PTR i = FindResult(pResult);
  if (i == 0 && m_bWantFormRemoved)
    m_bWantFormRemoved = FALSE;
  else if (i >= 0 && m_bWantFormAlone)
    m_bWantFormAlone = FALSE;
  COperator::RemoveResult(pResult);
}

BOOL CFormRemovalOperator::InitOperator(BOOL) {
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  const int nx = pInput->GetNx(), ny = pInput->GetNy();
  // The user mask must have the input's dimensions before the steps are replayed on it: a missing
  // one is created with all points in use, and one of another size is resampled.
  if (!m_pUserMask) {
    m_pUserMask = std::make_unique<CMask>(nx, ny);
    m_pUserMask->Fill(MASK_MEASURED);
  } else if (m_pUserMask->GetNx() != nx || m_pUserMask->GetNy() != ny) {
    m_pUserMask.reset(m_pUserMask->Resample(nx, ny, ShowUserMessage));
  }
  // A null return leaves the previous preview mask in place.
  if (CMask* built = BuildMaskFromLevelOperations(pInput, m_aLevelOperations, m_pUserMask.get(), ShowUserMessage))
    m_pPreviewMask.reset(built);
  // The profile settings apply to a plain opening or an operator without a document; in the other
  // modes the values already held, such as those read from the archive, are kept.
  if (!m_pDocument || m_pDocument->m_nOpenMode == OPEN_PLAIN) {
    const bool bProfile = IsProfileInput();
    const WCHAR* s = bProfile ? kFormProfileSection : kFormSurfaceSection;
    m_bWantFormRemoved = ShellGetProfileInt(s, u"WantFormRemoved", 1) != 0;
    m_bWantFormAlone = ShellGetProfileInt(s, u"WantFormAlone", 1) != 0;
    m_nFormToRemove = static_cast<int>(ShellGetProfileInt(s, u"FormToRemove", 0));
    // The cylinder, 2, is accepted for surfaces alone. A stored 2 on a profile, or any value out
    // of range, falls back to the polynomial.
    if (m_nFormToRemove < 0 || m_nFormToRemove > (bProfile ? 1 : 2)) m_nFormToRemove = FORM_POLYNOMIAL;
    m_nPolynomDegree = m_nFormToRemove != FORM_POLYNOMIAL ? 2 : static_cast<int>(ShellGetProfileInt(s, u"PolynomDegree", 2));
    // The upper limit depends on the input: a stored degree of 15 is kept for a profile but
    // becomes 2 for a surface.
    if (m_nPolynomDegree < 0 || m_nPolynomDegree > (bProfile ? 40 : 12)) m_nPolynomDegree = 2;
  }
  return TRUE;
}

BOOL CFormRemovalOperator::DefineOperator(CView* pView) {
  COperatorWaitCursor wait;
  auto* pInput = dynamic_cast<CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  const bool bProfile = IsProfileInput();
  CFormRemovalDialogRecord record(bProfile ? u"C2DFormRemovalDlg" : u"CFormRemovalDlg");
  PrepareDialogRecord(record, *this, pView, pInput);
  record.m_nFormKind = m_nFormKind;
  record.m_nFormToRemove = m_nFormToRemove;
  record.m_bWantFormRemoved = m_bWantFormRemoved;
  record.m_bWantFormAlone = m_bWantFormAlone;
  record.m_nPolynomDegree = m_nPolynomDegree;
  CopyLevelOperations(record.m_Steps);
  if (m_pPreviewMask) record.m_pMask = std::make_unique<CMask>(*m_pPreviewMask);
  // Up to here the record has worked on copies, so a refused dialog leaves the operator's
  // settings, masks and steps as they were.
  if (!OperatorHost().RunDialog(record)) return FALSE;

  if (record.m_pMask) m_pPreviewMask = std::make_unique<CMask>(*record.m_pMask);
  DeleteAllObjects(m_aLevelOperations);
  // The steps are copied once more because the record's destructor deletes its own.
  AppendStepCopies(record.m_Steps, m_aLevelOperations);
  // The dialog gives the radius in the unit of the X axis; the member holds millimetres, which is
  // also what Compute passes to the fits.
  m_dRadius = record.m_dRadius * OperatorMmFactor(pInput->GetLengthUnit(AXIS_X));
  m_nPolynomDegree = record.m_nPolynomDegree;
  m_bWantFormRemoved = record.m_bWantFormRemoved;
  m_bWantFormAlone = record.m_bWantFormAlone;
  m_nFormToRemove = record.m_nFormToRemove;

  // The preview: the form removed first, then the form alone, each when wanted.
  m_bReuseParameters =
      !TakeWantedPreviews(record, m_pPreviewFormRemoved, m_bWantFormRemoved, m_pPreviewFormAlone, m_bWantFormAlone);
  // A set m_bReuseParameters means that RunOperator has to compute. In that case the dialog's text
  // is dropped, and Compute writes a new one from its own polynomial fit.
  m_strFormText = !m_bReuseParameters && m_nFormToRemove == FORM_POLYNOMIAL ? record.m_strFormText : CString();

  const WCHAR* s = bProfile ? kFormProfileSection : kFormSurfaceSection;
  ShellWriteProfileInt(s, u"WantFormRemoved", m_bWantFormRemoved);
  ShellWriteProfileInt(s, u"WantFormAlone", m_bWantFormAlone);
  ShellWriteProfileInt(s, u"FormToRemove", m_nFormToRemove);
  // The degree is saved for a polynomial alone, so choosing a sphere or cylinder does not
  // overwrite the last polynomial degree of the user.
  if (m_nFormToRemove == FORM_POLYNOMIAL) ShellWriteProfileInt(s, u"PolynomDegree", m_nPolynomDegree);
  return TRUE;
}

// ---- running ---------------------------------------------------------------------------------------

BOOL CFormRemovalOperator::Compute(const CKXMatrix16& input) {
  COperatorWaitCursor wait;
  COperatorProgressLevel level;
  const int nx = input.GetNx(), ny = input.GetNy();
  std::unique_ptr<CMask> fit;
  // The preview mask counts only if it matches the input's size. It is copied first, because the
  // input's own unmeasured points are then struck out of the fit mask and the preview mask must
  // not change. Otherwise the input's mask serves, or a full one.
  if (m_pPreviewMask && m_pPreviewMask->GetNx() == nx && m_pPreviewMask->GetNy() == ny) {
    fit = std::make_unique<CMask>(*m_pPreviewMask);
    if (const CMask* own = input.GetMask())
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
          if (own->Cell(x, y) == MASK_NOT_MEASURED) fit->Cell(x, y) = MASK_NOT_MEASURED;
  } else if (input.GetMask()) {
    fit = std::make_unique<CMask>(*input.GetMask());
  } else {
    fit = std::make_unique<CMask>(nx, ny);
    fit->Fill(MASK_MEASURED);
  }
  level.Get().SetStage(m_bWantFormRemoved ? 50.0 : 80.0, 100.0);

  CKXMatrix16* pForm = nullptr;
  int nDone = 0;
  if (m_nFormToRemove == FORM_POLYNOMIAL) {
    const long long nPoints = static_cast<long long>(nx) * ny;
    // The degree stays below the number of points but is at least 1: a five-point profile with
    // degree 40 is fitted with degree 4, and a degree of 0 is raised to 1.
    const int d = static_cast<int>(std::max<long long>(1, std::min<long long>(m_nPolynomDegree, nPoints - 1)));
    CPolynome polynome;
    nDone = FitAndRemoveForm(d, &input, &pForm, fit.get(), &level.Get(), &m_Cramer, &polynome);
    // The members change only when the fit delivered a polynomial, so a failed fit keeps the
    // earlier coefficients.
    if (polynome.IsAllocated()) m_Polynome = polynome;
    if (nDone && polynome.IsAllocated()) m_strFormText = PolynomialFormulaText(polynome, input);
  } else if (IsProfileInput()) {
    nDone = FitAndRemoveSphere(&input, &pForm, m_dRadius, fit.get());
  } else if (m_nFormToRemove == FORM_CIRCLE_OR_SPHERE) {
    nDone = FitAndRemoveSphere3D(&input, &pForm, m_dRadius, fit.get());
  } else {
    nDone = FitAndRemoveCylinder(&input, &pForm, m_dRadius, fit.get());
  }
  // Ownership is taken before the success test, so a matrix handed out by a fit that reports
  // failure is freed too.
  std::unique_ptr<CKXMatrix16> form(pForm);
  if (!nDone || !form) return FALSE;

  std::unique_ptr<CKXMatrix16> removed;
  bool bRejected = false;
  if (m_bWantFormRemoved) {
    // The subtraction needs the form even if the form alone is not wanted, which is why the form
    // is dropped only further down.
    removed.reset(static_cast<CKXMatrix16*>(input.Clone()));
    removed->Subtract(*form);
    // Circles, spheres and cylinders must pass two tests. The first refuses a form whose removal
    // raises the mean absolute deviation of the input over the fit mask.
    if (m_nFormToRemove != FORM_POLYNOMIAL) {
      // A geometric form that explains the surface worse than a plain second-order one is refused.
      bRejected = MaskedMeanAbsoluteDeviation(removed.get(), fit.get()) > MaskedMeanAbsoluteDeviation(&input, fit.get());
      level.Get().SetStage(80.0, 100.0);
      CKXMatrix16* pPolynomial = nullptr;
      if (!FitAndRemoveForm(2, &input, &pPolynomial, fit.get(), &level.Get(), nullptr)) {
        delete pPolynomial;
        return FALSE;
      }
      std::unique_ptr<CKXMatrix16> polynomial(pPolynomial);
      // The second test compares the deviations of the two fitted forms themselves: with 4 for the
      // second-order polynomial, a geometric form of 6 or more is refused.
      if (!polynomial || 1.5 * MaskedMeanAbsoluteDeviation(polynomial.get(), fit.get()) <=
                             MaskedMeanAbsoluteDeviation(form.get(), fit.get()))
        bRejected = true;
    }
    removed->CompactZRange(CurrentComputationContext());
  }
  if (m_bWantFormAlone) {
    form->CompactZRange(CurrentComputationContext());
    form->m_dZOffset = 0.0;
  } else {
    form.reset();
  }
  // A refusal is not an error: the wanted matrices are delivered with all samples at zero and the
  // method still returns TRUE.
  if (bRejected) {
    if (removed) ZeroSamples(*removed);
    if (form) ZeroSamples(*form);
  }
  m_pPreviewFormRemoved = std::move(removed);
  m_pPreviewFormAlone = std::move(form);
  return TRUE;
}

BOOL CFormRemovalOperator::RunOperator() {
  m_lstResults.RemoveAll();
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput || (!m_bWantFormRemoved && !m_bWantFormAlone)) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  try {
    // With the flag clear, the previews taken over from the dialog are used as they stand.
    if (m_bReuseParameters) {
      m_pPreviewFormRemoved.reset();
      m_pPreviewFormAlone.reset();
      // Without usable heights there is nothing to fit, so each wanted result is a plain copy of
      // the input.
      if (pInput->HasNoUsableHeights()) {
        if (m_bWantFormRemoved) m_pPreviewFormRemoved.reset(static_cast<CKXMatrix16*>(pInput->Clone()));
        if (m_bWantFormAlone) m_pPreviewFormAlone.reset(static_cast<CKXMatrix16*>(pInput->Clone()));
      } else if (!Compute(*pInput)) {
        return FALSE;
      }
    }
  } catch (const CException&) {
    return FALSE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  // A wanted matrix that is missing ends the run before anything enters the list, so the list
  // holds either every wanted result or none.
  if ((m_bWantFormRemoved && !m_pPreviewFormRemoved) || (m_bWantFormAlone && !m_pPreviewFormAlone)) return FALSE;
  // Both go in at index 0, the form alone first, so the removed surface ends up in front, as Head
  // and RemoveResult expect.
  if (m_bWantFormAlone) m_lstResults.InsertAt(0, m_pPreviewFormAlone.release());
  if (m_bWantFormRemoved) m_lstResults.InsertAt(0, m_pPreviewFormRemoved.release());
  m_pPreviewFormAlone.reset();
  m_pPreviewFormRemoved.reset();
  return TRUE;
}

// ---- description, thumbnail ------------------------------------------------------------------------

CString CFormRemovalOperator::Head(const CKXObject* pResult) const {
  // Two results are told apart by position. With a single one the flags decide, and they stay
  // right after a removal because RemoveResult clears the flag of what was taken out.
  if (m_lstResults.GetSize() >= 2) return FindResult(pResult) == 0 ? u"Form removed" : u"Form alone";
  return m_bWantFormRemoved ? u"Form removed" : u"Form alone";
}

CString CFormRemovalOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  if (nKind < 1 || nKind > 5) return CString();
  const CString strHead = Head(pResult);
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (m_nFormToRemove == FORM_POLYNOMIAL) {
    CString strOrder;
    strOrder.Format(u"Polynomial of order %d", m_nPolynomDegree);
    // Kind 5 is a table with semicolons between cells. Each line has degree + 2 of them: for
    // degree 2 the heading, the order line, ";x0;x1;x2;" and each row starting "y0;" all have
    // four, which keeps the columns aligned.
    if (nKind == 5) {
      const int d = std::max(m_nPolynomDegree, 0);
      CString str = strHead + u";";
      for (int i = 0; i <= d; ++i) str += u";";
      str += u"\n" + strOrder + u";";
      for (int i = 0; i <= d; ++i) str += u";";
      str += u"\n;";
      for (int i = 0; i <= d; ++i) {
        CString cell;
        cell.Format(u"x%d;", i);
        str += cell;
      }
      str += u"\n";
      if (pInput && pInput->GetNy() >= 2) {
        const double dZStep = pInput->GetStep(AXIS_Z);
        for (int j = 0; j <= d; ++j) {
          CString row;
          row.Format(u"y%d;", j);
          for (int i = 0; i <= d; ++i) {
            CString cell;
            // Powers whose sum exceeds the degree have no coefficient and give an empty cell: with
            // degree 2, row y1 is filled for x0 and x1 and blank for x2.
            if (i + j <= d && m_Polynome.IsAllocated()) cell.Format(u"%.6g", m_Polynome.GetCoefficient(j, i) * dZStep);
            row += cell + u";";
          }
          str += row + u"\n";
        }
      }
      return str;
    }
    CString str = strHead + u" : " + strOrder;
    // Kind 4 includes the formula at any degree; the other kinds add it up to degree 3, if there
    // is one.
    if (nKind == 4 || (!m_strFormText.IsEmpty() && m_nPolynomDegree <= 3)) str += u"\n (" + m_strFormText + u")";
    return str;
  }
  const WCHAR* pszForm = IsProfileInput()                              ? u"Circle of radius "
                         : m_nFormToRemove == FORM_CIRCLE_OR_SPHERE ? u"Sphere of radius "
                                                                     : u"Cylinder of radius ";
  // The radius is held in millimetres: shown in the X axis' own unit.
  return strHead + u" : " + pszForm + (pInput ? FormatLengthInXUnit(m_dRadius, *pInput) : CString());
}

CString CFormRemovalOperator::GetResultName(const CKXObject* pResult) const {
  const CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return COperator::GetResultName(pResult);
  CString strForm;
  if (m_nFormToRemove == FORM_POLYNOMIAL) strForm.Format(u"Polynomial of order %d", m_nPolynomDegree);
  else strForm = IsProfileInput() ? u"Circle" : m_nFormToRemove == FORM_CIRCLE_OR_SPHERE ? u"Sphere" : u"Cylinder";
  return pInput->GetName() + GetNameSeparator() + Head(pResult) + u" : " + strForm;
}

CDIB* CFormRemovalOperator::MakeProfileThumbnail(CBankList* pBank, CDC* pDC, const RECT& rect,
                                                 const CKXPalette* pPalette, int nColor) {
  const auto* p = dynamic_cast<const CKXMatrix16*>(
      pBank && m_aInputIds.GetSize() ? pBank->FindStudiableById(static_cast<int>(m_aInputIds[0])) : nullptr);
  // Without two masks of equal size there is nothing to combine, and the base draws with the
  // preview mask as it is.
  if (!m_pPreviewMask || !p || !p->GetMask() || p->GetMask()->GetNx() != m_pPreviewMask->GetNx() ||
      p->GetMask()->GetNy() != m_pPreviewMask->GetNy())
    return COperator::MakeProfileThumbnail(pBank, pDC, rect, pPalette, nColor);
  // The base draws the preview mask over the profile: for the drawing, the zone without the points
  // the profile does not measure.
  auto zone = std::make_unique<CMask>(*m_pPreviewMask);
  zone->ReplaceWhereOtherEquals(*p->GetMask(), MASK_NOT_MEASURED, MASK_NOT_MEASURED);
  // The base finds the mask through the operator, so the reduced zone takes the member's place
  // while it draws. Both the normal path and the catch block swap it back; without the latter an
  // exception would leave the operator with the reduced zone as its fit mask.
  std::swap(zone, m_pPreviewMask);
  CDIB* dib = nullptr;
  try {
    dib = COperator::MakeProfileThumbnail(pBank, pDC, rect, pPalette, nColor);
  } catch (...) {
    std::swap(zone, m_pPreviewMask);
    throw;
  }
  std::swap(zone, m_pPreviewMask);
  return dib;
}

CDIB* CFormRemovalOperator::MakeSurfaceThumbnail(CBankList* pBank, const RECT&, const CKXPalette* pPalette,
                                                 int nNonMeasuredColor) {
  const auto* p = dynamic_cast<const CKXMatrix16*>(
      pBank && m_aInputIds.GetSize() ? pBank->FindStudiableById(static_cast<int>(m_aInputIds[0])) : nullptr);
  if (!p || p->GetStudiableType() != STUDIABLE_SURFACE) return nullptr;
  // A preview mask of another size than the surface is left out of the image instead of being laid
  // over the wrong points.
  const CMask* preview = m_pPreviewMask && m_pPreviewMask->GetNx() == p->GetNx() && m_pPreviewMask->GetNy() == p->GetNy()
                             ? m_pPreviewMask.get()
                             : nullptr;
  return MakeTwoHalfSurfaceImage(p, preview, p->GetMask(), pPalette, nNonMeasuredColor);
}
