// The typed view of the progress context that a long request sends to its client.
#pragma once

#include "RodizContext.h"

// Reads and writes the items of a progress context through typed accessors, which turn an item
// into its attribute name by Name and then look it up in m_Context. Setters add an item that is
// not there yet. Getters do not report absence to the caller, so where an item may be missing the
// matching Exists method should be asked first.
class AMBRULE_API CRequestProgressCtxWrapper {
 public:
  CRequestProgressCtxWrapper();
  // Works on a copy, so later changes do not show in the caller's context; fetch them with
  // GetContext.
  explicit CRequestProgressCtxWrapper(const CRodizContext& context) : m_Context(context) {}
  CRequestProgressCtxWrapper(const CRequestProgressCtxWrapper& other) : m_Context(other.m_Context) {}
  CRequestProgressCtxWrapper& operator=(const CRequestProgressCtxWrapper& other) {
    m_Context = other.m_Context;
    return *this;
  }
  virtual ~CRequestProgressCtxWrapper() = default;
  // The reference is into this wrapper and ends with it.
  CRodizContext& GetContext() { return m_Context; }

  LONG SecondsToGo() { return ReadLong(kSecondsToGo); }
  // Reads the same item as SecondsToGo; a value stored by either setter is seen by both getters.
  LONG ProgressETASeconds() { return ReadLong(kSecondsToGo); }
  void SetSecsToGo(int n) { m_Context[Name(kSecondsToGo)].Set(static_cast<LONG>(n), TRUE); }
  void SetProgressETASeconds(LONG l) { m_Context[Name(kSecondsToGo)].Set(l, TRUE); }
  BOOL ProgressETASecondsExists() const { return m_Context.Exists(Name(kSecondsToGo)); }
  CString DialogTitle() { return ReadString(kTitle); }
  void SetDialogTitle(const CString& str) { m_Context[Name(kTitle)].Set(str, TRUE); }
  void SetDialogTitle(const CRodizName& name) { SetDialogTitle(name.GetInstanceString()); }
  BOOL DialogTitleExists() const { return m_Context.Exists(Name(kTitle)); }
  CString TaskDescription() { return ReadString(kTask); }
  void SetTaskDescription(const CString& str) { m_Context[Name(kTask)].Set(str, TRUE); }
  BOOL TaskDescriptionExists() const { return m_Context.Exists(Name(kTask)); }
  CString ShortTextProgress() { return ReadString(kShort); }
  void SetShortTextProgress(const CString& str) { m_Context[Name(kShort)].Set(str, TRUE); }
  BOOL ShortTextProgressExists() const { return m_Context.Exists(Name(kShort)); }
  double ProgressRangeLow() { return ReadDouble(kLow); }
  void SetProgressRangeLow(double d) { m_Context[Name(kLow)].Set(d, TRUE); }
  BOOL ProgressRangeLowExists() const { return m_Context.Exists(Name(kLow)); }
  double ProgressRangeHigh() { return ReadDouble(kHigh); }
  void SetProgressRangeHigh(double d) { m_Context[Name(kHigh)].Set(d, TRUE); }
  BOOL ProgressRangeHighExists() const { return m_Context.Exists(Name(kHigh)); }
  double ProgressRangeCurrent() { return ReadDouble(kCurrent); }
  void SetProgressRangeCurrent(double d) { m_Context[Name(kCurrent)].Set(d, TRUE); }
  BOOL ProgressRangeCurrentExists() const { return m_Context.Exists(Name(kCurrent)); }
  // The flag travels as a LONG, so the result is whatever number was stored, not necessarily 0 or
  // 1; test it for nonzero.
  BOOL ProgressIsCancelable() { return ReadLong(kCancelable); }
  void SetProgressIsCancelable(BOOL b) { m_Context[Name(kCancelable)].Set(static_cast<LONG>(b), TRUE); }
  BOOL ProgressIsCancelableExists() const { return m_Context.Exists(Name(kCancelable)); }
  // The presence of the item is the signal and its value is not examined. Setting it to 0 would
  // therefore still dismiss the dialog; the item has to be removed to withdraw the request.
  BOOL DismissDialog() const { return m_Context.Exists(Name(kDismiss)); }
  void SetDismissDialog() { m_Context[Name(kDismiss)].Set(LONG(1), TRUE); }

 private:
  // The values index the table in Name, so a new item needs a row at the same place there.
  enum EItem { kSecondsToGo, kTitle, kTask, kShort, kLow, kHigh, kCurrent, kCancelable, kDismiss };
  static CRodizAttribName Name(EItem e);
  // The non-const lookup logs an error for a missing item and yields a shared empty attribute,
  // which is then converted.
  LONG ReadLong(EItem e) { return static_cast<LONG>(m_Context.Get(Name(e))); }
  double ReadDouble(EItem e) { return static_cast<double>(m_Context.Get(Name(e))); }
  CString ReadString(EItem e) { return static_cast<CString>(m_Context.Get(Name(e))); }

  CRodizContext m_Context;
};
