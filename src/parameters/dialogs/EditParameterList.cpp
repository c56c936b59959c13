/*
 * Runs the parameter list dialog for callers that hold plain pointers. Descriptors, styles and
 * texts are loaded into the dialog object before DoModal and read back after IDOK, while the list
 * itself is handed over by pointer. The simple variant builds throwaway descriptors and delegates
 * to the full one, so both share a single path.
 */
#include "EditParameterList.h"

#include "ParamList.h"
#include "ParametersSettings.h"

int EditParameterList(CParamList* pList, TDisplayedValueDescriptorArray* pDescriptors, CDisplayedValueDescriptor* pTitleStyle,
                      CDisplayedValueDescriptor* pDescriptionStyle, CString* pNameText, CString* pCommentText, int nMode,
                      const CKXBaseMatrix* pStudiable, CWnd* pView) {
  if (!pList || !pDescriptors) return 0;
  CParametersSettings dlg(pView);
  dlg.m_pList = pList;
  dlg.m_nSingleMode = nMode ? 1 : 0;
  dlg.m_pStudiable = pStudiable;
  dlg.CopyDescriptorsFrom(*pDescriptors);
  if (pTitleStyle) dlg.m_TitleDescriptor = *pTitleStyle;
  if (pDescriptionStyle) dlg.m_FilterDescriptor = *pDescriptionStyle;
  if (pNameText) dlg.m_strNameText = *pNameText;
  if (pCommentText) dlg.m_strCommentText = *pCommentText;
  if (dlg.DoModal() != IDOK) return 0;
  dlg.CopyDescriptorsTo(*pDescriptors);
  if (pTitleStyle) *pTitleStyle = dlg.m_TitleDescriptor;
  if (pDescriptionStyle) *pDescriptionStyle = dlg.m_FilterDescriptor;
  if (pNameText) *pNameText = dlg.m_strNameText;
  if (pCommentText) *pCommentText = dlg.m_strCommentText;
  return 1;
}

int EditParameterListSimple(CParamList* pList, int nMode, CString* pNameText, CString* pCommentText,
                            const CKXBaseMatrix* pStudiable, CWnd* pView) {
  if (!pList) return 0;
  TDisplayedValueDescriptorArray descriptors;
  // The array holds raw pointers from new, so DeleteObArrayElements has to run before it goes out
  // of scope, whether the dialog ended with OK or not.
  for (int i = 0; i < pList->GetCount(); ++i) descriptors.Add(new CDisplayedValueDescriptor);
  CDisplayedValueDescriptor style;
  const int result = EditParameterList(pList, &descriptors, &style, &style, pNameText, pCommentText, nMode, pStudiable, pView);
  DeleteObArrayElements(descriptors);
  return result;
}
