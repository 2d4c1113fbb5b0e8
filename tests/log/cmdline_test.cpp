/*
 * Pins how command-line arguments become log paths and how a path becomes the short upper-case
 * name shown for a log. LogPaths turns the argument list into entries holding the usable path, a
 * flag for whether it fitted, and the text as given. LogFileName works on one path alone, so its
 * cases are plain tables. The tests share no state and touch no files.
 */
#include "log/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Serves the cases where nothing is cut: an entry that is not whole fails here, so callers compare
// plain strings only.
std::vector<std::string> Paths(const std::vector<std::string_view>& args) {
    std::vector<std::string> out;
    for (const auto& p : logmodel::LogPaths(args)) {
        EXPECT_TRUE(p.Whole) << p.Path.Str();
        out.push_back(p.Path.Str());
    }
    return out;
}

TEST(CommandLine, DirectoryAndPathRules) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Paths({"d:\\logs\\", "a.log", "b.log"}), (V{"d:\\logs\\a.log", "d:\\logs\\b.log"}));
    EXPECT_EQ(Paths({"d:\\logs\\", "a.log", "c:\\other\\b.log"}), (V{"d:\\logs\\a.log", "c:\\other\\b.log"}));
    EXPECT_EQ(Paths({"a.log"}), (V{"a.log"}));
    // Without a trailing separator the first argument is a file, even if it looks like a folder.
    EXPECT_EQ(Paths({"d:\\logs"}), (V{"d:\\logs"}));
    // A directory counts as one only in first place; later it is kept as a path.
    EXPECT_EQ(Paths({"a.log", "d:\\logs\\"}), (V{"a.log", "d:\\logs\\"}));
    EXPECT_EQ(Paths({"d:\\logs\\"}), (V{}));
    // The directory is put before bare names only: a separator or a drive colon in the argument
    // leaves it as it stands.
    EXPECT_EQ(Paths({"/var/log/", "mailer.log", "sub/x.log", "e:y.log"}),
              (V{"/var/log/mailer.log", "sub/x.log", "e:y.log"}));
    EXPECT_EQ(Paths({"d:", "x.log"}), (V{"d:x.log"}));
    EXPECT_EQ(Paths({"/var/log"}), (V{"/var/log"}));
}

TEST(CommandLine, PathsBeyondTheLimitAreCutAndMarked) {
    // Paths are short strings: the joined path is cut to 255, and marked as not whole.
    const std::string dir = "/" + std::string(250, 'd') + "/";
    // The directory has 252 characters, so adding the 8 of "name.log" gives 260, five over the
    // limit.
    const auto joined = logmodel::LogPaths({dir, "name.log", "/abs/name.log"});
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0].Path.size(), 255u);
    EXPECT_FALSE(joined[0].Whole);
    EXPECT_TRUE(joined[1].Whole);

    const std::string longArg = std::string(256, 'x');
    const std::string longDir = "/" + std::string(300, 'd') + "/";
    const auto longOnes = logmodel::LogPaths({longArg, "/" + std::string(254, 'y')});
    EXPECT_FALSE(longOnes[0].Whole);
    EXPECT_TRUE(longOnes[1].Whole);  // exactly 255
    // Entry 0 is the overlong directory itself and entry 1 is "a.log", not joined to it.
    const auto underLongDir = logmodel::LogPaths({longDir, "a.log", "/abs/a.log"});
    EXPECT_FALSE(underLongDir[0].Whole);
    EXPECT_TRUE(underLongDir[1].Whole);
}

TEST(CommandLine, FileNames) {
    // Names stop at 12 characters, the last separator of either style or a drive colon starts the
    // name, and the non-ASCII byte keeps its value.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/var/log/mailer.log", "MAILER.LOG"},
        {"C:\\LOGS\\xen.log", "XEN.LOG"},
        {"d:node.log", "NODE.LOG"},
        {"averylongname.log", "AVERYLONGNAM"},
        {"dir/", ""},
        {"mix\\ed/Na\xE9me.Log", "NA\xE9ME.LOG"},
    };
    for (const auto& c : cases) EXPECT_EQ(logmodel::LogFileName(c.path).Str(), c.name) << c.path;
}

}  // namespace

TEST(CommandLine, FileNamesWithoutTheCompressionSuffix) {
    // The suffix matches in any case, but stays when nothing would remain before it.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/var/log/MAILER.LOG.gz", "MAILER.LOG"},
        {"old/mailer.log.BZ2", "MAILER.LOG"},
        {"x.log.xz", "X.LOG"},
        {"x.log.Zst", "X.LOG"},
        {"averylongname.log.gz", "AVERYLONGNAM"},
        {"mailer.tgz", "MAILER.TGZ"},
        {"a.gz.log", "A.GZ.LOG"},  // only a suffix at the end
        {".gz", ".GZ"},
        {"x.log.zstd", "X.LOG.ZSTD"},
    };
    for (const auto& c : cases) EXPECT_EQ(logmodel::LogFileName(c.path).Str(), c.name) << c.path;
}

TEST(CommandLine, EachPathKeepsTheTextItWasGiven) {
    const std::string dir = "/" + std::string(250, 'd') + "/";
    const auto paths = logmodel::LogPaths({dir, "name.log", "/abs/name.log"});
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].Given, dir + "name.log");  // before the cut
    EXPECT_EQ(paths[1].Given, "/abs/name.log");
    const std::string longArg = "/" + std::string(300, 'x');
    EXPECT_EQ(logmodel::LogPaths({longArg})[0].Given, longArg);
    const std::string longDir = "/" + std::string(300, 'd') + "/";
    EXPECT_EQ(logmodel::LogPaths({longDir, "a.log"})[0].Given, longDir);  // its cut lost the separator: a file
    EXPECT_EQ(logmodel::LogPaths({"logs/", "a.log"})[0].Given, "logs/a.log");
}
