/*
 * Defines the run-time class data that DECLARE_DYNAMIC declares for CGLShader.
 */
#include "GLShader.h"

IMPLEMENT_DYNAMIC(CGLShader, CObject)
