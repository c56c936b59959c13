// The scene of the 3-D view as a small tree of elements, each pairing a mesh with a shader that sets
// the GL state of its passes, and the loop that draws a flattened array of them.
#pragma once

#include "Array.h"
#include "GLLineMesh.h"
#include "GLMesh.h"
#include "GLRef.h"
#include "GLSurfaceMesh.h"
#include "GLSurfaceShader.h"

class CGLSceneElem;
class CGLSimpleShader;
class IBarGraph;

// An array of held references: elements leaving it are released.
template <class T>
class SmartRefArray : public CArray<SmartRef<T>, const SmartRef<T>&> {};

class CGLSceneElemArray : public SmartRefArray<CGLSceneElem> {
 public:
  // Appends the element, then each of its children; nothing for null.
  void AddWithChildren(CGLSceneElem* pElement);
};

class CGLSceneElem : public Ref<CObject> {
  DECLARE_DYNAMIC(CGLSceneElem)
 public:
  CGLSceneElem() = default;
  ~CGLSceneElem() override = default;
  CGLSceneElem(const CGLSceneElem&) = delete;
  CGLSceneElem& operator=(const CGLSceneElem&) = delete;
  void Serialize(CArchive&) override {}

  virtual BOOL IsVisible() { return visible; }
  virtual void SetVisible(BOOL bVisible) { visible = bVisible; }
  virtual int GetPassCount() = 0;
  virtual int BeginRender(int nPass) = 0;
  virtual int EndRender(int nPass) = 0;
  // The mesh's drawing of the pass; 0 or the GL error.
  virtual int Draw(int nPass, IBarGraph* pProgressWindow);
  // Frees the compiled display lists of the mesh and of every child, recursively.
  void InvalidateDisplayLists();

  SmartRef<CGLMesh> mesh;
  CGLSceneElemArray children;
  BOOL visible = TRUE;
};

class CGLSceneElemWithShader : public CGLSceneElem {
 public:
  CGLSceneElemWithShader() = default;
  explicit CGLSceneElemWithShader(CGLMesh* pMesh) { mesh = pMesh; }
  ~CGLSceneElemWithShader() override;
  // The shader's; without a shader no pass and no error.
  int GetPassCount() override;
  int BeginRender(int nPass) override;
  int EndRender(int nPass) override;
  // Deletes the shader held, then owns the new one.
  void SetShader(CGLShader* pShader);

  CGLShader* shader = nullptr;  // owned
};

// The rendering settings of a surface element, given by the render context.
struct TGLSurfaceElemSettings {
  int mode = 7;                          // 0 to 12
  BOOL lighting = FALSE;
  float lineColour[4] = {0, 0, 0, 1};    // single-colour lines and the surface's base colour
  float fillColour[4] = {1, 1, 1, 1};    // hidden-surface fill of the line modes
  float pointSize = 1;
  float lineWidth = 1;
  int lineDirection = 1;                 // 1 lines along X, 0 along Y (modes 0 and 5)
  BOOL fillSurface = FALSE;
  CGLSimpleShader* customShader = nullptr;  // mode 9; not owned
};

class CGLSurfaceSceneElem : public CGLSceneElemWithShader {
 public:
  CGLSurfaceSceneElem();
  ~CGLSurfaceSceneElem() override;
  // A new surface shader when the settings changed (the compiled lists are then dropped), the index
  // lists of the mode, new line shaders and the children's visibility. Always TRUE.
  BOOL Configure(const TGLSurfaceElemSettings& settings);

  SmartRef<CGLSurfaceMesh> surfaceMesh;
  SmartRef<CGLLineMesh> xLinesMesh;
  SmartRef<CGLLineMesh> yLinesMesh;
  SmartRef<CGLSceneElemWithShader> xLinesElem;
  SmartRef<CGLSceneElemWithShader> yLinesElem;
};

// Draws the visible elements in index order, pass by pass, each inside a push of all attributes.
// withProgress hands the current progress window to the meshes. A GL error throws a CGLException*.
void DrawSceneElements(CGLSceneElemArray& array, BOOL bWithProgress);
