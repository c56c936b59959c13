// Runs impacket_peer.py, the independent DCE RPC peer of the wire tests (python3-impacket).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace impacket_peer {

inline const char* Python() { return "/usr/bin/python3"; }

inline bool Available() {
  return std::system((std::string(Python()) + " -c 'import impacket.dcerpc.v5' >/dev/null 2>&1").c_str()) == 0;
}

inline std::string Script() {
  // ctest runs in the tests folder; elsewhere, beside this file
  if (FILE* f = std::fopen("impacket_peer.py", "r")) {
    std::fclose(f);
    return "impacket_peer.py";
  }
  const std::string file = __FILE__;
  return file.substr(0, file.find_last_of('/') + 1) + "impacket_peer.py";
}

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
