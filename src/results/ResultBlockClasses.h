// Registers the stored classes of the result blocks (formatted lists, the spreadsheet grid and its
// list of chosen results) under their archive names.
#pragma once

void RegisterResultBlockClasses();
