// The settings of a listing of the instrument server's names: parent, type, kinds, dates, owner,
// columns, sort order and page, held as attributes of a context; absent settings have defaults.
#pragma once

#include "DateTime.h"
#include "RodizContext.h"

// Packs the yes/no choices of a listing into one DWORD and decodes them with small mask tests,
// while depths and page limits are separate numbers. Flag reads the parameters afresh through
// GetParameters on each call, so a new value from SetParameters shows at once. The class adds no
// data members of its own, which is why copying, assigning and serializing can hand straight over
// to CRodizContext.
class AMBRULE_API CRodizNameFilter : public CRodizContext {
  DECLARE_SERIAL(CRodizNameFilter)
 public:
  // The default sets 0x1, 0x2, 0x4, 0x8 and 0x40 (templates, objects, attributes, operations,
  // saved), 0x1000 (sort by name) and 0x100000, which no method here tests. NO_LIMIT is the
  // largest positive LONG, so it stays positive when stored.
  enum : DWORD { DEFAULT_PARAMETERS = 0x0010104F, NO_LIMIT = 0x7FFFFFFF };

  CRodizNameFilter() = default;
  explicit CRodizNameFilter(DWORD dwParameters);
  CRodizNameFilter(const CRodizObjectName& parent, const CRodizTemplateName& type, DWORD dwParameters,
                   DWORD dwStartIndex, DWORD dwMaxSize);
  CRodizNameFilter(const CRodizName& parent, const CRodizTemplateName* pType, DWORD dwParameters,
                   const CString* pOwner, const CTime* pDate, DWORD dwParentDepth, DWORD dwTypeDepth,
                   DWORD dwStartIndex, DWORD dwMaxSize);
  CRodizNameFilter(const CRodizNameFilter& other) : CRodizContext(other) {}
  // Explicit, so a plain context does not silently turn into a filter in a call; its attributes
  // are taken over as they are.
  explicit CRodizNameFilter(const CRodizContext& context) : CRodizContext(context) {}
  CRodizNameFilter& operator=(const CRodizContext& other) override {
    CRodizContext::operator=(other);
    return *this;
  }
  void Serialize(CArchive& ar) override { CRodizContext::Serialize(ar); }

  CRodizObjectName GetParentNode() const;
  CRodizTemplateName GetFilterType() const;
  DWORD GetParameters() const;
  CString GetOwner() const;
  CTime GetDate() const;
  DWORD GetParentDepth() const { return ReadLong(SYSOP_LIST_FILTER_PARENT_DEPTH_, 1); }
  DWORD GetTypeDepth() const { return ReadLong(SYSOP_LIST_FILTER_TYPE_DEPTH_, NO_LIMIT); }
  DWORD GetStartIndex() const { return ReadLong(SYSOP_LIST_FILTER_START_INDEX_, 0); }
  DWORD GetMaxSize() const { return ReadLong(SYSOP_LIST_FILTER_MAX_SIZE_, NO_LIMIT); }

  void SetParentNode(const CRodizName* pParent);
  void SetParentNode(const CRodizObjectName& parent);
  void SetFilterType(const CRodizTemplateName& type);
  void SetParameters(DWORD dwParameters);
  void SetMaxSize(DWORD dwMaxSize);
  void SetNextStartIndex(DWORD dwStartIndex);
  void MoveStartIndex(BOOL bNext);

  BOOL NeedTemplates() const { return Flag(0x1); }
  BOOL NeedObjects() const { return Flag(0x2); }
  BOOL NeedAttributes() const { return Flag(0x4); }
  BOOL NeedOperations() const { return Flag(0x8); }
  BOOL NeedHidden() const { return Flag(0x10); }
  BOOL NeedOpen() const { return Flag(0x20); }
  BOOL NeedSaved() const { return Flag(0x40); }
  BOOL NeedCreationDate() const { return Flag(0x100); }
  BOOL NeedModificationDate() const { return Flag(0x200); }
  // Bits 0x400 and 0x800 form one two-bit field: 0 no date test, 0x400 before, 0x800 after, 0xC00
  // on. The masked value must be compared whole, since Flag(0x400) would also be true for 0xC00.
  BOOL NeedBeforeDate() const { return (GetParameters() & 0xC00) == 0x400; }
  BOOL NeedAfterDate() const { return (GetParameters() & 0xC00) == 0x800; }
  BOOL NeedOnDate() const { return (GetParameters() & 0xC00) == 0xC00; }
  BOOL NeedAnySort() const { return (GetParameters() & 0x3F000) != 0; }
  BOOL SortByName() const { return Flag(0x1000); }
  BOOL SortByDate() const { return Flag(0x2000); }
  BOOL SortByOwner() const { return Flag(0x4000); }
  BOOL SortByType() const { return Flag(0x8000); }
  BOOL SortByHelpId() const { return Flag(0x10000); }
  BOOL SortByPrivilege() const { return Flag(0x20000); }
  BOOL SortBySize() const { return Flag(0x40000); }
  // Does not depend on the parameters, unlike the other column tests.
  BOOL ReturnName() const { return TRUE; }
  BOOL ReturnOwner() const { return Flag(0x200000); }
  BOOL ReturnCreated() const { return Flag(0x400000); }
  BOOL ReturnModified() const { return Flag(0x800000); }
  BOOL ReturnIcon() const { return Flag(0x1000000); }
  BOOL ReturnHelpId() const { return Flag(0x2000000); }
  BOOL ReturnPrivilege() const { return Flag(0x4000000); }
  BOOL ReturnSchema() const { return Flag(0x8000000); }
  BOOL ReturnSize() const { return Flag(0x10000000); }
  BOOL SortAscending() const { return Flag(0x40000000); }
  // Separate bit from SortAscending, so the parameters can hold neither, as the default does, or
  // both.
  BOOL SortDescending() const { return Flag(0x80000000); }

 private:
  // The trailing underscores keep these enumerators from hiding the attribute names that
  // SettingName returns.
  enum ESetting {
    SYSOP_LIST_FILTER_PARENT_DEPTH_,
    SYSOP_LIST_FILTER_TYPE_DEPTH_,
    SYSOP_LIST_FILTER_START_INDEX_,
    SYSOP_LIST_FILTER_MAX_SIZE_
  };
  static const CRodizAttribName& SettingName(ESetting e);
  DWORD ReadLong(ESetting e, DWORD dwDefault) const;
  void StoreLong(const CRodizAttribName& name, DWORD dw);
  // True when at least one bit of the mask is set, so it suits single-bit masks, not multi-bit
  // fields.
  BOOL Flag(DWORD dwMask) const { return (GetParameters() & dwMask) != 0; }
};
