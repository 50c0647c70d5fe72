/*
 * Maps the locale environment to a language id, recognising only Korean and falling back to US
 * English.
 */
#include "platform/SystemLanguage.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr std::uint16_t kLangIdKorean = 0x0412;
constexpr std::uint16_t kLangIdEnglishUS = 0x0409;

}  // namespace

std::uint16_t LangIdFromLocaleName(const char* pszLocale)
{
    if (pszLocale == nullptr)
        return kLangIdEnglishUS;
    // The language part ends at the territory, codeset or modifier separator.
    const std::size_t nLen = std::strcspn(pszLocale, "_.@");
    // "ko_KR.UTF-8" gives a prefix length of 2 and the Korean id. "kor" or "korean" have a length
    // of 3 or more and fall back to English.
    if (nLen == 2 && (pszLocale[0] == 'k' || pszLocale[0] == 'K') &&
        (pszLocale[1] == 'o' || pszLocale[1] == 'O'))
        return kLangIdKorean;
    return kLangIdEnglishUS;
}

std::uint16_t GetSystemDefaultLangID()
{
    for (const char* pszName : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* pszValue = std::getenv(pszName);
        if (pszValue != nullptr && pszValue[0] != '\0')
            return LangIdFromLocaleName(pszValue);
    }
    return LangIdFromLocaleName(nullptr);
}

std::uint16_t GetSystemLanguage()
{
    return GetSystemDefaultLangID() & 0x3FF;
}
