// The parameter tables' classes, registered for documents.
#pragma once

void RegisterTableStudyClasses();
