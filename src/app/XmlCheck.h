// The check start-up makes that the XML parser the automation relies on works.
#pragma once

#include "WinTypes.h"

// Parses a small built-in document with validation on; FALSE when the parser is missing or fails.
BOOL TestXmlParser();
