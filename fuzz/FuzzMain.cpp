// One libFuzzer target; GW_FUZZ_ENTRY names the entry function (set per target in CMake).
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return GW::Fuzz::GW_FUZZ_ENTRY(data, size);
}
