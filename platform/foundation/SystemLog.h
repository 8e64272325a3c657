#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// The system log: one line per call to the standard error stream and to syslog. Tests capture the
// lines with a SystemLog::Capture.
class SystemLog {
public:
    static void write(std::string_view line);
    static void printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // While alive, keeps a copy of every line written (from any thread).
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

        std::vector<std::string> lines() const;
        bool contains(std::string_view text) const;

    private:
        friend class SystemLog;
        std::vector<std::string> lines_;  // guarded by the log's lock
    };
};

}
