// The twelve cells of a multiplot, each with a layout and an anchor.
#pragma once

#include "RodizContext.h"

// Holds layout and anchor names by cell number, counted from 0 to 11. Cells outside that range are
// ignored when set and read as the null object.
class AMBRULE_API CMultiplotCellAllocations {
 public:
  enum { CELLS = 12 };

  // Default-constructed names would not do: a free cell is recognised by comparison with the null
  // name.
  CMultiplotCellAllocations() { ClearAllocations(); }
  void SetAllocation(int nCell, const CRodizObjectName& layout, const CRodizObjectName& anchor);
  void ClearAllocations();
  CRodizObjectName GetLayoutForCell(int nCell) const;
  CRodizObjectName GetAnchorForCell(int nCell) const;
  void GetAllocations(CRodizContext& context) const;
  void SetAllocations(const CRodizContext& context);
  void Serialize(CArchive& ar);

 private:
  struct TCell {
    CRodizObjectName layout;
    CRodizObjectName anchor;
  };
  TCell m_Cells[CELLS];
};

AMBRULE_API CArchive& operator<<(CArchive& ar, CMultiplotCellAllocations& table);
AMBRULE_API CArchive& operator>>(CArchive& ar, CMultiplotCellAllocations& table);
