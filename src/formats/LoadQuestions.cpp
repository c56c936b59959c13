/*
 * Holds the installed questions pointer in an atomic, which does not own it.
 */
#include "LoadQuestions.h"

#include <atomic>

namespace {
std::atomic<ILoadQuestions*> g_pQuestions{nullptr};
}

ILoadQuestions* GetLoadQuestions() { return g_pQuestions.load(); }
ILoadQuestions* SetLoadQuestions(ILoadQuestions* pQuestions) { return g_pQuestions.exchange(pQuestions); }
