#include "KXToolBar.h"

IMPLEMENT_DYNAMIC(CKXToolBar, CToolBar)
