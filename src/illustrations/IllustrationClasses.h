// The illustrations' archive classes and their creating commands.
#pragma once

// The classes documents name: date, page number, legend, the summary of earlier versions, user
// information, comment, identity card, palette, operator history and button.
void RegisterIllustrationClasses();
// Date, page number, legend, user information, arrow, circle, identity card, comment, palette,
// operator history and the three buttons for their illustration commands; the comment's store before a studiable is saved.
void RegisterIllustrationFrames();
