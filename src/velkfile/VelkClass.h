// Base of every object of the surface-file library (files, objects, records).
#pragma once

class CVelkClass {
 public:
  CVelkClass() = default;
  virtual ~CVelkClass() = default;
  CVelkClass(const CVelkClass&) = delete;
  CVelkClass& operator=(const CVelkClass&) = delete;
};
