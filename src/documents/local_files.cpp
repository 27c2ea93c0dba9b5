// The readers and writers of the local file records are generated from their
// field tables; this unit makes sure the header stands on its own.
#include "documents/local_files.hpp"
