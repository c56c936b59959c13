// Registration of the core's archivable collections, for programs that read them only by name.
#include "Array.h"
#include "List.h"
#include "Map.h"
#include "Object.h"

void RegisterCoreClasses() {
  static CRuntimeClass* const kClasses[] = {
      RUNTIME_CLASS(CObArray),       RUNTIME_CLASS(CStringArray),       RUNTIME_CLASS(CDWordArray),
      RUNTIME_CLASS(CWordArray),     RUNTIME_CLASS(CByteArray),         RUNTIME_CLASS(CObList),
      RUNTIME_CLASS(CStringList),    RUNTIME_CLASS(CMapStringToOb),     RUNTIME_CLASS(CMapStringToString),
      RUNTIME_CLASS(CMapWordToOb),
  };
  AfxRegisterClasses(kClasses);
}
