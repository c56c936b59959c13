#include "KXFontList.h"

namespace {

int AddFamily(const LOGFONT* lplf, const TEXTMETRIC*, DWORD, LPARAM lParam) {
  auto* names = reinterpret_cast<CStringArray*>(lParam);
  const CString face(lplf->lfFaceName);
  // A family offered in several character sets is listed once.
  for (INT_PTR i = 0; i < names->GetSize(); ++i)
    if (names->GetAt(i) == face) return 1;
  names->Add(face);
  return 1;
}

}  // namespace

BOOL CKXFontList::Fill(CDC* pDC) {
  if (!pDC || !pDC->GetSafeHdc()) return FALSE;
  m_arrNames.RemoveAll();
  LOGFONT lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesEx(pDC->GetSafeHdc(), &lf, &AddFamily, reinterpret_cast<LPARAM>(&m_arrNames), 0);
  return TRUE;
}
