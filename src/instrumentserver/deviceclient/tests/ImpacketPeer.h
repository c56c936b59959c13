// Runs impacket_peer.py, the independent DCE RPC peer of the wire tests (python3-impacket).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BuiltFile.h"

namespace impacket_peer {

inline const char* Python() { return "/usr/bin/python3"; }

inline bool Available() {
  return std::system((std::string(Python()) + " -c 'import impacket.dcerpc.v5' >/dev/null 2>&1").c_str()) == 0;
}

// Beside this file in the sources, whatever folder the test runs in.
inline std::string Script() { return std::string(QSourceRoot()) + "/src/instrumentserver/deviceclient/tests/impacket_peer.py"; }

inline FILE* Open(const std::string& args) {
  return popen((std::string(Python()) + " " + Script() + " " + args + " 2>&1").c_str(), "r");
}

// The peer's whole output.
inline std::string Run(const std::string& args) {
  std::string out;
  if (FILE* p = Open(args)) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace impacket_peer
