/*
 * Fills the four detail boxes from one session record, or blanks them. Each helper selects its box
 * first, because the writes that follow carry no window number and land in the selected one. A row
 * is usually a label followed by a value that starts in the column where the label ended. Both
 * entry points leave the Inbound box selected, so a caller that writes elsewhere afterwards has to
 * select its own window. The box numbers come from OpenMainScreen, which must have run before.
 */
#include "views/detail.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "support/fidoaddr.h"
#include "support/short_string.h"
#include "support/text.h"
#include "tui/window.h"
#include "tui/writer.h"
#include "views/mainscreen.h"

namespace views {

namespace {

using logmodel::ConnectTypes;
using logmodel::ProtocolTypes;
using support::ShortString;

// Colour prefix of most values.
constexpr std::string_view ValueColour = "\x7f\xed";

// Label at column 2, then the value as a field up to the right border.
void LabelValue(int row, std::string_view label, const ShortString& value) {
    // The value's column is read back from this write, so no other write may come between the two.
    tui::WriteAt(2, row, label);
    tui::WriteField(tui::WriteColumn(), row, 0, value);
}

// A marker flush against the right border. It is laid out from column 1, so
// that a long value before it cannot push it onto the next row; where the
// two meet, the marker covers the end of the value.
void Marker(int row, std::string_view marker) { tui::WriteAt(1, row, marker); }

ShortString Prefixed(std::string_view prefix, std::string_view text) {
    ShortString value(prefix);
    value += text;
    return value;
}

// A number picture for the byte totals, which may pass 32 bits: the digits
// fill the picture from the right, the ones that do not fit stand in front.
ShortString WidePicture(std::int64_t value, std::string_view picture) {
    // Only totals outside the 32-bit range are laid out by hand below; the toolkit's picture takes
    // the rest.
    if (value >= INT32_MIN && value <= INT32_MAX) {
        return support::PictureText(static_cast<std::int32_t>(value), picture);
    }
    // The sign is taken off so that only digits go through the picture; it is put in front at the
    // end.
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string text;
    std::size_t next = digits.size();
    // Walks the picture from its right end, each # taking the next digit from the right. With
    // 12345678901 and "#.###.###" this builds 5.678.901 and leaves next at 4.
    for (std::size_t i = picture.size(); i > 0 && next > 0; --i) {
        if (picture[i - 1] == '#') {
            text.insert(text.begin(), digits[--next]);
        } else {
            text.insert(text.begin(), picture[i - 1]);
        }
    }
    // The digits left over go in front without separators: 1234 before 5.678.901 gives
    // 12345.678.901.
    text.insert(0, digits, 0, next);
    if (value < 0) text.insert(text.begin(), '-');
    return ShortString(text);
}

// A value beyond 32 bits is shown as the nearest limit, 2147483647 at the top, where a bare cast
// could wrap to a negative number.
ShortString Decimal(std::int64_t value) {
    return support::DecimalText(static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX)));
}

void DrawStatusBox(const logmodel::SessionRec& s) {
    tui::SelectWindow(StatusBox);
    const bool application = s.Kind == ConnectTypes::ConBbs;

    ShortString length("~");
    // Minutes are not carried into hours: 125 gives 2 min, 5 sec and 7200 gives 120 min, 0 sec.
    length += support::DecimalText(s.Duration / 60);
    length += " min, ";
    length += support::DecimalText(s.Duration % 60);
    length += " sec";
    LabelValue(1, "Length: ", length);
    // Markers are written after their row's value, since the value's field runs to the border and
    // would wipe them out.
    if (s.Online) Marker(1, "\x12~\xed ONLINE ~\xed ");

    if (application) {
        LabelValue(2, "Appl:   ", Prefixed("\xed", s.Application()));
    } else {
        LabelValue(2, "Aka:    ", Prefixed("\xed", support::AddrText(s.Address)));
    }
    // One marker fits the row; a session with both flags set shows as protected.
    if (s.Protected) {
        Marker(2, "\x12~\x7f\xed(Protected session) ");
    } else if (s.PasswordError) {
        Marker(2, "\x12~\xedPassword error~\xed ");
    }

    // Written as a field so that the rest of the row is cleared; an application or another
    // protocol then leaves no name of the previous session behind.
    tui::WriteField(2, 3, 0, "Protoc: ");
    if (!application) {
        if (s.Protocol == ProtocolTypes::Hydra) {
            tui::WriteAt(tui::WriteColumn(), 3, "\x7f\xedHydra ");
        } else if (s.Protocol == ProtocolTypes::ZedZap) {
            tui::WriteAt(tui::WriteColumn(), 3, "\x7f\xedZedZap");
        }
    }

    LabelValue(4, "Baud:   ", Prefixed(ValueColour, support::DecimalText(s.Baud)));
    if (s.SessionError)
        Marker(4,
               "\x12~\xed"
               "Error during session~\xed ");

    tui::WriteField(2, 5, 0, "F'Req:  ");
    if (s.ExternalRequest) {
        // The literal is split because a hex escape takes in every hex digit after it: the E of
        // External would become part of \xed.
        ShortString request(
            "\x7f\xed"
            "External (\x7f\xed");
        // A request without a logged processor name still gets a text between the brackets.
        if (s.RequestProcessor().empty()) {
            request += "~Unknown Srif-RP~";
        } else {
            request += "~";
            request += s.RequestProcessor();
            request += "~";
        }
        request += "\x7f\xed)";
        tui::WriteField(tui::WriteColumn(), 5, 0, request);
    }
}

void DrawEmsiBox(const logmodel::SessionRec& s) {
    tui::SelectWindow(EmsiBox);
    LabelValue(1, "System: ", Prefixed(ValueColour, logmodel::NameText(s)));
    LabelValue(2, "City:   ", Prefixed(ValueColour, logmodel::CityText(s)));
    LabelValue(3, "Mailer: ", Prefixed(ValueColour, logmodel::MailerText(s)));
    LabelValue(4, "Phone:  ", Prefixed(ValueColour, logmodel::PhoneText(s)));
    LabelValue(5, "Flags:  ", Prefixed(ValueColour, logmodel::FlagsText(s)));
    LabelValue(6, "TmDiff: ", Prefixed(ValueColour, logmodel::TimeDiffText(s)));
}

// Serves both directions; the caller chooses the box and passes the matching counters.
void DrawTransferBox(int box, std::int64_t files, std::int64_t bytes, std::int64_t cps) {
    tui::SelectWindow(box);
    LabelValue(1, "Files:  ", Prefixed("~", WidePicture(files, "#.###")));
    LabelValue(2, "Bytes:  ", Prefixed("~", WidePicture(bytes, "#.###.###")));
    LabelValue(3, "Cps:    ", Prefixed("~", Decimal(cps)));
}

void ClearBox(int box) {
    tui::SelectWindow(box);
    const tui::Window* window = tui::CurrentWindow();
    // Row 0 holds the title in the frame, so clearing starts at row 1.
    for (int row = 1; row <= window->height; ++row) tui::ClearRow(row);
}

}  // namespace

void DrawSessionDetail(const logmodel::SessionRec& session) {
    DrawStatusBox(session);
    DrawEmsiBox(session);
    DrawTransferBox(OutboundBox, session.SentCount, session.SentBytes, session.SentCps);
    DrawTransferBox(InboundBox, session.RecvCount, session.RecvBytes, session.RecvCps);
}

void ClearSessionDetail() {
    ClearBox(StatusBox);
    ClearBox(EmsiBox);
    ClearBox(OutboundBox);
    ClearBox(InboundBox);
}

}  // namespace views
