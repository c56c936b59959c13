// The frame of a study add-on: the add-on's text blocks and "name = value unit" lines as a generated
// text, its parameters published as the frame's results. The frame keeps the function it belongs to
// and the last answer, and calls the add-on again whenever it is initialised and on the user's request.
#pragma once

#include <memory>

#include "AddonParameters.h"
#include "AddonResults.h"
#include "StaticTextReserve.h"

class CAddonReserve : public CStaticTextReserve, public IAddonParameterOwner {
  DECLARE_SERIAL(CAddonReserve)
 public:
  static constexpr UINT kSchema = 10;

  CAddonReserve();
  CAddonReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CAddonReserve(const CAddonReserve& other);
  ~CAddonReserve() override;

  // The page view's frame for a study function that has just answered: the function and a copy of
  // the answer from the document's add-on registry.
  static CReserve* ConstructForFunction(CView* pView, const CRect& rect, int nBankPosition);

  // Schema 10 written; 1 to 10 read.
  void Serialize(CArchive& ar) override;
  // Fails without results; otherwise calls the add-on again ("AUTO"). When the call cannot be made
  // the frame shows what it holds.
  BOOL InitReserve() override;
  CReserve* Clone() const override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  void SaveSettings(BOOL bFullPath, const CString& strProfile) override;
  BOOL LoadSettings(BOOL bFullPath, const CString& strProfile) override;
  using CStaticTextReserve::LoadSettings;
  void RegisterResultTitle(UINT nCommandId) override;
  BOOL BuildContextMenu() override;
  void BuildText(void* pData) override;
  CString GetDescriptorText(const CDisplayedValueDescriptor& d) const override { return d.m_strUnit; }

  // Calls the add-on in the mode ("AUTO", "SEMI_AUTO") with the last answer's attribute; a cancelled
  // answer keeps the results. FALSE when the call could not be made.
  BOOL Recompute(const CString& strMode);
  // One descriptor per result, in order; rebuilt when asked, when there are none or when their
  // number differs from the results'.
  void BuildDisplayedValues(BOOL bRebuild);
  // The visible parameters as the frame's results; text blocks are never published.
  void PublishResults();
  // A parameter handler may publish into this frame's results too.
  CResultManager* GetParameterResultManager() const override;
  int GetParameterOwnerId() const override { return m_nReserveId; }

  CString m_strLanguage;
  CString m_strUnitSystem;
  CString m_strFunctionId;
  std::unique_ptr<CAddonStudyResults> m_pResults;
  // The function's program and argument as they were when the frame was made: written back, never
  // started (calls take the installed function's).
  CString m_strFirstTarget;
  CString m_strSecondTarget;
  LONG m_bExit = 0;

 private:
  void InitDefaults();
};

// The add-on study frame's classes and creating command.
void RegisterAddonFrames();
