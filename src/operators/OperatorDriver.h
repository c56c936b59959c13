// Runs an operator once with its dialog: prepares it, shows its dialog, computes its results and
// keeps the valid ones. The caller names the results and puts them into the bank.
#pragma once

#include "WinTypes.h"

class CBankList;
class COperator;

// TRUE when the operator was prepared, defined, run and left at least one valid result. On FALSE
// the operator still belongs to the caller. Each failure writes its log line.
BOOL RunOperatorWithDialog(COperator* pOperator, CBankList* pBank);
