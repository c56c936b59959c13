// The image frames' archived classes, registered for loading documents.
#pragma once

void RegisterImageStudyClasses();
