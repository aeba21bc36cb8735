// Start-up trace for benchmarks: when the environment variable VELMARINDO_TRACE_FILE names a file, the
// first showing of each main dialog appends "window-shown <name> <ms since process start>" to it.
#pragma once

namespace App {

// Milliseconds since the process started (the kernel's start time of the process), -1 when unknown.
[[nodiscard]] long long MillisecondsSinceProcessStart();

// Appends the line for `name` when the trace file is configured; does nothing otherwise.
void TraceWindowShown(const char* name);

}  // namespace App
