/*
 * Edits the surface material through sliders and applies every change at once to the material the
 * host returns. Slider custom-draw notifications lead to OnSliderMoved, which tells a real move
 * from a mere repaint by comparing the position with the one PositionOf computes from the
 * material. FillList reads the folder's files into materials owned by m_Materials, while the combo
 * box entries carry raw pointers to them, so both must be emptied together. Choosing an entry
 * copies its material into the edited one and sets the controls again.
 */
#include "GLMaterialDialog.h"

#include <algorithm>
#include <cmath>

#include "FileDialog.h"
#include "FileFind.h"
#include "GLMaterial.h"
#include "GLTextFile.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "resource.h"
#include "Saturated.h"

namespace {

// The index into this table is the slider number used throughout: kValueIds, m_Sliders, ColourOf
// and kShininess must keep the same order.
constexpr UINT kSliderIds[6] = {IDC_GLM_AMBIENT, IDC_GLM_DIFFUSE, IDC_GLM_SPECULAR,
                                IDC_GLM_EMISSION, IDC_GLM_SHININESS, IDC_GLM_GLOBAL};
constexpr UINT kValueIds[6] = {IDC_GLM_AMBIENT_VALUE, IDC_GLM_DIFFUSE_VALUE, IDC_GLM_SPECULAR_VALUE,
                               IDC_GLM_EMISSION_VALUE, IDC_GLM_SHININESS_VALUE, IDC_GLM_GLOBAL_VALUE};
// kUnused is also the loop bound for the sliders in use, 0 to 4, so the unused one has to stay
// last.
constexpr int kShininess = 4, kUnused = 5;

// Returns the material's own array, so writing through it changes the material. Sliders 4 and 5
// have no colour and give null; callers must deal with the shininess before they index the result.
float* ColourOf(CGLMaterial& m, int nSlider) {
  switch (nSlider) {
    case 0: return m.m_Ambient;
    case 1: return m.m_Diffuse;
    case 2: return m.m_Specular;
    case 3: return m.m_Emission;
    default: return nullptr;
  }
}

// The slider position a value stands at: colours 0..1 as 0..100, the shininess as it is (truncated).
// A hair above the value before truncating: 0.35 as a float is 34.99999 hundredths, and must stand at 35.
int PositionOf(CGLMaterial& m, int nSlider) {
  // The first component stands for the whole colour: 0.357 gives 35.7 and so position 35, whatever
  // green and blue are. The clamp bounds the value before its conversion to an integer, and a NaN
  // or infinity stands at 0.
  const double v = nSlider == kShininess ? m.m_fShininess : ColourOf(m, nSlider)[0] * 100.0;
  return std::isfinite(v) ? SaturatedLong(std::floor(std::clamp(v, -1e9, 1e9) + 1e-4)) : 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CGLMaterialDialog, CBaseDialog)
ON_CBN_SELCHANGE(IDC_GLM_FILES, &CGLMaterialDialog::OnFileChosen)
ON_BN_CLICKED(IDC_GLM_SAVE, &CGLMaterialDialog::OnSave)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CGLMaterialDialog::CGLMaterialDialog(IGLMaterialHost* pHost, CWnd* pParent)
    : CBaseDialog(IDD_GL_MATERIAL, pParent), m_pHost(pHost) {
  m_bModal = FALSE;
}

CGLMaterialDialog::~CGLMaterialDialog() { ReleaseMaterials(); }

BOOL CGLMaterialDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  return CBaseDialog::Create(nIDTemplate ? nIDTemplate : IDD_GL_MATERIAL, pParentWnd);
}

BOOL CGLMaterialDialog::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  for (int i = 0; i < 6; ++i) m_Sliders[i].SubclassDlgItem(kSliderIds[i], this);
  m_Files.SubclassDlgItem(IDC_GLM_FILES, this);
  for (int i = 0; i < 4; ++i) m_Sliders[i].SetRange(0, 100, FALSE);
  // The ranges are set before SetControls places the sliders, since a trackbar limits a position
  // to its range: a shininess of 120 would otherwise stop at the end of a shorter one.
  m_Sliders[kShininess].SetRange(0, 128, FALSE);
  if (m_strFolder.IsEmpty()) m_strFolder = GetMaterialsFolder();
  FillList();
  SetControls();
  return TRUE;
}

void CGLMaterialDialog::ReleaseMaterials() {
  // The entries go first because their item data point into m_Materials. The window test is needed
  // for the call from the destructor, when the combo box may no longer have a window.
  if (m_Files.m_hWnd) m_Files.ResetContent();
  m_Materials.clear();
}

void CGLMaterialDialog::FillList() {
  ReleaseMaterials();
  if (m_strFolder.IsEmpty()) return;
  std::vector<CString> names;
  CFileFind find;
  for (BOOL more = find.FindFile(m_strFolder + u"/*"); more;) {
    // FindNextFile has to run before the name is read, and its result tells whether another file
    // follows; the last file is therefore still handled in the pass that sets more to FALSE.
    more = find.FindNextFile();
    const CString name = find.GetFileName();
    if (name == u"." || name == u".." || find.IsDirectory()) continue;
    if (name.GetLength() >= 4 && name.Right(4).CompareNoCase(u".glm") == 0) names.push_back(name);
  }
  find.Close();
  std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
  CGLMaterial* edited = m_pHost ? m_pHost->GetCurrentMaterial() : nullptr;
  int selected = -1;
  for (const CString& name : names) {
    auto material = std::make_unique<CGLMaterial>();
    try {
      CGLTextFile file;
      if (file.Open(m_strFolder + u"/" + name, CFile::modeRead | CFile::shareDenyWrite | CFile::typeText))
        material->Read(&file);
    } catch (CFileException&) {
      // an unreadable file still gets its entry, with the default material
    }
    // These two values are taken over from the edited material, so a difference in them cannot
    // keep a file from matching in IsEqual below.
    if (edited) {
      material->m_bColorMaterial = edited->m_bColorMaterial;
      std::copy_n(edited->m_Color, 4, material->m_Color);
    }
    const int index = m_Files.AddString(name.Left(name.GetLength() - 4));
    // When the entry cannot be added, the unique_ptr frees the material at the end of this pass.
    // Otherwise moving the pointer into m_Materials leaves the object's address, already stored as
    // item data, unchanged.
    if (index < 0) continue;
    m_Files.SetItemData(index, reinterpret_cast<DWORD_PTR>(material.get()));
    if (edited && material->IsEqual(*edited)) selected = index;
    m_Materials.push_back(std::move(material));
  }
  // Of several equal files the last one is selected; -1 shows no selection.
  m_Files.SetCurSel(selected);
}

void CGLMaterialDialog::ShowValue(int nSlider, double dValue) {
  SetDlgItemText(kValueIds[nSlider], u"(" + FormatNumberWithPrefs(dValue) + u")");
}

void CGLMaterialDialog::SetControls() {
  CGLMaterial* m = m_pHost ? m_pHost->GetCurrentMaterial() : nullptr;
  for (int i = 0; i < kUnused; ++i) m_Sliders[i].EnableWindow(m != nullptr);
  if (!m) return;
  for (int i = 0; i < kUnused; ++i) {
    m_Sliders[i].SetPos(PositionOf(*m, i));
    ShowValue(i, i == kShininess ? m->m_fShininess : ColourOf(*m, i)[0]);
  }
}

BOOL CGLMaterialDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  // The trackbar sends this while it draws itself, hence also while its thumb moves. The result 0
  // asks for the default drawing.
  if (hdr && hdr->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
    for (int i = 0; i < 6; ++i)
      if (hdr->idFrom == kSliderIds[i]) {
        if (i != kUnused) OnSliderMoved(i);
        if (pResult) *pResult = 0;
        return TRUE;
      }
  }
  return CBaseDialog::OnNotify(wParam, lParam, pResult);
}

void CGLMaterialDialog::OnSliderMoved(int nSlider) {
  CGLMaterial* m = m_pHost ? m_pHost->GetCurrentMaterial() : nullptr;
  if (!m || !m_Sliders[nSlider].m_hWnd) return;
  const int position = m_Sliders[nSlider].GetPos();
  // a repaint of a slider the dialog itself placed is no move
  if (position == PositionOf(*m, nSlider)) return;
  double value;
  if (nSlider == kShininess) {
    value = m->m_fShininess = static_cast<float>(position);
  } else {
    float* colour = ColourOf(*m, nSlider);
    value = position * 0.01;
    // Only red, green and blue follow the slider; the fourth component stays. Position 35 stores
    // 0.35, which PositionOf turns back into 35, so the next repaint is not taken for another
    // move.
    for (int k = 0; k < 3; ++k) colour[k] = static_cast<float>(value);
  }
  ShowValue(nSlider, value);
  m_pHost->RepaintView();
  m_Files.SetCurSel(-1);
}

void CGLMaterialDialog::OnFileChosen() {
  const int index = m_Files.GetCurSel();
  // No selection gives 0 and a failed query gives CB_ERR; both end as a null pointer and change
  // nothing.
  const DWORD_PTR data = index >= 0 ? m_Files.GetItemData(index) : 0;
  auto* chosen = data != static_cast<DWORD_PTR>(CB_ERR) ? reinterpret_cast<CGLMaterial*>(data) : nullptr;
  CGLMaterial* m = m_pHost ? m_pHost->GetCurrentMaterial() : nullptr;
  if (!chosen || !m) return;
  m->CopyFrom(*chosen);
  SetControls();
  m_pHost->RepaintView();
}

void CGLMaterialDialog::OnSave() {
  CGLMaterial* m = m_pHost ? m_pHost->GetCurrentMaterial() : nullptr;
  if (m_strFolder.IsEmpty() || !m) return;
  const CString filter = LoadStringById(IDS_MATERIAL_FILE_FILTER);
  CFileDialog dialog(FALSE, u"glm", m_strFolder + u"\\*.glm", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
  if (dialog.DoModal() != IDOK) return;
  try {
    CGLTextFile file;
    CFileException error;
    if (!file.Open(dialog.GetPathName(), CFile::modeCreate | CFile::modeWrite | CFile::typeText, &error)) {
      error.ReportError();
      return;
    }
    m->Write(&file);
    file.Close();
  } catch (CFileException& e) {
    e.ReportError();
  }
}

void CGLMaterialDialog::OnDestroy() {
  // The list is emptied while the combo box still has its window. The dialog object may be given a
  // window again by Create, and OnInitDialog then fills the list anew.
  ReleaseMaterials();
  CBaseDialog::OnDestroy();
}
