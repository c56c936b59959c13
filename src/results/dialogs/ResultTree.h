// The tree of a document's results that the results dialogs show: one expanded root per study title,
// under it the study's values as "label = value unit" ("*****" for no value). Each item carries its
// holder.
#pragma once

#include "CommonControls.h"
#include "CString.h"

class CResultHolder;
class CResultManager;

CString ResultItemText(const CResultHolder& holder);
// The item of pPreset, or null when it is not in the tree.
HTREEITEM FillResultTree(CTreeCtrl& tree, CResultManager& manager, const CResultHolder* pPreset);
