/*
 * Flushes every C stdio output stream, then ends the process with _exit.
 */
#include "app/ProcessExit.h"

#include <unistd.h>

#include <cstdio>

namespace App {

void EndProcessNow(int exitCode) {
    std::fflush(nullptr);
    _exit(exitCode);
}

}  // namespace App
