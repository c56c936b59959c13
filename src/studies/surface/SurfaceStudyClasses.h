// The surface study frames' classes, registered for documents.
#pragma once

void RegisterSurfaceStudyClasses();
