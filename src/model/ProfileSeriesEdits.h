// The user's edits of a series of profiles (insert a profile, remove one), kept with the operator
// that builds the series and replayed on its input whenever it runs.
#pragma once

#include <vector>

#include "List.h"
#include "Object.h"
#include "WinTypes.h"

class CArchive;
class CKXObject;

class CAddAndRemoveProfileInSeries : public CObject {
  DECLARE_SERIAL(CAddAndRemoveProfileInSeries)
 public:
  enum { ACTION_INSERT = 0, ACTION_REMOVE = 1 };
  enum { SOURCE_SERIES = 0, SOURCE_BANK = 1 };

  CAddAndRemoveProfileInSeries() = default;
  CAddAndRemoveProfileInSeries(const CAddAndRemoveProfileInSeries& other) = default;
  CAddAndRemoveProfileInSeries& operator=(const CAddAndRemoveProfileInSeries& other) = default;

  // Action, source index, target position, then source kind, candidate index, then 64 reserved bytes.
  void Serialize(CArchive& ar) override;

  LONG m_nAction = -1;
  LONG m_nSourceIndex = -1;     // remove: position in the current list; insert from the series: member
  LONG m_nTargetPosition = -1;  // insert: position of the new entry
  LONG m_nCandidateIndex = -1;  // insert from the bank: index among the compatible bank profiles
  LONG m_nSourceKind = -1;      // insert: SOURCE_SERIES or SOURCE_BANK
};

// Owns its edits. Archived as an object list whose elements must all be edits.
class CProfileSeriesList : public CObList {
  DECLARE_SERIAL(CProfileSeriesList)
 public:
  CProfileSeriesList() : CObList(10) {}
  ~CProfileSeriesList() override;
  CProfileSeriesList(const CProfileSeriesList&) = delete;
  CProfileSeriesList& operator=(const CProfileSeriesList&) = delete;

  void Serialize(CArchive& ar) override;
  // Deletes every edit and empties the list.
  void DeleteAll();
};

// An entry of the replayed list.
struct CInserableProfil {
  enum { KIND_PROFILE = 1, KIND_SERIES_MEMBER = 2 };
  int nKind = 0;
  int nBankId = -1;
  CKXObject* pStudiable = nullptr;  // set in candidate entries only
  int nSeriesIndex = -1;            // KIND_SERIES_MEMBER
  int nReserved = -1;
};

// One studiable of the document's bank, in bank order.
struct TBankItem {
  int nBankId = -1;
  CKXObject* pStudiable = nullptr;  // may be null
};

// The ordered profiles the new series will hold: the input's profiles, the edits replayed on them.
// A removal outside the current list throws the user exception (the replay is abandoned).
std::vector<CInserableProfil> BuildInsertableProfiles(const CKXObject* pInput, const std::vector<TBankItem>& bank,
                                                      const CProfileSeriesList& edits);
// The studiable an entry designates: kind 1 its studiable, kind 2 the member of a series; else null.
CKXObject* GetInsertableProfile(const CInserableProfil& entry);
