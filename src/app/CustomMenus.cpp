#include "CustomMenus.h"

BOOL LoadCustomMenuConfiguration() { return FALSE; }
