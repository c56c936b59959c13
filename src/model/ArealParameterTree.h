// The fixed content of the areal (3-D) parameter tree of the parameter dialog: standards, their
// groups and the parameters of each group, some with an option the user can edit.
#pragma once

#include <vector>

#include "CString.h"
#include "WinTypes.h"

// One node of the tree, which also describes its parameter to the dialog: a plain heap record
// owned by the tree holder. The builder fills the identity and the settings; the dialog only reads.
struct CSurfaceTextureParameter {
  int nNodeId = 0;  // group id + order
  CString strName = u"?";
  int nStandardId = 0;
  int nGroupId = 0;
  int nParameterId = 0;  // also the string id of the one-line description; 0 = none
  int nOptionType = 0;  // 0 none, 1 threshold s, 2 reference angle, 3 p, 4 c, 5 p and q
  int nOptionLabelIds[3] = {0, 0, 0};  // string ids of the setting captions; 0 = none
  int nOptionFormats[2] = {0, 0};  // unit codes of settings 1 and 2
  double dOptionValues[2] = {0.0, 0.0};
  int nOptionValue3 = 0;  // the third setting is an integer without unit
  int nUnitKind = 0;  // of the result, as UnitTextForUnitType
  // Selection and display state of the dialog.
  int nSelected = 0;
  int nExpanded = 0;
  void* pTreeItem = nullptr;

  // Identifier = group + index (1-based in the group); leaves the settings alone.
  void SetIdentity(int nIndex, int nStandard, int nGroup, const CString& strNewName, int nUnit,
                   UINT nDescriptionId);
  void SetSettings(int nType, UINT nLabel1, double dValue1, int nUnit1, UINT nLabel2, double dValue2,
                   int nUnit2, UINT nLabel3, int nValue3);

  // Setting k = 1, 2 or 3; any other k gives an empty text, 0.0 and unit 0.
  CString GetSettingLabel(int k) const;
  double GetSettingValue(int k) const;
  int GetSettingUnit(int k) const;  // setting 3 has no unit: 0
  CString GetDescription() const;  // empty when there is none
};

struct TArealParameterTree {
  int nFlag = 0;
  std::vector<CSurfaceTextureParameter*> nodes;
};

constexpr int AREAL_STANDARD_ID = 21000;

// Appends the 38 parameter nodes in table order; returns the last entry of the list.
CSurfaceTextureParameter* BuildArealParameterTree(TArealParameterTree& tree);
// Deletes every node and empties the list.
void FreeArealParameterTree(TArealParameterTree& tree);

// Translated titles; an unknown id gives an empty text.
CString GetParameterGroupTitle(int nGroupId);
CString GetParameterStandardTitle(int nStandardId);
// The string-table ids behind the titles (0 when unknown).
UINT GetParameterGroupTitleId(int nGroupId);
UINT GetParameterStandardTitleId(int nStandardId);
