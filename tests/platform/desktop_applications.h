// A private desktop for tests of the hand-off to other applications: XDG_DATA_DIRS, XDG_DATA_HOME
// and XDG_CONFIG_HOME point into a temporary folder, where a test registers applications whose
// command is a script that copies what it is given into a marker file. GIO reads these folders
// once per process, so a program sets them up before its first test.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "platform/graphics/PngCodec.h"
#include "support/testdata.h"

struct DesktopApplications {
    std::string root = make_temp_folder();
    std::string data = root + "/data";

    DesktopApplications()
    {
        std::filesystem::create_directories(data + "/applications");
        std::filesystem::create_directories(root + "/home");
        std::filesystem::create_directories(root + "/config");
        setenv("XDG_DATA_DIRS", data.c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root + "/config").c_str(), 1);
    }
    ~DesktopApplications() { remove_temp_folder(root); }

    // Registers an application for the MIME types (";"-separated) whose command copies its argument
    // (a file, or a URL as text) to marker(id). A 48 x 48 icon of the given colour goes into the
    // icon theme when colour is not 0.
    void add(const std::string& id, const std::string& name, const std::string& mimeTypes, bool takesURL,
        uint32_t colour = 0)
    {
        std::string script = root + "/" + id + ".sh";
        std::ofstream(script) << "#!/bin/sh\n"
                              << (takesURL ? "printf '%s' \"$1\" > \"" : "cp \"$1\" \"") << marker(id) << ".part\"\n"
                              << "mv \"" << marker(id) << ".part\" \"" << marker(id) << "\"\n";
        chmod(script.c_str(), 0755);
        // What an installer's update-desktop-database would record, which is where GIO looks.
        for (size_t start = 0; start < mimeTypes.size();) {
            size_t end = mimeTypes.find(';', start);
            if (end == std::string::npos)
                end = mimeTypes.size();
            if (end > start)
                handlers[mimeTypes.substr(start, end - start)] += id + ".desktop;";
            start = end + 1;
        }
        std::ofstream cache(data + "/applications/mimeinfo.cache");
        cache << "[MIME Cache]\n";
        for (const auto& [type, ids] : handlers)
            cache << type << "=" << ids << "\n";
        std::ofstream entry(data + "/applications/" + id + ".desktop");
        entry << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << script << (takesURL ? " %u" : " %f")
              << "\nMimeType=" << mimeTypes << "\n";
        if (colour) {
            entry << "Icon=" << id << "\n";
            std::string folder = data + "/icons/hicolor/48x48/apps";
            std::filesystem::create_directories(folder);
            std::vector<uint8_t> pixels(48 * 48 * 4);
            for (size_t i = 0; i < pixels.size(); i += 4)
                pixels[i] = uint8_t(colour >> 16), pixels[i + 1] = uint8_t(colour >> 8),
                pixels[i + 2] = uint8_t(colour), pixels[i + 3] = 255;
            gfx::PngCodec::encodeFile(*gfx::Image::create({48, 48, 48 * 4}, std::move(pixels)),
                folder + "/" + id + ".png");
        }
    }

    std::map<std::string, std::string> handlers;

    std::string marker(const std::string& id) const { return root + "/" + id + ".received"; }

    // What the application was given, once its command has run (waits up to ten seconds).
    std::string received(const std::string& id) const
    {
        for (int i = 0; i < 500 && !std::filesystem::exists(marker(id)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(marker(id), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
};
