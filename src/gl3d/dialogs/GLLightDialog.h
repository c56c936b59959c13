// The developer dialog that edits every parameter of one light of the 3-D view, and can pass on to
// the other light.
#pragma once

#include "BaseDialog.h"

class CGLSpotLight;

class CGLLightDialog : public CBaseDialog {
 public:
  explicit CGLLightDialog(CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;

  int m_nLightIndex = -1;
  BOOL m_bNextLight = FALSE;  // "Call next light dialog" was pressed
  BOOL m_bEnabled = FALSE, m_bDirectional = FALSE, m_bShowMarker = FALSE;
  float m_vPosition[3] = {};
  float m_vSpotDirection[3] = {};
  float m_fConstantAttenuation = 0, m_fLinearAttenuation = 0, m_fQuadraticAttenuation = 0;
  float m_fSpotCutoff = 0, m_fSpotExponent = 0;
  float m_Ambient[4] = {}, m_Diffuse[4] = {}, m_Specular[4] = {};

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnNextLight();
};

// Runs the dialog on a copy of the light; OK copies the values back, Cancel leaves the light. bNext
// tells in both cases whether the user asked for the other light's dialog.
INT_PTR EditLight(CGLSpotLight& light, int nIndex, BOOL& bNext);
