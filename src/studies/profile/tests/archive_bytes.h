// Archive fields laid out by hand for the fixtures of older schemas: the study tests' archive bytes.
#pragma once

#include "study_test_fixture.h"

namespace profile_study_test {
using study_test::Doubles;
using study_test::FieldsAt;
using study_test::Ints;
using study_test::Join;
using study_test::PutDouble;
using study_test::PutInt;
using study_test::WithSchema;
}  // namespace profile_study_test
