// The study frames the program builds, entered in the page view's creation tables.
#pragma once

void RegisterStudyFrames();
