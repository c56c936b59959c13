// Shader files: the simple shader's text block and the dialogs that save and load it.
#include <memory>
#include <new>
#include <vector>

#include "DIB.h"
#include "Exceptions.h"
#include "File.h"
#include "FileDialog.h"
#include "GLSimpleShader.h"
#include "GLState.h"
#include "GLTextFile.h"
#include "Image.h"
#include "MessageBoxes.h"
#include "Picture.h"
#include "ProfileAccess.h"
#include "resource.h"

namespace {

// %lf writes six decimals: 0.001 becomes 0.001000, and anything smaller than half a millionth is
// stored as zero.
void WriteNumberEntry(CStdioFile* pFile, const WCHAR* pszKey, double dValue) {
  CString line;
  line.Format(u"%s=%lf\n", pszKey, dValue);
  pFile->WriteString(line);
}

}  // namespace

// The path is stored first and the texture replaced only in the last statement. After any early
// return the shader therefore has the new path, which Write will save, together with the texture
// it held before.
void CGLSimpleShader::LoadTexture(const CString& strPath) {
  texturePath = strPath;
  std::vector<BYTE> bytes;
  try {
    CFile file;
    if (!file.Open(strPath, CFile::modeRead | CFile::shareDenyWrite)) return;
    const ULONGLONG n = file.GetLength();
    // Empty and oversized files are turned away before the buffer is allocated.
    if (n == 0 || n > CImage::kMaxBytes) return;
    bytes.resize(static_cast<size_t>(n));
    // A short read counts as a failure, so a truncated picture is never decoded.
    if (file.Read(bytes.data(), static_cast<UINT>(n)) != n) return;
  } catch (CFileException&) {
    return;
  } catch (const std::bad_alloc&) {
    return;
  }
  const std::unique_ptr<CPicture> picture = CPicture::FromBytes(bytes.data(), bytes.size());
  if (!picture) return;
  CDC dc;
  if (!dc.CreateCompatibleDC(nullptr)) return;
  SIZE size = picture->GetSize();
  // The picture's size is in hundredths of a millimetre and becomes pixels at the DC's resolution:
  // 2540 units at 96 dpi make 96 pixels.
  dc.HIMETRICtoDP(&size);
  std::unique_ptr<CDIB> dib(size.cx > 0 && size.cy > 0 ? NewDIB(size.cx, size.cy, 32) : nullptr);
  if (!dib) return;
  CBitmap* old = dc.SelectObject(dib.get());
  const BOOL drawn = picture->Render(&dc, RECT{0, 0, size.cx, size.cy});
  // The DIB must leave the DC before it is read or destroyed, so the old bitmap goes back before
  // the result is tested.
  dc.SelectObject(old);
  if (!drawn) return;
  SmartRef<CRGBATexture> loaded(new (std::nothrow) CRGBATextureRef);
  // The steps run in order and stop at the first failure; resizing needs the loaded pixels.
  if (!loaded || !loaded->LoadFromDIB(dib.get()) || !loaded->ResizeToPowerOfTwo()) return;
  texture = loaded;
}

BOOL CGLSimpleShader::Write(CStdioFile* pFile) {
  if (!pFile) return FALSE;
  FillGLConstantNames();
  pFile->WriteString(u"<CGLSimpleShader>\n");
  WriteBoolEntry(pFile, u"GL_VERTEX_ARRAY", vertexArray);
  WriteBoolEntry(pFile, u"GL_COLOR_ARRAY", colorArray);
  WriteBoolEntry(pFile, u"GL_NORMAL_ARRAY", normalArray);
  WriteBoolEntry(pFile, u"GL_TEXTURE_COORD_ARRAY", texCoordArray);
  WriteBoolEntry(pFile, u"GL_TEXTURE_2D", texture2D);
  WriteGLEnumEntry(pFile, u"GL_TEXTURE_ENV_MODE", textureEnvMode);
  pFile->WriteString(u"Texture=" + texturePath + u"\n");
  WriteBoolEntry(pFile, u"UseFirstPassNearPlaneOffset", useFirstPassNearPlaneOffset);
  WriteNumberEntry(pFile, u"FirstPassNearPlaneOffset", firstPassNearPlaneOffset);
  WriteNumberEntry(pFile, u"FirstPassFarPlaneOffset", firstPassFarPlaneOffset);
  WriteBoolEntry(pFile, u"UseProjectionOffset", useProjectionOffset);
  WriteNumberEntry(pFile, u"ProjectionOffset", projectionOffset);
  // A failure here leaves the lines already written in the file, without the closing tag.
  if (!material.Write(pFile)) return FALSE;
  pFile->WriteString(u"</CGLSimpleShader>\n");
  return TRUE;
}

// Fields are assigned as their lines are read, so a FALSE result can leave the shader partly
// changed. Keys that do not occur keep their values. TRUE is returned only at the closing tag;
// running out of lines before it is a failure.
BOOL CGLSimpleShader::Read(CStdioFile* pFile) {
  if (!pFile) return FALSE;
  BOOL bOpened = FALSE;
  CString line, value;
  for (;;) {
    // Remembered before the line is read, so that the start of a material block can be returned
    // to.
    const ULONGLONG position = pFile->GetPosition();
    if (!ReadGLTextLine(*pFile, line)) return FALSE;
    if (!CleanGLTextLine(line)) continue;
    if (!bOpened) {
      // Everything before the opening tag is skipped, and the tag matches in any case.
      bOpened = line.CompareNoCase(u"<CGLSimpleShader>") == 0;
      continue;
    }
    if (line.CompareNoCase(u"</CGLSimpleShader>") == 0) return TRUE;
    if (line == u"<CGLMaterial>") {
      // The opening line of the material is already consumed; going back lets material.Read see
      // its block from the start.
      pFile->Seek(static_cast<LONGLONG>(position), CFile::begin);
      if (!material.Read(pFile)) return FALSE;
      continue;
    }
    const std::pair<const WCHAR*, BOOL*> flags[] = {{u"GL_VERTEX_ARRAY", &vertexArray},
                                                   {u"GL_COLOR_ARRAY", &colorArray},
                                                   {u"GL_NORMAL_ARRAY", &normalArray},
                                                   {u"GL_TEXTURE_COORD_ARRAY", &texCoordArray},
                                                   {u"GL_TEXTURE_2D", &texture2D}};
    bool taken = false;
    // The first key that matches takes the line, and taken keeps it from the comparisons below.
    for (const auto& [key, flag] : flags)
      if (!taken && ParseKeyValueLine(line, key, value)) {
        ParseBoolValue(value, *flag);
        taken = true;
      }
    if (taken) continue;
    // A line that matches none of these keys is ignored without an error.
    if (ParseKeyValueLine(line, u"GL_TEXTURE_ENV_MODE", value)) {
      ParseGLEnumValue(value, textureEnvMode);
    } else if (ParseKeyValueLine(line, u"Texture", value)) {
      // The picture is loaded at once, but a texture that cannot be loaded does not make Read
      // fail.
      LoadTexture(value);
    } else if (ParseKeyValueLine(line, u"UseFirstPassNearPlaneOffset", value)) {
      ParseBoolValue(value, useFirstPassNearPlaneOffset);
    } else if (ParseKeyValueLine(line, u"FirstPassNearPlaneOffset", value)) {
      ParseGLNumber(value, firstPassNearPlaneOffset);
    } else if (ParseKeyValueLine(line, u"FirstPassFarPlaneOffset", value)) {
      ParseGLNumber(value, firstPassFarPlaneOffset);
    } else if (ParseKeyValueLine(line, u"UseProjectionOffset", value)) {
      ParseBoolValue(value, useProjectionOffset);
    } else if (ParseKeyValueLine(line, u"ProjectionOffset", value)) {
      ParseGLNumber(value, projectionOffset);
    }
  }
}

namespace {

constexpr const WCHAR* kShaderSection = u"Settings\\GLShader";

CString ShaderFilter() { return LoadStringById(IDS_SHADER_FILE_FILTER) + LoadStringById(IDS_ALL_FORMATS_FILTER); }

void ReportMemoryShortage() { MessageBoxText(u"Out of memory.", MB_OK | MB_ICONEXCLAMATION, 0); }

}  // namespace

// Returns 1 when the file was written, 2 on failure, or the dialog's own result when it was not
// confirmed. IDCANCEL is also 2, so a caller cannot tell cancelling from failing.
int SaveShaderFile(CGLSimpleShader* pShader) {
  const CString last = ShellGetProfileString(kShaderSection, u"Last saved shader file", u"");
  const CString filter = ShaderFilter();
  CFileDialog dialog(FALSE, u"sha", last, OFN_ENABLESIZING, filter);
  const INT_PTR result = dialog.DoModal();
  if (result != IDOK) return static_cast<int>(result);
  const CString path = dialog.GetPathName();
  // Stored before the file is opened, so the path is proposed next time even if the writing fails.
  ShellWriteProfileString(kShaderSection, u"Last saved shader file", path);
  if (!pShader) return 2;
  try {
    CGLTextFile file;
    CFileException error;
    // modeCreate empties an existing file at once; a later failure does not bring its old content
    // back.
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeText, &error)) {
      error.ReportError();
      return 2;
    }
    const BOOL written = pShader->Write(&file);
    // Closed explicitly inside the try, so an error while flushing the last data is reported
    // instead of being lost in the destructor.
    file.Close();
    return written ? 1 : 2;
  } catch (CFileException& e) {
    e.ReportError();
  } catch (const std::bad_alloc&) {
    ReportMemoryShortage();
  }
  return 2;
}

// The result codes are those of SaveShaderFile. The output is cleared before the dialog opens, so
// it is null unless 1 is returned; then the caller owns the shader and must delete it.
int LoadShaderFile(CGLSimpleShader** ppShader) {
  if (!ppShader) return 2;
  *ppShader = nullptr;
  const CString last = ShellGetProfileString(kShaderSection, u"Last opened shader file", u"");
  const CString filter = ShaderFilter();
  CFileDialog dialog(TRUE, u"sha", last, OFN_FILEMUSTEXIST | OFN_ENABLESIZING, filter);
  const INT_PTR result = dialog.DoModal();
  if (result != IDOK) return static_cast<int>(result);
  const CString path = dialog.GetPathName();
  ShellWriteProfileString(kShaderSection, u"Last opened shader file", path);
  try {
    CGLTextFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeText, &error)) {
      error.ReportError();
      return 2;
    }
    // Read works on a new shader held here: a failure or an exception deletes the half-filled
    // object, and ownership passes on only after success.
    std::unique_ptr<CGLSimpleShader> shader(new CGLSimpleShader);
    // Content that cannot be read gives 2 without a message, unlike a file that cannot be opened.
    if (!shader->Read(&file)) return 2;
    *ppShader = shader.release();
    return 1;
  } catch (CFileException& e) {
    e.ReportError();
  } catch (const std::bad_alloc&) {
    ReportMemoryShortage();
  }
  return 2;
}
