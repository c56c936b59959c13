// The frequency studies' archived classes, registered for loading documents.
#pragma once

void RegisterFrequencyStudyClasses();
