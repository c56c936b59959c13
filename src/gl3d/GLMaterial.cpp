/*
 * Hands a material to OpenGL, compares and copies it, stores it as a block of key and value lines,
 * and finds the folder for such files. Comparison and copy cover the same fields, leaving out the
 * alphas of the four material colours. Write and Read share their key names, so a new key has to
 * be added to both. The text block carries neither the colour-material flag nor its colour, so
 * reading leaves these two as they were.
 */
#include "GLMaterial.h"

#include "FileSystem.h"
#include "GLException.h"
#include "GLTextFile.h"
#include "GLVectors.h"
#include "MessageBoxes.h"

void CGLMaterial::Apply() {
  if (!m_bEnabled) return;
  if (m_bColorMaterial) {
    // The face and mode are chosen before tracking is enabled, because from that moment the
    // current colour overwrites the tracked material parameters. With other parameters still
    // selected, the wrong ones would change.
    glColorMaterial(m_nFace, m_nMode);
    CheckGLError();
    m_bEnabled == 1 ? glEnable(GL_COLOR_MATERIAL) : glDisable(GL_COLOR_MATERIAL);
    CheckGLError();
    glColor4fv(m_Color);
    CheckGLError();
  }
  glMaterialf(m_nFace, GL_SHININESS, m_fShininess);
  CheckGLError();
  glMaterialfv(m_nFace, GL_AMBIENT, m_Ambient);
  CheckGLError();
  glMaterialfv(m_nFace, GL_DIFFUSE, m_Diffuse);
  CheckGLError();
  glMaterialfv(m_nFace, GL_SPECULAR, m_Specular);
  CheckGLError();
  glMaterialfv(m_nFace, GL_EMISSION, m_Emission);
  CheckGLError();
}

namespace {

// Exact comparison: a difference in the last bit counts, and a NaN component never equals itself.
bool SameRgb(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

void CopyRgb(float* to, const float* from) {
  for (int i = 0; i < 3; ++i) to[i] = from[i];
}

}  // namespace

BOOL CGLMaterial::IsEqual(const CGLMaterial& o) const {
  return m_bEnabled == o.m_bEnabled && m_bColorMaterial == o.m_bColorMaterial && m_nFace == o.m_nFace &&
         m_nMode == o.m_nMode && Vec4Equal(m_Color, o.m_Color) && SameRgb(m_Ambient, o.m_Ambient) &&
         SameRgb(m_Diffuse, o.m_Diffuse) && SameRgb(m_Specular, o.m_Specular) && SameRgb(m_Emission, o.m_Emission) &&
         m_fShininess == o.m_fShininess;
}

void CGLMaterial::CopyFrom(const CGLMaterial& o) {
  // Keep this list in step with IsEqual: a field compared there but not copied here would leave
  // two materials unequal right after a copy.
  m_bEnabled = o.m_bEnabled;
  m_bColorMaterial = o.m_bColorMaterial;
  m_nFace = o.m_nFace;
  m_nMode = o.m_nMode;
  for (int i = 0; i < 4; ++i) m_Color[i] = o.m_Color[i];
  CopyRgb(m_Ambient, o.m_Ambient);
  CopyRgb(m_Diffuse, o.m_Diffuse);
  CopyRgb(m_Specular, o.m_Specular);
  CopyRgb(m_Emission, o.m_Emission);
  m_fShininess = o.m_fShininess;
}

namespace {

// A value outside the three faces gives an empty name, and Write then leaves nothing after
// "Face=".
const WCHAR* FaceName(GLenum n) {
  switch (n) {
    case GL_FRONT: return u"GL_FRONT";
    case GL_BACK: return u"GL_BACK";
    case GL_FRONT_AND_BACK: return u"GL_FRONT_AND_BACK";
    default: return u"";
  }
}

const WCHAR* ModeName(GLenum n) {
  switch (n) {
    case GL_AMBIENT: return u"GL_AMBIENT";
    case GL_DIFFUSE: return u"GL_DIFFUSE";
    case GL_SPECULAR: return u"GL_SPECULAR";
    case GL_AMBIENT_AND_DIFFUSE: return u"GL_AMBIENT_AND_DIFFUSE";
    default: return u"";
  }
}

}  // namespace

BOOL CGLMaterial::Write(CStdioFile* pFile) {
  CString line;
  // The file must not be null here, while Read accepts null and returns FALSE.
  pFile->WriteString(u"<CGLMaterial>\n");
  pFile->WriteString(CString(u"Enabled=") + (m_bEnabled ? u"true" : u"false") + u"\n");
  pFile->WriteString(CString(u"Face=") + FaceName(m_nFace) + u"\n");
  pFile->WriteString(CString(u"Mode=") + ModeName(m_nMode) + u"\n");
  const std::pair<const WCHAR*, const float*> colours[] = {
      {u"Ambient", m_Ambient}, {u"Diffuse", m_Diffuse}, {u"Specular", m_Specular}, {u"Emission", m_Emission}};
  for (const auto& [name, colour] : colours)
    for (int i = 0; i < 4; ++i) {
      // The %g format keeps six significant digits, so 0.123456789 is stored as 0.123457 and a
      // value may change slightly on its way through a file.
      line.Format(u"%s[%d]=%g\n", name, i, static_cast<double>(colour[i]));
      pFile->WriteString(line);
    }
  line.Format(u"Shininess=%g\n", static_cast<double>(m_fShininess));
  pFile->WriteString(line);
  pFile->WriteString(u"</CGLMaterial>\n");
  return TRUE;
}

BOOL CGLMaterial::Read(CStdioFile* pFile) {
  if (!pFile) return FALSE;
  BOOL bStarted = FALSE;
  CString line, value;
  // The keys include the opening bracket, so the index character stands right after the key's
  // length.
  const std::pair<const WCHAR*, float*> colours[] = {
      {u"Ambient[", m_Ambient}, {u"Diffuse[", m_Diffuse}, {u"Specular[", m_Specular}, {u"Emission[", m_Emission}};
  while (ReadGLTextLine(*pFile, line)) {
    if (!CleanGLTextLine(line)) continue;
    if (!bStarted) {
      // The first line that survives cleaning must be the opening tag; other text there is refused
      // before any member has changed.
      if (line != u"<CGLMaterial>") return FALSE;
      bStarted = TRUE;
      continue;
    }
    if (line == u"</CGLMaterial>") return TRUE;
    if (ParseKeyValueLine(line, u"Enabled=", value)) {
      ParseBoolValue(value, m_bEnabled);
    } else if (ParseKeyValueLine(line, u"Face=", value)) {
      ParseGLEnumValue(value, m_nFace);
    } else if (ParseKeyValueLine(line, u"Mode=", value)) {
      ParseGLEnumValue(value, m_nMode);
    }
    // "Name[i]=" with a single index character 0..3
    for (const auto& [name, colour] : colours) {
      const CString key(name);
      const int n = key.GetLength();
      // For "Ambient[2]=0.5" the key has n = 8 characters, the index is at 8, the bracket at 9,
      // the equals sign at 10 and the number starts at 11. The length test comes first because it
      // keeps these positions inside the line.
      if (line.GetLength() < n + 3 || line.Left(n).CompareNoCase(key) != 0 || line[n + 1] != u']' || line[n + 2] != u'=')
        continue;
      // A character other than 0 to 3 falls outside the tested range and the line is ignored, so
      // no write goes beyond the four floats.
      const int index = line[n] - u'0';
      double v = 0;
      if (index >= 0 && index <= 3 && ParseGLNumber(line.Mid(n + 3), v)) colour[index] = static_cast<float>(v);
    }
    if (ParseKeyValueLine(line, u"Shininess=", value)) {
      // Parsed into a local first, so that text which is no number leaves the shininess as it was.
      double v = 0;
      if (ParseGLNumber(value, v)) m_fShininess = static_cast<float>(v);
    }
  }
  return FALSE;
}

CString MaterialsFolderIn(const CString& strParent) {
  CString folder = strParent;
  // Either slash counts as a separator, and an empty parent gets none, which makes the path
  // relative: "Materials".
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'/' && folder[folder.GetLength() - 1] != u'\\')
    folder += u"/";
  folder += u"Materials";
  if (GetFileAttributes(folder) == INVALID_FILE_ATTRIBUTES && !CreateDirectory(folder)) {
    MessageBoxText(CString(u"Error creating ") + folder, MB_OK | MB_ICONEXCLAMATION, 0);
    return CString();
  }
  return folder;
}

CString GetMaterialsFolder() { return MaterialsFolderIn(QGetProgramFolder()); }
