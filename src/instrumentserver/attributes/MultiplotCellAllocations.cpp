/*
 * Converts a fixed table of layout and anchor pairs to and from a context, and to and from an
 * archive. In both forms a pair's position is its cell number, so empty cells are written too, as
 * null object names. Both ways of loading clear the table first and then fill it through
 * SetAllocation, whose range check discards surplus pairs.
 */
#include "MultiplotCellAllocations.h"

#include "Archive.h"
#include "StdNames.h"

namespace {

CRodizAttribName Attr(const char16_t* pszUuid, const CRodizTemplateName& type) {
  return CRodizAttribName(CUuid(CString(pszUuid)), type, NAME_CResultManager);
}
const CRodizAttribName& LayoutAttr() {
  static const CRodizAttribName* p = new CRodizAttribName(Attr(u"516C1384-2B94-4ED0-8C5C-59D7B2CC7EA3", STDATTRIB_NAME));
  return *p;
}
const CRodizAttribName& AnchorAttr() {
  static const CRodizAttribName* p = new CRodizAttribName(Attr(u"DA382F6A-922A-4E71-9361-C9089D2510A7", STDATTRIB_NAME));
  return *p;
}
const CRodizAttribName& FirstFreeAttr() {
  static const CRodizAttribName* p = new CRodizAttribName(Attr(u"6AAE088C-41D0-4F99-9E38-73A4CCAB28C2", STDATTRIB_LONG));
  return *p;
}

CRodizObjectName NullObject() { return CRodizObjectName(STDNAME_NULL); }

CRodizName ReadName(const CRodizContext& context, const CRodizAttribName& attr) {
  CRodizName name;
  const CAttribute* p = nullptr;
  // A missing attribute, or one without a value, leaves the name as default-constructed.
  if (context.Get(attr, p) && p->HasValue()) p->Value().Get(name);
  return name;
}

}  // namespace

void CMultiplotCellAllocations::SetAllocation(int nCell, const CRodizObjectName& layout, const CRodizObjectName& anchor) {
  // Out-of-range cells are ignored without a report; the loading methods rely on this when they
  // meet more pairs than there are cells.
  if (nCell < 0 || nCell >= CELLS) return;
  m_Cells[nCell].layout = layout;
  m_Cells[nCell].anchor = anchor;
}

void CMultiplotCellAllocations::ClearAllocations() {
  for (TCell& c : m_Cells) {
    c.layout = NullObject();
    c.anchor = NullObject();
  }
}

CRodizObjectName CMultiplotCellAllocations::GetLayoutForCell(int nCell) const {
  return nCell >= 0 && nCell < CELLS ? m_Cells[nCell].layout : NullObject();
}

CRodizObjectName CMultiplotCellAllocations::GetAnchorForCell(int nCell) const {
  return nCell >= 0 && nCell < CELLS ? m_Cells[nCell].anchor : NullObject();
}

void CMultiplotCellAllocations::GetAllocations(CRodizContext& context) const {
  // The first free cell is reported counting from 1, and -1 means that none is free. With cells 0
  // and 1 taken and cell 2 empty the result is 3. The layout alone decides; the anchor is not
  // looked at.
  LONG lFirstFree = -1;
  for (int i = 0; i < CELLS; ++i) {
    CRodizContext cell;
    cell[LayoutAttr()].Set(static_cast<const CRodizName&>(m_Cells[i].layout), FALSE);
    cell[AnchorAttr()].Set(static_cast<const CRodizName&>(m_Cells[i].anchor), FALSE);
    // Cells are appended, so the context should hold no sub-contexts beforehand: SetAllocations
    // counts from the first one it finds.
    context.AddContext(cell);
    if (lFirstFree < 0 && m_Cells[i].layout == STDNAME_NULL) lFirstFree = i + 1;
  }
  context[FirstFreeAttr()].Set(lFirstFree, FALSE);
}

void CMultiplotCellAllocations::SetAllocations(const CRodizContext& context) {
  // With fewer sub-contexts than cells, the remaining cells stay null. The first-free number is
  // not read back, since GetAllocations works it out anew.
  ClearAllocations();
  int n = 0;
  for (POSITION pos = context.GetFirstContextPosition(); pos; ++n) {
    const CRodizContext* p = context.GetNextContext(pos);
    SetAllocation(n, CRodizObjectName(ReadName(*p, LayoutAttr())), CRodizObjectName(ReadName(*p, AnchorAttr())));
  }
}

void CMultiplotCellAllocations::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(CELLS);
    for (TCell& c : m_Cells) {
      c.layout.Serialize(ar);
      c.anchor.Serialize(ar);
    }
    return;
  }
  LONG n;
  ar >> n;
  // The product is formed in 64 bits so that a large count cannot wrap; 12 pairs require 480
  // remaining bytes.
  if (n > 0) ar.CheckRemaining(static_cast<ULONGLONG>(n) * 40);  // two names of at least 20 bytes each
  ClearAllocations();
  // Surplus pairs are still read, which leaves the archive positioned after the table. A count of
  // zero or less leaves the table cleared.
  for (LONG i = 0; i < n; ++i) {
    CRodizObjectName layout, anchor;
    layout.Serialize(ar);
    anchor.Serialize(ar);
    SetAllocation(static_cast<int>(i), layout, anchor);  // pairs beyond the twelfth are dropped
  }
}

CArchive& operator<<(CArchive& ar, CMultiplotCellAllocations& table) {
  table.Serialize(ar);
  return ar;
}

CArchive& operator>>(CArchive& ar, CMultiplotCellAllocations& table) {
  table.Serialize(ar);
  return ar;
}
