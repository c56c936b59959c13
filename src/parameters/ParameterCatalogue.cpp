/*
 * Supplies the default row of every profile and areal parameter, fits lengths and cut-offs to the
 * data at hand, and turns a row's unit kind into text. Two tables are built once on first use and
 * then only read; an identifier is the index of its row, so lookup needs no search. Callers copy a
 * row into their own entry and change the copy. The unit of an entry is looked up again through
 * its identifier, so the tables stay the one source for unit kinds.
 */
#include "ParameterCatalogue.h"

#include <cstring>
#include <initializer_list>

#include "ComputationContext.h"
#include "KXBaseMatrix.h"

namespace {

// The part that differs between parameters of one group; unit is a kind number that
// GetUnitTextOfKind resolves.
struct TItem {
  int id;
  const char16_t* name;
  int unit;
};

// Defaults shared by several parameters. The tables fill it by position, so the order of these
// fields must not change: in the Pmr group, 0, 0, 0, 0.001, 2, 0, 1 means family 0, filter 0,
// cut-off 0, options 0.001, 2 and 0, and multi 1.
struct TGroup {
  std::initializer_list<TItem> items;
  int family;
  int filter;
  double cutoff;
  double option1;
  double option2;
  double option3;
  int multi;
};

// Spreads the groups over rows indexed by identifier. The groups may come in any order, but each
// identifier must lie in 0 to nRows - 1, as nothing checks it here, and an identifier given twice
// would keep the later settings. The lists live only for the call, so their contents are copied.
void Fill(TParamEntry* rows, int nRows, std::initializer_list<TGroup> groups) {
  // Clears the fields no group sets, such as manageEndEffects, value and ok, and any row without
  // an item. A catalogue row therefore holds the value 0, not -8888.
  std::memset(rows, 0, sizeof(TParamEntry) * nRows);
  for (const TGroup& g : groups)
    for (const TItem& it : g.items) {
      // RSm shows the result: item {62, RSm, 3} in the group 1, 2, 0.8, 0, 0, 0, 1 makes row 62
      // with family 1, filter 2, cut-off 0.8, no options, multi 1 and unit kind 3.
      TParamEntry& e = rows[it.id];
      e.id = it.id;
      // At most nine characters are taken, so the zero left by memset in the tenth place still
      // ends the name.
      for (int i = 0; i < 9 && it.name[i]; ++i) e.name[i] = it.name[i];
      e.family = g.family;
      e.filterType = g.filter;
      e.cutoff = g.cutoff;
      e.option1 = g.option1;
      e.option2 = g.option2;
      e.option3 = g.option3;
      e.multi = g.multi;
      e.typeUnit = it.unit;
    }
}

// Defaults of the profile parameters. Identifiers are stored in archives, so a row must keep its
// number; names are no substitute, as Pt stands at both 4 and 32.
struct TProfileTable {
  TParamEntry rows[PROFILE_PARAMETER_COUNT];
  TProfileTable() {
    // Cut-offs are in millimetres: the 0.0008 of rows 147 to 157 is 0.8 micrometres.
    Fill(rows, PROFILE_PARAMETER_COUNT,
         {
             {{{0, u"Pa", 1}, {1, u"Pq", 1}, {2, u"Pp", 1}, {3, u"Pv", 1}, {4, u"Pt", 1}, {5, u"Psk", 0},
               {6, u"Pku", 0}, {7, u"Pz", 1}}, 0, 0, 0, 0, 0, 0, 0},
             {{{8, u"Pmr", 4}}, 0, 0, 0, 0.001, 2, 0, 1},
             {{{9, u"Pdc", 1}}, 0, 0, 0, 20, 80, 0, 1},
             {{{10, u"Ra", 1}, {11, u"Rq", 1}, {12, u"Rp", 1}, {13, u"Rv", 1}, {14, u"Rt", 1}, {15, u"Rsk", 0},
               {16, u"Rku", 0}, {17, u"Rz", 1}}, 1, 2, 0.8, 0, 0, 0, 1},
             {{{18, u"Rmr", 4}}, 1, 2, 0.8, 0.001, 2, 0, 1},
             {{{19, u"Rdc", 1}}, 1, 2, 0.8, 20, 80, 0, 1},
             {{{20, u"Wa", 1}, {21, u"Wq", 1}, {22, u"Wp", 1}, {23, u"Wv", 1}, {24, u"Wt", 1}, {25, u"Wsk", 0},
               {26, u"Wku", 0}, {27, u"Wz", 1}}, 2, 2, 0.8, 0, 0, 0, 1},
             {{{28, u"Wmr", 4}}, 2, 2, 0.8, 0.001, 2, 0, 1},
             {{{29, u"Wdc", 1}}, 2, 2, 0.8, 20, 80, 0, 1},
             {{{30, u"R", 1}, {31, u"Rx", 1}, {32, u"Pt", 1}, {33, u"AR", 3}, {34, u"Kr", 0}, {35, u"Nr", 0},
               {36, u"SR", 1}, {37, u"SAR", 3}}, 4, 0, 0.5, 2.5, 0, 0, 1},
             {{{38, u"W", 1}, {39, u"Wx", 1}, {40, u"Wte", 1}, {41, u"AW", 3}, {42, u"Kw", 0}, {43, u"Nw", 0},
               {44, u"SW", 1}, {45, u"SAW", 3}}, 4, 0, 0.5, 2.5, 0, 0, 1},
             {{{46, u"Trc", 4}}, 4, 0, 0.5, 2.5, 0.001, 2, 1},
             {{{47, u"HTrc", 1}}, 4, 0, 0.5, 2.5, 5, 15, 1},
             {{{48, u"Rke", 1}, {49, u"Rpke", 1}, {50, u"Rvke", 1}}, 4, 0, 0.5, 2.5, 0, 0, 1},
             {{{51, u"Rk", 1}, {52, u"Rpk", 1}, {53, u"Rvk", 1}, {54, u"MR1", 4}, {55, u"MR2", 4}, {56, u"A1", 13},
               {57, u"A2", 13}, {58, u"Rpk*", 1}, {59, u"Rvk*", 1}}, 3, 5, 0.8, 0, 0, 0, 1},
             {{{60, u"PSm", 3}, {61, u"Pdq", 10}}, 0, 0, 0, 0, 0, 0, 0},
             {{{62, u"RSm", 3}, {63, u"Rdq", 10}}, 1, 2, 0.8, 0, 0, 0, 1},
             {{{64, u"WSm", 3}, {65, u"Wdq", 10}}, 2, 2, 0.8, 0, 0, 0, 1},
             {{{66, u"RaEBT", 1}, {67, u"Rav", 1}, {68, u"Rap", 1}}, 5, 2, 0.8, 0, 0, 0, 1},
             {{{69, u"Mcd", 1}, {70, u"Ndc", 9}, {71, u"AMcd", 1}}, 5, 5, 0.8, 1, 3, 0, 1},
             {{{72, u"PLq", 3}, {73, u"PLo", 4}}, 0, 0, 0, 0, 0, 0, 0},
             {{{74, u"PPc", 9}}, 0, 0, 0, 0.001, 0, 0, 0},
             {{{75, u"RLq", 3}, {76, u"RLo", 4}, {77, u"RzJIS", 1}, {78, u"R3z", 1}}, 1, 2, 0.8, 0, 0, 0, 1},
             {{{79, u"RPc", 9}}, 1, 2, 0.8, 0.001, 0, 0, 1},
             {{{80, u"WLq", 3}, {81, u"WLo", 4}, {82, u"WzJIS", 1}, {83, u"W3z", 1}}, 2, 2, 0.8, 0, 0, 0, 1},
             {{{84, u"WPc", 9}}, 2, 2, 0.8, 0.001, 0, 0, 1},
             {{{85, u"PzJIS", 1}, {86, u"P3z", 1}, {87, u"Pc", 1}}, 0, 0, 0, 0, 0, 0, 0},
             {{{88, u"Rc", 1}}, 1, 2, 0.8, 0, 0, 0, 1},
             {{{89, u"Wc", 1}}, 2, 2, 0.8, 0, 0, 0, 1},
             {{{90, u"Pfd", 0}}, 0, 0, 0, 1, 0, 0, 0},
             {{{91, u"Rfd", 0}}, 1, 2, 0.8, 1, 0, 0, 1},
             {{{92, u"PHSC", 12}}, 0, 0, 0, 0.001, 2, 0, 0},
             {{{93, u"RHSC", 12}}, 1, 2, 0.8, 0.001, 2, 0, 1},
             {{{94, u"WHSC", 12}}, 2, 2, 0.8, 0.001, 2, 0, 1},
             {{{95, u"Pda", 10}, {96, u"PLa", 3}}, 0, 0, 0, 0, 0, 0, 0},
             {{{97, u"Rda", 10}, {98, u"RLa", 3}}, 1, 2, 0.8, 0, 0, 0, 1},
             {{{99, u"Wda", 10}, {100, u"WLa", 3}}, 2, 2, 0.8, 0, 0, 0, 1},
             {{{101, u"Rmax", 1}, {103, u"Rtm", 1}, {105, u"Ry", 1}, {108, u"RH", 1}, {111, u"RD", 14},
               {114, u"RS", 3}, {129, u"Rrms", 1}}, 1, 2, 0.8, 0, 0, 0, 1},
             {{{102, u"Wmax", 1}, {104, u"Wtm", 1}, {106, u"Wy", 1}, {109, u"WH", 1}, {112, u"WD", 14},
               {115, u"WS", 3}, {130, u"Wrms", 1}}, 2, 2, 0.8, 0, 0, 0, 1},
             {{{107, u"PH", 1}, {110, u"PD", 14}, {113, u"PS", 3}, {128, u"Prms", 1}}, 0, 0, 0, 0, 0, 0, 0},
             {{{116, u"PVo", 5}}, 0, 0, 0, 80, 0, 0, 0},
             {{{117, u"RVo", 5}}, 1, 2, 0.8, 80, 0, 0, 1},
             {{{118, u"WVo", 5}}, 2, 2, 0.8, 80, 0, 0, 1},
             {{{119, u"PTp", 4}}, 0, 0, 0, 0.001, 2, 0, 1},
             {{{120, u"RTp", 4}}, 1, 2, 0.8, 0.001, 2, 0, 1},
             {{{121, u"WTp", 4}}, 2, 2, 0.8, 0.001, 2, 0, 1},
             {{{122, u"PHTp", 1}}, 0, 0, 0, 20, 80, 0, 1},
             {{{123, u"RHTp", 1}}, 1, 2, 0.8, 20, 80, 0, 1},
             {{{124, u"WHTp", 1}}, 2, 2, 0.8, 20, 80, 0, 1},
             {{{125, u"PG", 1}}, 6, 2, 0.25, 5, 95, 0, 1},
             {{{126, u"AF", 1}}, 6, 2, 0.1, 10, 90, 0, 1},
             {{{127, u"CH", 0}}, 6, 2, 0.8, 0, 0, 0, 1},
             {{{131, u"STRt", 1}, {132, u"STRp", 1}, {133, u"STRv", 1}, {134, u"STRq", 1}}, 7, 2, 0.8, 0, 0, 0, 1},
             {{{135, u"RONt", 1}, {136, u"RONp", 1}, {137, u"RONv", 1}, {138, u"RONq", 1}, {139, u"LSRad", 3}},
              8, 2, 0.8, 0, 0, 0, 1},
             {{{140, u"Rg", 1}}, 9, 0, 0, 0, 0, 0, 1},
             {{{141, u"Po", 3}, {142, u"Ts", 1}}, 9, 2, 2.5, 0, 0, 0, 1},
             {{{143, u"Ra1", 1}}, 9, 2, 0.8, 0, 0, 0, 1},
             {{{144, u"Np1", 18}}, 9, 2, 0.8, 0.001, 0, 0, 0},
             {{{145, u"Ra2", 1}}, 9, 2, 2.5, 0, 0, 0, 1},
             {{{146, u"Np2", 18}}, 9, 2, 2.5, 0.001, 0, 0, 0},
             {{{147, u"MaxRa", 1}, {151, u"SD", 1}}, 10, 2, 0.0008, 0, 0, 0, 1},
             {{{148, u"Rpm", 1}, {149, u"Dq", 1}, {150, u"Lq", 1}, {152, u"Tp", 4}, {153, u"CutDp", 1},
               {154, u"HSC", 14}, {155, u"SmHSC", 3}, {156, u"PC", 14}, {157, u"SmPC", 3}},
              10, 0, 0.0008, 0, 0, 0, 1},
             {{{158, u"Ppq", 1}, {159, u"Pvq", 1}, {160, u"Pmq", 4}}, 3, 0, 0, 0, 0, 0, 1},
             {{{161, u"Rpq", 1}, {162, u"Rvq", 1}, {163, u"Rmq", 4}}, 3, 5, 0.8, 0, 0, 0, 1},
         });
    // The groups have no column for this flag, so it is set afterwards for the whole of family 10;
    // doing it before Fill would lose it to the memset.
    for (int id = 147; id <= 157; ++id) rows[id].manageEndEffects = 1;
  }
};

// Defaults of the areal parameters, with identifiers and family numbers of their own: 8 is Smr
// here and Pmr in the profile table.
struct TArealTable {
  TParamEntry rows[AREAL_PARAMETER_COUNT];
  TArealTable() {
    Fill(rows, AREAL_PARAMETER_COUNT,
         {
             {{{0, u"Sa", 1}, {1, u"Sq", 1}, {2, u"Sp", 1}, {3, u"Sv", 1}, {4, u"St", 1}, {5, u"Ssk", 0},
               {6, u"Sku", 0}, {7, u"Sz", 1}}, 0, 0, 0, 0, 0, 0, 0},
             {{{8, u"Smr", 4}}, 1, 0, 0, 0.001, 2, 0, 1},
             {{{9, u"Sdc", 1}}, 1, 0, 0, 20, 80, 0, 1},
             {{{10, u"Smmr", 5}, {11, u"Smvr", 5}}, 1, 0, 0, 0, 0, 0, 0},
             {{{12, u"SPc", 6}}, 2, 0, 0, 0.001, 0.01, 0, 1},
             {{{13, u"Sds", 6}}, 2, 0, 0, 0, 0, 0, 0},
             {{{14, u"Sdq", 7}, {15, u"Ssc", 8}, {16, u"Sdr", 4}}, 3, 0, 0, 0, 0, 0, 0},
             {{{17, u"Sk", 1}, {18, u"Spk", 1}, {19, u"Svk", 1}, {20, u"Sr1", 4}, {21, u"Sr2", 4}},
              4, 2, 0.8, 0, 0, 0, 1},
             {{{22, u"Sbi", 0}, {23, u"Sci", 0}, {24, u"Svi", 0}}, 4, 0, 0, 0, 0, 0, 0},
             {{{25, u"Str", 0}, {26, u"Sal", 3}, {27, u"Std", 10}}, 2, 0, 0, 0, 0, 0, 0},
             {{{28, u"Sfd", 0}}, 2, 0, 0, 1, 0, 0, 0},
             {{{29, u"Lambda", 3}, {30, u"Tiefe", 1}, {31, u"Steigung", 3}, {32, u"FQ", 16}, {33, u"Gang", 0},
               {34, u"Winkel", 17}}, 5, 0, 0, 0, 0, 0, 0},
             {{{35, u"STp", 4}}, 1, 0, 0, 0.001, 2, 0, 1},
             {{{36, u"Vv", 5}, {37, u"Vm", 5}}, 4, 0, 0, 0.01, 0, 2, 1},
             {{{38, u"Vmp", 5}, {39, u"Vmc", 5}, {40, u"Vvc", 5}, {41, u"Vvv", 5}}, 4, 0, 0, 10, 80, 2, 0},
             {{{42, u"FLTt", 1}, {43, u"FLTp", 1}, {44, u"FLTv", 1}, {45, u"FLTq", 1}}, 6, 2, 0.8, 0, 0, 0, 1},
             {{{46, u"Szfid", 1}}, 0, 0, 0, 0, 0, 0, 0},
             {{{47, u"SHTp", 1}}, 1, 0, 0, 20, 80, 0, 1},
             {{{48, u"TIR3D", 1}, {49, u"SlopeX", 10}, {50, u"SlopeY", 10}}, 7, 0, 0, 0, 0, 0, 0},
             {{{51, u"Spq", 1}, {52, u"Svq", 1}, {53, u"Smq", 4}}, 4, 0, 0, 0, 0, 0, 1},
         });
  }
};

}  // namespace

const TParamEntry* ProfileParameterCatalogue() {
  // A function-local static is built on the first call, once even when threads race for it, and
  // its rows stay valid until the program ends.
  static const TProfileTable table;
  return table.rows;
}

const TParamEntry* ArealParameterCatalogue() {
  static const TArealTable table;
  return table.rows;
}

// Tells whether a length in millimetres can be expressed as a count of steps along each axis of
// the studiable.
BOOL LengthSettingFits(double dMm, const CKXBaseMatrix* p) {
  // Written as a negated range so that NaN, which fails every comparison, is refused together with
  // negative and huge lengths.
  if (!(dMm >= 0 && dMm < 1e300) || p == nullptr) return FALSE;
  // A profile has no second axis, so its X step stands in and the Y tests repeat the X ones.
  const double x = p->GetStepMm(1), y = p->GetNy() > 1 ? p->GetStepMm(2) : x;
  // The steps are tested before they divide. The limit of 1e9 steps stays below the 2147483647 of
  // a 32-bit integer: 0.8 mm at a step of 0.0005 mm is 1600 steps and fits, 1000000 mm would be
  // 2e9 and does not.
  return x > 0 && y > 0 && dMm / x < 1e9 && dMm / y < 1e9;
}

// Lowers the cut-off in place to what the studiable's length allows and returns whether it
// changed. GetParameterFilterLabel writes the cut-off into the result key, so a clamped entry also
// gets another key.
BOOL ClampCutoffToStudiable(TParamEntry& entry, const CKXBaseMatrix* p) {
  if (p == nullptr) return FALSE;
  const double wanted = entry.cutoff, lx = p->GetXLengthMm();
  if (p->GetNy() == 1) {
    // On a 4 mm profile a Gaussian cut-off of 2.5 becomes 2, while the two RC filters stop at a
    // third, about 1.333. Other filter codes pass unchanged.
    if (entry.filterType == PARAM_FILTER_GAUSSIAN && entry.cutoff >= lx / 2) entry.cutoff = lx / 2;
    if ((entry.filterType == PARAM_FILTER_RC_PHASE_CORRECTED || entry.filterType == PARAM_FILTER_RC) &&
        entry.cutoff >= lx / 3)
      entry.cutoff = lx / 3;
  } else {
    const double ly = p->GetYLengthMm();
    // On a surface the limit applies whatever the filter, and the shorter side decides: 0.8 on 4
    // mm by 1 mm passes the X test against 2 and is cut to 0.5 by the Y test.
    if (entry.cutoff >= lx / 2) entry.cutoff = lx / 2;
    if (entry.cutoff >= ly / 2) entry.cutoff = ly / 2;
  }
  // An exact comparison is right here, as the cut-off is either untouched or replaced; one that
  // already equals the limit counts as unchanged.
  return entry.cutoff != wanted;
}

// Null for an identifier outside the table. Archived entries bring their identifiers unchecked, so
// callers have to expect it.
const TParamEntry* GetCatalogueRow(BOOL b2D, LONG id) {
  if (b2D) return id >= 0 && id < PROFILE_PARAMETER_COUNT ? &ProfileParameterCatalogue()[id] : nullptr;
  return id >= 0 && id < AREAL_PARAMETER_COUNT ? &ArealParameterCatalogue()[id] : nullptr;
}

CString GetUnitTextOfKind(LONG nKind, const CKXBaseMatrix* pStudiable, const CComputationContext& context) {
  const BOOL bMetric = context.units.bMetricSystem;
  // Units are asked for only in the case that needs them, and a null studiable gives an empty unit
  // instead of being dereferenced. Axis 1 is X and 3 is the height.
  auto xLength = [&] { return pStudiable ? pStudiable->GetLengthUnit(1) : CString(); };
  auto zLength = [&] { return pStudiable ? pStudiable->GetLengthUnit(3) : CString(); };
  auto xStep = [&] { return pStudiable ? pStudiable->GetStepUnit(1) : CString(); };
  auto zStep = [&] { return pStudiable ? pStudiable->GetStepUnit(3) : CString(); };
  CString s;
  switch (nKind) {
    case 1: return zLength();
    case 2: return xStep();
    case 3: return xLength();
    case 4: return CString(u"%");
    case 5:
      // A volume per area, both in the X unit: "mm" gives "mm3/mm2".
      s = xLength();
      s += u"3/";
      s += xLength();
      s += u"2";
      return s;
    // Kinds 6 to 9 follow the metric preference, not the units of the studiable.
    case 6: return CString(bMetric ? u"pks/mm2" : u"pks/in2");
    case 7: return CString(bMetric ? u"\u00B5m/\u00B5m" : u"\u00B5in/\u00B5in");
    case 8: return CString(bMetric ? u"1/\u00B5m" : u"1/\u00B5in");
    case 9: return CString(bMetric ? u"pks/mm" : u"pks/in");
    case 10: return CString(u"\u00B0");
    case 12: return CString(u"peaks");
    case 13:
      s = zLength();
      s += u"2/";
      s += xLength();
      return s;
    case 14:
      s = u"1/";
      s += xLength();
      return s;
    case 15: return zStep();
    case 16:
      s = xStep();
      s += u"2";
      return s;
    // Kind 0, used for pure numbers such as Rsk, ends here, as do kinds without a case of their
    // own.
    default: return CString();
  }
}

CString GetParameterUnit(const TParamEntry& entry, const CKXBaseMatrix* pStudiable, const CComputationContext& context) {
  // The table follows the shape of the studiable, not a list's 2D flag, and a missing studiable
  // counts as a profile. Identifier 14 is Rt in height units on a profile but the slope text of
  // Sdq on a surface.
  const BOOL b2D = pStudiable == nullptr || pStudiable->GetNy() <= 1;
  const TParamEntry* pRow = GetCatalogueRow(b2D, entry.id);
  if (pRow == nullptr) return CString();
  // The kind comes from the catalogue row, so a typeUnit stored in the entry, perhaps read from an
  // archive, has no influence.
  return GetUnitTextOfKind(pRow->typeUnit, pStudiable, context);
}
