// Where the shared test photos and Radiance files are, and a skip for when they are absent.
#pragma once

#include <string>

// Absolute path of a file under the test-data folder ("photos/storm.jpg"), or "" when the folder
// was not found at configure time.
std::string testdata_path(const std::string& relative);

// A fresh empty temporary folder for one test; removed again by remove_temp_folder.
std::string make_temp_folder();
void remove_temp_folder(const std::string& folder);

// Inside a test: skip it, with a message, when the test data is not available.
#define REQUIRE_TESTDATA(relative)                                                                                     \
    do {                                                                                                               \
        if (testdata_path(relative).empty())                                                                           \
            GTEST_SKIP() << "test data not found: " << (relative);                                                     \
    } while (0)
