// Rows of a kernel shared among a few threads. Each row is computed whole by one thread, so results
// never depend on the number of threads; small jobs stay on the calling thread.
#pragma once

#include <functional>

// Runs fnRow(y) for every y in yBegin .. yEnd-1. nWorkPerRow (any unit, e.g. operations) decides
// whether threads pay. A std::bad_alloc raised by any row is raised again here once every thread
// has stopped.
void RunRowsInParallel(int yBegin, int yEnd, long long nWorkPerRow, const std::function<void(int)>& fnRow);
