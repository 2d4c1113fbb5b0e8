/*
 * Turns a run of log bytes into UTF-8 text and hands it to the terminal's clipboard. A session's
 * bytes are first cut out of the file buffer as a view, then converted under a size bound, and
 * only then passed to the platform layer. The user sees a message box only when the clipboard
 * refuses the text or when the bound shortened it.
 */
#include "views/clipcopy.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "tui/msgbox.h"
#include "tui/writer.h"

namespace views {

namespace {

constexpr std::string_view NoClipboardText =
    "\x03This terminal cannot take a copy for its clipboard.\x0D\x0A\x0A\x03\xed Nothing was copied ";
constexpr std::string_view CutText =
    "\x03The lines pass the copy's bound of 1 MiB.\x0D\x0A\x0A\x03\xed Only the first lines were copied ";

}  // namespace

std::string ClipboardText(std::string_view lines, std::size_t bound, bool& cut) {
    std::string out;
    out.reserve(std::min(lines.size() + lines.size() / 4, bound));
    cut = false;
    std::size_t lineStart = 0;  // where the current line's text starts in out
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(lines[i]);
        // Size before this byte's output, so that a glyph of several bytes which crosses the bound
        // is dropped whole.
        const std::size_t before = out.size();
        if (byte == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n') {
            ++i;
            out += '\n';
        } else if (byte == '\n' || byte == '\t') {
            out += static_cast<char>(byte);
        } else {
            platform::AppendUtf8(out, platform::CellGlyph(byte));
        }
        // With bound 4, "ab", LF, "cd" reaches 5 bytes at the "d" and is cut back to the 3 bytes
        // of the first line.
        if (out.size() > bound) {
            // Keep the whole lines before this one; a first line alone is
            // kept up to its last character that fits.
            out.resize(lineStart > 0 ? lineStart : before);
            cut = true;
            return out;
        }
        if (out.back() == '\n') lineStart = out.size();
    }
    return out;
}

void CopyLines(std::string_view lines) {
    bool cut = false;
    const std::string text = ClipboardText(lines, ClipboardBound, cut);
    // A refusal hides the cut message, since nothing was copied at all.
    if (!platform::SetClipboard(text)) {
        tui::MessageBox(tui::PalDialog, "", NoClipboardText, tui::ButtonsOk, 0);
    } else if (cut) {
        tui::MessageBox(tui::PalDialog, "", CutText, tui::ButtonsOk, 0);
    }
}

std::string_view SessionLines(const logmodel::LogFileRec& file, const logmodel::SessionRec& session) {
    // Also ensures that the upper limit of the clamp below is at least 1.
    if (file.Buffer == nullptr || session.TextStart < 0 || session.TextStart >= file.BufferSize) return {};
    // A negative length gives an empty view, and one running past the buffer ends at its last
    // byte.
    const std::int32_t length = std::clamp(session.TextLength, 0, file.BufferSize - session.TextStart);
    return {file.Buffer + session.TextStart, static_cast<std::size_t>(length)};
}

void CopySessionLines(const logmodel::LogFileRec& file, const logmodel::SessionRec& session) {
    CopyLines(SessionLines(file, session));
}

}  // namespace views
