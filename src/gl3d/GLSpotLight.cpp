/*
 * Sends one light's stored settings to OpenGL, stopping at the first GL error, which is thrown. A
 * disabled light is only switched off, and its other parameters in GL stay as they were. GL
 * transforms both position and spot direction by the model-view matrix current at the call, so set
 * that matrix first.
 */
#include "GLSpotLight.h"

#include <cmath>

#include "GLException.h"

void CGLSpotLight::Apply(GLenum nLight) {
  m_bEnabled == 1 ? glEnable(nLight) : glDisable(nLight);
  CheckGLError();
  if (m_bEnabled != 1) return;
  // With w = 0 GL takes the vector as a direction towards an infinitely distant light; with 1 it
  // is a point.
  const float position[4] = {m_vPosition[0], m_vPosition[1], m_vPosition[2], m_bDirectional ? 0.0f : 1.0f};
  glLightfv(nLight, GL_POSITION, position);
  CheckGLError();
  const double length = std::sqrt(double(m_vSpotDirection[0]) * m_vSpotDirection[0] +
                                  double(m_vSpotDirection[1]) * m_vSpotDirection[1] +
                                  double(m_vSpotDirection[2]) * m_vSpotDirection[2]);
  // This default stands when the length is zero or not finite, which would spoil the division. A
  // vector (0, 3, -4) has length 5 and goes as (0, 0.6, -0.8).
  float direction[3] = {0, 0, -1};
  if (length > 0 && std::isfinite(length))
    for (int i = 0; i < 3; ++i) direction[i] = static_cast<float>(m_vSpotDirection[i] / length);
  glLightfv(nLight, GL_SPOT_DIRECTION, direction);
  CheckGLError();
  glLightfv(nLight, GL_AMBIENT, m_Ambient);
  CheckGLError();
  glLightfv(nLight, GL_DIFFUSE, m_Diffuse);
  CheckGLError();
  glLightfv(nLight, GL_SPECULAR, m_Specular);
  CheckGLError();
  glLightf(nLight, GL_SPOT_EXPONENT, m_fSpotExponent);
  CheckGLError();
  glLightf(nLight, GL_SPOT_CUTOFF, m_fSpotCutoff);
  CheckGLError();
  glLightf(nLight, GL_CONSTANT_ATTENUATION, m_fConstantAttenuation);
  CheckGLError();
  glLightf(nLight, GL_LINEAR_ATTENUATION, m_fLinearAttenuation);
  CheckGLError();
  glLightf(nLight, GL_QUADRATIC_ATTENUATION, m_fQuadraticAttenuation);
  CheckGLError();
}
