#include "log/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Paths(const std::vector<std::string_view>& args) {
    std::vector<std::string> out;
    for (const auto& p : logmodel::LogPaths(args)) out.push_back(p.Str());
    return out;
}

TEST(CommandLine, DirectoryAndPathRules) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Paths({"d:\\logs\\", "a.log", "b.log"}), (V{"d:\\logs\\a.log", "d:\\logs\\b.log"}));
    EXPECT_EQ(Paths({"d:\\logs\\", "a.log", "c:\\other\\b.log"}), (V{"d:\\logs\\a.log", "c:\\other\\b.log"}));
    EXPECT_EQ(Paths({"a.log"}), (V{"a.log"}));
    EXPECT_EQ(Paths({"d:\\logs"}), (V{"d:\\logs"}));
    EXPECT_EQ(Paths({"a.log", "d:\\logs\\"}), (V{"a.log", "d:\\logs\\"}));
    EXPECT_EQ(Paths({"d:\\logs\\"}), (V{}));
    EXPECT_EQ(Paths({"/var/log/", "mailer.log", "sub/x.log", "e:y.log"}),
              (V{"/var/log/mailer.log", "sub/x.log", "e:y.log"}));
    EXPECT_EQ(Paths({"d:", "x.log"}), (V{"d:x.log"}));
    EXPECT_EQ(Paths({"/var/log"}), (V{"/var/log"}));
    // Paths are short strings: the joined path is cut to 255.
    const std::string dir = "/" + std::string(250, 'd') + "/";
    EXPECT_EQ(Paths({dir, "name.log"})[0].size(), 255u);
}

TEST(CommandLine, FileNames) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/var/log/mailer.log", "MAILER.LOG"}, {"C:\\LOGS\\xen.log", "XEN.LOG"}, {"d:node.log", "NODE.LOG"},
        {"averylongname.log", "AVERYLONGNAM"}, {"dir/", ""}, {"mix\\ed/Na\xE9me.Log", "NA\xE9ME.LOG"},
    };
    for (const auto& c : cases) EXPECT_EQ(logmodel::LogFileName(c.path).Str(), c.name) << c.path;
}

}  // namespace
