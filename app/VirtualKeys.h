#pragma once
// Virtual-key codes of the keys the window knows: the key table, the study and events keys and
// the key list all name keys by these.

constexpr int VK_RETURN = 13;
constexpr int VK_ESCAPE = 27;
constexpr int VK_SPACE = 32;
constexpr int VK_PRIOR = 33;
constexpr int VK_NEXT = 34;
constexpr int VK_END = 35;
constexpr int VK_HOME = 36;
constexpr int VK_LEFT = 37;
constexpr int VK_UP = 38;
constexpr int VK_RIGHT = 39;
constexpr int VK_DOWN = 40;
constexpr int VK_DELETE = 46;
constexpr int VK_F1 = 112;
constexpr int VK_F2 = 113;
constexpr int VK_F3 = 114;
constexpr int VK_TAB = 9;
constexpr int VK_BACK = 8;
constexpr int VK_NUMPAD0 = 96;
// Punctuation keys of the study tools, by their Windows codes.
constexpr int VK_OEM_COMMA = 188;
constexpr int VK_OEM_PERIOD = 190;
constexpr int VK_OEM_4 = 219;   // [
constexpr int VK_OEM_6 = 221;   // ]
constexpr int VK_OEM_MINUS = 189;
