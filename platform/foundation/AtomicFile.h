#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// Whole-file writes that readers see as all or nothing: the bytes go to a temporary file in the same
// folder, are flushed to disk and then renamed over the target. A crash or failure halfway leaves
// the previous file as it was.
class AtomicFile {
public:
    static bool write(const std::string& path, std::string_view bytes);
    static std::optional<std::string> read(const std::string& path);

    // Test seam: the next writes end the process (exit code 3) after this many bytes of the
    // temporary file, as a crash would; none switches it off.
    static void crashAfterBytesForTesting(std::optional<size_t> bytes);
};

}
