// A choice among groups of settings: a control attribute holds the selected choice, and one context
// per choice holds its group; and the value kind that carries such a grouping.
#pragma once

#include "RodizContext.h"

// Offers a selection among groups of settings, all kept in m_GroupData and tied together by
// m_ControlName. The control name has to be set before choices are added, because it is the key
// both of the attribute that holds the selection and of the sub-contexts that hold the groups.
// Callers count choices from 0, while the sub-contexts are numbered from 1.
class AMBRULE_API CGroupingAttribute : public CObject {
 public:
  CGroupingAttribute() = default;
  // Names the CObject base explicitly because CObject cannot be copied.
  CGroupingAttribute(const CGroupingAttribute& o) : CObject(), m_GroupData(o.m_GroupData), m_ControlName(o.m_ControlName) {}
  CGroupingAttribute& operator=(const CGroupingAttribute& o) {
    m_GroupData = o.m_GroupData;
    m_ControlName = o.m_ControlName;
    return *this;
  }
  void Serialize(CArchive& ar) override;

  // Choices already added keep the former name, so changing it afterwards leaves them out of reach
  // of GetGroupChoice.
  void SetChoiceControl(const CRodizAttribName& name) { m_ControlName = name; }
  BOOL HasChoiceControl() const { return !m_ControlName.IsNullName(); }
  // Returns a copy; to change the control itself, go through GroupData().
  CAttribute ChoiceControl() const { return m_GroupData.Get(m_ControlName); }
  void AddGroupChoices(const CRodizName& value, const CRodizContext& group) { AddChoice(value, group); }
  void AddGroupChoices(const CRodizStringRef& value, const CRodizContext& group) { AddChoice(value, group); }
  void AddGroupChoices(LONG value, const CRodizContext& group) { AddChoice(value, group); }
  void AddGroupChoices(double value, const CRodizContext& group) { AddChoice(value, group); }
  INT_PTR CountGroupChoices() const { return m_GroupData.GetContextCount(); }
  POSITION GetFirstGroupChoicePosition() const { return m_GroupData.GetFirstContextPosition(); }
  const CRodizContext* GetNextGroupChoice(POSITION& pos) const { return m_GroupData.GetNextContext(pos); }
  CRodizContext* GetNextGroupChoice(POSITION& pos) { return m_GroupData.GetNextContext(pos); }
  // Choice 0 is instance 1, choice 1 is instance 2. An index past the end gives the shared empty
  // context, and -1 becomes instance 0, which the lookup takes as the default instance.
  const CRodizContext& GetGroupChoice(int nIndex) const { return m_GroupData.GetContext(m_ControlName, nIndex + 1); }
  int SelectedGroupChoiceNum() const { return m_GroupData.Get(m_ControlName).CurrentChoice(); }
  // The index operator adds the control attribute when it is absent, unlike the getter above.
  void SetSelectedGroupChoiceNum(int nIndex) { m_GroupData[m_ControlName].SetFromChoice(nIndex); }
  const CRodizContext& SelectedGroupChoice() const { return GetGroupChoice(SelectedGroupChoiceNum()); }
  void SetVisualisationStyle(ULONG nStyle);
  LONG VisualisationStyle() const;
  // Drops the choices, the selection and the visualisation style, but m_ControlName stays, so new
  // choices can be added at once.
  void Clear() { m_GroupData.Clear(); }
  const CRodizContext& GroupData() const { return m_GroupData; }
  CRodizContext& GroupData() { return m_GroupData; }

 private:
  template <class T>
  void AddChoice(const T& value, const CRodizContext& group);

  CRodizContext m_GroupData;
  CRodizAttribName m_ControlName;
};

// Carries a grouping as an attribute value. The grouping is a member, and its context copies
// deeply, so a duplicate shares no groups with its source.
class AMBRULE_API CAttribValueGrouping : public CAttribValue {
 public:
  CAttribValueGrouping() = default;
  CAttribValueGrouping(const CAttribValueGrouping& o) : CAttribValue(o), m_Grouping(o.m_Grouping) {}
  CAttribValueGrouping& operator=(const CAttribValueGrouping& o) {
    m_Grouping = o.m_Grouping;
    return *this;
  }
  void Serialize(CArchive& ar, WORD wOptions) override;
  CAttribValue* Duplicate() const override { return new CAttribValueGrouping(*this); }
  int Set(const CObject& o, int bForce) override;
  int Get(CObject*& p) override;
  int Get(CObject& o) const override;
  int Get(CString& str) const override;
  int Refresh(const CAttribValue& other) override;
  EATTRIBUTE_TYPES GetAttribType() const override { return ATTRIB_GROUPING; }
  const CGroupingAttribute& GroupData() const { return m_Grouping; }
  using CAttribValue::Get;
  using CAttribValue::Set;

 private:
  CGroupingAttribute m_Grouping;
};
