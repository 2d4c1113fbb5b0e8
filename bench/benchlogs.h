// The logs that the start-up and report benchmarks run on: made once, in a
// folder that outlives the run (QUILLOG_BENCH_DIR, else a temporary one), so
// that later runs measure and do not write.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace benchlogs {

namespace fs = std::filesystem;

constexpr int ExampleLogCount = 20;
constexpr std::uintmax_t ExampleLogSize = 50u * 1000u * 1000u;

inline fs::path BenchDirectory() {
    if (const char* dir = std::getenv("QUILLOG_BENCH_DIR")) return dir;
    return fs::temp_directory_path() / "quillog-bench-startup";
}

inline std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The 20 logs of 50 MB made of the examples, written first when they are not there yet.
inline const std::vector<std::string>& ExampleLogs() {
    static const std::vector<std::string> paths = [] {
        const fs::path dir = BenchDirectory();
        fs::create_directories(dir);
        const fs::path examples = fs::path(QUILLOG_SOURCE_DIR) / "examples";
        const std::string sources[] = {ReadWhole(examples / "NODE.LOG"), ReadWhole(examples / "HUB.LOG"),
                                       ReadWhole(examples / "POINT.LOG")};
        std::vector<std::string> result;
        for (int i = 0; i < ExampleLogCount; ++i) {
            const fs::path path = dir / ("MAILER" + std::to_string(i + 1) + ".LOG");
            std::error_code error;
            const std::uintmax_t size = fs::file_size(path, error);
            if (error || size < ExampleLogSize) {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                const std::string& text = sources[i % 3];
                std::uintmax_t written = 0;
                while (written < ExampleLogSize) {
                    out.write(text.data(), static_cast<std::streamsize>(text.size()));
                    written += text.size();
                }
            }
            result.push_back(path.string());
        }
        return result;
    }();
    return paths;
}

}  // namespace benchlogs
