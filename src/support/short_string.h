// The program's text type: a length byte and at most 255 bytes.
// Every operation that would make it longer cuts at 255.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace support {

// Copies n (at most 255) bytes. Short texts, the usual case, go in moves
// of fixed size that may overlap: a copy whose length is unknown but
// bounded becomes a string-move instruction, which starts slowly.
inline void CopyShort(char* to, const char* from, std::size_t n) {
    if (n >= 16) {
        if (n > 64) {
            asm("" : "+r"(n));  // the bound hidden: the library's copy
            std::memcpy(to, from, n);
            return;
        }
        std::memcpy(to, from, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
        if (n > 32) {
            std::memcpy(to + 16, from + 16, 16);
            std::memcpy(to + n - 32, from + n - 32, 16);
        }
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n != 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

class ShortString {
public:
    static constexpr std::size_t MaxLength = 255;

    ShortString() = default;
    ShortString(std::string_view text) { Assign(text); }                    // NOLINT: implicit on purpose
    ShortString(const char* text) : ShortString(std::string_view(text)) {}  // NOLINT
    ShortString(const char* data, std::size_t count) : ShortString(std::string_view(data, count)) {}

    void Assign(std::string_view text) {
        length_ = static_cast<std::uint8_t>(std::min(text.size(), MaxLength));
        CopyShort(bytes_.data(), text.data(), length_);
    }

    std::size_t size() const { return length_; }
    std::size_t Length() const { return length_; }
    bool empty() const { return length_ == 0; }
    const char* data() const { return bytes_.data(); }
    char* data() { return bytes_.data(); }
    std::string_view View() const { return {bytes_.data(), length_}; }
    operator std::string_view() const { return View(); }  // NOLINT: implicit on purpose
    std::string Str() const { return std::string(View()); }

    // Byte access, 0-based like a C++ container.
    char operator[](std::size_t index) const { return bytes_[index]; }
    char& operator[](std::size_t index) { return bytes_[index]; }
    // Byte access with positions counted from 1, as the program's texts count them.
    char At(std::size_t position) const { return bytes_[position - 1]; }
    std::uint8_t ByteAt(std::size_t position) const { return static_cast<std::uint8_t>(bytes_[position - 1]); }

    // Characters position..position+count-1 (1-based); out-of-range parts are left out.
    ShortString Copy(std::size_t position, std::size_t count) const {
        if (position < 1 || position > length_) return {};
        const std::size_t available = length_ - (position - 1);
        return ShortString(bytes_.data() + position - 1, std::min(count, available));
    }
    // Removes count characters from position (1-based).
    void Delete(std::size_t position, std::size_t count) {
        if (position < 1 || position > length_ || count == 0) return;
        const std::size_t from = position - 1;
        const std::size_t n = std::min(count, static_cast<std::size_t>(length_) - from);
        std::memmove(bytes_.data() + from, bytes_.data() + from + n, length_ - from - n);
        length_ = static_cast<std::uint8_t>(length_ - n);
    }
    // Inserts text before position (1-based); the result is cut to 255.
    void Insert(std::string_view text, std::size_t position) {
        if (position < 1) position = 1;
        if (position > static_cast<std::size_t>(length_) + 1) position = length_ + 1;
        std::string joined(View().substr(0, position - 1));
        joined.append(text);
        joined.append(View().substr(position - 1));
        Assign(joined);
    }
    void SetLength(std::size_t length) { length_ = static_cast<std::uint8_t>(std::min(length, MaxLength)); }

    ShortString& Append(std::string_view text) {
        const std::size_t n = std::min(text.size(), MaxLength - length_);
        CopyShort(bytes_.data() + length_, text.data(), n);
        length_ = static_cast<std::uint8_t>(length_ + n);
        return *this;
    }
    ShortString& Append(char c) { return Append(std::string_view(&c, 1)); }
    ShortString& operator+=(std::string_view text) { return Append(text); }
    ShortString& operator+=(char c) { return Append(c); }

    friend ShortString operator+(ShortString a, std::string_view b) { return a.Append(b); }
    friend ShortString operator+(ShortString a, char b) { return a.Append(b); }
    friend bool operator==(const ShortString& a, const ShortString& b) { return a.View() == b.View(); }
    friend bool operator==(const ShortString& a, std::string_view b) { return a.View() == b; }
    friend bool operator==(const ShortString& a, const char* b) { return a.View() == std::string_view(b); }

private:
    std::uint8_t length_ = 0;
    std::array<char, MaxLength> bytes_{};
};

}  // namespace support
