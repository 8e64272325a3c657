#pragma once

#include <string>

namespace photos {

enum class ErrorCode {
    // The URL names no photo of the library (unknown id, a path outside the library, not a
    // library URL at all).
    AssetNotFound,
    // The Pictures folder or one of its folders cannot be read or written.
    AccessDenied,
    // An album name that cannot be a folder name (empty, ".", "..", a "/", a leading ".").
    InvalidName,
    // The disk is full or over quota.
    DiskFull,
    // Any other failure to write a photo (encoding, I/O).
    WriteFailed,
};

// What a failure report carries: a code for callers that tell cases apart and a sentence for logs.
struct Error {
    ErrorCode code;
    std::string description;
};

}
