// Stand-ins until the frame's bitmap copies and texture source dialog come: they do nothing.
#include "GLReserve.h"

void CGLReserve::CopyAsBitmap(UINT) {}

void CGLReserve::ChooseCustomTexture() {}
