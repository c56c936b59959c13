// What the tests of the profile studies in the started program share: profiles in µm with samples in
// nm, and the frame-making and context-menu steps of study_frame_steps.h.
#pragma once

#include <cmath>
#include <functional>

#include "KXMatrix16.h"
#include "study_frame_steps.h"

namespace profile_study_steps {

// nx points of 1 µm, the sample of point i in nm.
inline CKXMatrix16* NewMicronProfile(int nx, const char16_t* name, const std::function<LONG(int)>& nm) {
  auto* p = new CKXMatrix16(nx, 1);
  p->SetStepUnit(AXIS_X, u"\u00B5m");
  p->SetLengthUnit(AXIS_X, u"mm");
  p->SetUnitRatio(AXIS_X, 1000.0);
  p->SetStep(AXIS_X, 1.0);
  p->SetStepUnit(AXIS_Z, u"nm");
  p->SetLengthUnit(AXIS_Z, u"\u00B5m");
  p->SetUnitRatio(AXIS_Z, 1000.0);
  p->SetStep(AXIS_Z, 1.0);
  for (int i = 0; i < nx; ++i) p->At(i, 0) = nm(i);
  p->RecomputeZRange();
  p->SetName(name);
  return p;
}

// 12 mm: sines of 0.08 mm (1 µm) and 2.5 mm (5 µm).
inline CKXMatrix16* NewTwoSinesProfile() {
  return NewMicronProfile(12001, u"Two sines", [](int i) {
    return static_cast<LONG>(std::lround(1000.0 * std::sin(2 * M_PI * i / 80) + 5000.0 * std::sin(2 * M_PI * i / 2500)));
  });
}

// The frame-making and context-menu steps every study frame test takes.
using study_frame_steps::ClickView;
using study_frame_steps::ContextMenuItems;
using study_frame_steps::MakeStudy;
using study_frame_steps::NewestFrame;
using study_frame_steps::StudyBarItems;

}  // namespace profile_study_steps
