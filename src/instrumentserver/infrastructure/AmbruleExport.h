// Export marking of the instrument-server class library, and the three texts every source unit of
// the library holds (built at load, released at unload; read by nobody, kept for parity with peers
// that inspect the library's data).
#pragma once

#include "CString.h"

#define AMBRULE_API __attribute__((visibility("default")))

namespace {
[[maybe_unused]] const CString g_strAmbruleServer(u"RodizServer");
[[maybe_unused]] const CString g_strAmbruleRemote(u"REMOTE");
[[maybe_unused]] const CString g_strAmbruleSystem(u"SYSTEM");
}  // namespace
