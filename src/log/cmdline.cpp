/*
 * Splits paths at their last separator and builds from the arguments the list of paths to load.
 * CommandDirEnd makes the split that the other functions rest on. LogPaths works on texts cut to
 * ShortString's length but measures the uncut arguments, so a shortened path is marked as not
 * whole.
 */
#include "log/cmdline.h"

#include "support/text.h"

namespace logmodel {

std::size_t CommandDirEnd(std::string_view path) {
    const std::size_t at = path.find_last_of("/\\:");
    // at + 1 is also the zero-based start of the name: "C:a.log" gives 2.
    return at == std::string_view::npos ? 0 : at + 1;
}

support::ShortString CommandDirPart(std::string_view path) {
    return support::ShortString(path.substr(0, CommandDirEnd(path)));
}

support::ShortString CommandNamePart(std::string_view path) {
    return support::ShortString(path.substr(CommandDirEnd(path)));
}

namespace {

// The name without a compression suffix; a name that is nothing but the
// suffix is kept whole.
std::string_view WithoutPackSuffix(std::string_view name) {
    for (std::string_view suffix : {".gz", ".bz2", ".xz", ".zst"}) {
        if (name.size() <= suffix.size()) continue;
        const std::string_view end = name.substr(name.size() - suffix.size());
        bool same = true;
        for (std::size_t i = 0; i < suffix.size(); ++i)
            same = same && support::AsciiUpper(end[i]) == support::AsciiUpper(suffix[i]);
        if (same) return name.substr(0, name.size() - suffix.size());
    }
    return name;
}

}  // namespace

support::ShortString LogFileName(std::string_view path) {
    const support::ShortString whole = CommandNamePart(path);
    // The suffix goes before the cut to 12: cut first, "mailer.log.gz" would become "mailer.log.g"
    // and keep its tail.
    return support::UpperCase(support::ShortString(WithoutPackSuffix(whole.View())).Copy(1, 12).View());
}

std::vector<LogPath> LogPaths(const std::vector<std::string_view>& args) {
    std::vector<LogPath> paths;
    support::ShortString directory;
    bool directoryWhole = true;
    std::size_t first = 0;
    if (!args.empty()) {
        const support::ShortString arg1(args[0]);
        // An empty first argument passes this test too and is used up as an empty directory.
        if (CommandNamePart(arg1).empty()) {
            directory = CommandDirPart(arg1);
            directoryWhole = args[0].size() <= support::ShortString::MaxLength;
            first = 1;
        }
    }
    for (std::size_t i = first; i < args.size(); ++i) {
        const support::ShortString arg(args[i]);
        const bool argWhole = args[i].size() <= support::ShortString::MaxLength;
        if (CommandDirEnd(arg) == 0) {
            // Two parts that fit can still be too long together, such as 200 and 100 characters.
            const bool joinedWhole = directory.size() + args[i].size() <= support::ShortString::MaxLength;
            // Given puts the first argument in front only when it was taken as the directory;
            // otherwise the substr is empty.
            paths.push_back({directory + arg.View(), argWhole && directoryWhole && joinedWhole,
                             std::string(args[0].substr(0, first == 1 ? args[0].size() : 0)) + std::string(args[i])});
        } else {
            paths.push_back({arg, argWhole, std::string(args[i])});
        }
    }
    return paths;
}

}  // namespace logmodel
