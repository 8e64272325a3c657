#include "engine/gradient/radiance_io.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/support/scratch.h"

namespace {

// Header lines are taken this many bytes (with the terminator) at a time; a longer line is read
// in pieces, each judged on its own.
constexpr int kHeaderPiece = 128;
constexpr uint8_t kRunFlag = 128;  // count bytes above this start a run, up to it a literal block

// An empty line, a lone line feed, or a space or tab followed only by spaces, tabs and a line feed.
bool is_blank_line(const char* line)
{
    if (line[0] == '\0' || line[0] == '\n')
        return true;
    if (line[0] != ' ' && line[0] != '\t')
        return false;
    for (const char* c = line + 1; *c; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\n')
            return false;
    return true;
}

// Flat scanline: pixels' R, G, B, E interleaved; spread to the four planes of the row.
int32_t read_flat_rows(FILE* file, int32_t width, int32_t height, uint8_t* destination)
{
    size_t rowBytes = 4 * size_t(width);
    scratch<uint8_t> row(rowBytes ? rowBytes : 1);
    if (!row)
        return kRgbeNoMemory;
    for (int32_t y = 0; y < height; ++y) {
        if (std::fread(row.get(), 1, rowBytes, file) != rowBytes)
            return kRgbeIoError;
        uint8_t* out = destination + rowBytes * size_t(y);
        for (int32_t i = 0; i < width; ++i)
            for (int c = 0; c < 4; ++c)
                out[size_t(c) * width + i] = row[4 * size_t(i) + c];
    }
    return height;
}

// One component of a run-length scanline: runs and literal blocks until `width` bytes are complete.
int32_t read_rle_component(FILE* file, int32_t width, uint8_t* out)
{
    int32_t filled = 0;
    while (filled < width) {
        int count = std::fgetc(file);
        if (count == EOF)
            return kRgbeIoError;
        if (count == 0)
            return kRgbeBadRun;
        bool isRun = count > kRunFlag;
        int32_t length = isRun ? count - kRunFlag : count;
        if (length > width - filled)
            return kRgbeBadRun;
        if (isRun) {
            int value = std::fgetc(file);
            if (value == EOF)
                return kRgbeIoError;
            std::memset(out + filled, value, size_t(length));
        } else if (std::fread(out + filled, 1, size_t(length), file) != size_t(length)) {
            return kRgbeIoError;
        }
        filled += length;
    }
    return width;
}

// Run-length scanlines: header 2, 2, width high, width low; then R, G, B, E one after another,
// which is already the row-planar order.
int32_t read_rle_rows(FILE* file, int32_t width, int32_t height, uint8_t* destination)
{
    for (int32_t y = 0; y < height; ++y) {
        uint8_t header[4];
        if (std::fread(header, 1, 4, file) != 4)
            return kRgbeIoError;
        if (header[2] >= kRunFlag)
            return kRgbeBadScanline;
        if ((int32_t(header[2]) << 8 | header[3]) != width)
            return kRgbeNoMemory;
        uint8_t* row = destination + 4 * size_t(width) * size_t(y);
        for (int c = 0; c < 4; ++c) {
            int32_t result = read_rle_component(file, width, row + size_t(c) * width);
            if (result < 0)
                return result;
        }
    }
    return height;
}

int32_t read_rgbe_stream(FILE* file, int32_t width, int32_t height, uint8_t* peek, uint8_t* destination)
{
    char line[kHeaderPiece];
    do {
        if (!std::fgets(line, kHeaderPiece, file))
            return kRgbeIoError;
    } while (!is_blank_line(line));

    if (!std::fgets(line, kHeaderPiece, file))
        return kRgbeIoError;
    int rows = 0, columns = 0;
    if (std::sscanf(line, "-Y %d +X %d", &rows, &columns) != 2)
        rows = columns = 0;
    if (columns != width || rows != height || width < 0 || height < 0) {
        std::fprintf(stderr, "lx_io_read_rgbe - dim found in Radiance file is %d x %d  while should be %d x %d\n",
            columns, rows, width, height);
        return kRgbeWrongSize;
    }

    long start = std::ftell(file);
    if (std::fread(peek, 1, 4, file) != 4 || start < 0 || std::fseek(file, start, SEEK_SET) != 0)
        return kRgbeIoError;
    bool runLength = peek[0] == 2 && peek[1] == 2 && peek[2] < kRunFlag;
    return runLength ? read_rle_rows(file, width, height, destination)
                     : read_flat_rows(file, width, height, destination);
}

}  // namespace

int32_t lx_io_read_rgbe(int32_t width, int32_t height, const char* path, uint8_t* destination)
{
    scratch<uint8_t> peek(4);
    if (!peek)
        return kRgbeNoMemory;
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        std::fprintf(stderr, "lx_io_read_rgbe - could not open input Radiance file\n");
        return kRgbeIoError;
    }
    int32_t result = read_rgbe_stream(file, width, height, peek.get(), destination);
    std::fclose(file);
    return result;
}
