// What a simulator took from the driver, read once it has taken as many lines as the test expects: a
// driver that sends its last line without waiting for an answer (a stream restarted, a norm put back)
// may close its port before a loaded machine has run the simulator, which then takes the line later.
// The wait has a guard only; the test compares what was taken exactly.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

template <class TSim>
std::vector<std::string> TakenLines(const TSim& sim, size_t nExpected) {
  for (const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       sim.Received().size() < nExpected && std::chrono::steady_clock::now() < guard;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return sim.Received();
}
