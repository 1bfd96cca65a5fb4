// The install check: the server's and the clients' installs run over emptied tables,
// and every slot still null must stand in null_slots.txt (and nothing more): code
// that comes to fill a slot removes its line there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/spine_install.h"
#include "server/srv_thread.h"
#include "tests/layers/hook_reset.h"
#include "tests/layers/hook_tables.h"

namespace {

namespace fs = std::filesystem;

using Slot = void (*)();

// The folders of the layers the server library links.
bool inServer(const std::string& header)
{
    for (const char* f : {"base/", "platform/", "world/", "server/", "units/net/", "politics/core/"})
        if (header.rfind(f, 0) == 0)
            return true;
    return false;
}

// "<set> <table>.<slot>" for every null slot of the tables the filter keeps.
void nullSlots(const char* set, bool serverOnly, std::set<std::string>* out)
{
    for (const HookTable& t : hook_Tables()) {
        if (serverOnly ? !inServer(t.header) : std::string(t.header).rfind("server/", 0) == 0)
            continue;
        const Slot* slots = static_cast<const Slot*>(t.address);
        size_t at = 0;
        for (int i = 0; i < t.slotCount; i++) {
            // An element is null when any of its slots is (a record of several: all
            // of them are filled together).
            const HookSlot& s = t.slots[i];
            const int per = s.per > 0 ? s.per : 1;
            for (int k = 0; k < s.width / per; k++, at += size_t(per)) {
                bool filled = true;
                for (int j = 0; j < per; j++)
                    filled = filled && slots[at + size_t(j)];
                if (filled)
                    continue;
                std::string name = std::string(set) + " " + t.name + "." + s.name;
                if (s.width / per > 1)
                    name += "[" + std::to_string(k) + "]";
                out->insert(name);
            }
        }
    }
}

std::set<std::string> listed()
{
    std::ifstream in(std::string(OST_SOURCE_DIR) + "/tests/layers/null_slots.txt");
    std::set<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            lines.insert(line);
    return lines;
}

TEST(HookSlots, EveryTableIsListed)
{
    // Every header that declares slot names beside a table.
    const std::regex decl(R"(HookSlot\s+(\w+)Slots\[\])");
    std::set<std::string> declared, known;
    const fs::path root(OST_SOURCE_DIR);
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).generic_string();
        if (rel.rfind("build", 0) == 0 || rel.rfind("tests/", 0) == 0 || rel.rfind(".git", 0) == 0 ||
            e.path().extension() != ".h")
            continue;
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        for (std::sregex_iterator m(s.begin(), s.end(), decl), end; m != end; ++m)
            declared.insert((*m)[1].str() + " in " + rel);
    }
    for (const HookTable& t : hook_Tables()) {
        known.insert(std::string(t.name) + " in " + t.header);
        size_t n = 0;
        for (int i = 0; i < t.slotCount; i++)
            n += size_t(t.slots[i].width);
        EXPECT_EQ(n * sizeof(Slot), t.size) << t.name << ": its slot names do not cover it";
    }
    for (const std::string& d : declared)
        EXPECT_TRUE(known.count(d)) << "table " << d << " is not in tests/layers/hook_tables.cpp";
    for (const std::string& k : known)
        EXPECT_TRUE(declared.count(k)) << "table " << k << " declares no slot names there";
}

TEST(HookSlots, WhatNoInstallFillsIsListed)
{
    const HookReset keep;
    std::set<std::string> nulls;
    HookReset::clearAll();
    srv_Install();
    nullSlots("server", true, &nulls);
    HookReset::clearAll();
    main_InstallAll();
    nullSlots("client", false, &nulls);

    const std::set<std::string> want = listed();
    std::string report;
    for (const std::string& n : nulls)
        if (!want.count(n))
            report += "  null, not in null_slots.txt: " + n + "\n";
    for (const std::string& w : want)
        if (!nulls.count(w))
            report += "  filled now, remove from null_slots.txt: " + w + "\n";
    EXPECT_TRUE(report.empty()) << report;
    if (std::getenv("OST_WRITE_NULL_SLOTS")) {
        std::ofstream out(std::getenv("OST_WRITE_NULL_SLOTS"));
        for (const std::string& n : nulls)
            out << n << "\n";
    }
}

}  // namespace
