// One result of a document (a value a frame published, a frame title, an external value or text, an
// export column, or a piece of an imported statistics population) and the list type that carries
// them. A holder lives in exactly one list.
#pragma once

#include "CString.h"
#include "List.h"
#include "Object.h"

// Kinds of holder.
enum : int {
  RESULT_KIND_VALUE = 1,               // a frame's published value
  RESULT_KIND_FRAME_TITLE = 2,         // "[id] menu text" of a frame
  RESULT_KIND_KEPT = 3,                // a stale value some frame still tracks
  RESULT_KIND_EXTERNAL = 4,            // an external parameter of the document
  RESULT_KIND_PENDING_EXTERNAL = 5,    // an external parameter waiting for its frame
  RESULT_KIND_PENDING_TEXT = 6,        // an external text block waiting for its frame
  RESULT_KIND_DELIVERED_TEXT = 7,      // an external text block handed to its frame
  RESULT_KIND_EXPORT_COLUMN = 8,       // a studiable column of an export (temporary lists only)
  RESULT_KIND_STAT_GROUP = 9,          // a group of a statistics population
  RESULT_KIND_STAT_SITE = 10,          // a site of a group
  RESULT_KIND_SITE_VALUE = 11,         // a parameter's value at a site
  RESULT_KIND_SUMMARY_STATISTIC = 12,  // a parameter's statistic over a group
};

constexpr double RESULT_NO_LOWER_LIMIT = -1e308;
constexpr double RESULT_NO_UPPER_LIMIT = 1e308;

class CResultHolder : public CObject {
  DECLARE_DYNAMIC(CResultHolder)

 public:
  CResultHolder() = default;
  ~CResultHolder() override = default;

  // Holders are never archived.
  void Serialize(CArchive&) override {}
  // Everything but the site column; the frame ids are replaced by the other's.
  virtual CResultHolder* CopyFrom(const CResultHolder& other);
  // Everything but the site column; frame ids in the same order.
  virtual BOOL IsEqual(const CResultHolder& other) const;
  // Label, unit, identifier and text lose their outer white space.
  virtual void TrimStrings();

  void AddUnique(int nFrameId);
  // Removes every occurrence; TRUE when one was there.
  BOOL RemoveItem(int nFrameId);
  BOOL HasItem(int nFrameId) const;
  BOOL IsTracked() const { return !m_FrameIds.IsEmpty(); }

  int m_nOwnerId = 0;  // negated while stale
  CString m_strLabel;
  CString m_strUnit;
  CString m_strIdentifier;
  double m_dValue = 0.0;
  int m_nLimitMode = 0;  // 0: lower and upper limit; 1: nominal and tolerance
  double m_dLowerLimit = RESULT_NO_LOWER_LIMIT;
  double m_dUpperLimit = RESULT_NO_UPPER_LIMIT;
  double m_dNominal = 1e308;
  double m_dTolerance = 1e308;
  int m_nKind = RESULT_KIND_VALUE;
  int m_nReserved = 0;
  int m_nSiteColumn = 0;
  CString m_strText;
  CString m_strSiteName;
  CString m_strStatisticName;
  int m_nSiteCount = 0;
  int m_nGroupUid = 0;
  CList<int, int> m_FrameIds;  // frames that track or tabulate this result

 private:
  CResultHolder(const CResultHolder&) = delete;
  CResultHolder& operator=(const CResultHolder&) = delete;
};

// A list of holders. It owns none of them: whoever fills a list deletes its holders.
class TResultList : public CTypedPtrList<CPtrList, CResultHolder*> {
 public:
  TResultList() = default;
  // Removes and deletes every holder.
  void DeleteAll();
  // Same column count and, pairwise, the same owner id, identifier and unit; frame titles in
  // `other` are passed over.
  BOOL HasSameColumns(const TResultList& other) const;
};
