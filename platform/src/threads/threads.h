// Internals of the thread area shared between its files.
#pragma once

#include "handles/kernel.h"

namespace qv::threads {

// Marks every mutex the calling thread still owns as abandoned and releases it (the thread is ending).
void abandon_owned_mutexes();

}  // namespace qv::threads
