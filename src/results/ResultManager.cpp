/*
 * Maintains the document's single ordered list of result holders and answers lookups by walking
 * it. A frame's cycle runs MarkResultsStale, then AddResult per value, then PurgeStaleResults; a
 * negated owner id marks what has not been published again, and reusing a holder keeps its limits
 * and tracking frames. External values and texts wait in the same list until the owner object says
 * their frame publishes. Calls to the owner may change the list, so removal, purging and pending
 * delivery collect holders first and look each one up again before touching it. The statistics
 * lookups rely on the block order: a group holder, then its contents up to the next group or frame
 * title.
 */
#include "ResultManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "NoValue.h"
#include "ResultKeys.h"
#include "ResultOwner.h"
#include "Units.h"

IMPLEMENT_DYNAMIC(CResultManager, CObject)

namespace {
// Relies on the four statistics kinds being consecutive numbers; a new kind placed among them
// would be cleared with the population.
bool IsStatisticsKind(int nKind) { return nKind >= RESULT_KIND_STAT_GROUP && nKind <= RESULT_KIND_SUMMARY_STATISTIC; }
// The stale form of a frame's value; -1 is also the owner of the document's own external parameters,
// which belong to no frame.
bool IsStaleOf(const CResultHolder* h, int nFrameId) {
  return h->m_nOwnerId == -nFrameId && h->m_nKind != RESULT_KIND_EXTERNAL;
}
bool IsOfFrame(const CResultHolder* h, int nFrameId) { return h->m_nOwnerId == nFrameId || IsStaleOf(h, nFrameId); }
// The label is the sole mark of the population-wide block; its kind is that of an ordinary group.
bool IsGlobalGroup(const CResultHolder* h) {
  return h->m_nKind == RESULT_KIND_STAT_GROUP && h->m_strLabel == STAT_GLOBAL_GROUP_NAME;
}
}  // namespace

CResultManager::CResultManager(IResultOwner* pOwner) : m_pOwner(pOwner) {}

// Clearing the population asks the owner for its mode and notifies frames through it, so a
// non-null owner must still exist here. In master page mode that call leaves the population in
// place, and DeleteAll then takes it with the rest.
CResultManager::~CResultManager() {
  RemoveKinds9To12();
  m_Holders.DeleteAll();
}

// The holder is not read again once the ids are copied, so a notified frame may also change or
// remove it.
void CResultManager::NotifyTrackingFrames(const CResultHolder& holder) const {
  if (!m_pOwner || holder.m_FrameIds.IsEmpty()) return;
  // A frame that refreshes may change the holder's list: notify from a copy.
  std::vector<int> ids;
  for (POSITION pos = holder.m_FrameIds.GetHeadPosition(); pos;) ids.push_back(holder.m_FrameIds.GetNext(pos));
  for (int id : ids) m_pOwner->NotifyTrackingReserve(id);
}

template <class Pred>
void CResultManager::RemoveHolders(Pred pick) {
  // Picking and removing are two passes because a notification can alter the list, which would
  // leave a running walk on a dead position. Find compares pointers without reading through them,
  // so it can be asked about a holder that has since been deleted.
  std::vector<CResultHolder*> picked;
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    CResultHolder* h = m_Holders.GetNext(pos);
    if (pick(h)) picked.push_back(h);
  }
  for (CResultHolder* h : picked) {
    POSITION at = m_Holders.Find(h);
    if (!at) continue;  // a notified frame removed it already
    // Unlinked before its frames hear of it, so that they look for it and find it gone.
    m_Holders.RemoveAt(at);
    NotifyTrackingFrames(*h);
    delete h;
  }
}

// ---- update cycle --------------------------------------------------------------------------------

void CResultManager::MarkResultsStale(int nFrameId) {
  // Frame 7's values get owner -7, which hides them from FindResultByName(7, ...) until AddResult
  // takes them back. Titles, kept values and pending entries keep their positive id.
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    CResultHolder* h = m_Holders.GetNext(pos);
    if (h->m_nKind == RESULT_KIND_VALUE && h->m_nOwnerId == nFrameId) h->m_nOwnerId = -nFrameId;
  }
}

void CResultManager::AddResult(int nFrameId, const CString& strLabel, const CString& strUnit, double dValue,
                               const CString& strIdentifier) {
  // Taken from the label before it is cleaned below: "Height :" stays the identifier while the
  // displayed label becomes "Height".
  const CString identifier = strIdentifier.IsEmpty() ? strLabel : strIdentifier;
  CResultHolder* holder = nullptr;
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    CResultHolder* h = m_Holders.GetNext(pos);
    // Matches a stale, kept or still live holder of the frame. Reusing it preserves the limits and
    // the list of tracking frames, which a new holder would lose.
    if (IsOfFrame(h, nFrameId) && h->m_strIdentifier == identifier) {
      // Unlinked here and appended again at the end, so the values stand in the order in which the
      // frame last published them.
      m_Holders.RemoveAt(at);
      holder = h;
      break;
    }
  }
  if (!holder) {
    holder = new CResultHolder;
  } else if (holder->IsTracked() && holder->m_strUnit != strUnit) {
    // Limits are kept in the unit of the value.
    const double fOld = UnitToMillimetreFactor(holder->m_strUnit);
    const double fNew = UnitToMillimetreFactor(strUnit);
    // Going from a factor of 1 to one of 0.001 turns a limit of 0.5 into 500. A zero factor for
    // the new unit would divide by zero, so the limits then stay as they are.
    if (fNew != 0.0) {
      // The two "no limit" values are markers, not measurements; scaled, they would no longer
      // compare equal to the constants that stand for an absent limit.
      if (holder->m_dLowerLimit > RESULT_NO_LOWER_LIMIT) holder->m_dLowerLimit *= fOld / fNew;
      if (holder->m_dUpperLimit < RESULT_NO_UPPER_LIMIT) holder->m_dUpperLimit *= fOld / fNew;
    }
  }
  CString label = strLabel;
  label.Remove(u':');
  label.TrimRight();
  holder->m_nKind = RESULT_KIND_VALUE;
  holder->m_nOwnerId = nFrameId;
  holder->m_strLabel = label;
  holder->m_strIdentifier = identifier;
  holder->m_strUnit = strUnit;
  holder->m_dValue = dValue;
  holder->m_nReserved = 0;
  m_Holders.AddTail(holder);
}

// Must follow the frame's AddResult calls, since a value still carrying the negated id at this
// point is one the frame no longer publishes.
void CResultManager::PurgeStaleResults(int nFrameId) {
  std::vector<CResultHolder*> changed;
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    CResultHolder* h = m_Holders.GetNext(pos);
    // Negating 0 gives 0, so for id 0 the stale test would match live holders; the first condition
    // prevents their deletion.
    if (nFrameId != 0 && IsStaleOf(h, nFrameId)) {
      if (!h->IsTracked()) {
        m_Holders.RemoveAt(at);
        delete h;
        continue;
      }
      // The holder gets its positive id back but a kind that the name and tracking lookups pass
      // over. If the frame publishes the same identifier again, AddResult turns it into a normal
      // value.
      h->m_nKind = RESULT_KIND_KEPT;
      h->m_nOwnerId = nFrameId;
      changed.push_back(h);
    } else if (h->m_nOwnerId == nFrameId && h->IsTracked()) {
      // Live tracked holders are reported too, whether or not their value differs from the
      // previous one.
      changed.push_back(h);
    }
  }
  // Notified after the walk, and each holder is looked up again because an earlier notification
  // may have removed it.
  for (CResultHolder* h : changed)
    if (m_Holders.Find(h)) NotifyTrackingFrames(*h);
}

// Values marked stale count as the frame's own. For frame 1 the document's external parameters,
// whose owner is -1, are still spared by the kind test in IsStaleOf.
void CResultManager::RemoveResultsOfOwner(int nFrameId, BOOL bAll) {
  RemoveHolders([&](const CResultHolder* h) {
    return IsOfFrame(h, nFrameId) && (bAll || h->m_nKind == RESULT_KIND_VALUE);
  });
}

void CResultManager::RegisterTitle(int nFrameId, const CString& strTitle) {
  // Owner and text must both match. A matched holder keeps its place in the list, while a new
  // title goes to the tail.
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    CResultHolder* h = m_Holders.GetNext(pos);
    if (h->m_nOwnerId == nFrameId && h->m_strLabel == strTitle) {
      h->m_nKind = RESULT_KIND_FRAME_TITLE;
      return;
    }
  }
  auto* h = new CResultHolder;
  h->m_nOwnerId = nFrameId;
  h->m_strLabel = strTitle;
  h->m_nKind = RESULT_KIND_FRAME_TITLE;
  m_Holders.AddTail(h);
}

// ---- external values -----------------------------------------------------------------------------

void CResultManager::SetExternalParameter(const CString& strName, const CString& strUnit, double dValue,
                                          int nTarget) {
  CResultHolder* holder = nullptr;
  for (POSITION pos = m_Holders.GetHeadPosition(); pos && !holder;) {
    CResultHolder* h = m_Holders.GetNext(pos);
    // An existing parameter is updated in place: its position, limits and tracking frames survive,
    // unlike in AddResult, which moves the holder.
    if (h->m_nOwnerId == nTarget && h->m_strLabel == strName) holder = h;
  }
  const bool bNew = holder == nullptr;
  if (bNew) holder = new CResultHolder;
  holder->m_nOwnerId = nTarget;
  holder->m_strLabel = holder->m_strIdentifier = strName;
  holder->m_strUnit = strUnit;
  holder->m_dValue = dValue;
  // Owner -1 means the document itself, so there is no frame to deliver to. For another target the
  // owner object decides: a frame that publishes gets the value at once, otherwise the holder
  // waits for DeliverPendingResults.
  if (nTarget == -1) {
    holder->m_nKind = RESULT_KIND_EXTERNAL;
  } else if (m_pOwner && m_pOwner->ReservePublishesResults(nTarget)) {
    holder->m_nKind = RESULT_KIND_VALUE;
    m_pOwner->DeliverExternalParameter(nTarget, strName, strUnit, dValue);
  } else {
    holder->m_nKind = RESULT_KIND_PENDING_EXTERNAL;
  }
  // A new holder has no tracking frames yet, so there is nobody to tell. An existing one is looked
  // up first because the delivery above may have led to its removal.
  if (bNew)
    m_Holders.AddTail(holder);
  else if (m_Holders.Find(holder))
    NotifyTrackingFrames(*holder);
}

void CResultManager::AddExternalTextBlock(const CString& strText, int nTarget) {
  auto* h = new CResultHolder;
  h->m_nOwnerId = nTarget;
  // The text travels in the label field, which is also where DeliverPendingResults reads it. There
  // is no search for an equal text, so adding the same block twice makes two holders.
  h->m_strLabel = strText;
  m_Holders.AddTail(h);
  if (m_pOwner && m_pOwner->ReservePublishesResults(nTarget)) {
    // The kind is set before the call, and the holder is not touched after it, since the receiving
    // frame may change the list.
    h->m_nKind = RESULT_KIND_DELIVERED_TEXT;
    m_pOwner->DeliverExternalTextBlock(nTarget, strText);
  } else {
    h->m_nKind = RESULT_KIND_PENDING_TEXT;
  }
}

void CResultManager::ResolvePendingResults() {
  if (!m_pOwner) return;
  // Delivery comes first so that the frames computed again by the next call already have their
  // parameters and texts.
  DeliverPendingResults();
  m_pOwner->ReinitPublishingReserves();
}

std::vector<int> CResultManager::DeliverPendingResults() {
  std::vector<int> reached;
  if (!m_pOwner) return reached;
  // Delivering may make a frame read the list: deliver after the walk.
  std::vector<CResultHolder*> delivered;
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    CResultHolder* h = m_Holders.GetNext(pos);
    // The kind changes during the walk, before anything is delivered, so a nested or later call
    // does not hand over the same entry twice. Entries whose frame does not publish yet stay
    // pending for the next call.
    if (h->m_nKind == RESULT_KIND_PENDING_EXTERNAL && h->m_nOwnerId != -1 &&
        m_pOwner->ReservePublishesResults(h->m_nOwnerId)) {
      h->m_nKind = RESULT_KIND_VALUE;
      delivered.push_back(h);
    } else if (h->m_nKind == RESULT_KIND_PENDING_TEXT && m_pOwner->ReservePublishesResults(h->m_nOwnerId)) {
      h->m_nKind = RESULT_KIND_DELIVERED_TEXT;
      delivered.push_back(h);
    }
  }
  for (CResultHolder* h : delivered) {
    if (!m_Holders.Find(h)) continue;
    // The owner id is noted before delivery because the holder may be gone afterwards. Two
    // parameters for frame 5 put 5 in the result once.
    if (std::find(reached.begin(), reached.end(), h->m_nOwnerId) == reached.end()) reached.push_back(h->m_nOwnerId);
    if (h->m_nKind == RESULT_KIND_VALUE)
      m_pOwner->DeliverExternalParameter(h->m_nOwnerId, h->m_strLabel, h->m_strUnit, h->m_dValue);
    else
      m_pOwner->DeliverExternalTextBlock(h->m_nOwnerId, h->m_strLabel);
  }
  return reached;
}

void CResultManager::RemoveExternalResults() {
  // Parameters and texts already handed to a frame have another kind by now and stay with that
  // frame.
  RemoveHolders([](const CResultHolder* h) {
    return h->m_nKind == RESULT_KIND_EXTERNAL || h->m_nKind == RESULT_KIND_PENDING_EXTERNAL ||
           h->m_nKind == RESULT_KIND_PENDING_TEXT;
  });
}

void CResultManager::RemoveKinds9To12() {
  // Cleared ahead of the early return, so IsStatisticsLoaded answers FALSE even when master page
  // mode keeps the holders.
  m_nStatisticsLoaded = 0;
  if (m_Holders.IsEmpty() || (m_pOwner && m_pOwner->IsMasterPageMode())) return;
  RemoveHolders([](const CResultHolder* h) { return IsStatisticsKind(h->m_nKind); });
  // Reached after the groups have been removed; on the early return the counter keeps its value.
  m_nNextGroupUid = 0;
}

// ---- lookups -------------------------------------------------------------------------------------

CResultHolder* CResultManager::FindHolderContaining(int nFrameId) const {
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    CResultHolder* h = m_Holders.GetNext(pos);
    if (h->m_nKind == RESULT_KIND_VALUE && h->HasItem(nFrameId)) return h;
  }
  return nullptr;
}

CResultHolder* CResultManager::FindResultByName(int nOwnerId, const CString& strName) const {
  const int paren = strName.Find(u'(');
  const bool bAcceptBase = paren >= 0 && paren + 1 < strName.GetLength() && strName[paren + 1] == u' ';
  // The base leaves out the character before "(" (the blank of "Name ( unit)").
  const CString base = bAcceptBase ? strName.Left(paren - 1) : CString();
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    CResultHolder* h = m_Holders.GetNext(pos);
    if ((h->m_nKind != RESULT_KIND_VALUE && h->m_nKind != RESULT_KIND_PENDING_EXTERNAL) || h->m_nOwnerId != nOwnerId)
      continue;
    if (h->m_strIdentifier == strName || (bAcceptBase && h->m_strIdentifier == base)) return h;
  }
  // A name saved by an earlier version: the frame's value under today's key. Within one frame an
  // isotropy is the form-removed one when the frame publishes that.
  const CString current = CurrentResultKey(strName);
  const CString renamed[] = {current, CString(ISOTROPY_FORM_REMOVED_KEY)};
  for (const CString& name : renamed) {
    // Leaves out a spelling the first pass has already tried, and tries the form-removed key for a
    // request of exactly "Isotropy". Since both are fallbacks, a value published under the
    // requested name wins.
    if (name == strName || (name == ISOTROPY_FORM_REMOVED_KEY && strName != u"Isotropy")) continue;
    for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
      CResultHolder* h = m_Holders.GetNext(pos);
      if ((h->m_nKind == RESULT_KIND_VALUE || h->m_nKind == RESULT_KIND_PENDING_EXTERNAL) && h->m_nOwnerId == nOwnerId &&
          h->m_strIdentifier == name)
        return h;
    }
  }
  return nullptr;
}

// Considers parameters of the document itself; one addressed to a frame is not found here, be it
// pending or delivered. An unknown name gives NO_VALUE.
double CResultManager::GetExternalParameterValue(const CString& strName) const {
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    const CResultHolder* h = m_Holders.GetNext(pos);
    if (h->m_nKind == RESULT_KIND_EXTERNAL && h->m_strLabel == strName) return h->m_dValue;
  }
  return NO_VALUE;
}

// Stale values are included, because marking them changes the owner id and not the kind.
int CResultManager::CountValueResults() const {
  int n = 0;
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;)
    if (m_Holders.GetNext(pos)->m_nKind == RESULT_KIND_VALUE) ++n;
  return n;
}

int CResultManager::CountKind4Results() const {
  int n = 0;
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;)
    if (m_Holders.GetNext(pos)->m_nKind == RESULT_KIND_EXTERNAL) ++n;
  return n;
}

// Start with a null position and stop at the first null result: the position is null again by
// then, and another call would begin from the head. Between calls the holder at the position must
// stay in the list, since the next step starts from it.
CResultHolder* CResultManager::NextKind4Result(POSITION& pos) const {
  if (!pos) {
    pos = m_Holders.GetHeadPosition();
  } else {
    m_Holders.GetNext(pos);
  }
  while (pos) {
    // GetAt leaves the position on the holder being returned, so the next call can step past it.
    CResultHolder* h = m_Holders.GetAt(pos);
    if (h->m_nKind == RESULT_KIND_EXTERNAL) return h;
    m_Holders.GetNext(pos);
  }
  return nullptr;
}

POSITION CResultManager::FindFirstStatisticsPosition() const {
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    if (m_Holders.GetNext(pos)->m_nKind == RESULT_KIND_STAT_GROUP) return at;
  }
  // A non-null answer does not prove that there is a group, so callers check the kind at the
  // position. For an empty list the tail position is null.
  return m_Holders.GetTailPosition();
}

// ---- statistics lookups --------------------------------------------------------------------------

POSITION CResultManager::GetStatisticsHolderAt(int n) const {
  if (n < 0) return nullptr;
  int i = 0;
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    const CResultHolder* h = m_Holders.GetNext(pos);
    if (h->m_nKind != RESULT_KIND_STAT_GROUP) continue;
    if (IsGlobalGroup(h)) return nullptr;
    if (i++ == n) return at;
  }
  return nullptr;
}

void CResultManager::GetStatisticsGroupNames(CStringArray& names) const {
  names.RemoveAll();
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    const CResultHolder* h = m_Holders.GetNext(pos);
    // A frame title ends the walk, so groups listed behind one are not reported.
    if (h->m_nKind == RESULT_KIND_FRAME_TITLE) break;
    if (h->m_nKind == RESULT_KIND_STAT_GROUP && !IsGlobalGroup(h)) names.Add(h->m_strLabel);
  }
}

// The first of several equal names wins. The population-wide block is not among the names, so
// asking for it gives -1.
int CResultManager::FindStatisticsGroupIndex(const CString& strName) const {
  CStringArray names;
  GetStatisticsGroupNames(names);
  for (INT_PTR i = 0; i < names.GetSize(); ++i)
    if (names[i] == strName) return static_cast<int>(i);
  return -1;
}

int CResultManager::GetStatisticsGroupIndexByUid(int nUid) const {
  int groups = 0;
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    const CResultHolder* h = m_Holders.GetNext(pos);
    // Compared before counting, so a group gets the number of groups ahead of it: the third one
    // gives 2.
    if (h->m_nGroupUid == nUid) return groups;
    if (h->m_nKind == RESULT_KIND_STAT_GROUP) ++groups;
  }
  return -1;
}

POSITION CResultManager::FindStatisticsGroupByUid(int nUid) const {
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    const CResultHolder* h = m_Holders.GetNext(pos);
    if (h->m_nKind != RESULT_KIND_STAT_GROUP) continue;
    // The population-wide block cannot be reached by uid; the site count and name lookups by uid
    // then answer 0 and an empty name.
    if (IsGlobalGroup(h)) break;
    if (h->m_nGroupUid == nUid) return at;
  }
  return nullptr;
}

POSITION CResultManager::FindStatisticsGroupByName(const CString& strName) const {
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    const CResultHolder* h = m_Holders.GetNext(pos);
    // With a group count of 1 the name is ignored: a population holding just "A" answers with A
    // when asked for "B". The site count, uid, statistic and site value lookups by name inherit
    // this.
    if (h->m_nKind == RESULT_KIND_STAT_GROUP && (m_nGroupCount == 1 || h->m_strLabel == strName)) return at;
  }
  return nullptr;
}

POSITION CResultManager::FindGlobalGroup() const {
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    if (IsGlobalGroup(m_Holders.GetNext(pos))) return at;
  }
  return nullptr;
}

int CResultManager::GetGroupSiteCountByUid(int nUid) const {
  const POSITION at = FindStatisticsGroupByUid(nUid);
  return at ? m_Holders.GetAt(at)->m_nSiteCount : 0;
}

int CResultManager::GetGroupSiteCountByName(const CString& strName) const {
  const POSITION at = FindStatisticsGroupByName(strName);
  return at ? m_Holders.GetAt(at)->m_nSiteCount : 0;
}

int CResultManager::GetStatisticsGroupUidByName(const CString& strName) const {
  const POSITION at = FindStatisticsGroupByName(strName);
  return at ? m_Holders.GetAt(at)->m_nGroupUid : -1;
}

CString CResultManager::GetStatisticsGroupNameByUid(int nUid) const {
  const POSITION at = FindStatisticsGroupByUid(nUid);
  return at ? m_Holders.GetAt(at)->m_strLabel : CString();
}

void CResultManager::GetStatisticsNames(CStringArray& names) const {
  // Sized by the stored parameter count, so entries past the names actually found stay in the
  // array. SetAtGrow below extends it if more turn up.
  names.SetSize(m_nParameterCount);
  POSITION pos = FindFirstStatisticsPosition();
  // Needed because the position may be the tail of a list without groups.
  if (!pos || m_Holders.GetAt(pos)->m_nKind != RESULT_KIND_STAT_GROUP) return;
  m_Holders.GetNext(pos);
  INT_PTR i = 0;
  const CString* last = nullptr;
  while (pos) {
    const CResultHolder* h = m_Holders.GetNext(pos);
    if (h->m_nKind == RESULT_KIND_STAT_GROUP || h->m_nKind == RESULT_KIND_FRAME_TITLE) break;
    // Comparing with the previous name is enough because one parameter's site values are adjacent:
    // Sa, Sa, Sq, Sq gives Sa, Sq. Just the first group is read, as the next group ends the loop.
    if (h->m_nKind != RESULT_KIND_SITE_VALUE || (last && *last == h->m_strIdentifier)) continue;
    names.SetAtGrow(i++, h->m_strIdentifier);
    last = &h->m_strIdentifier;
  }
}

BOOL CResultManager::IsStatisticsParameter(const CString& strIdentifier) const {
  CStringArray names;
  GetStatisticsNames(names);
  // Both spellings are tried, so an identifier saved in the older form still finds its parameter.
  const CString current = CurrentResultKey(strIdentifier);
  for (INT_PTR i = 0; i < names.GetSize(); ++i)
    if (names[i] == strIdentifier || names[i] == current) return TRUE;
  return FALSE;
}

// Reads one run, the statistics of the first parameter that has them, and takes their names as
// representative of the other parameters. The run ends at a holder of another kind or with another
// identifier.
void CResultManager::GetSummaryStatisticNames(CStringArray& names) const {
  names.RemoveAll();
  const CString* identifier = nullptr;
  for (POSITION pos = m_Holders.GetHeadPosition(); pos;) {
    const CResultHolder* h = m_Holders.GetNext(pos);
    if (h->m_nKind != RESULT_KIND_SUMMARY_STATISTIC) {
      if (identifier) break;
      continue;
    }
    if (identifier && *identifier != h->m_strIdentifier) break;
    identifier = &h->m_strIdentifier;
    names.Add(h->m_strStatisticName);
  }
}

int CResultManager::GetStatisticCount() const {
  CStringArray names;
  GetSummaryStatisticNames(names);
  return static_cast<int>(names.GetSize());
}

BOOL CResultManager::GetParameterStatistic(const CString& strGroup, BOOL bGlobal, const CString& strIdentifier,
                                           const CString& strStatistic, double& dValue, CString& strUnit) const {
  // All documents are the reserved group, found by name: a population of one group has none, and
  // the name lookup then answers with that group, whose statistics are those of all documents.
  POSITION pos = FindStatisticsGroupByName(bGlobal ? CString(STAT_GLOBAL_GROUP_NAME) : strGroup);
  if (!pos) return FALSE;
  const CString current = CurrentResultKey(strIdentifier);  // a chart saved by an earlier version
  // Steps past the group's own holder, whose kind would otherwise end the loop at once.
  m_Holders.GetNext(pos);
  while (pos) {
    const CResultHolder* h = m_Holders.GetNext(pos);
    // A statistic the population lacks is not the next population's.
    if (h->m_nKind == RESULT_KIND_STAT_GROUP || h->m_nKind == RESULT_KIND_FRAME_TITLE) break;
    if (h->m_nKind == RESULT_KIND_SUMMARY_STATISTIC && (h->m_strIdentifier == strIdentifier || h->m_strIdentifier == current) &&
        h->m_strStatisticName == strStatistic) {
      dValue = h->m_dValue;
      strUnit = h->m_strUnit;
      return TRUE;
    }
  }
  // The output arguments have not been written on this path, so the caller's values remain.
  return FALSE;
}

// Collects one parameter's values in list order, either within a group or across the groups. An
// unknown group gives an empty array, while the global form keeps the stored total as its size
// even if no population is found.
void CResultManager::GetParameterSiteValues(const CString& strGroup, BOOL bGlobal, const CString& strIdentifier,
                                            CArray<double, double>& values, CString& strUnit) const {
  values.RemoveAll();
  strUnit.Empty();
  const CString current = CurrentResultKey(strIdentifier);  // a chart saved by an earlier version
  POSITION pos = nullptr;
  if (bGlobal) {
    pos = FindFirstStatisticsPosition();
    if (pos && m_Holders.GetAt(pos)->m_nKind != RESULT_KIND_STAT_GROUP) pos = nullptr;
    values.SetSize(m_nTotalSiteCount);
  } else {
    pos = FindStatisticsGroupByName(strGroup);
    if (pos) values.SetSize(m_Holders.GetAt(pos)->m_nSiteCount);
  }
  if (!pos) return;
  m_Holders.GetNext(pos);
  INT_PTR i = 0;
  bool bFirst = true;
  while (pos) {
    const CResultHolder* h = m_Holders.GetNext(pos);
    // The global form runs on through later groups: with groups of 3 and 2 sites and a total of 5,
    // the second group fills entries 3 and 4.
    if (h->m_nKind == RESULT_KIND_FRAME_TITLE || (!bGlobal && h->m_nKind == RESULT_KIND_STAT_GROUP)) break;
    if (h->m_nKind != RESULT_KIND_SITE_VALUE || (h->m_strIdentifier != strIdentifier && h->m_strIdentifier != current))
      continue;
    // The array is not grown here; once it is full the walk ends, so further matching holders add
    // nothing.
    if (i >= values.GetSize()) break;
    values[i++] = h->m_dValue;
    // The unit comes from the first value found and is taken to hold for the others.
    if (bFirst) strUnit = h->m_strUnit;
    bFirst = false;
  }
}
