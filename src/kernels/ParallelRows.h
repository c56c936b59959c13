// Rows of a kernel shared among the worker threads. Each row is computed whole by one thread, so
// results never depend on the number of threads; small jobs stay on the calling thread.
#pragma once

#include <functional>

// Runs fnRow(y) for every y in yBegin .. yEnd-1 on the worker pool (which honours the thread-count
// setting). nWorkPerRow (any unit, e.g. operations) decides whether threads pay. An exception raised
// by any row is raised again here once every row started has ended; the rows not yet started are
// skipped.
void RunRowsInParallel(int yBegin, int yEnd, long long nWorkPerRow, const std::function<void(int)>& fnRow);
