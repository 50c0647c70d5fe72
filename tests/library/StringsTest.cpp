// String table texts in both languages and the language rule taken from the environment.

#include "library/ResString.h"
#include "platform/SystemLanguage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

namespace {

struct PairCase {
    unsigned int nKoreanId;
    unsigned int nEnglishId;
    const char* pszKorean;   // as loaded: "%%" already reduced
    const char* pszEnglish;
};

// Each entry is a Korean id and its English id. Id 402 serves both languages, and 431 pairs with
// 442 rather than with its neighbour.
const PairCase kPairs[] = {
    {312, 313, "저장 공간 (%)", "Storage (%)"},
    {322, 323, "(주의) 저장 공간의 합은 95% 입니다.", "Notice) Total Size = 95%"},
    {402, 402, "Orvale QT350 PC Viewer", "Orvale QT350 PC Viewer"},
    {405, 406, "파일이름", "FileName"},
    {413, 414, "종료 하시겠습니까?", "Are you sure you want to quit?"},
    {415, 416, "선택", "Select"},
    {421, 422, "경로에 블랙박스 정보가 없습니다.\n확인 후 다시 한번 시도해 주세요.",
     "Blackbox info not found.\nPlease check location of drive"},
    {425, 426, "저장 공간 설정을 확인해 주세요\r.\n저장공간의 합은 95%입니다.",
     "Please check storage percetege.\r\nTotal sum should equal 95%"},
    {431, 442, "종류", "Type"},
    {440, 441, "SD Card 포맷이 실패하였습니다.", "SD Card format has been failed."},
    {443, 444, "후방", "Rear"},
};

class LanguageGuard : public ::testing::Test {
protected:
    // Restores English after each test, so a language chosen in one test does not leak into the
    // next.
    void TearDown() override { SetLanguageValue(LANG_ENGLISH); }
};

using StringTableTest = LanguageGuard;

TEST_F(StringTableTest, PairsLoadInTheChosenLanguage)
{
    for (const PairCase& c : kPairs) {
        SCOPED_TRACE(c.nKoreanId);
        EXPECT_EQ(LoadResString(c.nKoreanId), QString::fromUtf8(c.pszKorean));
        EXPECT_EQ(LoadResString(c.nEnglishId), QString::fromUtf8(c.pszEnglish));

        SetLanguageValue(LANG_KOREAN);
        EXPECT_EQ(LoadLangString(c.nKoreanId, c.nEnglishId), QString::fromUtf8(c.pszKorean));
        // Any language other than Korean selects the English id.
        SetLanguageValue(0x11);  // Japanese: anything but Korean is English
        EXPECT_EQ(LoadLangString(c.nKoreanId, c.nEnglishId), QString::fromUtf8(c.pszEnglish));
    }
}

TEST_F(StringTableTest, PercentPairsBecomeOnePercentSign)
{
    // Stored with "%%"; shown with one "%" and no other character touched.
    ASSERT_NE(FindResString(313), nullptr);
    // The stored text keeps the doubled percent sign; only LoadResString reduces it.
    EXPECT_STREQ(FindResString(313), "Storage (%%)");
    EXPECT_EQ(LoadResString(313), QStringLiteral("Storage (%)"));
    for (unsigned int nId = 312; nId <= 444; ++nId) {
        SCOPED_TRACE(nId);
        const QString str = LoadResString(nId);
        EXPECT_FALSE(str.isEmpty());
        EXPECT_FALSE(str.contains(QStringLiteral("%%")));
        // Every id from 312 to 444 must load as non-empty text. Each loaded text has exactly half
        // as many '%' as the stored one, so no stored percent sign is left unpaired.
        EXPECT_EQ(str.count(QLatin1Char('%')), QString::fromUtf8(FindResString(nId)).count(QLatin1Char('%')) / 2);
    }
}

// The table against its declared ranges: beyond the camera maker's every id holds a text, Korean
// first in each pair, and nothing stands between the ranges.
TEST_F(StringTableTest, EachRangeHoldsKoreanThenEnglishPairsAndNothingLiesBetween)
{
    const auto hasHangul = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.script() == QChar::Script_Hangul; });
    };
    const std::span<const ResStringRange> ranges = ResStringRanges();
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.front().nFirst, 312u);
    EXPECT_EQ(ranges.front().nLast, 444u);
    // nAfterLast marks the id just past the previous range. Starting it at 0 makes the ids below
    // the first range part of the gap check. This assumes the ranges are listed in ascending
    // order.
    unsigned int nAfterLast = 0;
    for (const ResStringRange& range : ranges) {
        SCOPED_TRACE(range.pszWhat);
        for (unsigned int nId = nAfterLast; nId < range.nFirst; ++nId)
            EXPECT_EQ(FindResString(nId), nullptr) << nId;
        nAfterLast = range.nLast + 1;
        if (range.nFirst == 312)
            continue; // the camera maker's own table, not in pairs: checked above
        for (unsigned int nId = range.nFirst; nId <= range.nLast; ++nId) {
            const QString text = LoadResString(nId);
            EXPECT_FALSE(text.isEmpty()) << nId;
            // Ids at an even offset from the range's first id must contain Hangul, and those at an
            // odd offset must not.
            EXPECT_EQ(hasHangul(text), (nId - range.nFirst) % 2 == 0) << nId << " " << text.toStdString();
        }
    }
    // Above the last range, no id below 1000 may hold a text.
    for (unsigned int nId = nAfterLast; nId < 1000; ++nId)
        EXPECT_EQ(FindResString(nId), nullptr) << nId;
}

TEST_F(StringTableTest, UnknownIdsGiveAnEmptyText)
{
    // The ids just outside the first range, zero and the largest unsigned value all find nothing.
    for (unsigned int nId : {0u, 311u, 445u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(nId);
        EXPECT_EQ(FindResString(nId), nullptr);
        EXPECT_TRUE(LoadResString(nId).isEmpty());
    }
}

// Sets the three locale variables for one case and puts the old values back afterwards.
class LocaleEnvironment {
public:
    // The current values are saved before any change. An empty optional unsets a variable, while
    // an empty string sets it to empty.
    LocaleEnvironment(std::optional<std::string> all, std::optional<std::string> messages,
                      std::optional<std::string> lang)
    {
        Save();
        Apply("LC_ALL", all);
        Apply("LC_MESSAGES", messages);
        Apply("LANG", lang);
    }
    ~LocaleEnvironment()
    {
        // Puts back all three variables, unsetting any that were not set before.
        for (int i = 0; i < 3; ++i)
            Apply(kNames[i], m_saved[i]);
    }

private:
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    void Save()
    {
        for (int i = 0; i < 3; ++i) {
            const char* psz = std::getenv(kNames[i]);
            m_saved[i] = psz ? std::optional<std::string>(psz) : std::nullopt;
        }
    }
    static void Apply(const char* pszName, const std::optional<std::string>& value)
    {
        if (value)
            setenv(pszName, value->c_str(), 1);
        else
            unsetenv(pszName);
    }
    std::optional<std::string> m_saved[3];
};

struct LocaleCase {
    const char* pszName;
    std::optional<std::string> all, messages, lang;
    std::uint16_t wExpected;
};

using SystemLanguageTest = LanguageGuard;

TEST_F(SystemLanguageTest, FirstNonEmptyLocaleVariableDecides)
{
    const std::optional<std::string> none;
    // The first non-empty variable among LC_ALL, LC_MESSAGES and LANG decides, even when its value
    // is "C". Only a language part that is exactly "ko" counts as Korean, whatever follows it
    // after '_', '.' or '@'.
    const LocaleCase cases[] = {
        {"Korean LANG", none, none, "ko_KR.UTF-8", LANG_KOREAN},
        {"English LANG", none, none, "en_US.UTF-8", LANG_ENGLISH},
        {"Japanese LANG", none, none, "ja_JP.UTF-8", LANG_ENGLISH},
        {"C locale", none, none, "C", LANG_ENGLISH},
        {"empty environment", none, none, none, LANG_ENGLISH},
        {"all set but empty", "", "", "", LANG_ENGLISH},
        {"bare language", none, none, "ko", LANG_KOREAN},
        {"modifier", none, none, "ko_KR@euro", LANG_KOREAN},
        {"LC_ALL wins over LANG", "en_US.UTF-8", none, "ko_KR.UTF-8", LANG_ENGLISH},
        {"LC_ALL Korean", "ko_KR.UTF-8", "en_US.UTF-8", "en_US.UTF-8", LANG_KOREAN},
        {"empty LC_ALL is skipped", "", "ko_KR.UTF-8", "en_US.UTF-8", LANG_KOREAN},
        {"LC_MESSAGES wins over LANG", none, "C", "ko_KR.UTF-8", LANG_ENGLISH},
        {"kok is not ko", none, none, "kok_IN", LANG_ENGLISH},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        LocaleEnvironment env(c.all, c.messages, c.lang);
        EXPECT_EQ(GetSystemLanguage(), c.wExpected);
        // The low ten bits of the language id hold the primary language, which must match the
        // plain language value.
        EXPECT_EQ(GetSystemDefaultLangID() & 0x3FF, c.wExpected);
        EXPECT_EQ(InitLanguageValue(), c.wExpected);
        EXPECT_EQ(IsKoreanLanguage(), c.wExpected == LANG_KOREAN);
    }
}

TEST_F(SystemLanguageTest, KoreanEnvironmentGivesKoreanLanguageId)
{
    // A Korean locale name gives the full id 0x0412. A null name falls back to an English primary
    // language.
    EXPECT_EQ(LangIdFromLocaleName("ko_KR.UTF-8"), 0x0412);
    EXPECT_EQ(LangIdFromLocaleName(nullptr) & 0x3FF, LANG_ENGLISH);
}

}  // namespace
