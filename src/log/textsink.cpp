#include "log/textsink.h"

#include <algorithm>

namespace logmodel {

namespace {
// The least a block grows by when doubling cannot be had.
constexpr std::size_t SmallestGrowth = std::size_t{1} << 20;
}  // namespace

TextSink::TextSink(std::int64_t limit, std::size_t firstRoom, std::size_t progressStep, void (*progress)())
    : limit_(limit), next_(static_cast<std::size_t>(std::min<std::int64_t>(
                         limit, static_cast<std::int64_t>(std::max<std::size_t>(firstRoom, 1))))),
      step_(std::max<std::size_t>(progressStep, 1)), progress_(progress) {}

TextSink::~TextSink() {
    if (block_.Data != nullptr) support::FreeBlock(block_);
}

char* TextSink::Room(std::size_t& room) {
    if (static_cast<std::int64_t>(used_) >= limit_) {
        room = 1;
        return &probe_;
    }
    if (block_.Data == nullptr || used_ == static_cast<std::size_t>(block_.Size)) {
        // Doubling where it can be had; nearer the end of the memory the
        // process may have, by smaller steps, so that a text that fits is
        // never refused for the room a doubling would have wanted.
        const std::size_t have = block_.Data == nullptr ? 0 : static_cast<std::size_t>(block_.Size);
        std::size_t want = std::max(next_, have + 1);
        while (!support::TryResizeBlock(block_, want)) {
            const std::size_t smaller = have + (want - have) / 2;
            if (want - have <= SmallestGrowth || smaller <= have) {
                room = 0;
                return nullptr;
            }
            want = smaller;
        }
        next_ = static_cast<std::size_t>(std::min<std::int64_t>(limit_, static_cast<std::int64_t>(want) * 2));
    }
    room = std::min(static_cast<std::size_t>(block_.Size) - used_, step_);
    return block_.Data + used_;
}

void TextSink::Took(std::size_t bytes) {
    if (static_cast<std::int64_t>(used_) >= limit_) {
        if (bytes != 0) cut_ = true;
        return;
    }
    used_ += bytes;
    if (progress_ != nullptr && used_ / step_ != reported_) {
        reported_ = used_ / step_;
        progress_();
    }
}

void TextSink::KeepOnly(std::size_t bytes) {
    if (bytes >= used_) return;
    std::fill(block_.Data + bytes, block_.Data + used_, '\0');  // a block's unused room reads as zeros
    used_ = bytes;
    cut_ = false;
}

support::Block TextSink::Release() {
    if (block_.Data != nullptr) {
        if (used_ == 0)
            support::FreeBlock(block_);
        else if (used_ != static_cast<std::size_t>(block_.Size) && !support::TryResizeBlock(block_, used_))
            block_.Size = static_cast<std::int32_t>(used_);  // shrinking cannot fail in practice; the rest stays unused
    }
    const support::Block out = block_;
    block_ = support::Block{};
    return out;
}

}  // namespace logmodel
