// The help topics: the table from a dialog, command or help id to its page in the help file, the
// pages that depend on the kind of the current studiable, and the address of a page. Opening a page
// is the installed help handler's (SetHelpTopicHandler, DialogServices.h).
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
