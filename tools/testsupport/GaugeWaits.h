// A wait on a dialog driving the simulated gauge stage that lasts as long as the stage keeps moving,
// since the stage answers in real time and a loaded machine stretches a run, and that fails once the
// link has stood still for the stall bound. For test binaries that link the simulators and the window layer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include "GaugeSimulator.h"
#include "TestInput.h"

// The commands a wait still counts as the link moving: the polls whose answers a condition awaits come
// within a few, and an idle dialog polls without end, which is no progress of a run.
constexpr std::size_t kGaugeCommandsMoving = 32;

// Pumps the dialog until the condition holds; fails once the stage took no step and received none of
// the wait's first commands for the stall bound.
inline bool QTestPumpWhileGaugeMoves(CGaugeSimulator& sim, const std::function<bool()>& done) {
  const std::size_t from = sim.CommandCount();
  return QTestPumpWhileProgressing(done, [&sim, from] {
    return sim.StageProgress() + std::min<std::uint64_t>(sim.CommandCount() - from, kGaugeCommandsMoving);
  });
}
