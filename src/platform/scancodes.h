// The keyboard's scan codes: the one table that the key decoder, the keys a
// terminal description names and the toolkit's key codes are made from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::scan {

// The cursor, editing and function keys, in table order (F1 + n is Fn+1).
enum Named : int {
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDn,
    Ins,
    Del,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12
};

// Their scan codes plain, with Shift, with Ctrl and with Alt.
struct Scans {
    std::uint8_t plain, shift, ctrl, alt;
};
inline constexpr std::array<Scans, 22> NamedScans = {{
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
    {0x3B, 0x54, 0x5E, 0x68},  // F1
    {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C},
    {0x40, 0x59, 0x63, 0x6D},                                                                                // F6
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71},  // F10
    {0x85, 0x87, 0x89, 0x8B},                                                                                // F11
    {0x86, 0x88, 0x8A, 0x8C},                                                                                // F12
}};

constexpr const Scans& Of(Named key) { return NamedScans[static_cast<std::size_t>(key)]; }

// The letters a-z.
inline constexpr std::array<std::uint8_t, 26> Letters = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// The other keys the decoder reports.
constexpr std::uint8_t Esc = 0x01;
constexpr std::uint8_t Digit6 = 0x07;  // Ctrl-^
constexpr std::uint8_t Minus = 0x0C;   // Ctrl-_
constexpr std::uint8_t Backspace = 0x0E;
constexpr std::uint8_t Tab = 0x0F;  // also Shift-Tab, with character 0
constexpr std::uint8_t BracketRight = 0x1B;
constexpr std::uint8_t Enter = 0x1C;
constexpr std::uint8_t Backslash = 0x2B;
constexpr std::uint8_t AltDigit1 = 0x78;  // Alt-1 to Alt-9
constexpr std::uint8_t AltDigit0 = 0x81;
constexpr std::uint8_t CtrlTab = 0x94;
constexpr std::uint8_t AltTab = 0xA5;
// Not a key of the keyboard: a typed character that code page 437 lacks.
constexpr std::uint8_t NoGlyph = 0xFF;

}  // namespace platform::scan
