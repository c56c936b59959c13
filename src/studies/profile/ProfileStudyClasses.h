// The profile study frames' classes, registered for documents.
#pragma once

void RegisterProfileStudyClasses();
