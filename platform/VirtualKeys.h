// The key codes of the engine: the virtual-key numbering that input-action files, saved bindings
// and scripts store. Left and right Shift, Control and Alt always arrive as their own codes; the
// generic codes 0x10 to 0x12 never reach the input state.
#pragma once

#include <cstdint>

namespace quorlan::platform::vk {

constexpr std::uint16_t Backspace = 0x08;
constexpr std::uint16_t Tab = 0x09;
constexpr std::uint16_t Enter = 0x0D;
constexpr std::uint16_t Shift = 0x10;
constexpr std::uint16_t Control = 0x11;
constexpr std::uint16_t Alt = 0x12;
constexpr std::uint16_t Pause = 0x13;
constexpr std::uint16_t CapsLock = 0x14;
constexpr std::uint16_t Escape = 0x1B;
constexpr std::uint16_t Space = 0x20;
constexpr std::uint16_t PageUp = 0x21;
constexpr std::uint16_t PageDown = 0x22;
constexpr std::uint16_t End = 0x23;
constexpr std::uint16_t Home = 0x24;
constexpr std::uint16_t Left = 0x25;
constexpr std::uint16_t Up = 0x26;
constexpr std::uint16_t Right = 0x27;
constexpr std::uint16_t Down = 0x28;
constexpr std::uint16_t PrintScreen = 0x2C;
constexpr std::uint16_t Insert = 0x2D;
constexpr std::uint16_t Delete = 0x2E;
constexpr std::uint16_t Digit0 = 0x30; // "0" to "9" are 0x30 to 0x39
constexpr std::uint16_t A = 0x41;      // "A" to "Z" are 0x41 to 0x5A
constexpr std::uint16_t LeftSuper = 0x5B;
constexpr std::uint16_t RightSuper = 0x5C;
constexpr std::uint16_t Apps = 0x5D;
constexpr std::uint16_t Keypad0 = 0x60; // keypad digits are 0x60 to 0x69
constexpr std::uint16_t KeypadMultiply = 0x6A;
constexpr std::uint16_t KeypadAdd = 0x6B;
constexpr std::uint16_t KeypadSubtract = 0x6D;
constexpr std::uint16_t KeypadDecimal = 0x6E;
constexpr std::uint16_t KeypadDivide = 0x6F;
constexpr std::uint16_t F1 = 0x70; // F1 to F24 are 0x70 to 0x87
constexpr std::uint16_t NumLock = 0x90;
constexpr std::uint16_t ScrollLock = 0x91;
constexpr std::uint16_t LeftShift = 0xA0;
constexpr std::uint16_t RightShift = 0xA1;
constexpr std::uint16_t LeftControl = 0xA2;
constexpr std::uint16_t RightControl = 0xA3;
constexpr std::uint16_t LeftAlt = 0xA4;
constexpr std::uint16_t RightAlt = 0xA5;
constexpr std::uint16_t Semicolon = 0xBA;
constexpr std::uint16_t Equals = 0xBB;
constexpr std::uint16_t Comma = 0xBC;
constexpr std::uint16_t Minus = 0xBD;
constexpr std::uint16_t Period = 0xBE;
constexpr std::uint16_t Slash = 0xBF;
constexpr std::uint16_t Grave = 0xC0;
constexpr std::uint16_t LeftBracket = 0xDB;
constexpr std::uint16_t Backslash = 0xDC;
constexpr std::uint16_t RightBracket = 0xDD;
constexpr std::uint16_t Apostrophe = 0xDE;
constexpr std::uint16_t IsoBackslash = 0xE2; // the extra key beside left Shift on ISO keyboards

} // namespace quorlan::platform::vk
