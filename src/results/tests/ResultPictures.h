// Pictures of what the result blocks draw, left under the build tree for looking at.
#pragma once

#include <filesystem>
#include <string>

#include "DC.h"
#include "Image.h"

inline void SaveResultPicture(CBitmap& bitmap, const std::string& name) {
  const std::filesystem::path dir(Q_DIALOG_PICTURES);
  std::filesystem::create_directories(dir);
  CImage image;
  image.Attach(static_cast<HBITMAP>(bitmap.GetSafeHandle()));
  image.Save(CString::FromUtf8((dir / ("results_" + name + ".png")).string()));
  image.Detach();
}
