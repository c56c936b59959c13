/*
 * Hands the runtime classes of the list, its line formats and the spreadsheet to
 * AfxRegisterClasses in one static array, which outlives the call.
 */
#include "ResultBlockClasses.h"

#include "ListText.h"
#include "SpreadSheet.h"
#include "TabLineFormat.h"

void RegisterResultBlockClasses() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CTabLineFormat), RUNTIME_CLASS(CListText),
                                            RUNTIME_CLASS(CSpreadSheetFrame), RUNTIME_CLASS(CSpreadSheetCell),
                                            RUNTIME_CLASS(CSpreadSheetListInfo)};
  AfxRegisterClasses(kClasses);
}
