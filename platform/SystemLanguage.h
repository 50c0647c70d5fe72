#pragma once
// The system's default language, taken from the locale environment.

#include <cstdint>

// Primary language values (the low 10 bits of a language id).
constexpr std::uint16_t LANG_ENGLISH = 0x09;
constexpr std::uint16_t LANG_KOREAN = 0x12;

// Language id of a locale name such as "ko_KR.UTF-8": 0x0412 when its language part is "ko",
// 0x0409 for anything else, including "C", "POSIX", an empty name and a null pointer.
std::uint16_t LangIdFromLocaleName(const char* pszLocale);

// Language id of the environment: the first non-empty of LC_ALL, LC_MESSAGES and LANG decides.
std::uint16_t GetSystemDefaultLangID();

// The primary language of the environment (GetSystemDefaultLangID() & 0x3FF).
std::uint16_t GetSystemLanguage();
