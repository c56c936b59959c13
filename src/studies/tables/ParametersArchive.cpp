// The archive forms of the parameter table, schema 25, and the forms of older documents: the list
// inline (1), no styles before 10, the bank entry's id before 20, no suffixes before 25.
#include <memory>

#include "Archive.h"
#include "BankItem.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ParametersReserve.h"
#include "TableArchive.h"

namespace {

[[noreturn]] void BadTable() { AfxThrowArchiveException(CArchiveException::genericException); }

// An object of exactly that class (or one derived from it), owned by the caller.
template <class T>
std::unique_ptr<T> ReadOwned(CArchive& ar, const CRuntimeClass* pClass) {
  CObject* o = ar.ReadOwnedObject(pClass);
  auto* t = dynamic_cast<T*>(o);
  if (!t) {
    delete o;
    BadTable();
  }
  return std::unique_ptr<T>(t);
}

// A style read from the file: its colour must be one of the standard colours.
std::unique_ptr<CDisplayedValueDescriptor> ReadStyle(CArchive& ar) {
  auto d = ReadOwned<CDisplayedValueDescriptor>(ar, RUNTIME_CLASS(CDisplayedValueDescriptor));
  if (d->m_Style.m_nFontColor < 0 || d->m_Style.m_nFontColor > 40) AfxThrowArchiveException(CArchiveException::badIndex);
  return d;
}

}  // namespace

void ConvertOldImperialParameter(BOOL b2D, TParamEntry& e) {
  constexpr double k = 0.001;
  if (b2D) {
    if (e.id >= 30 && e.id <= 50) {
      e.cutoff *= k;
      e.option1 *= k;
      if (e.id == 46) e.option2 *= k;
    } else if (e.id == 8 || e.id == 18 || e.id == 28 || e.id == 74 || e.id == 79 || e.id == 84 || e.id == 92 ||
               e.id == 93 || e.id == 94 || e.id == 119 || e.id == 120 || e.id == 121) {
      e.option1 *= k;
    }
  } else if (e.id == 12) {
    e.option1 *= k;
    e.option2 *= k;
  } else if (e.id == 35) {
    e.option1 *= k;
  }
}

void CParametersReserve::Serialize(CArchive& ar) {
  const UINT schema = table_archive::SerializeBase<CTextReserve>(ar, *this, kSchema);
  if (ar.IsStoring()) {
    ar.WriteObject(&m_ParamList);
    ar << static_cast<LONG>(m_bMetricAtCreation);
    m_nSavedDigits = GetNumbersPrefs().m_nSignificantDigits;
    ar << static_cast<LONG>(m_nSavedDigits);
    ar.WriteObject(&m_TitleStyle);
    ar.WriteObject(&m_NotesStyle);
    ar.WriteObject(&m_FilterStyle);
    ar << static_cast<LONG>(m_ParameterStyles.GetSize());
    for (INT_PTR i = 0; i < m_ParameterStyles.GetSize(); ++i) ar.WriteObject(m_ParameterStyles[i]);
    ar << m_strNameSuffix << m_strCommentSuffix;
    table_archive::SerializeReserved(ar);
    return;
  }

  // Everything is read into locals first: the frame changes only once the record is whole.
  auto list = std::make_unique<CParamList>();
  if (schema == 1) list->Serialize(ar);
  else list = ReadOwned<CParamList>(ar, RUNTIME_CLASS(CParamList));
  table_archive::ReadOldBankId(ar, *this, schema, 20);
  LONG metric = 1, digits = 0;
  ar >> metric >> digits;
  if (!metric && schema < 3)
    for (int i = 0; i < list->GetCount(); ++i) ConvertOldImperialParameter(list->Is2D(), *list->GetEntry(i));

  const CKXObject* node = GetNodeStudiable();
  if (!dynamic_cast<const CKXMatrix16*>(node) && !dynamic_cast<const CKXMatrix16Series*>(node)) BadTable();

  std::unique_ptr<CDisplayedValueDescriptor> title, notes, filter;
  std::vector<std::unique_ptr<CDisplayedValueDescriptor>> styles;
  if (schema >= 10) {
    title = ReadStyle(ar);
    notes = ReadStyle(ar);
    filter = ReadStyle(ar);
    const LONG count = ar.ReadInRange<LONG>(0, INT32_MAX, CArchiveException::genericException);
    // A descriptor takes far more than 4 bytes: a larger count is not what the file holds.
    model_archive::RequireRemaining(ar, static_cast<ULONGLONG>(count) * 4, CArchiveException::endOfFile);
    for (LONG i = 0; i < count; ++i) styles.push_back(ReadStyle(ar));
  }
  CString nameSuffix, commentSuffix;
  if (schema >= 25) ar >> nameSuffix >> commentSuffix;
  if (schema >= 2) table_archive::SerializeReserved(ar);

  m_ParamList.Copy(*list);
  m_bMetricAtCreation = metric != 0;
  m_nSavedDigits = static_cast<int>(digits);
  if (schema >= 10) {
    m_TitleStyle = *title;
    m_NotesStyle = *notes;
    m_FilterStyle = *filter;
    DeleteParameterStyles();
    for (auto& s : styles) m_ParameterStyles.Add(s.release());
  }
  m_strNameSuffix = nameSuffix;
  m_strCommentSuffix = commentSuffix;
  if (schema < 10 && m_ParameterStyles.GetSize() == 0) BuildDefaultParameterStyles();
}
