// The plug-in's code on hostsim's model in one process: files written to a folder of their own,
// a user whose answers a test sets, and the service table copied so that a test can watch a slot.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/host/services.h"
#include "client/state.h"
#include "hostsim/host.h"
#include "hostsim/model/model.h"
#include "tests/support/files.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_user.h"

namespace testsupport {

class HostFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = freshTestFolder("host-");
        table = *host.services();
        hostConnect(&table);
        resetClientState();
    }
    void TearDown() override {
        hostConnect(nullptr);
        std::filesystem::remove_all(folder);
    }

    std::string write(const std::string& file, const std::string& text) {
        return writeFile(folder / file, text);
    }
    VsObjectId open(const std::string& file) {
        std::string error;
        VsObjectId id = host.open((folder / file).string(), &error);
        EXPECT_NE(id, 0u) << error;
        return id;
    }
    // A chapter with these user formats, each used by a variable unless its name starts with '-'.
    static std::string chapter(const std::vector<std::pair<std::string, std::string>>& formats) {
        std::string list, content;
        for (const auto& [name, definition] : formats) {
            bool unused = !name.empty() && name[0] == '-';
            std::string n = unused ? name.substr(1) : name;
            if (!list.empty()) list += ", ";
            list += "{\"name\": \"" + n + "\", \"definition\": \"" + definition + "\"}";
            if (!unused) content += ", {\"var\": \"" + n + "\"}";
        }
        return "{\"hdoc\": 1, \"variableFormats\": [" + list +
               "], \"text\": [{\"content\": [\"x\"" + content + "]}]}";
    }
    static std::string book(const std::vector<std::string>& components) {
        std::string list;
        for (const auto& c : components) list += (list.empty() ? "\"" : ", \"") + c + "\"";
        return "{\"hbook\": 1, \"components\": [" + list + "]}";
    }

    TestUser user;
    hostsim::Host host{user};
    VsHostServices table{};
    std::filesystem::path folder;
};

}  // namespace testsupport
