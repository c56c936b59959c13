// One OpenGL material of the 3-D view: its switch, faces, colour-material mode, the four colours and
// the shininess.
#pragma once

#include "CString.h"
#include "Object.h"
#include "WinGL.h"

class CStdioFile;

class CGLMaterial : public CObject {
 public:
  CGLMaterial() = default;
  // The material block of material and shader files, from "<CGLMaterial>" to "</CGLMaterial>"; TRUE.
  virtual BOOL Write(CStdioFile* pFile);
  // Reads a material block; members it does not name keep their values, and so do those read before
  // a refusal. TRUE only when both tags were read.
  virtual BOOL Read(CStdioFile* pFile);
  // Hands the material to OpenGL; nothing while switched off. Throws a CGLException* on a GL error.
  void Apply();
  // Switch, colour-material flag, faces, mode, the colour and the red, green and blue of the four
  // material colours and the shininess; the alphas of the four colours take no part.
  BOOL IsEqual(const CGLMaterial& other) const;
  // Copies what IsEqual compares; the alphas of the four colours stay.
  void CopyFrom(const CGLMaterial& other);

  BOOL m_bEnabled = TRUE;
  BOOL m_bColorMaterial = FALSE;  // colour-material mode with m_Color
  float m_Color[4] = {1, 1, 1, 1};
  GLenum m_nFace = GL_FRONT_AND_BACK;
  GLenum m_nMode = GL_AMBIENT_AND_DIFFUSE;
  float m_Ambient[4] = {1, 1, 1, 1};
  float m_Diffuse[4] = {1, 1, 1, 1};
  float m_Specular[4] = {0, 0, 0, 1};
  float m_Emission[4] = {0, 0, 0, 1};
  float m_fShininess = 0;
};

// The "Materials" folder beside the program, created when missing; empty (after a message box
// "Error creating " and the path) when it cannot be made.
CString GetMaterialsFolder();
// The "Materials" folder inside the given one, made the same way.
CString MaterialsFolderIn(const CString& strParent);
