/*
 * Holds the process-wide sync function, swapped atomically; null restores ::fsync.
 */
#include "server/common/FileSync.h"

#include <unistd.h>

std::atomic<FileSync::Function> FileSync::function_{&::fsync};

FileSync::Function FileSync::Replace(Function f) { return function_.exchange(f ? f : &::fsync); }
