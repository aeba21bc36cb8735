// A library that loads but does not export StartRun.
extern "C" __attribute__((visibility("default"))) int StartRunLater() {
    return 1;
}
