#pragma once

// The benchmarks' memory figures, from the kernel's account of this process.

#include <cstring>
#include <fstream>
#include <string>

// A field of /proc/self/status in KiB ("VmHWM:", the peak; "VmRSS:"), or -1.
inline long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

// Resets the peak so that it measures only what comes after.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
