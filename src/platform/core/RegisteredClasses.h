// The classes the name registry resolves to, for checks that go over every archivable class.
#pragma once

#include <vector>

struct CRuntimeClass;

// A snapshot taken under the registry's lock, one entry per registered name (the class that name
// resolves to now; classes waiting as alternatives are left out), sorted by name.
std::vector<CRuntimeClass*> GetRegisteredClasses();
