/*
 * Builds a disc map of the change between two scans of a wafer. DefineOperator fixes the inputs in
 * the order pre-scan, post-scan, which RunOperator and GetResultName rely on. RunOperator splits
 * both discs into series of meridians, replaces each pre-scan meridian by its form difference
 * where one can be made, and turns the series back into a disc. The polynomial order travels
 * through the archive, the registry and the dialog, and is limited only when the map is computed.
 */
#include "StressOperator.h"

#include <algorithm>
#include <memory>
#include <new>

#include "BankItem.h"
#include "DiscKernels.h"
#include "DiscMatrix.h"
#include "FormFit.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "LineCorrection.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "OperatorRunSupport.h"
#include "ProfileAccess.h"
#include "SeriesKernels.h"
#include "resource.h"
#include "ComputationContext.h"

IMPLEMENT_SERIAL(CStressOperator, COperator, CStressOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kStressSection = u"Dialogs\\StressOp";
constexpr int kStressReserve = 48;

// The difference of the two forms of one meridian, levelled on its outer 5 % at each end; null when
// a form cannot be fitted or the difference cannot be levelled.
std::unique_ptr<CKXMatrix16> MeridianDifference(int nDegree, const CKXMatrix16& pre, const CKXMatrix16& post) {
  // The fit returns its form through a raw pointer. Each one goes into a unique_ptr before the
  // result is tested, so a form is freed even when the code then throws.
  CKXMatrix16* pFormPre = nullptr;
  CKXMatrix16* pFormPost = nullptr;
  const int okPre = FitAndRemoveForm(nDegree, &pre, &pFormPre, nullptr, nullptr, nullptr);
  std::unique_ptr<CKXMatrix16> formPre(pFormPre);
  // A failed fit throws and so ends the whole loop in RunOperator, whereas a null return costs
  // only the one meridian.
  if (!okPre || !formPre) AfxThrowMemoryException();
  const int okPost = FitAndRemoveForm(nDegree, &post, &pFormPost, nullptr, nullptr, nullptr);
  std::unique_ptr<CKXMatrix16> difference(pFormPost);
  if (!okPost || !difference) AfxThrowMemoryException();
  // Forms of other steps or sizes cannot be subtracted sample by sample.
  if (!difference->Subtract(*formPre)) return nullptr;
  // The subtraction worked in place, so the matrix now holds post minus pre: a positive height
  // means the later form is higher.
  const int nx = difference->GetNx();
  // Only the two end bands count for the levelling. With nx = 1000, c is 50 and samples 0 to 49
  // and 950 to 999 are measured. Below 20 samples c is 0 and no point is left as measured.
  const int c = nx * 5 / 100;
  CMask bands(nx, 1);
  bands.Fill(MASK_NOT_MEASURED);
  for (int i = 0; i < nx; ++i) bands.Cell(i, 0) = i < c || i >= nx - c ? MASK_MEASURED : MASK_NOT_MEASURED;
  if (!LevelMatrix16InPlace(difference.get(), &bands)) return nullptr;
  difference->RecomputeZRange();
  return difference;
}

// The meridian as non-measured points.
void MakeNonMeasured(CKXMatrix16& m) {
  auto* mask = new CMask(m.GetNx(), m.GetNy());
  mask->Fill(MASK_NOT_MEASURED);
  m.SetMask(mask);
  // The old pre-scan heights are cleared as well, so that none of them stays in the samples under
  // the mask.
  std::fill_n(m.GetSamples(), m.GetSampleCount(), 0);
  m.RecomputeZRange();
}

}  // namespace

void CStressOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_nPolynomeDegree);
    model_archive::WriteZeros(ar, kStressReserve);
    return;
  }
  // The schema comes from the archive whatever the document's version.
  const UINT nSchema = ar.GetObjectSchema();
  // The schema has to be fetched before SerializeClass, which replaces the archive's current
  // schema with that of the base class. Zero or a newer schema is refused before any member is
  // read.
  if (nSchema == 0 || nSchema > CURRENT_SCHEMA) AfxThrowArchiveException(CArchiveException::badSchema);
  ar.SerializeClass(RUNTIME_CLASS(COperator));
  COperator::Serialize(ar);
  // The reserved block differs in size between the schemas, so each branch skips its own. Schema 1
  // has no order and leaves the member as constructed.
  if (nSchema > 1) {
    LONG nDegree = 0;
    ar >> nDegree;
    m_nPolynomeDegree = nDegree;
    model_archive::SkipBytes(ar, kStressReserve, CArchiveException::endOfFile);
  } else {
    model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
  }
}

BOOL CStressOperator::InitOperator(BOOL bRead) {
  if (!m_pBank || m_pBank->CountItemsOfType(STUDIABLE_DISC) < 2) return FALSE;
  if (bRead) m_nPolynomeDegree = static_cast<int>(ShellGetProfileInt(kStressSection, u"PolynomeDegree", 5));
  return TRUE;
}

BOOL CStressOperator::DefineOperator(CView* pView) {
  CStressDialogRecord record;
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = operator_support::IsReapplying(m_pDocument);
  record.m_pInput = GetInputStudiable(0);
  record.m_nPolynomeDegree = m_nPolynomeDegree;
  record.m_pPreScan = GetInputStudiable(0);
  record.m_pPostScan = GetInputStudiable(1);
  if (!OperatorHost().RunDialog(record)) return FALSE;
  // Stored settings name no post-scan: the latest other meridian disc of the bank is the scan after.
  if (!record.m_pPostScan && m_pBank)
    for (INT_PTR i = m_pBank->GetCount() - 1; i >= 0 && !record.m_pPostScan; --i) {
      const CBankItem* item = m_pBank->GetItemAt(i);
      CKXObject* s = item ? item->m_pStudiable : nullptr;
      if (s && s != record.m_pPreScan && s->GetStudiableType() == STUDIABLE_DISC) record.m_pPostScan = s;
    }
  // The order matters: input 0 is read as the scan before and input 1 as the scan after.
  operator_support::SetInputsFromStudiables(*this, {record.m_pPreScan, record.m_pPostScan});
  m_nPolynomeDegree = record.m_nPolynomeDegree;
  // InitOperator reads this value back as the starting order of the next operator.
  ShellWriteProfileInt(kStressSection, u"PolynomeDegree", m_nPolynomeDegree);
  return TRUE;
}

BOOL CStressOperator::RunOperator() {
  m_lstResults.RemoveAll();
  const auto* pPre = dynamic_cast<const CDiscMatrix*>(GetInputStudiable(0));
  const auto* pPost = dynamic_cast<const CDiscMatrix*>(GetInputStudiable(1));
  if (!pPre || !pPost) return FALSE;
  COperatorWaitCursor wait;
  // Meridians are the rows of a STUDIABLE_DISC matrix and the columns of any other disc matrix.
  auto meridians = [](const CDiscMatrix* d) { return d->GetStudiableType() == STUDIABLE_DISC ? d->GetNy() : d->GetNx(); };
  // Meridians are paired by index, so discs with different counts cannot be compared.
  if (meridians(pPre) != meridians(pPost)) return FALSE;
  // A stored order is outside input: the fit takes 0 .. 20.
  const int nDegree = std::clamp(m_nPolynomeDegree, 0, 20);
  std::unique_ptr<CDiscMatrix> map;
  if (!operator_support::RunGuarded([&]() -> BOOL {
        std::unique_ptr<CKXMatrix16Series> sa = DiscToSeries(pPre, CurrentComputationContext()), sb = DiscToSeries(pPost, CurrentComputationContext());
        if (!sa || !sb) return FALSE;
        const INT_PTR nb = sb->GetMemberArraySize();
        for (INT_PTR i = 0; i < sa->GetMemberArraySize(); ++i) {
          CKXMatrix16* pa = sa->GetMember(i);
          // The index is held at the last post-scan member: with 8 of them, indices 8 and 9 would
          // both use member 7. An empty series gives null.
          const CKXMatrix16* pb = nb > 0 ? sb->GetMember(std::min(i, nb - 1)) : nullptr;
          if (!pa || !pb) continue;
          std::unique_ptr<CKXMatrix16> d = MeridianDifference(nDegree, *pa, *pb);
          if (d) {
            // The first series is both source and destination. The difference takes the place of
            // the member that pa pointed to, so pa must not be used after this.
            sa->SetMember(static_cast<int>(i), d.release());
          } else {
            // A meridian that cannot be levelled is no part of the map.
            MakeNonMeasured(*pa);
          }
        }
        // The members have changed, so the series is recomputed before its profiles are centred,
        // and only the centred series becomes a disc.
        RecomputeSeries(*sa);
        CentreSeriesProfiles(4, sa.get());
        map = MakeDiscMatrixIfPolar(sa.get());
        if (!map) return FALSE;
        map->m_bZAbsolute = TRUE;
        map->RecomputeZRange();
        map->CompactZRange(CurrentComputationContext());
        return TRUE;
      }))
    return FALSE;
  m_lstResults.Add(map.release());
  return TRUE;
}

CString CStressOperator::GetDescription(int nKind, const CKXObject*) const {
  // Kind 1 names the operation and kind 2 the result, which GetResultName appends to the scan
  // names. Kinds 3 to 5 are deliberately empty, and other values give the unknown text.
  if (nKind == 1) return LoadStringById(IDS_STRESS);
  if (nKind == 2) return LoadStringById(IDS_STRESS_DIFFERENCE_MAP);
  if (nKind >= 3 && nKind <= 5) return CString();
  return LoadStringById(IDS_OPERATOR_UNKNOWN);
}

CString CStressOperator::GetResultName(const CKXObject* pResult) const {
  const auto* pPre = dynamic_cast<const CDiscMatrix*>(GetInputStudiable(0));
  const auto* pPost = dynamic_cast<const CDiscMatrix*>(GetInputStudiable(1));
  if (!pPre || !pPost) return CString();
  return pPre->GetName() + u"&" + pPost->GetName() + GetNameSeparator() + GetDescription(2, pResult);
}
