/*
 * Holds the single definition of the switch that CKernelWarningsScope saves and restores.
 */
#include "KernelWarnings.h"

int KernelWarningsEnabled = 1;
