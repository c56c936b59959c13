// The illustrations' archive classes and their creating commands.
#pragma once

// The classes documents name: date, page number, legend, the summary of earlier versions, user
// information, comment and identity card.
void RegisterIllustrationClasses();
// Date, page number, legend, user information, arrow, circle, identity card and comment for their
// illustration commands; the comment's store before a studiable is saved.
void RegisterIllustrationFrames();
