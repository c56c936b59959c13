/*
 * Stores a user's insertions and removals of profiles and replays them on an input to get the
 * ordered entries of a new series. The replay starts from the input's own profiles, gathers the
 * bank profiles that match them in length and step, then applies the edits in list order. Indexes
 * in an edit refer to the state at its turn, so the order of the edits must be kept.
 */
#include "ProfileSeriesEdits.h"

#include "Archive.h"
#include "Exceptions.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"

IMPLEMENT_SERIAL(CAddAndRemoveProfileInSeries, CObject, 1)
IMPLEMENT_SERIAL(CProfileSeriesList, CObList, 0)

namespace {
constexpr UINT kReservedBytes = 64;
}

void CAddAndRemoveProfileInSeries::Serialize(CArchive& ar) {
  BYTE reserved[kReservedBytes] = {};
  if (ar.IsStoring()) {
    ar << m_nAction << m_nSourceIndex << m_nTargetPosition << m_nSourceKind << m_nCandidateIndex;
    ar.Write(reserved, kReservedBytes);
  } else {
    ar >> m_nAction >> m_nSourceIndex >> m_nTargetPosition >> m_nSourceKind >> m_nCandidateIndex;
    ar.EnsureRead(reserved, kReservedBytes);
  }
}

CProfileSeriesList::~CProfileSeriesList() { DeleteAll(); }

void CProfileSeriesList::DeleteAll() {
  // GetNext moves pos on before the edit is deleted. The nodes still hold the deleted pointers
  // until RemoveAll, so both steps belong together.
  for (POSITION pos = GetHeadPosition(); pos;) delete GetNext(pos);
  RemoveAll();
}

void CProfileSeriesList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    CObList::Serialize(ar);
    return;
  }
  // Only edits are accepted, each a new object of its own: the replay relies on the class, and the
  // list deletes what it holds.
  DeleteAll();
  const DWORD_PTR n = ar.ReadCountChecked(2);
  for (DWORD_PTR k = 0; k < n; ++k) {
    CObject* p = ar.ReadObject(RUNTIME_CLASS(CAddAndRemoveProfileInSeries));
    // Null references are skipped, so the list can end up shorter than the archived count.
    if (p == nullptr) continue;
    // A back-reference in the archive returns an object already read. Adding it again would make
    // DeleteAll delete it twice, so the load is refused; the object itself stays owned by the
    // list.
    for (POSITION pos = GetHeadPosition(); pos;)
      if (GetNext(pos) == p) AfxThrowArchiveException(CArchiveException::badIndex);
    AddTail(p);
  }
}

namespace {

// Samples span one interval fewer than their number: 5 samples at 0.5 mm give 2.0 mm.
double LengthMm(const CKXMatrix16& m) { return (m.GetNx() - 1) * m.GetStepMm(1); }

}  // namespace

std::vector<CInserableProfil> BuildInsertableProfiles(const CKXObject* pInput, const std::vector<TBankItem>& bank,
                                                      const CProfileSeriesList& edits) {
  std::vector<CInserableProfil> list;
  // Stays -1 when the input is not in the bank.
  int nInputId = -1;
  for (const TBankItem& item : bank)
    if (item.pStudiable == pInput) nInputId = item.nBankId;

  double refLength = 0.0, refStep = 0.0;
  bool haveRef = false;
  if (const auto* pSeries = dynamic_cast<const CKXMatrix16Series*>(pInput)) {
    for (INT_PTR i = 0; i < pSeries->GetMemberArraySize(); ++i)
      list.push_back({CInserableProfil::KIND_SERIES_MEMBER, nInputId, nullptr, static_cast<int>(i), -1});
    refStep = pSeries->GetStepMm(1);
    refLength = (pSeries->GetNx() - 1) * refStep;
    haveRef = true;
  } else if (const auto* pProfile = dynamic_cast<const CKXMatrix16*>(pInput)) {
    list.push_back({CInserableProfil::KIND_PROFILE, nInputId, nullptr, -1, -1});
    refLength = LengthMm(*pProfile);
    refStep = pProfile->GetStepMm(1);
    haveRef = true;
  }

  // m_nCandidateIndex counts in this filtered list, not in the bank. Changing the filter or the
  // bank order changes which profile a stored edit designates.
  std::vector<CInserableProfil> candidates;
  if (haveRef) {
    for (const TBankItem& item : bank) {
      if (item.pStudiable == nullptr || item.pStudiable == pInput) continue;
      const auto* p = dynamic_cast<const CKXMatrix16*>(item.pStudiable);
      if (p == nullptr || p->GetNy() != 1) continue;
      // Exact comparison of doubles: lengths or steps that differ only by rounding do not match.
      if (LengthMm(*p) == refLength && p->GetStepMm(1) == refStep)
        candidates.push_back({CInserableProfil::KIND_PROFILE, item.nBankId, item.pStudiable, -1, -1});
    }
  }

  auto at = [&list](LONG pos) {
    // An insertion beyond the end appends; before the start it goes first.
    const auto n = static_cast<LONG>(list.size());
    return list.begin() + (pos < 0 ? 0 : pos > n ? n : pos);
  };
  // With members 0, 1, 2, removing index 0 twice leaves member 2, because the second removal sees
  // the list already shortened.
  for (POSITION pos = edits.GetHeadPosition(); pos;) {
    const auto* e = static_cast<const CAddAndRemoveProfileInSeries*>(edits.GetNext(pos));
    if (e == nullptr) continue;
    if (e->m_nAction == CAddAndRemoveProfileInSeries::ACTION_REMOVE) {
      if (e->m_nSourceIndex < 0 || e->m_nSourceIndex >= static_cast<LONG>(list.size())) AfxThrowUserException();
      list.erase(list.begin() + e->m_nSourceIndex);
    } else if (e->m_nAction == CAddAndRemoveProfileInSeries::ACTION_INSERT) {
      if (e->m_nSourceKind == CAddAndRemoveProfileInSeries::SOURCE_SERIES) {
        list.insert(at(e->m_nTargetPosition),
                    {CInserableProfil::KIND_SERIES_MEMBER, nInputId, nullptr, static_cast<int>(e->m_nSourceIndex), -1});
      } else if (e->m_nSourceKind == CAddAndRemoveProfileInSeries::SOURCE_BANK) {
        // Unlike a removal out of range, which throws, an insertion whose candidate is not there
        // is skipped and the replay goes on.
        if (e->m_nCandidateIndex < 0 || e->m_nCandidateIndex >= static_cast<LONG>(candidates.size())) continue;
        const CInserableProfil& c = candidates[static_cast<size_t>(e->m_nCandidateIndex)];
        list.insert(at(e->m_nTargetPosition), {CInserableProfil::KIND_PROFILE, c.nBankId, nullptr, -1, -1});
      }
    }
  }
  return list;
}

// The entries BuildInsertableProfiles returns hold a null pStudiable and give null here until it
// is set; they identify their profile by bank id and member index. The index of a series insertion
// is not checked during the replay, so the range test here is needed.
CKXObject* GetInsertableProfile(const CInserableProfil& entry) {
  if (entry.nKind == CInserableProfil::KIND_PROFILE) return entry.pStudiable;
  if (entry.nKind == CInserableProfil::KIND_SERIES_MEMBER) {
    auto* pSeries = dynamic_cast<CKXMatrix16Series*>(entry.pStudiable);
    if (pSeries && entry.nSeriesIndex >= 0 && entry.nSeriesIndex < pSeries->GetMemberArraySize())
      return pSeries->GetMember(entry.nSeriesIndex);
  }
  return nullptr;
}
