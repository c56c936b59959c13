/*
 * Lets the user edit the parameters of one light in a modal dialog that works on its own copy of
 * the values. EditLight loads the copy, runs the dialog and writes the values back after OK;
 * DoDataExchange moves them between the members and the controls. A new parameter therefore has to
 * be added in three places: the load, the exchange and the write-back. The button for the next
 * light closes the dialog as OK does, and leaves a flag that EditLight hands to its caller.
 */
#include "GLLightDialog.h"

#include <algorithm>

#include "GLSpotLight.h"
#include "MsgMap.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CGLLightDialog, CBaseDialog)
ON_BN_CLICKED(IDC_GLL_NEXT_LIGHT, &CGLLightDialog::OnNextLight)
END_MESSAGE_MAP()

CGLLightDialog::CGLLightDialog(CWnd* pParent) : CBaseDialog(IDD_GL_LIGHT, pParent) {}

BOOL CGLLightDialog::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  CString title;
  title.Format(u"Parameters for light %d", m_nLightIndex);
  SetWindowText(title);
  return TRUE;
}

// The same calls serve both directions, filling the controls or reading them, as pDX decides, so
// no value may be computed or changed between them.
void CGLLightDialog::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_GLL_ENABLED, m_bEnabled);
  DDX_Check(pDX, IDC_GLL_SHOW_MARKER, m_bShowMarker);
  DDX_Check(pDX, IDC_GLL_DIRECTIONAL, m_bDirectional);
  const UINT position[3] = {IDC_GLL_POSITION_X, IDC_GLL_POSITION_Y, IDC_GLL_POSITION_Z};
  const UINT direction[3] = {IDC_GLL_DIRECTION_X, IDC_GLL_DIRECTION_Y, IDC_GLL_DIRECTION_Z};
  for (int i = 0; i < 3; ++i) {
    DDX_Text(pDX, static_cast<int>(position[i]), m_vPosition[i]);
    DDX_Text(pDX, static_cast<int>(direction[i]), m_vSpotDirection[i]);
  }
  DDX_Text(pDX, IDC_GLL_CONSTANT_ATTENUATION, m_fConstantAttenuation);
  DDX_Text(pDX, IDC_GLL_LINEAR_ATTENUATION, m_fLinearAttenuation);
  DDX_Text(pDX, IDC_GLL_QUADRATIC_ATTENUATION, m_fQuadraticAttenuation);
  DDX_Text(pDX, IDC_GLL_CUTOFF, m_fSpotCutoff);
  DDX_Text(pDX, IDC_GLL_EXPONENT, m_fSpotExponent);
  // The control numbers are derived by adding 0 to 3 to the red one, so the four controls of each
  // colour must keep consecutive numbers in the resources. For i = 2 the ambient call addresses
  // IDC_GLL_AMBIENT_R + 2 and m_Ambient[2].
  for (int i = 0; i < 4; ++i) {
    DDX_Text(pDX, IDC_GLL_AMBIENT_R + i, m_Ambient[i]);
    DDX_Text(pDX, IDC_GLL_DIFFUSE_R + i, m_Diffuse[i]);
    DDX_Text(pDX, IDC_GLL_SPECULAR_R + i, m_Specular[i]);
  }
}

void CGLLightDialog::OnNextLight() {
  // The flag is set before OnOK, which ends the dialog with IDOK, so the edits of this light are
  // kept before the caller goes on to the other.
  m_bNextLight = TRUE;
  OnOK();
}

INT_PTR EditLight(CGLSpotLight& light, int nIndex, BOOL& bNext) {
  CGLLightDialog dlg;
  dlg.m_nLightIndex = nIndex;
  dlg.m_bEnabled = light.m_bEnabled;
  dlg.m_bDirectional = light.m_bDirectional;
  dlg.m_bShowMarker = light.m_bShowMarker;
  std::copy_n(light.m_vPosition, 3, dlg.m_vPosition);
  std::copy_n(light.m_vSpotDirection, 3, dlg.m_vSpotDirection);
  dlg.m_fConstantAttenuation = light.m_fConstantAttenuation;
  dlg.m_fLinearAttenuation = light.m_fLinearAttenuation;
  dlg.m_fQuadraticAttenuation = light.m_fQuadraticAttenuation;
  dlg.m_fSpotCutoff = light.m_fSpotCutoff;
  dlg.m_fSpotExponent = light.m_fSpotExponent;
  std::copy_n(light.m_Ambient, 4, dlg.m_Ambient);
  std::copy_n(light.m_Diffuse, 4, dlg.m_Diffuse);
  std::copy_n(light.m_Specular, 4, dlg.m_Specular);
  const INT_PTR result = dlg.DoModal();
  if (result == IDOK) {
    light.m_bEnabled = dlg.m_bEnabled;
    light.m_bDirectional = dlg.m_bDirectional;
    light.m_bShowMarker = dlg.m_bShowMarker;
    std::copy_n(dlg.m_vPosition, 3, light.m_vPosition);
    std::copy_n(dlg.m_vSpotDirection, 3, light.m_vSpotDirection);
    light.m_fConstantAttenuation = dlg.m_fConstantAttenuation;
    light.m_fLinearAttenuation = dlg.m_fLinearAttenuation;
    light.m_fQuadraticAttenuation = dlg.m_fQuadraticAttenuation;
    light.m_fSpotCutoff = dlg.m_fSpotCutoff;
    light.m_fSpotExponent = dlg.m_fSpotExponent;
    std::copy_n(dlg.m_Ambient, 4, light.m_Ambient);
    std::copy_n(dlg.m_Diffuse, 4, light.m_Diffuse);
    std::copy_n(dlg.m_Specular, 4, light.m_Specular);
  }
  bNext = dlg.m_bNextLight;
  return result;
}
