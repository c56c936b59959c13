// Archive fixtures of the level studies: the study tests' archive bytes under the name these tests use.
#pragma once

#include "study_test_fixture.h"

namespace level_bytes {
using namespace study_test;
}  // namespace level_bytes
