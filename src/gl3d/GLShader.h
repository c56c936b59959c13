// The interface of every shader of the 3-D view: the passes a mesh is drawn in and the GL state of
// each, and storage in shader text files.
#pragma once

#include "Object.h"

class CGLVertexBuffer;
class CStdioFile;

class CGLShader : public CObject {
  DECLARE_DYNAMIC(CGLShader)
 public:
  ~CGLShader() override = default;
  void Serialize(CArchive&) override {}

  virtual int GetPassCount() = 0;
  // Sets the GL state of a pass; 0 or a GL error code.
  virtual int BeginRender(int nPass, CGLVertexBuffer* pVertexBuffer) = 0;
  // Restores what BeginRender changed; 0 or a GL error code.
  virtual int EndRender(int nPass, CGLVertexBuffer* pVertexBuffer) = 0;
  // A copy owned by the caller; null when memory is short.
  virtual CGLShader* Clone() = 0;
  // Shaders that cannot be stored answer 0.
  virtual BOOL Read(CStdioFile* pFile) = 0;
  virtual BOOL Write(CStdioFile* pFile) = 0;
};
