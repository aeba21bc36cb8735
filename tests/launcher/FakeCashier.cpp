// A stand-in cashier library for the launcher tests. StartRun appends one line to $FAKE_CASHIER_MARKER:
// "StartRun <path this library was loaded from> <main|other> thread", and returns $FAKE_CASHIER_RESULT !=
// "0".
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) bool StartRun() {
    Dl_info info{};
    const char* loadedFrom =
        dladdr(reinterpret_cast<void*>(&StartRun), &info) && info.dli_fname ? info.dli_fname : "?";
    bool mainThread = syscall(SYS_gettid) == getpid();
    if (const char* marker = std::getenv("FAKE_CASHIER_MARKER")) {
        if (FILE* file = std::fopen(marker, "a")) {
            std::fprintf(file, "StartRun %s %s thread\n", loadedFrom, mainThread ? "main" : "other");
            std::fclose(file);
        }
    }
    const char* result = std::getenv("FAKE_CASHIER_RESULT");
    return !(result && std::strcmp(result, "0") == 0);
}
