// The fixed content of the areal (3-D) parameter tree of the parameter dialog: standards, their
// groups and the parameters of each group, some with an option the user can edit.
#pragma once

#include <vector>

#include "CString.h"
#include "WinTypes.h"

// One node of the tree; a plain heap record owned by the tree holder.
struct CSurfaceTextureParameter {
  int nNodeId = 0;  // group id + order
  CString strName = u"?";
  int nStandardId = 0;
  int nGroupId = 0;
  int nParameterId = 0;
  int nOptionType = 0;  // 0 none, 1 threshold s, 2 reference angle, 3 p, 4 c, 5 p and q
  int nOptionLabelIds[2] = {0, 0};
  int nOptionFormats[2] = {0, 0};
  double dOptionValues[2] = {0.0, 0.0};
  int nUnitKind = 0;  // as UnitTextForUnitType
  // Selection and display state of the dialog.
  int nSelected = 0;
  int nExpanded = 0;
  void* pTreeItem = nullptr;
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
