#pragma once
// The program's string table: every user-facing text in Korean and in English, and its loader.

#include <QString>

#include <cstdint>
#include <span>

// A range of string ids and what its texts are for.
struct ResStringRange {
    unsigned int nFirst;
    unsigned int nLast;
    const char* pszWhat;
};
// The table's ranges in id order, the camera maker's first.
std::span<const ResStringRange> ResStringRanges();

// The text of string resource nId with every "%%" turned into "%"; an empty text for an id
// that the table does not hold. It does not choose the language: callers pass the id they want.
QString LoadResString(unsigned int nId);

// The stored text of nId exactly as kept in the table ("%%" not yet reduced); nullptr when absent.
const char* FindResString(unsigned int nId);

// The process-wide language value (a primary language, 0x12 Korean). Starts as English until
// InitLanguageValue or SetLanguageValue runs.
std::uint16_t GetLanguageValue();
void SetLanguageValue(std::uint16_t wLanguage);
// Sets the language value from the system default language and returns it.
std::uint16_t InitLanguageValue();
bool IsKoreanLanguage();

// LoadResString of nKoreanId when the language value is Korean, else of nEnglishId.
QString LoadLangString(unsigned int nKoreanId, unsigned int nEnglishId);
