/*
 * Builds a series out of the input and of profiles or surfaces with the same geometry that stand
 * earlier in the bank. m_aCandidates lists what can be added and m_aSelection holds positions in
 * that list, so code that rebuilds or shortens the list must also move the selection.
 * DefineOperator prepares m_pSeries and runs the dialog; RunOperator rebuilds the series or takes
 * the prepared one, sets its T axis and hands it to the results. An old-style list read from an
 * archive has to pass through RestoreOldList before the selection means anything.
 */
#include "SeriesAdditionOperator.h"

#include <algorithm>
#include <new>

#include "BankItem.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "OperatorRunSupport.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SeriesKernels.h"
#include "SpyLog.h"
#include "Utilities.h"
#include "resource.h"

IMPLEMENT_SERIAL(CSeriesProfileAdditionOperator, COperator,
                 CSeriesProfileAdditionOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kAdditionSection = u"Dialogs\\ProfileSeriesAddition";

// The geometry a candidate must share with the reference.
struct TGeometry {
  // The Y values stay 0 for a profile. An ny of -1 remains when the input series has no reference
  // member, and it keeps profiles from matching.
  double dXLength = 0.0, dXStep = 0.0, dYLength = 0.0, dYStep = 0.0;
  int ny = -1;
};

// A length counts intervals, not points: 1001 points at a step of 0.5 give 500.
TGeometry GeometryOf(const CKXMatrix16& m) {
  TGeometry g;
  g.dXStep = m.GetStepMm(AXIS_X);
  g.dXLength = (m.GetNx() - 1) * g.dXStep;
  g.ny = m.GetNy();
  if (g.ny != 1) {
    g.dYStep = m.GetStepMm(AXIS_Y);
    g.dYLength = (g.ny - 1) * g.dYStep;
  }
  return g;
}

// Length and step must both agree, since either one alone would let through a different number of
// points. A profile matches only a profile; for two surfaces the Y axis is compared as well.
bool Offered(const TGeometry& ref, const CKXMatrix16& m) {
  const int nType = m.GetStudiableType();
  if (nType != STUDIABLE_PROFILE && nType != STUDIABLE_SURFACE) return false;
  const TGeometry g = GeometryOf(m);
  if (!IsNearlyEqual(g.dXLength, ref.dXLength) || !IsNearlyEqual(g.dXStep, ref.dXStep)) return false;
  if (g.ny == 1 || ref.ny == 1) return g.ny == 1 && ref.ny == 1;
  return IsNearlyEqual(g.dYLength, ref.dYLength) && IsNearlyEqual(g.dYStep, ref.dYStep);
}

// Members of one series share its bank id, so only the index tells them apart; for other kinds the
// index is ignored.
bool SameCandidate(const CInserableProfil& a, const CInserableProfil& b) {
  return a.nKind == b.nKind && a.nBankId == b.nBankId &&
         (a.nKind != CInserableProfil::KIND_SERIES_MEMBER || a.nSeriesIndex == b.nSeriesIndex);
}

}  // namespace

CSeriesProfileAdditionOperator::CSeriesProfileAdditionOperator() = default;

CSeriesProfileAdditionOperator::CSeriesProfileAdditionOperator(UINT nInputId) : COperator(nInputId) {
  m_bUseTAxis = ShellGetProfileInt(kAdditionSection, u"m_bUseTAxis", 0) != 0;
  m_dTSpacing = ReadUserRegistryDouble(kAdditionSection, u"m_dTSpacing", 1.0);
  m_sTUnit = ShellGetProfileString(kAdditionSection, u"m_sTUnit", u"");
}

CSeriesProfileAdditionOperator::~CSeriesProfileAdditionOperator() = default;

void CSeriesProfileAdditionOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_bUseTAxis) << m_dTSpacing << m_sTUnit;
    ar << static_cast<LONG>(m_aCandidates.size());
    // A studiable that the bank does not know is written with id 0, and a candidate without a
    // studiable pointer keeps the id it has.
    for (const CInserableProfil& c : m_aCandidates) {
      // The id of the entry that holds the studiable now, so that stored ids follow the bank.
      const int id = m_pBank && c.pStudiable ? std::max(m_pBank->GetIdOfStudiable(c.pStudiable), 0) : c.pStudiable ? 0 : c.nBankId;
      ar << static_cast<LONG>(c.nKind) << static_cast<LONG>(id);
      // The index makes this record 12 bytes long instead of 8, and the reader decides by the same
      // kind whether to expect it.
      if (c.nKind == CInserableProfil::KIND_SERIES_MEMBER) ar << static_cast<LONG>(c.nSeriesIndex);
    }
    ar << static_cast<LONG>(m_aSelection.size());
    for (int i : m_aSelection) ar << static_cast<LONG>(i);
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  const UINT nSchema = operator_support::ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  // Before schema 10 the old list stood ahead of the T axis values and there were no candidates.
  // It is only flagged here, because converting it needs the bank.
  if (nSchema < 10) {
    m_OldList.Serialize(ar);
    m_bOldList = TRUE;
  }
  LONG bUse = 0;
  ar >> bUse >> m_dTSpacing >> m_sTUnit;
  m_bUseTAxis = bUse != 0;
  if (nSchema >= 10) {
    LONG nCandidates = 0;
    ar >> nCandidates;
    // Counts are outside input: a candidate takes at least eight bytes, a selection entry four.
    if (nCandidates < 0) AfxThrowArchiveException(CArchiveException::badIndex);
    // The check comes before the allocation, so a false count cannot ask for huge memory:
    // 1,000,000 candidates need 8,000,000 bytes still to read. The 64-bit product cannot overflow.
    ar.CheckRemaining(static_cast<ULONGLONG>(nCandidates) * 8);
    std::vector<CInserableProfil> candidates(static_cast<size_t>(nCandidates));
    for (CInserableProfil& c : candidates) {
      LONG nKind = 0, nId = 0;
      ar >> nKind >> nId;
      c.nKind = nKind;
      c.nBankId = nId;
      if (c.nKind == CInserableProfil::KIND_SERIES_MEMBER) {
        LONG nIndex = 0;
        ar >> nIndex;
        c.nSeriesIndex = nIndex;
      }
    }
    LONG nSelected = 0;
    ar >> nSelected;
    if (nSelected < 0) AfxThrowArchiveException(CArchiveException::badIndex);
    ar.CheckRemaining(static_cast<ULONGLONG>(nSelected) * 4);
    std::vector<int> selection(static_cast<size_t>(nSelected));
    for (int& i : selection) {
      LONG n = 0;
      ar >> n;
      // A selection entry names a candidate.
      if (n < 0 || n >= nCandidates) AfxThrowArchiveException(CArchiveException::badIndex);
      i = n;
    }
    // Both lists are replaced together after the last entry has been read, so an exception on the
    // way leaves the former pair intact.
    m_aCandidates = std::move(candidates);
    m_aSelection = std::move(selection);
  }
  model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
  m_bReuseParameters = TRUE;
}

BOOL CSeriesProfileAdditionOperator::InitOperator(BOOL) {
  if (!m_bInputTypeKnown) DetermineInputType();
  m_bInitialised = TRUE;
  return TRUE;
}

// Lists the matching bank entries in bank order, then every member of the input when that is a
// series. Members carry the id of the series and their index in it. Without a bank, or with an
// input that is neither matrix nor series, the list is empty.
std::vector<CInserableProfil> CSeriesProfileAdditionOperator::BuildCandidates() const {
  std::vector<CInserableProfil> out;
  const CKXObject* pReference = GetInputStudiable(0);
  const auto* pSeries = dynamic_cast<const CKXMatrix16Series*>(pReference);
  TGeometry ref;
  if (const auto* m = dynamic_cast<const CKXMatrix16*>(pReference)) {
    ref = GeometryOf(*m);
  } else if (pSeries && pSeries->GetReferenceMember()) {
    ref = GeometryOf(*pSeries->GetReferenceMember());
  } else if (!pSeries) {
    return out;
  }
  if (!m_pBank) return out;
  for (POSITION pos = m_pBank->GetHeadPosition(); pos;) {
    auto* item = static_cast<CBankItem*>(m_pBank->GetNext(pos));
    if (!item) continue;
    // The walk ends at this operator's own entry, so its result and whatever follows it are not
    // offered.
    if (item->m_pOperator == this) break;
    const auto* m = dynamic_cast<const CKXMatrix16*>(item->m_pStudiable);
    if (!m || !Offered(ref, *m)) continue;
    CInserableProfil c;
    c.nKind = CInserableProfil::KIND_PROFILE;
    c.nBankId = item->m_nId;
    c.pStudiable = item->m_pStudiable;
    c.nSeriesIndex = -1;
    out.push_back(c);
  }
  if (pSeries) {
    const int id = m_pBank->GetIdOfStudiable(pSeries);
    for (INT_PTR k = 0; k < pSeries->GetMemberArraySize(); ++k) {
      CInserableProfil c;
      c.nKind = CInserableProfil::KIND_SERIES_MEMBER;
      c.nBankId = id;
      c.pStudiable = const_cast<CKXMatrix16Series*>(pSeries);
      c.nSeriesIndex = static_cast<int>(k);
      out.push_back(c);
    }
  }
  return out;
}

// Rebuilds the candidates and carries the selection over by identity instead of position. If the
// former ids were 2 and 5 with position 1 selected, and the new ones are 2, 3 and 5, the selection
// becomes 2. Entries without a counterpart drop out.
void CSeriesProfileAdditionOperator::ActualizeArrays() {
  const std::vector<CInserableProfil> former = m_aCandidates;
  m_aCandidates = BuildCandidates();
  std::vector<int> selection;
  for (int i : m_aSelection) {
    if (i < 0 || static_cast<size_t>(i) >= former.size()) continue;
    for (size_t j = 0; j < m_aCandidates.size(); ++j)
      if (SameCandidate(former[static_cast<size_t>(i)], m_aCandidates[j])) {
        selection.push_back(static_cast<int>(j));
        break;
      }
  }
  if (selection.empty() && !m_aCandidates.empty()) {
    selection.push_back(0);
    SpyLogPrintf(u"WARNING: CSeriesProfileAdditionOperator::ActualizeArrays(), no profile to extract so one profile has been forced.\n");
  }
  if (m_aInputIds.GetSize() > 0) {
    auto isInput = [&](int id) {
      for (INT_PTR k = 0; k < m_aInputIds.GetSize(); ++k)
        if (static_cast<int>(m_aInputIds[k]) == id) return true;
      return false;
    };
    // With inputs known, a single profile or surface stays selected only if it is one of them;
    // series members are not tested.
    std::erase_if(selection, [&](int j) {
      const CInserableProfil& c = m_aCandidates[static_cast<size_t>(j)];
      return c.nKind == CInserableProfil::KIND_PROFILE && !isInput(c.nBankId);
    });
  }
  m_aSelection = std::move(selection);
}

// Looks the studiable up again by bank id, because the pointer held in the candidate may be out of
// date or, after loading, not set. A position outside the list throws.
CKXObject* CSeriesProfileAdditionOperator::GetCandidateStudiable(int i) {
  if (i < 0 || static_cast<size_t>(i) >= m_aCandidates.size()) AfxThrowInvalidArgException();
  CInserableProfil& c = m_aCandidates[static_cast<size_t>(i)];
  c.pStudiable = m_pBank ? m_pBank->FindStudiableById(c.nBankId) : nullptr;
  return GetInsertableProfile(c);
}

// The order of the selection becomes the order of the members. Each is cloned, so the bank's
// objects stay out of the new series, and one that cannot be found makes the whole build return
// null.
std::unique_ptr<CKXMatrix16Series> CSeriesProfileAdditionOperator::BuildSeriesFromSelection() {
  auto series = std::make_unique<CKXMatrix16Series>(static_cast<int>(m_aSelection.size()));
  if (const auto* input = dynamic_cast<const CKXMatrix16Series*>(GetInputStudiable(0))) CopyStudiableInfoToSeries(*input, *series);
  for (size_t i = 0; i < m_aSelection.size(); ++i) {
    const auto* m = dynamic_cast<const CKXMatrix16*>(GetCandidateStudiable(m_aSelection[i]));
    if (!m) return nullptr;
    series->SetMember(static_cast<int>(i), static_cast<CKXMatrix16*>(m->Clone()));
  }
  // Has to wait until all members are in place.
  RecomputeSeries(*series);
  return series;
}

// Converts the old list into candidates and a selection. The flag and the list are cleared only at
// the end, so after a failed conversion both are still there for another try.
BOOL CSeriesProfileAdditionOperator::RestoreOldList() {
  if (!m_pBank) return FALSE;
  std::vector<TBankItem> bank;
  for (POSITION pos = m_pBank->GetHeadPosition(); pos;) {
    auto* item = static_cast<CBankItem*>(m_pBank->GetNext(pos));
    if (item) bank.push_back({item->m_nId, item->m_pStudiable});
  }
  std::vector<CInserableProfil> converted;
  try {
    converted = BuildInsertableProfiles(GetInputStudiable(0), bank, m_OldList);
  } catch (const CException&) {
    return FALSE;
  }
  m_aCandidates = BuildCandidates();
  m_aSelection.clear();
  for (const CInserableProfil& e : converted)
    for (size_t j = 0; j < m_aCandidates.size(); ++j)
      if (m_aCandidates[j].nBankId == e.nBankId &&
          (e.nKind != CInserableProfil::KIND_SERIES_MEMBER || m_aCandidates[j].nSeriesIndex == e.nSeriesIndex)) {
        m_aSelection.push_back(static_cast<int>(j));
        break;
      }
  m_bOldList = FALSE;
  m_OldList.DeleteAll();
  return TRUE;
}

// With the option off, the series keeps the axis it has. Step and length get the same unit, hence
// the ratio of 1.
void CSeriesProfileAdditionOperator::ApplyTAxis(CKXMatrix16Series& series) const {
  if (!m_bUseTAxis) return;
  series.m_dSeriesStep = m_dTSpacing;
  series.m_strSeriesStepUnit = m_sTUnit;
  series.m_strSeriesLengthUnit = m_sTUnit;
  series.m_dSeriesRatio = 1.0;
}

BOOL CSeriesProfileAdditionOperator::DefineOperator(CView* pView) {
  CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return FALSE;
  // First definition: the series starts as a copy of the input, a single profile or surface
  // becoming a series of one.
  if (m_aSelection.empty() && !m_bOldList) {
    if (auto* s = dynamic_cast<CKXMatrix16Series*>(pInput)) {
      m_pSeries.reset(static_cast<CKXMatrix16Series*>(s->Clone()));
    } else if (auto* m = dynamic_cast<CKXMatrix16*>(pInput)) {
      m_pSeries = std::make_unique<CKXMatrix16Series>(1);
      m_pSeries->SetMember(0, static_cast<CKXMatrix16*>(m->Clone()));
      m_pSeries->UpdateReferenceMember();
      m_pSeries->UpdateSummaryMatrix();
    } else {
      return FALSE;
    }
    m_aCandidates = BuildCandidates();
    // Selects what belongs to the first input. For a series with id 4 and three members, all three
    // carry id 4 and are selected.
    for (size_t j = 0; j < m_aCandidates.size(); ++j)
      if (m_aInputIds.GetSize() > 0 && m_aCandidates[j].nBankId == static_cast<int>(m_aInputIds[0]))
        m_aSelection.push_back(static_cast<int>(j));
  } else {
    if (m_bOldList && !RestoreOldList()) return FALSE;
    // On reapplying, the bank may differ from the one the candidates were listed from, so they are
    // matched anew before the series is built.
    if (operator_support::IsReapplying(m_pDocument)) ActualizeArrays();
    m_pSeries = BuildSeriesFromSelection();
    if (!m_pSeries) return FALSE;
  }
  const WCHAR* pszDialog = nullptr;
  switch (m_nInputType) {
    case OPERATOR_INPUT_PROFILE:
    case OPERATOR_INPUT_PROFILE_SERIES:
      pszDialog = u"CSeriesProfileAdditionDlg";
      break;
    case OPERATOR_INPUT_SURFACE:
    case OPERATOR_INPUT_SURFACE_SERIES:
      pszDialog = u"CSeriesSurfaceAdditionDlg";
      break;
    default:
      return FALSE;
  }
  CSeriesAdditionDialogRecord record(pszDialog);
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = operator_support::IsReapplying(m_pDocument);
  record.m_pInput = pInput;
  record.m_bUseTAxis = m_bUseTAxis;
  record.m_dTSpacing = m_dTSpacing;
  record.m_sTUnit = m_sTUnit;
  const auto* pSeriesInput = dynamic_cast<const CKXMatrix16Series*>(pInput);
  // An input series that already has a step unit keeps the T axis from being edited.
  record.m_bTAxisEditable = !(pSeriesInput && !pSeriesInput->m_strSeriesStepUnit.IsEmpty());
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_bUseTAxis = record.m_bUseTAxis;
  m_dTSpacing = record.m_dTSpacing;
  m_sTUnit = record.m_sTUnit;
  ShellWriteProfileInt(kAdditionSection, u"m_bUseTAxis", m_bUseTAxis ? 1 : 0);
  CRegistryHelpers::WriteUserRegistryDouble(kAdditionSection, u"m_dTSpacing", m_dTSpacing);
  ShellWriteProfileString(kAdditionSection, u"m_sTUnit", m_sTUnit);
  if (m_pSeries) ApplyTAxis(*m_pSeries);
  return TRUE;
}

BOOL CSeriesProfileAdditionOperator::RunOperator() {
  m_lstResults.RemoveAll();
  if (m_aInputIds.GetSize() == 0) return FALSE;
  if (!m_bInitialised) InitOperator(FALSE);
  try {
    if (m_bReuseParameters) {
      if (m_bOldList && !RestoreOldList()) AfxThrowMemoryException();
      if (operator_support::IsReapplying(m_pDocument)) ActualizeArrays();
      m_pSeries = BuildSeriesFromSelection();
    } else {
      // The inputs become what the selection uses: the series first when a member of it is chosen.
      CUIntArray inputs;
      bool bSeries = false;
      int nSeriesId = 0;
      // Two selected members of series 5 and profile 2 give the inputs 5, 2: the series is entered
      // once and goes to the front.
      for (int j : m_aSelection) {
        const CInserableProfil& c = m_aCandidates[static_cast<size_t>(j)];
        if (c.nKind == CInserableProfil::KIND_PROFILE) {
          inputs.Add(static_cast<UINT>(c.nBankId));
        } else if (!bSeries) {
          bSeries = true;
          nSeriesId = c.nBankId;
        }
      }
      if (bSeries) inputs.InsertAt(0, static_cast<UINT>(nSeriesId));
      if (inputs.GetSize() > 0) {
        m_aInputIds.Copy(inputs);
        m_nInputId = m_aInputIds[0];
      }
      auto isInput = [&](int id) {
        for (INT_PTR k = 0; k < m_aInputIds.GetSize(); ++k)
          if (static_cast<int>(m_aInputIds[k]) == id) return true;
        return false;
      };
      std::vector<CInserableProfil> kept;
      // Keeps only the candidates that are inputs, with nReserved as the map from old to new
      // position. For ids 2, 3 and 5 with inputs 2 and 5 it holds 0, -1 and 1, so a selected
      // position 2 becomes 1. The selection has to be translated before the shortened list
      // replaces the old one.
      for (CInserableProfil& c : m_aCandidates) {
        c.nReserved = isInput(c.nBankId) ? static_cast<int>(kept.size()) : -1;
        if (c.nReserved >= 0) kept.push_back(c);
      }
      for (int& j : m_aSelection) j = m_aCandidates[static_cast<size_t>(j)].nReserved;
      m_aCandidates = std::move(kept);
    }
    // A missing series is thrown as an exception so that it takes the same way out as the other
    // failures.
    if (!m_pSeries) AfxThrowMemoryException();
  } catch (const CException&) {
    m_pSeries.reset();
    return FALSE;
  } catch (const std::bad_alloc&) {
    m_pSeries.reset();
    return FALSE;
  }
  ApplyTAxis(*m_pSeries);
  m_lstResults.Add(m_pSeries.release());
  return TRUE;
}

CString CSeriesProfileAdditionOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  const auto* s = dynamic_cast<const CKXMatrix16Series*>(pResult);
  if (!s) return CString();
  // One row in the reference means the series is made of profiles.
  const bool bProfiles = s->GetReferenceNy() == 1;
  return operator_support::DescribeByKind(nKind, bProfiles ? IDS_SERIES_ADDITION_PROFILES : IDS_SERIES_ADDITION_SURFACES, bProfiles ? IDS_SERIES_ADDED_PROFILES : IDS_SERIES_ADDED_SURFACES);
}

// Drops the candidates of the removed entry and closes the gap in positions and ids. With ids 2, 4
// and 5 and positions 0 and 2 selected, removing 4 leaves the ids 2 and 4 and the selection 0 and
// 1.
void CSeriesProfileAdditionOperator::OnStudiableRemoved(int nId) {
  std::vector<int> removed;
  for (size_t j = 0; j < m_aCandidates.size(); ++j)
    if (m_aCandidates[j].nBankId == nId) removed.push_back(static_cast<int>(j));
  std::erase_if(m_aSelection, [&](int j) { return std::find(removed.begin(), removed.end(), j) != removed.end(); });
  // Going from the back keeps the positions still to be erased valid.
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
    m_aCandidates.erase(m_aCandidates.begin() + *it);
    for (int& j : m_aSelection)
      if (j > *it) --j;
  }
  for (CInserableProfil& c : m_aCandidates)
    if (c.nBankId > nId) {
      --c.nBankId;
      c.nReserved = -1;
    }
}

void CSeriesProfileAdditionOperator::OnStudiableInserted(int nId) {
  // The selection still refers to this former list, whose ids are needed after the rebuild.
  const std::vector<CInserableProfil> former = m_aCandidates;
  m_aCandidates = BuildCandidates();
  // An equal count is taken to mean that the new entry is no candidate, so the selected positions
  // stay as they are.
  if (m_aCandidates.size() == former.size()) return;
  for (int& j : m_aSelection)
    if (j >= 0 && static_cast<size_t>(j) < former.size() && former[static_cast<size_t>(j)].nBankId >= nId) ++j;
}
