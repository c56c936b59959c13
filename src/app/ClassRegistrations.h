// The program's archivable classes, registered by name before start-up so that documents can
// re-create their objects from the names they store.
#pragma once

// Names every archivable class of the program in registration order (the folders' own lists, then
// the application's): the references keep the classes linked from the static libraries. Classes
// join as their subsystems land. Safe to call more than once.
void RegisterApplicationClasses();
