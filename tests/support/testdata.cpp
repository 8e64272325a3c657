/*
 * Finds test data files and manages temporary folders, reporting failure as an empty string.
 */
#include "support/testdata.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string testdata_path(const std::string& relative)
{
    const char* configured = LUMAREX_TESTDATA;
    const char* override = std::getenv("LUMAREX_TESTDATA");
    // The environment variable wins over the compiled-in folder, unless it is set but empty.
    std::filesystem::path root = override && *override ? override : configured;
    if (root.empty())
        return {};
    std::filesystem::path file = root / relative;
    return std::filesystem::exists(file) ? file.string() : std::string{};
}

std::string make_temp_folder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lumarex-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

void remove_temp_folder(const std::string& folder)
{
    std::error_code ignored;
    // An empty name, as a failed make_temp_folder returns, is skipped; the error code keeps
    // removal from throwing.
    if (!folder.empty())
        std::filesystem::remove_all(folder, ignored);
}
