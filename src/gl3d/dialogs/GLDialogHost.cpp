// The dialogs the render contexts open, as the window layer gives them.
#include "FontDialog.h"
#include "GLLightDialog.h"
#include "GLMaterialDialog.h"
#include "GLRenderContext.h"
#include "GLSceneElem.h"
#include "GLSurfaceShader.h"
#include "GLWnd.h"
#include "WinApp.h"

namespace {

// The material of the context's full-resolution surface, looked up at each use: the element replaces
// its shader whenever the rendering settings change.
struct TContextMaterialHost : IGLMaterialHost {
  CGLRenderContext* context = nullptr;
  CWnd* view = nullptr;
  // Each link may be missing: no context, no full-resolution element, no shader, or a shader of
  // another class, for which dynamic_cast gives null. In all these cases the dialog gets null and
  // disables its sliders.
  CGLMaterial* GetCurrentMaterial() override {
    CGLSurfaceSceneElem* elem = context ? context->GetFullElement() : nullptr;
    auto* shader = elem ? dynamic_cast<CGLSurfaceShader*>(elem->shader) : nullptr;
    return shader ? &shader->material : nullptr;
  }
  void RepaintView() override {
    if (view && view->GetSafeHwnd()) view->Invalidate();
  }
};

// Bases are constructed in the order listed and destroyed in reverse, so the host held here exists
// before its address reaches the dialog's constructor and outlives the dialog part. A plain member
// of the dialog class would come too late.
struct TMaterialHostHolder {
  TContextMaterialHost materialHost;
};

class CContextMaterialDialog : private TMaterialHostHolder, public CGLMaterialDialog {
 public:
  CContextMaterialDialog(CGLRenderContext* pContext, CWnd* pView, CWnd* pParent)
      : TMaterialHostHolder{}, CGLMaterialDialog(&materialHost, pParent) {
    materialHost.context = pContext;
    materialHost.view = pView;
  }
};

class CGLDialogHost : public IGLDialogHost {
 public:
  INT_PTR EditLight(CGLSpotLight& light, int nIndex, BOOL& bNext) override { return ::EditLight(light, nIndex, bNext); }

  void ShowMaterialDialog(CGLRenderContext& context, CWnd* pView) override {
    CWinApp* app = AfxGetApp();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    if (!context.m_pMaterialDialog) context.m_pMaterialDialog = new CContextMaterialDialog(&context, pView, main);
    CWnd* dlg = context.m_pMaterialDialog;
    // The object can outlast its window, so a window is made again when none exists. The cast
    // relies on m_pMaterialDialog having been created by the line above; template 0 selects the
    // dialog's own template.
    if (!dlg->GetSafeHwnd()) static_cast<CContextMaterialDialog*>(dlg)->Create(0, main);
    if (dlg->GetSafeHwnd() && !dlg->IsWindowVisible()) dlg->ShowWindow(SW_SHOW);
  }

  BOOL ChooseFont(LOGFONTW& logFont, COLORREF& colour, CWnd* pParent) override {
    CFontDialog dlg(&logFont, CF_SCREENFONTS | CF_EFFECTS | CF_TTONLY | CF_NOSCRIPTSEL | CF_NOVERTFONTS, pParent);
    dlg.m_cf.rgbColors = colour;
    if (dlg.DoModal() != IDOK) return FALSE;
    dlg.GetCurrentFont(&logFont);
    colour = dlg.GetColor();
    return TRUE;
  }
};

}  // namespace

// The function-local static gives one host that lives until the program ends, so the registered
// pointer stays valid and a repeated call registers the same object.
void InstallGLDialogHost() {
  static CGLDialogHost host;
  SetGLDialogHost(&host);
}
