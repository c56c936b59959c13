// The base of the measurement dialogs: identity and post-treatment buttons, the profile view, the
// instrument's picture, and the end of every measurement: "Validate and close the dialogue" saves the
// profile and queues the commands that load it; "Close" asks before a measured profile is lost.
#pragma once

#include <memory>

#include "BaseDialog.h"
#include "ImageControl.h"
#include "MeasurementIdentity.h"
#include "ProfileView.h"

class CInstrumentInterfaceObject;
class CKXMatrix16;

class CIICommonMeasurementDialog : public CBaseDialog {
 public:
  CIICommonMeasurementDialog(UINT nIDTemplate, CWnd* pParent);
  ~CIICommonMeasurementDialog() override;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  // Levels the new profile when the identity asks (a failed levelling drops it) and shows it.
  virtual void DisplayMeasuredProfile();
  void LevelAndShowProfile() { DisplayMeasuredProfile(); }
  virtual void EnableControls(BOOL /*bEnable*/) {}
  // Replaces the held profile (null clears it).
  void SetProfile(CKXMatrix16* pProfile);
  CKXMatrix16* GetProfile() const { return m_pProfile.get(); }

  CString m_strComment;
  CString m_strFileName;
  CString m_strPostTreatment;
  CInstrumentInterfaceObject* m_pInstrument = nullptr;
  CMeasurementIdentity m_Identity;
  CProfileView m_ProfileView;
  std::unique_ptr<CKXMatrix16> m_pProfile;
  CImageControl m_Picture;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnChangeIdentity();
  void OnChangePostTreatment();
  void OnHelp();
};
