// The modeless developer dialog that edits the material of the shown surface with sliders, and lists,
// loads and saves material files (".glm") of the materials folder.
#pragma once

#include <memory>
#include <vector>

#include "BaseDialog.h"
#include "Controls.h"

class CGLMaterial;

// What the dialog works on. The material belongs to the scene, which may replace or drop it at any
// time: the dialog asks for it at each use and keeps no pointer to it.
class IGLMaterialHost {
 public:
  virtual ~IGLMaterialHost() = default;
  // The material of the shown surface; null when there is none.
  virtual CGLMaterial* GetCurrentMaterial() = 0;
  // The 3-D window draws again.
  virtual void RepaintView() = 0;
};

class CGLMaterialDialog : public CBaseDialog {
 public:
  explicit CGLMaterialDialog(IGLMaterialHost* pHost, CWnd* pParent = nullptr);
  ~CGLMaterialDialog() override;
  BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr) override;
  BOOL OnInitDialog() override;

  // The combo box anew from the material files of the folder, the entry equal to the material selected.
  void FillList();
  // Sliders and labels from the material; without one the sliders are disabled.
  void SetControls();
  // The folder the files come from (GetMaterialsFolder when left empty at creation).
  CString m_strFolder;

  CSliderCtrl m_Sliders[6];  // ambient, diffuse, specular, emission, shininess, the unused one
  CComboBox m_Files;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void OnFileChosen();
  void OnSave();
  void OnDestroy();
  // A slider moved: its colour (or the shininess) follows, the view repaints and the file is deselected.
  void OnSliderMoved(int nSlider);
  void ShowValue(int nSlider, double dValue);
  void ReleaseMaterials();

  IGLMaterialHost* m_pHost;
  std::vector<std::unique_ptr<CGLMaterial>> m_Materials;  // the combo entries' materials
};
