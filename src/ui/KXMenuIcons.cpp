/*
 * Finds the icon resource id of a command by binary search in two constant tables. Commands whose
 * icon varies with the kind are answered ahead of the search and have no row in the tables. An id
 * without a row, or a kind other than 1 or 2 for those commands, gives 0.
 */
#include "KXMenuIcons.h"

#include <algorithm>
#include <iterator>

namespace {

struct TIconRow {
  UINT nCommand, nIcon;
};

// Sorted by command; commands whose icon depends on the kind are answered before the lookup.
constexpr TIconRow kOperatorIcons[] = {
    {33009, 842}, {33014, 475}, {33200, 478}, {33201, 456}, {33202, 820}, {33203, 467}, {33204, 457},
    {33205, 458}, {33207, 468}, {33208, 918}, {33209, 469}, {33212, 895}, {33213, 875}, {33215, 819},
    {33218, 898}, {33219, 503}, {33220, 909}, {33222, 499}, {33223, 906}, {33230, 908}, {33232, 896},
    {33233, 829}, {33234, 900}, {33235, 874}, {33237, 867}, {33238, 834}, {33241, 840}, {33243, 907},
    {33246, 871}, {33247, 873}, {33248, 909}, {33249, 721}, {33250, 899}, {33251, 872}, {33252, 923},
    {33253, 897}, {33254, 886}, {33255, 897}, {33256, 917}, {33257, 467}, {33258, 499}};

// Rows must stay in ascending order of command, or the binary search misses some of them. Commands
// may share an icon, as 32901 and 32961 do with 460.
constexpr TIconRow kStudyIcons[] = {
    {32900, 459}, {32901, 460}, {32902, 461}, {32903, 471}, {32904, 464}, {32905, 466}, {32907, 462},
    {32908, 463}, {32909, 473}, {32913, 857}, {32914, 472}, {32915, 858}, {32916, 498}, {32917, 476},
    {32918, 477}, {32919, 932}, {32921, 841}, {32922, 837}, {32923, 836}, {32924, 934}, {32925, 828},
    {32926, 474}, {32927, 933}, {32929, 824}, {32936, 935}, {32937, 858}, {32938, 859}, {32940, 477},
    {32941, 901}, {32943, 497}, {32944, 844}, {32948, 502}, {32950, 839}, {32952, 860}, {32955, 861},
    {32959, 870}, {32960, 461}, {32961, 460}, {32962, 838}, {32964, 893}, {32965, 894}, {33012, 465},
    {33014, 475}};

template <size_t n>
UINT Find(const TIconRow (&rows)[n], UINT nCommand) {
  // lower_bound stops at the first row not below the command, so the match still has to be
  // checked: 33010 lands on the row of 33014 and gives 0. Beyond the last row there is nothing to
  // read, hence the test for the end first.
  const auto it = std::lower_bound(std::begin(rows), std::end(rows), nCommand,
                                   [](const TIconRow& r, UINT c) { return r.nCommand < c; });
  return it != std::end(rows) && it->nCommand == nCommand ? it->nIcon : 0;
}

// Profile, surface or neither.
UINT ByKind(int nKind, UINT nProfile, UINT nSurface) { return nKind == 1 ? nProfile : nKind == 2 ? nSurface : 0; }

}  // namespace

UINT GetOperatorCommandIcon(int nKind, UINT nCommand) {
  // Kind 1 gives 862, kind 2 gives 863 and any other kind 0.
  if (nCommand == 33206) return ByKind(nKind, 862, 863);
  if (nCommand == 33211) return ByKind(nKind, 853, 843);
  return Find(kOperatorIcons, nCommand);
}

UINT GetStudyCommandIcon(UINT nCommand, int nKind) {
  if (nCommand == 32912) return ByKind(nKind, 850, 825);
  return Find(kStudyIcons, nCommand);
}
