// The platform's services that a run relies on, one small header a service, each with its
// POSIX and its Windows file under platform/: files and names, access and attributes, locks,
// renames, folder listings, and the process's signals and standard streams. Every operation
// that can fail returns its failure, taken at the failed call; none of them prints.
#pragma once

#include "platform/access.h"
#include "platform/files.h"
#include "platform/listings.h"
#include "platform/locks.h"
#include "platform/process.h"
#include "platform/renames.h"
#include "platform/system_error.h"
