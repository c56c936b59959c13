/*
 * Supplies the names behind the progress wrapper: one for the context itself and one for each item
 * in it. Item names take the context's name as their parent.
 */
#include "RequestProgressCtxWrapper.h"

#include "StdNames.h"

namespace {

const CRodizAttribName& ProgressContextName() {
  static const CRodizAttribName* s_pName =
      new CRodizAttribName(CUuid(CString(u"F1BF2D9E-09EC-4E0C-895F-827825FD17F3")), STDTYPE_CONTEXT);
  return *s_pName;
}

}  // namespace

CRequestProgressCtxWrapper::CRequestProgressCtxWrapper() : m_Context(ProgressContextName()) {}

CRodizAttribName CRequestProgressCtxWrapper::Name(EItem e) {
  struct TItem {
    const char16_t* uuid;
    const CRodizTemplateName* type;
  };
  // Indexed directly by EItem, so rows and enumerators must keep the same order. For example, kLow
  // is 4 and selects the fifth row, the first of the three doubles.
  static const TItem items[] = {
      {u"A08C0A7F-A535-4D69-A4CD-6D1B9AC6E65B", &STDATTRIB_LONG},
      {u"E1E52795-17C0-4E7B-92A7-2D92D7A3D02C", &STDATTRIB_STRING},
      {u"F97D01EE-141C-4370-9244-91E82C6E18DD", &STDATTRIB_STRING},
      {u"C1A7CC0B-0014-4013-B31C-8280FC0DB6EE", &STDATTRIB_STRING},
      {u"0CA4B109-1727-4B2D-8662-C937F8FB7A66", &STDATTRIB_DOUBLE},
      {u"A6F0B20F-95FE-4941-99FE-65ECEF6C04A6", &STDATTRIB_DOUBLE},
      {u"81D37485-862D-4ECF-B830-4F34DF7172E0", &STDATTRIB_DOUBLE},
      {u"6B12AA60-A285-4D44-9D9E-3E34883FE651", &STDATTRIB_BOOL},
      {u"66280E2B-B005-410A-9D9F-503BA4F0D30E", &STDATTRIB_BOOL},
  };
  return CRodizAttribName(CUuid(CString(items[e].uuid)), *items[e].type, ProgressContextName());
}
