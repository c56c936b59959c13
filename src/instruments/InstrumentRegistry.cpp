#include "InstrumentRegistry.h"

#include "IIMorvatic3Plus.h"

namespace {
CInstrumentInterfaceObject* MakeMorvatic(int nId) { return new CIIMorvatic3Plus(nId); }
}  // namespace

void RegisterInstrumentDrivers() {
  CProfilerServices& services = ProfilerServices();
  services.m_aConstructors[11] = &MakeMorvatic;
  services.m_aConstructors[24] = &MakeMorvatic;
}
