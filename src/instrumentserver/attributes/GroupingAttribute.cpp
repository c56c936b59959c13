/*
 * Keeps a choice and its alternatives in one context: the control attribute lists the values, and
 * a sub-context of the same name is added for each value. AddChoice adds to both together, which
 * keeps the order of the values and of the groups in step. The value class below passes archiving,
 * copying and refreshing on to the grouping it holds.
 */
#include "GroupingAttribute.h"

#include "Archive.h"
#include "StdNames.h"

namespace {

const CRodizAttribName& StyleName() {
  static const CRodizAttribName* p =
      new CRodizAttribName(CUuid(CString(u"96B84ED4-77E0-11D3-AD7E-00105A984CD1")), STDATTRIB_LONG);
  return *p;
}

}  // namespace

template <class T>
void CGroupingAttribute::AddChoice(const T& value, const CRodizContext& group) {
  if (!m_GroupData.Exists(m_ControlName)) m_GroupData[m_ControlName].Set(value, FALSE);  // the first is selected
  m_GroupData[m_ControlName].Range().AddChoice(value, -1);
  // All choice contexts bear the control's name, so AddContext numbers them 1, 2, 3 as they are
  // added; GetGroupChoice finds them by that number.
  CRodizContext choice(m_ControlName);
  choice.MergeContexts(group, FALSE);
  m_GroupData.AddContext(choice);
}

// The template body exists in this file alone, while the inline AddGroupChoices overloads call it
// from other files; a new overload type needs its own line here.
template void CGroupingAttribute::AddChoice<CRodizName>(const CRodizName&, const CRodizContext&);
template void CGroupingAttribute::AddChoice<CRodizStringRef>(const CRodizStringRef&, const CRodizContext&);
template void CGroupingAttribute::AddChoice<LONG>(const LONG&, const CRodizContext&);
template void CGroupingAttribute::AddChoice<double>(const double&, const CRodizContext&);

void CGroupingAttribute::SetVisualisationStyle(ULONG nStyle) {
  m_GroupData[StyleName()].Set(static_cast<LONG>(nStyle), FALSE);
}

LONG CGroupingAttribute::VisualisationStyle() const {
  const CAttribute* p = nullptr;
  // A style that was never set reads as 1, but an attribute that exists without a value reads as
  // 0.
  if (!m_GroupData.Get(StyleName(), p)) return 1;
  LONG l = 0;
  if (p->HasValue()) p->Value().Get(l);
  return l;
}

void CGroupingAttribute::Serialize(CArchive& ar) {
  m_ControlName.Serialize(ar);
  m_GroupData.Serialize(ar);
}

void CAttribValueGrouping::Serialize(CArchive& ar, WORD) { m_Grouping.Serialize(ar); }

int CAttribValueGrouping::Set(const CObject& o, int) {
  const auto* p = dynamic_cast<const CGroupingAttribute*>(&o);
  if (!p) return 0;
  m_Grouping = *p;
  return 1;
}

int CAttribValueGrouping::Get(CObject*& p) {
  // The grouping stays owned by this value; the caller must not delete it.
  p = &m_Grouping;
  return 1;
}

int CAttribValueGrouping::Get(CObject& o) const {
  auto* p = dynamic_cast<CGroupingAttribute*>(&o);
  if (!p) return 0;
  *p = m_Grouping;
  return 1;
}

int CAttribValueGrouping::Get(CString& str) const {
  m_Grouping.ChoiceControl().Get(str);
  return 1;
}

int CAttribValueGrouping::Refresh(const CAttribValue& other) {
  const auto* p = dynamic_cast<const CAttribValueGrouping*>(&other);
  if (!p) return 0;
  m_Grouping.GroupData().Refresh(p->m_Grouping.GroupData());
  return 1;
}
