// The archived classes of the frames, made known to archives by name.
#pragma once

void RegisterFrameClasses();
