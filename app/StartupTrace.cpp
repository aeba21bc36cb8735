/*
 * Measures time since process start from /proc/self/stat, and appends trace lines to the file
 * named by VELMARINDO_TRACE_FILE, opening and closing the file for each line.
 */
#include "app/StartupTrace.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace App {

long long MillisecondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // The command name (field 2) may hold spaces; the fields after its closing parenthesis start at 3.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    unsigned long long startTicks = 0;
    // Field 22 is the start time in clock ticks since boot; if the fields run out first,
    // startTicks stays 0 and the result is -1.
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) startTicks = std::strtoull(field.c_str(), nullptr, 10);
    }
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (startTicks == 0 || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    const long long nowMs = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    // For example, 250,000 ticks at 100 per second is 2,500,000 ms since boot, taken from the
    // boot-time clock read above.
    const long long startMs = static_cast<long long>(startTicks * 1000 / ticksPerSecond);
    return nowMs - startMs;
}

void TraceWindowShown(const char* name) {
    const char* path = std::getenv("VELMARINDO_TRACE_FILE");
    if (path == nullptr || *path == '\0') return;
    if (FILE* file = std::fopen(path, "a")) {
        // When the time is unknown, -1 is written as the number.
        std::fprintf(file, "window-shown %s %lld\n", name, MillisecondsSinceProcessStart());
        std::fclose(file);
    }
}

}  // namespace App
