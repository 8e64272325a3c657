#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace photos {

enum class Flush { ToDisk, No };

// Writes the bytes to a new hidden file (".NAME-XXXXXX") in the folder, flushed to disk unless the
// file is only a cache's. Returns its path; on failure none, with errno's value in error and no
// file left behind.
std::optional<std::string> writeTemporaryFile(const std::string& folder, const std::string& name,
    std::span<const uint8_t> bytes, int& error, Flush flush = Flush::ToDisk);

// Gives a file a new name in the same file system, only when nothing has that name yet: EEXIST in
// error when it is taken, and the file stays where it was.
bool moveWithoutReplacing(const std::string& from, const std::string& to, int& error);

// The path to try for a file's name in a folder at the given attempt (from 1): the name itself,
// then "stem-2.ext", "stem-3.ext", ... The caller claims it without replacing and tries the next
// when it is taken.
std::string candidateName(const std::string& folder, const std::string& name, int attempt);

// Test seam: writeTemporaryFile fails with ENOSPC after this many bytes; none switches it off.
void failTemporaryWritesAfterBytes(std::optional<size_t> bytes);

}
