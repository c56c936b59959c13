// The instrument driver as the document owns it: the fields every driver shares and its virtual
// slots. The drivers themselves, their port handling and their dialogs live in the instruments
// folder above; the document reaches them only through this base and the constructor table below.
//
// Names: "II" (instrument interface) prefixes every driver, CII<instrument>, and its dialogs. The
// drivers come in kinds by how they reach the instrument: Type1 opens the serial port itself with
// fixed settings; Type2 goes through the gauge and scan driver library; Type3 is Type1 with port
// settings the user chooses; Type4 polls a port whose settings the user picks among those the
// instrument allows.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXDocument;
class CComputationContext;
class CKXMatrix16;
class CWnd;

class CInstrumentInterfaceObject {
 public:
  CInstrumentInterfaceObject();
  virtual ~CInstrumentInterfaceObject() = default;
  CInstrumentInterfaceObject(const CInstrumentInterfaceObject&) = delete;
  CInstrumentInterfaceObject& operator=(const CInstrumentInterfaceObject&) = delete;

  virtual BOOL OpenMeasurementDialog(CWnd* /*pParent*/) { return TRUE; }
  virtual BOOL OpenCalibrationDialog(CWnd* /*pParent*/) { return TRUE; }
  virtual BOOL OpenDownloadDialog(CWnd* /*pParent*/, CKXDocument* /*pDocument*/) { return TRUE; }
  virtual BOOL StartMeasurement() { return FALSE; }
  virtual BOOL WaitForMeasure() { return FALSE; }
  virtual BOOL AbortMeasure() { return FALSE; }
  virtual BOOL IsDataAvailable() { return FALSE; }
  virtual BOOL FetchData() { return FALSE; }
  virtual CKXMatrix16* ReturnProfile() { return nullptr; }
  virtual BOOL HasReceivedData() { return FALSE; }
  virtual BOOL InitComPort() { return FALSE; }
  virtual CString& GetStylusName(CString& strOut, int nStylus);
  virtual int GetStylusSkidDefault(int /*nStylus*/) { return 0; }
  virtual BOOL CanCalibrate() const { return TRUE; }
  virtual BOOL CanDownload() const { return FALSE; }
  // Whether the measurement dialog's start button may be used (drivers of the serial dialogs).
  virtual BOOL CanStartMeasurement() { return FALSE; }

  // Writes "Invert Profile" / "Invert BarGraph" only for 0 or 1 when asked to save.
  void SetInvertProfile(int nValue, BOOL bSave);
  void SetInvertBarGraph(int nValue, BOOL bSave);
  void SetComPort(int nIndex);
  int GetComPort() const { return m_nComPort; }
  CString GetSection() const { return m_strSection; }
  CString GetName() const { return m_strName; }
  CString GetFullName() const { return m_strFullName; }
  int GetInstrumentId() const { return m_nInstrumentId; }
  int GetPictureId() const { return m_nPictureId; }

  int m_nInstrumentId = -1;
  CString m_strSection;
  CString m_strName;
  int m_nPictureId = -1;
  CString m_strFullName;
  int m_nComPort = 0;
  BOOL m_bInvertBarGraph = FALSE;
  BOOL m_bInvertProfile = FALSE;
};

// The axes of a profile a driver has just filled: X step in its unit (steps and lengths, ratio 1), Z
// step, step unit, length unit and ratio; then its Z range, compacted.
void SetMeasuredProfileAxes(CKXMatrix16& profile, double dXStep, const CString& strXUnit, double dZStep,
                            const CString& strZStepUnit, const CString& strZLengthUnit, double dZRatio);
// The same for a driver that counts its steps in micrometres along X and its heights in nanometres:
// the axes a new matrix has in the metric system (whatever the user's), then the profile shown in the
// unit system of the context.
void SetMicrometreProfileAxes(CKXMatrix16& profile, double dXStepUm, double dZStepNm, const CComputationContext& context);

// ---- the factory's table, filled by the instruments folder (tests install their own) ----

constexpr int PROFILER_ID_FIRST = 11;
constexpr int PROFILER_ID_LAST = 24;

// A new driver for the id, or null when the driver cannot be made; may throw CUserException.
using ProfilerConstructor = CInstrumentInterfaceObject* (*)(int nId);

struct CProfilerServices {
  ProfilerConstructor m_aConstructors[PROFILER_ID_LAST + 1] = {};
  // The calibration password dialog: the prompt, and whether it opens on the new-password fields.
  // Returns IDOK or IDCANCEL and what was typed; bNewEntered when a new password was asked for.
  INT_PTR (*pfnAskPassword)(CWnd* pParent, const CString& strPrompt, BOOL bNewOnly, CString& strTyped,
                            CString& strNew, CString& strConfirmation, BOOL& bNewEntered) = nullptr;
};

CProfilerServices& ProfilerServices();
