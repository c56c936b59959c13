// Archive fields laid out by hand for the fixtures of older schemas: the study tests' archive bytes.
#pragma once

#include "study_test_fixture.h"

namespace profile_study_test {
using study_test::PutDouble;
using study_test::PutInt;
}  // namespace profile_study_test
