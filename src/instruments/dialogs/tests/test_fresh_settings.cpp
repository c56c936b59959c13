// Run by hand (no QUORLANDS_REGISTRY from the test launcher), the binary would read and write the
// user's own settings, and a run would find what the run before it left behind: each run gets a store
// of its own, removed at exit.
#include <cstdlib>

#include "ScratchFolder.h"

namespace instrument_dialogs_fresh_settings {

const bool g_bOwnStore = [] {
  const char* set = std::getenv("QUORLANDS_REGISTRY");
  if (set && *set) return false;  // the launcher's folder, fresh for this run already
  static const QScratchFolder dir("instrument-dialogs-settings");
  setenv("QUORLANDS_REGISTRY", dir.Path().c_str(), 1);
  return true;
}();

}  // namespace instrument_dialogs_fresh_settings
