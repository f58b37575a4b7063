#pragma once

// The peak resident memory of one step of this process: the kernel's high-water mark is reset when the measure
// starts, so what an earlier step of the test process used does not hide or inflate the step's own figure.

#include <fstream>
#include <sstream>
#include <string>

namespace tivora::test {

class ResidentPeak
{
public:
    ResidentPeak()
    {
        // "5" resets the high-water mark of the resident set (Linux 4.0 and later).
        std::ofstream("/proc/self/clear_refs") << "5";
        m_start = statusKilobytes("VmRSS:");
    }

    // How far the peak since the start rose above the resident memory at the start, in bytes.
    long long growthBytes() const { return (statusKilobytes("VmHWM:") - m_start) * 1024; }

private:
    static long long statusKilobytes(const std::string &field)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(field, 0) == 0) {
                std::istringstream value(line.substr(field.size()));
                long long kilobytes = 0;
                value >> kilobytes;
                return kilobytes;
            }
        }
        return 0;
    }

    long long m_start = 0;
};

} // namespace tivora::test
