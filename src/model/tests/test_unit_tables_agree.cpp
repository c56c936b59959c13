// The unit codes the model writes into surface files and the units the surface-file library reads
// back describe one table: every coded unit of the model, whatever its family (mils, micro-inches,
// picometres, nanoamperes, megahertz as well as inches and millimetres), is a unit of the file with
// the same family and factor.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <span>
#include <string>

#include "Units.h"
#include "VelkObjectInfos.h"

namespace {

TEST(UnitTablesAgree, EveryCodedUnitReadsBackWithItsFamilyAndFactor) {
  int nCount = 0;
  const TUnitCodeName* pTable = GetUnitCodeNames(&nCount);
  const std::span<const TUnitCodeName> units(pTable, static_cast<size_t>(nCount));
  ASSERT_FALSE(units.empty());
  for (const TUnitCodeName& e : units) {
    if (e.nCode == 0) continue;  // no unit: nothing to agree on
    SCOPED_TRACE(std::string(e.pszAnsi) + " of family " + std::to_string(e.nCode));
    const char* pszFileName = GetVelkUnitName(e.nCode, e.dFactor);
    ASSERT_NE(nullptr, pszFileName);
    EXPECT_STRNE("unknown", pszFileName);
    // The file's reading of the same text gives the same unit, where the file knows the text (not
    // the plain-letter "A") and the text is one unit whatever its case (the file compares without
    // case: "mn" and "mN", "MHz" and "mHz" are not told apart).
    bool bAmbiguous = false;
    for (const TUnitCodeName& other : units)
      bAmbiguous |= &other != &e && ::strcasecmp(other.pszAnsi, e.pszAnsi) == 0;
    char field[16];
    std::memset(field, ' ', sizeof(field));
    std::memcpy(field, e.pszAnsi, std::strlen(e.pszAnsi));
    int32_t nCode = -1;
    double dFactor = 0;
    if (!bAmbiguous && ParseVelkUnit(field, static_cast<int>(sizeof(field)), nCode, dFactor)) {
      EXPECT_EQ(e.nCode, nCode);
      EXPECT_EQ(e.dFactor, dFactor);
    }
  }
}

}  // namespace
