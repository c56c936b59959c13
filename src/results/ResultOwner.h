// What the result manager needs of the document that owns it. The document implements it; the
// manager never sees the document's frames or windows, only their ids.
#pragma once

#include <vector>

#include "CString.h"
#include "WinTypes.h"

// One bank item, in bank order: whether its studiable is loaded, and its name and comment.
struct TBankStudiableInfo {
  BOOL bLoaded = FALSE;
  CString strName;
  CString strComment;
};

class IResultOwner {
 public:
  virtual ~IResultOwner() = default;

  // The document's path name; empty for a document never saved.
  virtual CString GetResultsPathName() const { return CString(); }
  // Every item of the bank, in bank order (items without a studiable too).
  virtual void GetBankStudiableInfos(std::vector<TBankStudiableInfo>& items) const { items.clear(); }
  // A page frame with that id exists and publishes results (a text frame).
  virtual BOOL ReservePublishesResults(int /*nReserveId*/) const { return FALSE; }
  // The place of the page frame with that id among the document's frames (0 first), -1 for none.
  virtual int GetReserveOrder(int /*nReserveId*/) const { return -1; }
  // Hands an external parameter or text block to the page frame with that id.
  virtual void DeliverExternalParameter(int /*nReserveId*/, const CString& /*strName*/, const CString& /*strUnit*/,
                                        double /*dValue*/) {}
  virtual void DeliverExternalTextBlock(int /*nReserveId*/, const CString& /*strText*/) {}
  // The first page frame with that id refreshes itself: a result it tracks changed or went away.
  virtual void NotifyTrackingReserve(int /*nReserveId*/) {}
  // Every page frame that publishes results is initialised again after pending values arrived.
  virtual void ReinitPublishingReserves() {}
  // While a command file runs, the results export shows no message boxes.
  virtual BOOL IsRunningCommandFile() const { return FALSE; }
  virtual BOOL IsMasterPageMode() const { return FALSE; }
  // A short self-closing information for the user, with the information icon.
  virtual void ShowTimedInformation(const CString& /*strTitle*/, const CString& /*strText*/,
                                    UINT /*nMilliseconds*/) {}
};
