/*
 * Builds the elements of the scene, gives them their shaders and draws them. DrawSceneElements
 * asks each visible element for its passes, and in each pass the shader sets the state, the mesh
 * draws and the shader restores. An element without a shader has no passes, so a surface element
 * shows nothing until Configure has run.
 */
#include "GLSceneElem.h"

#include <new>

#include "GLClientAttribGuard.h"
#include "GLSimpleShader.h"
#include "ProxyBarGraph.h"

// Goes one level deep: children of the children are not appended.
void CGLSceneElemArray::AddWithChildren(CGLSceneElem* pElement) {
  if (!pElement) return;
  Add(SmartRef<CGLSceneElem>(pElement));
  for (INT_PTR i = 0; i < pElement->children.GetSize(); ++i) Add(pElement->children[i]);
}

IMPLEMENT_DYNAMIC(CGLSceneElem, CObject)

int CGLSceneElem::Draw(int nPass, IBarGraph* pProgressWindow) {
  return mesh ? mesh->Draw(nPass, pProgressWindow) : 0;
}

void CGLSceneElem::InvalidateDisplayLists() {
  if (mesh) mesh->FreeDisplayLists();
  for (INT_PTR i = 0; i < children.GetSize(); ++i)
    if (children[i]) children[i]->InvalidateDisplayLists();
}

CGLSceneElemWithShader::~CGLSceneElemWithShader() { delete shader; }

void CGLSceneElemWithShader::SetShader(CGLShader* pShader) {
  // Without this test, setting the shader already held would delete it and keep a dangling
  // pointer.
  if (pShader == shader) return;
  delete shader;
  shader = pShader;
}

int CGLSceneElemWithShader::GetPassCount() { return shader ? shader->GetPassCount() : 0; }

int CGLSceneElemWithShader::BeginRender(int nPass) {
  return shader ? shader->BeginRender(nPass, mesh ? &mesh->buffers : nullptr) : 0;
}

int CGLSceneElemWithShader::EndRender(int nPass) {
  return shader ? shader->EndRender(nPass, mesh ? &mesh->buffers : nullptr) : 0;
}

CGLSurfaceSceneElem::CGLSurfaceSceneElem() {
  surfaceMesh = new CGLSurfaceMesh;
  // The line meshes belong to the surface mesh and are shared with it, not created here.
  yLinesMesh = surfaceMesh->yLinesMesh.Get();
  xLinesMesh = surfaceMesh->xLinesMesh.Get();
  yLinesElem = new CGLSceneElemWithShader(yLinesMesh.Get());
  xLinesElem = new CGLSceneElemWithShader(xLinesMesh.Get());
  // The inherited drawing, shader calls and list invalidation work through this base member, so it
  // must refer to the surface mesh.
  mesh = surfaceMesh.Get();
  children.AddWithChildren(xLinesElem.Get());
  children.AddWithChildren(yLinesElem.Get());
}

CGLSurfaceSceneElem::~CGLSurfaceSceneElem() {
  yLinesElem.Release();
  xLinesElem.Release();
  yLinesMesh.Release();
  xLinesMesh.Release();
  surfaceMesh.Release();
}

BOOL CGLSurfaceSceneElem::Configure(const TGLSurfaceElemSettings& s) {
  // The candidate is built to be compared with the current shader. If they match it is deleted and
  // the compiled lists survive; if memory is short the current shader stays.
  auto* pCandidate = new (std::nothrow) CGLSurfaceShader(s.customShader, s.mode, s.lighting, s.lineColour,
                                                         s.fillColour, s.pointSize, s.fillSurface);
  auto* pCurrent = dynamic_cast<CGLSurfaceShader*>(shader);
  if (pCandidate && (!pCurrent || !pCurrent->IsSameAs(*pCandidate))) {
    SetShader(pCandidate);
    InvalidateDisplayLists();
  } else {
    delete pCandidate;
  }
  surfaceMesh->SetDrawMode(s.mode, s.fillSurface);
  const BOOL bSingleColour = s.mode == 3 || s.mode == 5 || s.mode == 6 || s.mode == 11;
  for (CGLSceneElemWithShader* pChild : {xLinesElem.Get(), yLinesElem.Get()})
    pChild->SetShader(new (std::nothrow) CGLLineShader(bSingleColour, s.lineColour, s.lineWidth));
  // Mode 5 with lineDirection 0 shows only the Y lines, in a single colour; a mode in neither
  // group, such as 7, hides both line elements.
  const bool bOneDirection = s.mode == 0 || s.mode == 5;
  const bool bBoth = s.mode == 1 || s.mode == 3 || s.mode == 6 || s.mode == 11;
  xLinesElem->SetVisible(bBoth || (bOneDirection && s.lineDirection == 1));
  yLinesElem->SetVisible(bBoth || (bOneDirection && s.lineDirection == 0));
  return TRUE;
}

void DrawSceneElements(CGLSceneElemArray& array, BOOL bWithProgress) {
  IBarGraph* pProgressWindow = bWithProgress ? GetCurrentBarGraph() : nullptr;
  for (INT_PTR k = 0; k < array.GetSize(); ++k) {
    CGLSceneElem* pElement = array[k].Get();
    if (!pElement || !pElement->IsVisible()) continue;
    // Taken anew for each element, so state set by one does not reach the next.
    GLAttribGuard attributes(GL_ALL_ATTRIB_BITS);
    // the line shaders leave their arrays enabled on the mesh's memory: they end with the element
    GLClientAttribGuard clientAttributes(GL_CLIENT_ALL_ATTRIB_BITS);
    const int nPasses = pElement->GetPassCount();
    for (int pass = 0; pass < nPasses; ++pass) {
      if (const int e = pElement->BeginRender(pass)) ThrowGLException(static_cast<GLenum>(e));
      const int nDrawn = pElement->Draw(pass, pProgressWindow);
      // a failed drawing still ends its pass, so that the shader's own pushes are popped
      const int nEnded = pElement->EndRender(pass);
      // When both calls fail, the drawing error is the one reported.
      if (nDrawn) ThrowGLException(static_cast<GLenum>(nDrawn));
      if (nEnded) ThrowGLException(static_cast<GLenum>(nEnded));
    }
    clientAttributes.Pop();
    attributes.Pop();
  }
}
