// A fixture whose bundle resources are a fresh temporary folder, so a test can write the interface
// files it loads.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/Bundle.h"
#include "support/testdata.h"

struct InterfaceFolder : ::testing::Test {
    std::string folder = make_temp_folder();
    std::string previous = foundation::Bundle::main().resourceFolder();
    void SetUp() override
    {
        std::filesystem::create_directories(folder + "/ui");
        foundation::Bundle::main().setResourceFolder(folder);
    }
    void TearDown() override
    {
        foundation::Bundle::main().setResourceFolder(previous);
        remove_temp_folder(folder);
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(folder + "/ui/" + name) << text; }
};
