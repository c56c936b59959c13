// Installs the instruments at start-up: the drivers into the document's factory, their measurement
// dialog, and the calibration password dialog.
#pragma once

void RegisterInstruments();
