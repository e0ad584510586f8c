// Virtual images: SAVE writes the whole running state to a file; RESTORE
// (core/upcalls.h) reads it back on this machine, translates every reference
// and continues the saved run inside SAVE.
#pragma once
#include "core/upcalls.h"

// 0 when the image was written, 1 when a restore of it resumes here, 2
// when the file cannot be created or written (after the message).
VK_MAY_EVAL int SAVE(const char* name);

// The restore's steps once the saved run is resumed inside SAVE: the
// segments placed for this machine, read back and translated, the roots
// translated, the stale file streams closed. Returns 1, SAVE's result.
VK_MAY_EVAL int rebuild_memory();
