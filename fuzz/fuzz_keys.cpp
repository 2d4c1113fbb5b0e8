// Arbitrary bytes through the key decoder, as a terminal might send them: no
// crash, and the keys, breaks and suspend requests are the same whether the
// bytes come in one read or one byte at a time. The first byte picks the
// description's key strings (none, or a set with winning and plain ones that
// overlap the decoder's own forms) and where the escape wait passes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/keydecode.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

using platform::KeyData;
using platform::KeyDecoder;
using platform::KeySequence;

const std::vector<KeySequence>& DescriptionKeys() {
    static const std::vector<KeySequence> keys = {
        {"\x1bOt", KeyData{0, 0x3F}, true},
        {"\x1bOl", KeyData{0, 0x42}, true},
        {"\x1bOP", KeyData{0, 0x3B}, true},
        {"\x1b[32~", KeyData{0, 0x59}, true},
        {"\x1b"
         "A",
         KeyData{0, 0x48}, true},
        {"\x1b?x", KeyData{0, 0x44}, true},
        {"\x1b?", KeyData{0, 0x01}, true},
        {"\x1b[99~", KeyData{0, 0x44}, false},
        {"\x1b[A", KeyData{0, 0x01}, false},
    };
    return keys;
}

struct Result {
    std::vector<KeyData> keys;
    int breaks = 0;
    int suspends = 0;
};

void Collect(KeyDecoder& d, Result& r) {
    while (d.HasKey()) {
        const KeyData k = d.TakeKey();
        Check(k.ch != 0 || k.scan != 0);
        r.keys.push_back(k);
    }
    r.breaks += d.TakeBreaks();
    r.suspends += d.TakeSuspends();
}

// Feeds the bytes, with the escape wait passing after the first `split` of
// them and at the end, in reads of `step` bytes (0: all at once).
Result Decode(std::string_view bytes, std::size_t split, std::size_t step, bool described) {
    KeyDecoder d(described ? DescriptionKeys() : std::vector<KeySequence>{});
    Result r;
    const auto feed = [&](std::string_view part) {
        if (step == 0) {
            d.Feed(part);
        } else {
            for (std::size_t at = 0; at < part.size(); at += step) d.Feed(part.substr(at, step));
        }
        Collect(d, r);
    };
    feed(bytes.substr(0, split));
    d.TimeoutPassed();
    Collect(d, r);
    feed(bytes.substr(split));
    d.TimeoutPassed();
    Check(!d.Incomplete());
    Collect(d, r);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool described = (data[0] & 1) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = bytes.size() * (data[0] >> 1) / 127;
    const Result whole = Decode(bytes, split, 0, described);
    const Result single = Decode(bytes, split, 1, described);
    Check(whole.breaks == single.breaks && whole.suspends == single.suspends);
    Check(whole.keys.size() == single.keys.size());
    for (std::size_t i = 0; i < whole.keys.size(); ++i) {
        Check(whole.keys[i].ch == single.keys[i].ch && whole.keys[i].scan == single.keys[i].scan);
    }
    return 0;
}
