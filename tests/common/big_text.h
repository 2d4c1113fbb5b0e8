// Texts of 2 GiB and more for the tests of the 32-bit bounds: a private
// anonymous mapping reads as zeros without taking memory until written, so
// only the log tail written at its end costs pages. A sparse file does the
// same on disk for the loader.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace bigtext {

// 2^31 - 28 bytes: the largest text the bounds tests use below the limit.
constexpr std::int64_t NearLimit = (std::int64_t{1} << 31) - 28;

// size bytes of zeros with tail written so that it ends at tailEnd (the end
// of the mapping when negative).
class ZeroText {
public:
    ZeroText(std::int64_t size, std::string_view tail, std::int64_t tailEnd = -1)
        : size_(static_cast<std::size_t>(size)) {
        void* at = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = at == MAP_FAILED ? nullptr : static_cast<char*>(at);
        if (data_ == nullptr) return;
        if (tailEnd < 0) tailEnd = size;
        std::memcpy(data_ + (tailEnd - static_cast<std::int64_t>(tail.size())), tail.data(), tail.size());
    }
    ZeroText(const ZeroText&) = delete;
    ZeroText& operator=(const ZeroText&) = delete;
    ~ZeroText() {
        if (data_ != nullptr) ::munmap(data_, size_);
    }
    bool Ok() const { return data_ != nullptr; }
    const char* Data() const { return data_; }
    std::int32_t Size32() const { return static_cast<std::int32_t>(size_ < INT32_MAX ? size_ : INT32_MAX); }

private:
    char* data_ = nullptr;
    std::size_t size_;
};

// A sparse file of size bytes whose last bytes (ending at tailEnd, or the
// end when negative) are tail; removed again when the object goes.
class SparseFile {
public:
    SparseFile(const std::string& path, std::int64_t size, std::string_view tail, std::int64_t tailEnd = -1)
        : path_(path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        if (tailEnd < 0) tailEnd = size;
        ok_ = ::ftruncate(fd, size) == 0 &&
              ::pwrite(fd, tail.data(), tail.size(), tailEnd - static_cast<std::int64_t>(tail.size())) ==
                  static_cast<ssize_t>(tail.size());
        ::close(fd);
    }
    SparseFile(const SparseFile&) = delete;
    SparseFile& operator=(const SparseFile&) = delete;
    ~SparseFile() { ::unlink(path_.c_str()); }
    bool Ok() const { return ok_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    bool ok_ = false;
};

}  // namespace bigtext
