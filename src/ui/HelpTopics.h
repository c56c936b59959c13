// The help topics: the table from a dialog, command or help id to its page in the help file, the
// pages that depend on the kind of the current studiable, and the address of a page. Opening a page
// is OpenHelpTopic's, in the help file of the interface language.
#pragma once

#include "CString.h"
#include "WinTypes.h"

// The general pages of the 100000 series.
constexpr UINT HELP_TOPIC_INTRODUCTION = 100000;
constexpr UINT HELP_TOPIC_OPERATORS = 100001;

// Where the current studiable's kind is read (1 profile, 2 surface, 4 series of profiles, anything
// else or 0 without a document); installed by the program. Returns the previous one.
using PFN_CURRENT_STUDIABLE_KIND = int (*)();
PFN_CURRENT_STUDIABLE_KIND SetHelpStudiableKindSource(PFN_CURRENT_STUDIABLE_KIND pfn);

// The topic of an id, searching the table from nStartRow; the introduction for an unknown id or a
// studiable kind without a page.
CString FindHelpTopic(UINT nId, int nStartRow = 0);
// 1 when a row of the table has that id.
int IsHelpTopicId(UINT nId);
// The address of a topic in the help file strHelpFile ("<file>::<topic>"): operator, study, parameter,
// statistics and metrological pages may live in a help file of their own beside it.
CString HelpTopicAddress(const CString& strHelpFile, const CString& strTopic);

// The help file of the interface language ("...\\Help\\<language>\\Help.chm"), installed by the
// program. Returns the previous source.
using PFN_HELP_FILE_PATH = CString (*)();
PFN_HELP_FILE_PATH SetHelpFilePathSource(PFN_HELP_FILE_PATH pfn);
// Opens the topic in the help file (or the page's own file beside it); when no help file can be
// opened the user is told that none is installed. FALSE then.
BOOL OpenHelpTopic(const CString& strTopic);
