#include "log/records.h"

#include "log/storage.h"

#include <cstring>
#include <new>

namespace logmodel {

std::array<LogFileRec, MaxLogFiles> LogFileTable;

support::ShortString PoolTextAt(const SessionTexts& texts, std::uint16_t offset) {
    if (texts.Pool == nullptr || offset >= texts.PoolSize) return {};
    const std::uint8_t* at = texts.Pool + offset;
    const std::size_t length = std::min<std::size_t>(at[0], static_cast<std::size_t>(texts.PoolSize - offset - 1));
    return support::ShortString(reinterpret_cast<const char*>(at + 1), length);
}

support::ShortString TransferName(const TransferRec& transfer) {
    if (transfer.FileName == nullptr) return {};
    return support::ShortString(transfer.FileName, transfer.FileNameLength);
}

support::ShortString SysopText(const SessionRec& s) { return PoolTextAt(s.Texts, s.Texts.SysopText); }
support::ShortString CityText(const SessionRec& s) { return PoolTextAt(s.Texts, s.Texts.CityText); }
support::ShortString NameText(const SessionRec& s) { return PoolTextAt(s.Texts, s.Texts.NameText); }
support::ShortString MailerText(const SessionRec& s) { return PoolTextAt(s.Texts, s.Texts.MailerText); }
support::ShortString PhoneText(const SessionRec& s) { return PoolTextAt(s.Texts, s.Texts.PhoneText); }
support::ShortString FlagsText(const SessionRec& s) { return PoolTextAt(s.Texts, s.Texts.FlagsText); }
support::ShortString TimeDiffText(const SessionRec& s) { return PoolTextAt(s.Texts, s.Texts.TimeDiffText); }

std::size_t SessionListsBytes(std::size_t akas, std::size_t received, std::size_t sent) {
    return sizeof(AkaNode) * akas + sizeof(TransferRec) * (received + sent);
}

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

std::size_t SessionPoolBytes(std::size_t poolSize, std::string_view requestProcessor, std::string_view application) {
    return poolSize + 2 + ShortFieldSize(requestProcessor) + ShortFieldSize(application);
}

void WriteSessionPool(std::uint8_t* out, std::span<const std::uint8_t> pool, std::string_view requestProcessor,
                      std::string_view application) {
    if (!pool.empty()) std::memcpy(out, pool.data(), pool.size());
    out += pool.size();
    for (const std::string_view text : {requestProcessor, application}) {
        const std::size_t length = ShortFieldSize(text);
        *out++ = static_cast<std::uint8_t>(length);
        if (length != 0) std::memcpy(out, text.data(), length);
        out += length;
    }
}

void FileStorageDeleter::operator()(FileStorage* storage) const { delete storage; }

void ClearLogFile(LogFileRec& entry) {
    entry.FileName = support::ShortString();
    entry.Sessions = SessionList();
    entry.Buffer = nullptr;
    entry.BufferSize = 0;
    entry.SessionCount = 0;
    entry.LineCount = 0;
    entry.LineMarks = std::vector<std::int32_t>();
    entry.AppCount = 0;
    entry.ShowApps = false;
    entry.DialCount = 0;
    entry.FailedDials = 0;
    entry.ListTop = 0;
    entry.ListOrigin = 1;
    entry.ListRow = 1;
    entry.Storage.reset();
}

}  // namespace logmodel
