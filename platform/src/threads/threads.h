// Internals of the thread area shared between its files.
#pragma once

#include "handles/kernel.h"

namespace qv::threads {

// Marks every mutex the calling thread still owns as abandoned and releases it (the thread is ending).
void abandon_owned_mutexes();

// How many threads started by CreateThread, other than the calling one, are still running (suspended ones
// count).
int other_running_threads();

}  // namespace qv::threads
