/*
 * Turns constant tables into the heap nodes that the parameter dialog shows, and looks up the
 * titles of standards and groups. The builder walks the parameter table in order, fills the
 * identity of each node from its row and the settings from the option table, then hands the node
 * to the tree. The tree holds raw pointers, so each build needs a matching call of the free
 * function. Captions and titles are kept as string ids and loaded only when asked for, with id 0
 * standing for no text.
 */
#include "ArealParameterTree.h"

#include <iterator>

#include "StringTable.h"
#include "resource.h"

namespace {

// One parameter of the areal standard. The option type is used unchecked as an index into
// kOptions, so it must stay within that table.
struct TParamRow {
  int nParameterId;
  const char16_t* pszName;
  int nGroupId;
  int nOrder;
  int nUnitKind;
  int nOptionType;
};

// Row order is node order. Within a group the order numbers start at 1 and do not repeat, which
// keeps the node ids distinct: Sq becomes 21101, Sal 21201.
constexpr TParamRow kParams[] = {
    {10101, u"Sq", 21100, 1, 3, 0},   {10102, u"Ssk", 21100, 2, 0, 0},  {10103, u"Sku", 21100, 3, 0, 0},
    {10104, u"Sp", 21100, 4, 3, 0},   {10105, u"Sv", 21100, 5, 3, 0},   {10106, u"Sz", 21100, 6, 3, 0},
    {10107, u"Sa", 21100, 7, 3, 0},   {10108, u"Sal", 21200, 1, 1, 1},  {10109, u"Str", 21200, 2, 0, 1},
    {10110, u"Std", 21200, 3, 4, 2},  {10111, u"Sdq", 21300, 1, 0, 0},  {10112, u"Sdr", 21300, 2, 5, 0},
    {10113, u"Smr", 21400, 1, 5, 4},  {10114, u"Smc", 21400, 2, 3, 3},  {10115, u"Vm", 21400, 3, 6, 3},
    {10116, u"Vv", 21400, 4, 6, 3},   {10117, u"Vmp", 21400, 5, 6, 3},  {10118, u"Vmc", 21400, 6, 6, 5},
    {10119, u"Vvc", 21400, 7, 6, 5},  {10120, u"Vvv", 21400, 8, 6, 3},  {10121, u"S95p", 21400, 9, 3, 5},
    {10122, u"Sk", 21500, 1, 3, 0},   {10123, u"Spk", 21500, 2, 3, 0},  {10124, u"Svk", 21500, 3, 3, 0},
    {10125, u"SMr1", 21500, 4, 5, 0}, {10126, u"SMr2", 21500, 5, 5, 0}, {10127, u"Spq", 21500, 6, 3, 0},
    {10128, u"Svq", 21500, 7, 3, 0},  {10129, u"Smq", 21500, 8, 3, 0},  {10130, u"Sds", 21600, 1, 8, 0},
    {10131, u"Ssc", 21600, 2, 7, 0},  {10132, u"S10z", 21600, 3, 3, 0}, {10133, u"S5p", 21600, 4, 3, 0},
    {10134, u"S5v", 21600, 5, 3, 0},  {10135, u"Sva", 21600, 6, 9, 0},  {10136, u"Spa", 21600, 7, 9, 0},
    {10137, u"Svv", 21600, 8, 9, 0},  {10138, u"Spv", 21600, 9, 9, 0},
};

// Captions, unit codes and defaults of the option types 1 to 5.
struct TOption {
  UINT nLabels[2];
  int nFormats[2];
  double dValues[2];
};
// The position in this table is the option type, so entries may not be reordered without changing
// the rows above. Entry 0 is the parameter without options; entry 5 has two settings, p = 10 and q
// = 80.
constexpr TOption kOptions[] = {
    {{0, 0}, {0, 0}, {0, 0}},
    {{IDS_PARAM_OPTION_AUTOCORR_THRESHOLD, 0}, {0, 0}, {0.2, 0}},
    {{IDS_PARAM_OPTION_REF_ANGLE, 0}, {4, 0}, {0, 0}},
    {{IDS_PARAM_OPTION_MATERIAL_RATIO_P, 0}, {5, 0}, {10, 0}},
    {{IDS_PARAM_OPTION_HEIGHT_C, 0}, {3, 0}, {1, 0}},
    {{IDS_PARAM_OPTION_MATERIAL_RATIO_P, IDS_PARAM_OPTION_MATERIAL_RATIO_Q}, {5, 5}, {10, 80}},
};

struct TTitle {
  int nId;
  UINT nStringId;
};
// Titles can be looked up for all these standards, but the builder makes nodes for 21000 only.
constexpr TTitle kStandards[] = {
    {11000, IDS_PARAM_STANDARD_11000}, {12000, IDS_PARAM_STANDARD_12000}, {13000, IDS_PARAM_STANDARD_13000},
    {14000, IDS_PARAM_STANDARD_14000}, {15000, IDS_PARAM_STANDARD_15000}, {16000, IDS_PARAM_STANDARD_16000},
    {21000, IDS_PARAM_STANDARD_21000}, {22000, IDS_PARAM_STANDARD_22000}, {23000, IDS_PARAM_STANDARD_23000},
    {24000, IDS_PARAM_STANDARD_24000}, {25000, IDS_PARAM_STANDARD_25000},
};
// The 22xxx groups have titles here but no rows in kParams. Two captions serve a group of each
// standard.
constexpr TTitle kGroups[] = {
    {21100, IDS_PARAM_GROUP_HEIGHT},        {21200, IDS_PARAM_GROUP_SPATIAL},
    {21300, IDS_PARAM_GROUP_HYBRID},        {21400, IDS_PARAM_GROUP_FUNCTIONAL_GENERAL},
    {21500, IDS_PARAM_GROUP_FUNCTIONAL_SK}, {21600, IDS_PARAM_GROUP_FEATURE},
    {22100, IDS_PARAM_GROUP_AMPLITUDE},     {22200, IDS_PARAM_GROUP_SPATIAL},
    {22300, IDS_PARAM_GROUP_HYBRID},        {22400, IDS_PARAM_GROUP_AREA_VOLUME},
    {22500, IDS_PARAM_GROUP_FUNCTIONAL},
};

// Takes the table by reference so that its length comes from the type. An id that is not listed
// gives 0, which the callers turn into an empty text.
template <size_t N>
UINT FindTitle(const TTitle (&table)[N], int nId) {
  for (const TTitle& t : table)
    if (t.nId == nId) return t.nStringId;
  return 0;
}

}  // namespace

void CSurfaceTextureParameter::SetIdentity(int nIndex, int nStandard, int nGroup, const CString& strNewName,
                                           int nUnit, UINT nDescriptionId) {
  // The index is added to the group id, so group 21200 with index 3 gives 21203.
  nNodeId = nGroup + nIndex;
  nStandardId = nStandard;
  nGroupId = nGroup;
  strName = strNewName;
  nUnitKind = nUnit;
  nParameterId = static_cast<int>(nDescriptionId);
}

// The third setting differs from the first two: it is an integer and takes no unit.
void CSurfaceTextureParameter::SetSettings(int nType, UINT nLabel1, double dValue1, int nUnit1, UINT nLabel2,
                                           double dValue2, int nUnit2, UINT nLabel3, int nValue3) {
  nOptionType = nType;
  nOptionLabelIds[0] = static_cast<int>(nLabel1);
  dOptionValues[0] = dValue1;
  nOptionFormats[0] = nUnit1;
  nOptionLabelIds[1] = static_cast<int>(nLabel2);
  dOptionValues[1] = dValue2;
  nOptionFormats[1] = nUnit2;
  nOptionLabelIds[2] = static_cast<int>(nLabel3);
  nOptionValue3 = nValue3;
}

CString CSurfaceTextureParameter::GetSettingLabel(int k) const {
  // k counts from 1 while the array counts from 0. The range is tested first, so a bad k does not
  // reach the array.
  if (k < 1 || k > 3 || nOptionLabelIds[k - 1] == 0) return CString();
  return LoadStringById(static_cast<UINT>(nOptionLabelIds[k - 1]));
}

// Returns the stored number whether or not the setting has a caption; a setting that is not in use
// gives its default of 0.
double CSurfaceTextureParameter::GetSettingValue(int k) const {
  switch (k) {
    case 1: return dOptionValues[0];
    case 2: return dOptionValues[1];
    case 3: return static_cast<double>(nOptionValue3);
    default: return 0.0;
  }
}

int CSurfaceTextureParameter::GetSettingUnit(int k) const {
  if (k == 1) return nOptionFormats[0];
  if (k == 2) return nOptionFormats[1];
  return 0;
}

CString CSurfaceTextureParameter::GetDescription() const {
  return nParameterId != 0 ? LoadStringById(static_cast<UINT>(nParameterId)) : CString();
}

CSurfaceTextureParameter* BuildArealParameterTree(TArealParameterTree& tree) {
  // Counts the nodes already present, since the builder appends. With the room set aside, the
  // pushes below need no reallocation.
  tree.nodes.reserve(tree.nodes.size() + std::size(kParams));
  for (const TParamRow& row : kParams) {
    // Owned by the tree once it is pushed; FreeArealParameterTree deletes it.
    auto* p = new CSurfaceTextureParameter;
    p->SetIdentity(row.nOrder, AREAL_STANDARD_ID, row.nGroupId, row.pszName, row.nUnitKind,
                   static_cast<UINT>(row.nParameterId));
    const TOption& o = kOptions[row.nOptionType];
    // The closing zeros are the third setting, which no areal parameter uses.
    p->SetSettings(row.nOptionType, o.nLabels[0], o.dValues[0], o.nFormats[0], o.nLabels[1], o.dValues[1],
                   o.nFormats[1], 0, 0);
    tree.nodes.push_back(p);
  }
  // The table is not empty, so back() is valid; it is the node of the last row, Spv, with id
  // 21609.
  return tree.nodes.back();
}

void FreeArealParameterTree(TArealParameterTree& tree) {
  // Pointers to nodes that were handed out, such as the builder's return value, dangle after this.
  // Clearing the list makes a second call harmless.
  for (CSurfaceTextureParameter* p : tree.nodes) delete p;
  tree.nodes.clear();
}

UINT GetParameterGroupTitleId(int nGroupId) { return FindTitle(kGroups, nGroupId); }
UINT GetParameterStandardTitleId(int nStandardId) { return FindTitle(kStandards, nStandardId); }

CString GetParameterGroupTitle(int nGroupId) {
  const UINT id = GetParameterGroupTitleId(nGroupId);
  return id ? LoadStringById(id) : CString();
}

CString GetParameterStandardTitle(int nStandardId) {
  const UINT id = GetParameterStandardTitleId(nStandardId);
  return id ? LoadStringById(id) : CString();
}
