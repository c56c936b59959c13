// Where data is taken from: an object named absolutely, through a logical name, or relative to
// another object, kept as a context of fixed layout, with an optional mapping.
#pragma once

#include "AttribValueRich.h"

// Describes a data source entirely by one context, so context and object convert into one another
// without further state. The copy constructor calls the copy assignment, which passes the other
// object's context to the same operator that takes a bare context; a copy therefore goes through
// whatever that operator demands.
class AMBRULE_API CDataSource {
 public:
  CDataSource();
  CDataSource(const CRodizName& name, const CRodizStringRef& kind);  // throws CUserException
  CDataSource(const CRodizName& name, const CString& strRelative);   // throws CUserException
  // m_Context is default-constructed first and then filled by the assignment, so a context that is
  // not well formed makes this constructor throw as well.
  explicit CDataSource(const CRodizContext& context) { *this = context; }
  explicit CDataSource(const CAttribValueDataSource& value) { *this = value; }
  CDataSource(const CDataSource& other) { *this = other; }
  virtual ~CDataSource() = default;

  CDataSource& operator=(const CRodizContext& context);  // throws CUserException when not well formed
  CDataSource& operator=(const CAttribValueDataSource& value);
  // Passing on the context is enough while m_Context is the single data member; a field added
  // beside it would have to be copied here too.
  CDataSource& operator=(const CDataSource& other) { return *this = other.m_Context; }
  operator CAttribValueDataSource() const;
  // Returns by value, so changes to the result do not reach this object.
  operator CRodizContext() const { return m_Context; }

  BOOL SetAbsDataSource(const CRodizName& name);
  BOOL SetLogDataSource(const CRodizName& name);
  BOOL SetLogDataSource(const CRodizName& name, const CRodizTemplateName& qualifier);
  BOOL SetRelDataSource(const CRodizName& name, const CString& strRelative);
  BOOL SetRelString(const CString& strRelative);
  void SetMappedDataSource(const CRodizName& name);
  void SetMappedLogicalName(const CRodizName& name);
  void ClearMappedDataSource();

  CRodizStringRef GetType();
  int GetDataSourceTypes(CStringRefChoiceArray& kinds) const;
  int GetLogicalDataSourceTypes(CNameChoiceArray& names) const;
  int GetRawDataSourceName(CRodizName& name) const;
  int GetLogicalDataSourceTypeQualifier(CRodizTemplateName& qualifier) const;
  int GetRelString(CString& str) const;
  int GetRelObjName(CRodizName& name) const;
  int GetMappedDataSourceName(CRodizName& name) const;
  int GetMappedLogicalName(CRodizName& name) const;

  static CRodizStringRef AbsoluteKind();
  static CRodizStringRef LogicalKind();
  static CRodizStringRef RelativeKind();

 private:
  void InitialiseContext();
  CRodizContext& SetupNewDataSourceContext(const CRodizStringRef& kind);
  const CAttribute* Field(const CRodizAttribName& name) const;

  CRodizContext m_Context;
};
