// Tests that start the whole program offscreen give it a screen like a desktop's: 1280 x 1024 pixels at
// 96 dots per inch (the offscreen platform's own is smaller than the main window wants).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Writes the screen's description into folder and points the offscreen platform at it.
inline void UseOffscreenScreen(const std::string& folder) {
  const std::string screen = folder + "/screen.json";
  if (FILE* f = std::fopen(screen.c_str(), "w")) {
    std::fprintf(f, "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": 1280, \"height\": 1024, "
                    "\"logicalDpiX\": 96, \"logicalDpiY\": 96, \"dpr\": 1}]}\n");
    std::fclose(f);
  }
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
}
