// The wafer stress frames and records, registered for the archives.
#pragma once

void RegisterStressStudyClasses();
