/*
 * Holds the process-wide host pointer, swapped and read atomically, never deleted here.
 */
#include "ImagingHost.h"

#include <atomic>

namespace {
std::atomic<IImagingHost*> g_host{nullptr};
}

IImagingHost* SetImagingHost(IImagingHost* pHost) { return g_host.exchange(pHost); }
IImagingHost* GetImagingHost() { return g_host.load(); }
