// The compiled statements the connection keeps for the next prepare of the same text.
#pragma once

namespace qv::db {

// Lets go of every kept statement: finalised when the connection is this process's and about to close,
// only forgotten when it was inherited across fork() (not ours to touch).
void drop_kept_statements(bool finalize);

}  // namespace qv::db
