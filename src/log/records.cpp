/*
 * Packs each session's variable-length data into compact blocks and reads it back.
 * WriteSessionPool lays out header, text pool and two short tail texts, and the pointer it returns
 * is what SessionTextView and SessionRec later read from. WriteSessionLists does the same for
 * addresses and transfers. The caller provides both blocks, sized beforehand by the matching Bytes
 * function with the same arguments. ClearLogFile drops a file's model, and on a whole reset also
 * the storage it points into.
 */
#include "log/records.h"

#include "log/storage.h"

#include <cstring>
#include <new>

namespace logmodel {

std::array<LogFileRec, MaxLogFiles> LogFileTable;

// The header is packed right before the pool without padding, so its fields are copied out
// bytewise instead of through a PoolHeader pointer. The pool pointer must be non-null and come
// from WriteSessionPool.
PoolHeader ReadPoolHeader(const std::uint8_t* pool) {
    PoolHeader header{};
    const std::uint8_t* at = pool - PoolHeaderBytes;
    std::memcpy(&header.Text, at, sizeof header.Text);
    std::memcpy(&header.Size, at + sizeof header.Text, 2);
    header.InText = at[sizeof header.Text + 2];
    return header;
}

std::string_view SessionTextView(const SessionTexts& texts, TextField field) {
    // The order must match TextField: the same n picks the offset here and the bit in InText
    // below.
    static constexpr std::uint16_t SessionTexts::*Offsets[] = {
        &SessionTexts::SysopText, &SessionTexts::CityText,  &SessionTexts::NameText,    &SessionTexts::MailerText,
        &SessionTexts::PhoneText, &SessionTexts::FlagsText, &SessionTexts::TimeDiffText};
    const auto n = static_cast<std::size_t>(field);
    const std::uint16_t offset = texts.*Offsets[n];
    if (texts.Pool == nullptr || offset == 0) return {};
    const PoolHeader header = ReadPoolHeader(texts.Pool);
    if (offset >= header.Size) return {};
    const std::uint8_t* at = texts.Pool + offset;
    // With InText 0x08, field 3 (Mailer) gives 8 >> 3 & 1 = 1, a reference.
    if ((header.InText >> n & 1) != 0) {
        if (header.Size - offset < 5 || header.Text == nullptr) return {};
        std::uint32_t from = 0;
        std::memcpy(&from, at + 1, 4);
        return {header.Text + from, at[0]};
    }
    // A length byte that runs past the pool is cut: size 10, offset 7 and length 5 leave 10 - 7 -
    // 1 = 2 characters.
    const std::size_t length = std::min<std::size_t>(at[0], static_cast<std::size_t>(header.Size - offset - 1));
    return {reinterpret_cast<const char*>(at + 1), length};
}

support::ShortString SessionText(const SessionTexts& texts, TextField field) {
    return support::ShortString(SessionTextView(texts, field));
}

support::ShortString TransferName(const TransferRec& transfer) {
    if (transfer.FileName == nullptr) return {};
    return support::ShortString(transfer.FileName, transfer.FileNameLength);
}

support::ShortString SysopText(const SessionRec& s) { return SessionText(s.Texts, TextField::Sysop); }
support::ShortString CityText(const SessionRec& s) { return SessionText(s.Texts, TextField::City); }
support::ShortString NameText(const SessionRec& s) { return SessionText(s.Texts, TextField::Name); }
support::ShortString MailerText(const SessionRec& s) { return SessionText(s.Texts, TextField::Mailer); }
support::ShortString PhoneText(const SessionRec& s) { return SessionText(s.Texts, TextField::Phone); }
support::ShortString FlagsText(const SessionRec& s) { return SessionText(s.Texts, TextField::Flags); }
support::ShortString TimeDiffText(const SessionRec& s) { return SessionText(s.Texts, TextField::TimeDiff); }

std::size_t SessionListsBytes(std::size_t akas, std::size_t received, std::size_t sent) {
    return sizeof(AkaNode) * akas + sizeof(TransferRec) * (received + sent);
}

// No gap is left between the lists, since TransfersAt finds the files by counts alone. File names
// are copied as pointers, so their characters must outlive the block.
void WriteSessionLists(void* out, std::span<const AkaNode> akas, std::span<const TransferRec> received,
                       std::span<const TransferRec> sent) {
    auto* node = static_cast<AkaNode*>(out);
    for (const AkaNode& aka : akas) new (node++) AkaNode(aka);
    auto* file = reinterpret_cast<TransferRec*>(node);
    for (const TransferRec& transfer : received) new (file++) TransferRec(transfer);
    for (const TransferRec& transfer : sent) new (file++) TransferRec(transfer);
}

namespace {
std::size_t ShortFieldSize(std::string_view text) { return std::min(text.size(), ShortFieldLength); }
}  // namespace

// The 2 counts the length bytes of the short texts, present even when these are empty.
std::size_t SessionPoolBytes(std::size_t poolSize, std::string_view requestProcessor, std::string_view application) {
    return PoolHeaderBytes + poolSize + 2 + ShortFieldSize(requestProcessor) + ShortFieldSize(application);
}

const std::uint8_t* WriteSessionPool(std::uint8_t* out, std::span<const std::uint8_t> pool,
                                     std::string_view requestProcessor, std::string_view application, const char* text,
                                     std::uint8_t inText) {
    // The pool must fit 16 bits, because TailText adds this size to find the short texts.
    const auto size = static_cast<std::uint16_t>(pool.size());
    std::memcpy(out, &text, sizeof text);
    std::memcpy(out + sizeof text, &size, 2);
    out[sizeof text + 2] = inText;
    out += PoolHeaderBytes;
    const std::uint8_t* start = out;
    if (!pool.empty()) std::memcpy(out, pool.data(), pool.size());
    out += pool.size();
    // The order is fixed: TailText steps over the first text by its length byte to reach the
    // second.
    for (const std::string_view field : {requestProcessor, application}) {
        const std::size_t length = ShortFieldSize(field);
        *out++ = static_cast<std::uint8_t>(length);
        if (length != 0) std::memcpy(out, field.data(), length);
        out += length;
    }
    return start;
}

// Defined here because deleting needs the complete FileStorage from log/storage.h.
void FileStorageDeleter::operator()(FileStorage* storage) const { delete storage; }

void ClearLogFile(LogFileRec& entry, EntryReset what) {
    entry.Sessions = SessionList();
    entry.SessionCount = 0;
    entry.LineCount = 0;
    entry.LineMarks = std::vector<std::int32_t>();
    entry.AppCount = 0;
    entry.DialCount = 0;
    entry.FailedDials = 0;
    if (what == EntryReset::Model) return;
    entry.FileName = support::ShortString();
    entry.Buffer = nullptr;
    entry.BufferSize = 0;
    entry.ShowApps = false;
    entry.ListTop = 0;
    entry.ListOrigin = 1;
    entry.ListRow = 1;
    // From here on, views into the loaded text or the pools are dangling.
    entry.Storage.reset();
}

}  // namespace logmodel
