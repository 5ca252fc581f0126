#include "render/resource_use.h"

#include <math.h>
#include <stdio.h>
#include <sys/resource.h>

#include <initializer_list>

namespace qorn::render {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double peak_memory_mib() {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux gives KiB
}

double available_memory_bytes() {
    double available = INFINITY;
    if (FILE* meminfo = fopen("/proc/meminfo", "r")) {
        char line[128];
        unsigned long long kib;
        while (fgets(line, sizeof line, meminfo))
            if (sscanf(line, "MemAvailable: %llu kB", &kib) == 1) available = static_cast<double>(kib) * 1024;
        fclose(meminfo);
    }
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit;
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            available = fmin(available, static_cast<double>(limit.rlim_cur));
    }
    return available;
}

double picture_memory_bytes(int width, int height) {
    // 16 bytes of float RGBA a pixel while rendering; encoding adds a copy of at most as
    // much again (EXR's float channels) and the file's bytes.
    return static_cast<double>(width) * height * (16 + 16 + 4);
}

}  // namespace qorn::render
