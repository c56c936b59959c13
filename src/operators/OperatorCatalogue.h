// The operator commands: per command and family of the current studiable, the operator class to
// make, its title, registry sections and archive schema. The table is filled through one
// registration function; the command routing asks it which class a command makes.
#pragma once

#include <array>
#include <vector>

#include "WinTypes.h"

class CKXObject;
class COperator;

// Families of the current studiable, tested in this order.
constexpr UINT FAMILY_DISC = 1;            // a disc
constexpr UINT FAMILY_MATRIX = 2;          // a profile, a surface or a binary image
constexpr UINT FAMILY_PROFILE_SERIES = 4;  // a series of profiles
constexpr UINT FAMILY_SURFACE_SERIES = 8;  // any other series (of surfaces)

// 0 for no studiable or one of no family.
UINT GetStudiableFamily(const CKXObject* pStudiable);

// The operator of a command on the bank id of its input; null when it cannot be made.
typedef COperator* (*PFN_CREATE_OPERATOR)(UINT nInputId, UINT nCommand);

struct TOperatorCatalogueEntry {
  UINT nCommand = 0;
  UINT nFamilies = 0;                  // FAMILY_* bits
  const char* pszClass = nullptr;      // the class name
  std::array<UINT, 4> titleIds{};      // string ids of the possible titles (kind 1), 0 after the last
  const WCHAR* pszLiteralTitle = nullptr;  // a title that is no string of the table
  std::array<const WCHAR*, 2> sections{};  // registry sections (profile section first)
  UINT nSchema = 0;
  PFN_CREATE_OPERATOR pfnCreate = nullptr;  // null while the class is not built
};

class COperatorCatalogue {
 public:
  // Replaces the entry of the same command and families.
  void Register(const TOperatorCatalogueEntry& entry);
  // The entry of the command for the family, or null.
  const TOperatorCatalogueEntry* Find(UINT nCommand, UINT nFamily) const;
  // The command has an entry for some family.
  BOOL HasCommand(UINT nCommand) const;
  const std::vector<TOperatorCatalogueEntry>& GetEntries() const { return m_entries; }
  void Clear() { m_entries.clear(); }

 private:
  std::vector<TOperatorCatalogueEntry> m_entries;
};

// The program's catalogue (filled by RegisterOperatorsInCatalogue on first use).
COperatorCatalogue& GetOperatorCatalogue();

// Fills a catalogue with every operator command, with the classes built so far able to be made.
void RegisterOperatorsInCatalogue(COperatorCatalogue& catalogue);

// The add-on function commands, routed as the add-on operator's command.
constexpr UINT ID_ADDON_FUNCTION_FIRST = 44000;
constexpr UINT ID_ADDON_FUNCTION_LAST = 44049;
constexpr UINT ID_ADDON_OPERATOR = 32953;
constexpr UINT ID_OPERATOR_FIRST = 33198;
constexpr UINT ID_OPERATOR_LAST = 33263;
constexpr UINT ID_LEVELLING = 33201;
constexpr UINT ID_RECALL_LAST_OPERATOR = 33249;
