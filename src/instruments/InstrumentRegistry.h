// Puts the drivers of this folder into the document's constructor table.
#pragma once

void RegisterInstrumentDrivers();
