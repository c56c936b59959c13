// One OpenGL light of the 3-D view and what it hands to OpenGL.
#pragma once

#include "Object.h"
#include "WinGL.h"

class CGLSpotLight : public CObject {
 public:
  CGLSpotLight() = default;
  // Enables or disables the light; an enabled one gets its position (w = 0 when directional), its
  // spot direction normalised (a direction of length zero goes as (0, 0, -1)), colours and spot and
  // attenuation factors. The position takes the current model-view matrix. Throws a CGLException*.
  void Apply(GLenum nLight);

  BOOL m_bEnabled = FALSE;
  float m_vPosition[3] = {0, 0, 100};
  float m_vSpotDirection[3] = {0, 0, -1};
  BOOL m_bDirectional = TRUE;
  BOOL m_bShowMarker = FALSE;
  float m_Ambient[4] = {0, 0, 0, 1};
  float m_Diffuse[4] = {1, 1, 1, 1};
  float m_Specular[4] = {1, 1, 1, 1};
  float m_fSpotExponent = 0;
  float m_fSpotCutoff = 180;
  float m_fConstantAttenuation = 1;
  float m_fLinearAttenuation = 0;
  float m_fQuadraticAttenuation = 0;
};
