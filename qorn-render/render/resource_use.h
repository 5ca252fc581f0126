// What a run costs, for the summary line: wall-clock time of each phase and the peak
// memory of the process.
#ifndef QORN_RENDER_RESOURCE_USE_H
#define QORN_RENDER_RESOURCE_USE_H

#include <chrono>

namespace qorn::render {

/// Wall-clock seconds since `start`.
double seconds_since(std::chrono::steady_clock::time_point start);

/// The most resident memory the process has had so far, in MiB (getrusage's ru_maxrss).
double peak_memory_mib();

/// Bytes the process may still take: the least of the memory the kernel reports
/// available (MemAvailable) and what the address-space and data limits leave; infinity
/// when none of them can be read.
double available_memory_bytes();

/// About the most memory a picture of width x height takes at once, in bytes: its
/// linear float RGBA samples and its encoded file.
double picture_memory_bytes(int width, int height);

}  // namespace qorn::render

#endif
