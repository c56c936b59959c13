#include "ClassRegistrations.h"

#include "FrameClasses.h"
#include "FrequencyStudyClasses.h"
#include "IllustrationClasses.h"
#include "ImageStudyClasses.h"
#include "KXMatrix16.h"
#include "Object.h"
#include "Preferences.h"
#include "ProfileStudyClasses.h"
#include "SurfaceStudyClasses.h"
#include "ResultBlockClasses.h"
#include "SmallControls.h"
#include "SnakeClasses.h"
#include "StressStudyClasses.h"
#include "TableStudyClasses.h"

void RegisterApplicationClasses() {
  // The collections of the core come with the data model's list.
  RegisterModelClasses();
  RegisterShellClasses();
  RegisterUiClasses();
  // The selection shapes the operators store.
  RegisterSnakeClasses();
  // The frames on pages and their axes.
  RegisterFrameClasses();
  RegisterProfileStudyClasses();
  RegisterSurfaceStudyClasses();
  RegisterFrequencyStudyClasses();
  RegisterTableStudyClasses();
  RegisterImageStudyClasses();
  RegisterStressStudyClasses();
  // The illustrations: generated texts, legends and user information.
  RegisterIllustrationClasses();
  // The result blocks: formatted lists and the spreadsheet grid.
  RegisterResultBlockClasses();
}
