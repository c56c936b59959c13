/*
 * Fills the table from which instrument drivers are constructed, pairing each instrument number
 * with a small factory function. The factories share one signature, so those whose driver needs no
 * number ignore it. RegisterInstrumentDrivers must run before the table is used to make one of
 * these drivers.
 */
#include "InstrumentRegistry.h"

#include "IIGalvorG2400.h"
#include "IIKorvaneKV6.h"
#include "IIKorvaneKV7.h"
#include "IIMorvatic3P.h"
#include "IIMorvatic3Plus.h"
#include "IIQuantrel3000.h"
#include "QuantrelController.h"
#include "IIZolyStep.h"
#include "IIZolyVelk10.h"
#include "IIZolyVelk6.h"
#include "IIPerthometerS4P.h"
#include "IIZolyVelkPlus.h"

namespace {
// Serves two table slots, 11 and 24, and passes the number on so that the driver can tell which of
// them was asked for.
CInstrumentInterfaceObject* MakeMorvatic(int nId) { return new CIIMorvatic3Plus(nId); }
CInstrumentInterfaceObject* MakeGalvorG2400(int) { return new CIIGalvorG2400(); }
CInstrumentInterfaceObject* MakeKorvaneKV7(int) { return new CIIKorvaneKV7(); }
CInstrumentInterfaceObject* MakeKorvaneKV6(int) { return new CIIKorvaneKV6(); }
CInstrumentInterfaceObject* MakeQuantrel3000(int) { return new CIIQuantrel3000(); }
CInstrumentInterfaceObject* MakeZolyVelk6(int) { return new CIIZolyVelk6(); }
CInstrumentInterfaceObject* MakeMorvatic3P(int) { return new CIIMorvatic3P(); }
CInstrumentInterfaceObject* MakeZolyVelkPlus(int) { return new CIIZolyVelkPlus(); }
CInstrumentInterfaceObject* MakePerthometerS4P(int) { return new CIIPerthometerS4P(); }
// One class covers two instruments: number 16 passes 1 to the constructor, and any other number,
// such as 15, passes 0.
CInstrumentInterfaceObject* MakeZolyVelk10(int nId) { return new CIIZolyVelk10(nId == 16 ? 1 : 0); }
CInstrumentInterfaceObject* MakeZolyStep(int) { return new CIIZolyStep(); }
}  // namespace

// The index is the instrument number, not a position in a list, so changing one makes that number
// build a different driver. Repeating the call stores the same pointers in these slots again.
void RegisterInstrumentDrivers() {
  CProfilerServices& services = ProfilerServices();
  services.m_aConstructors[11] = &MakeMorvatic;
  services.m_aConstructors[24] = &MakeMorvatic;
  services.m_aConstructors[19] = &MakeGalvorG2400;
  services.m_aConstructors[23] = &MakeKorvaneKV7;
  services.m_aConstructors[22] = &MakeKorvaneKV6;
  services.m_aConstructors[21] = &MakeQuantrel3000;
  RegisterQuantrelController();
  services.m_aConstructors[14] = &MakeZolyVelk6;
  services.m_aConstructors[12] = &MakeMorvatic3P;
  services.m_aConstructors[13] = &MakeZolyVelkPlus;
  services.m_aConstructors[20] = &MakePerthometerS4P;
  services.m_aConstructors[15] = &MakeZolyVelk10;
  services.m_aConstructors[16] = &MakeZolyVelk10;
  services.m_aConstructors[17] = &MakeZolyStep;
}
