// An open file with one owner, closed when the owner lets go of it. Where a file changes hands (the
// right-hand side that the gradient-domain entry writes and its multigrid solver reads and closes),
// the hand-over is a move of this type.
#pragma once

#include <cstdio>
#include <memory>

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

using owned_file = std::unique_ptr<std::FILE, file_closer>;

// Opens `path` (none: no file) as fopen does.
inline owned_file open_owned(const char* path, const char* how)
{
    return owned_file(path ? std::fopen(path, how) : nullptr);
}
