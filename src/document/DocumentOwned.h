// What the document owns of the subsystems above it, in the least form it needs until they exist:
// the result manager, the add-on definitions and the instrument driver. Their subsystems derive
// the full classes from these.
#pragma once

#include "CString.h"
#include "Object.h"

class CKXDocument;

class CResultManager : public CObject {
 public:
  explicit CResultManager(CKXDocument* pDocument) : m_pDocument(pDocument) {}
  ~CResultManager() override = default;

  virtual void RemoveKinds9To12() {}
  virtual void RemoveKinds4To6() {}
  virtual BOOL HasStatisticsDefinition() const { return FALSE; }
  virtual void RemoveResultsOfOwner(int /*nReserveId*/) {}
  // Records a frame's title (its id in brackets and the command's menu text).
  virtual void RegisterTitle(int /*nReserveId*/, const CString& /*strTitle*/) {}
  // After a load: hands the pending results to their frames.
  virtual void ResolvePendingResults() {}
  // Writes the document's results file for statistics populations; TRUE on success. The results
  // subsystem writes it; until then nothing is written.
  virtual BOOL WriteResultsForStatistics(const CString& /*strPath*/) { return FALSE; }
  // A document read names a statistics population file: the results of its documents are imported.
  virtual void ImportResultsForStatFromDocuments(const CString& /*strPopulationFile*/) {}

  CKXDocument* m_pDocument;
};

class CAddonDefinitions : public CObject {
 public:
  CAddonDefinitions() = default;
  ~CAddonDefinitions() override = default;
};

class CInstrumentInterfaceObject : public CObject {
 public:
  ~CInstrumentInterfaceObject() override = default;
  virtual BOOL CanCalibrate() const { return FALSE; }
  virtual BOOL CanDownload() const { return FALSE; }
};
