// The folder under the build tree where the tests leave pictures of the dialogs they show.
#pragma once

#include <filesystem>
#include <string>

inline std::string DialogPicture(const std::string& name) {
  const std::filesystem::path dir(Q_DIALOG_PICTURES);
  std::filesystem::create_directories(dir);
  return (dir / (name + ".png")).string();
}
