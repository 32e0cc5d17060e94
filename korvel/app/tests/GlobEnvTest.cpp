/*
 * Checks the life of the shared TGlobEnv, its initial values and the two functions that derive
 * values from user input: the language choice and the password hash. The instance outlives a
 * single test, so the tests that read or change it free it around their checks. The language
 * choice writes both to the instance and to the text language.
 */
#include "korvel/app/TGlobEnv.h"
#include "support/Texts.h"

#include <gtest/gtest.h>

TEST(GlobEnv, OneInstanceUntilFreed)
{
    FreeGlobEnv();
    TGlobEnv *a = GetGlobEnv();
    EXPECT_EQ(GetGlobEnv(), a);
    a->Station = 7;
    // From here `a` dangles; the next check reads Station instead of comparing pointers, because a
    // new instance may get the same address.
    FreeGlobEnv();
    EXPECT_EQ(GetGlobEnv()->Station, -1); // a new instance with its initial values
    FreeGlobEnv();
}

TEST(GlobEnv, InitialValuesAndHeaderTexts)
{
    FreeGlobEnv();
    const TGlobEnv *env = GetGlobEnv();
    EXPECT_EQ(env->AutoOpenPort, 1);
    EXPECT_EQ(env->ProjectLocked, 1);
    EXPECT_EQ(env->PermissionMask, 0xFFFFu);
    EXPECT_EQ(env->ControllerAccessCode, 0);
    EXPECT_EQ(env->FileHeaderTexts.productName, QStringLiteral("K O R V E L"));
    EXPECT_EQ(env->FileHeaderTexts.version, QStringLiteral("2.9.03 "));
    EXPECT_EQ(env->FileHeaderTexts.releaseDate, QStringLiteral("Mai/2010"));
    EXPECT_EQ(env->FileHeaderTexts.title, QStringLiteral("KORVEL - Ambiente de Programação dos Controladores VELM"));
    EXPECT_EQ(env->FileHeaderTexts.maker, QStringLiteral("Velm Rizadiruro"));
    EXPECT_EQ(env->FileHeaderTexts.toRecord().size(), 144);
    FreeGlobEnv();
}

TEST(GlobEnv, SelectLanguageByUserLanguage)
{
    struct Case {
        int user;
        int languageId;
        int textLanguage;
    };
    // The low ten bits decide: 0x0416 and 0x0816 share 0x16, the Spanish rows share 0x0A, and the
    // others fall to English.
    const Case cases[] = {
        {0x0416, 1046, 0}, // Portuguese (Brazil)
        {0x0816, 1046, 0}, // Portuguese (Portugal)
        {0x0C0A, 1046, 0}, // Spanish (modern sort)
        {0x080A, 1046, 0}, // Spanish (Mexico)
        {0x0407, 1033, 1}, // German
        {0x0409, 1033, 1}, // English
    };
    for (const Case &c : cases) {
        SelectLanguageFor(*GetGlobEnv(), c.user);
        EXPECT_EQ(GetGlobEnv()->LanguageId, c.languageId) << std::hex << c.user;
        EXPECT_EQ(GetGlobEnv()->TextLanguage, c.textLanguage) << std::hex << c.user;
        EXPECT_EQ(TextLanguage(), c.textLanguage);
    }
    // TextLanguage() is read apart from the instance, so it is put back by hand for later tests.
    SetTextLanguage(0);
    FreeGlobEnv();
}

TEST(GlobEnv, PasswordHash)
{
    const auto hash = [](const char *s) { return PasswordHashBytes(QByteArray(s)); };
    EXPECT_EQ(hash(""), 0);
    EXPECT_EQ(hash("5"), 64 + 5);
    EXPECT_EQ(hash("A"), 64 + 'A' - 48);
    EXPECT_EQ(hash("12"), 64 + 1 + 128 + 2);
    // Ten digits: the digit sum plus 64 * (2^10 - 1), modulo 65536.
    EXPECT_EQ(hash("9999999999"), uint16_t(90 + 64 * 1023));
    // From position 10 on only the character counts.
    EXPECT_EQ(hash("12345678901"), uint16_t(hash("1234567890") + 1));
    // Position i adds 64 * 2^i, and at i = 10 that is 65536, which vanishes in 16 bits.
    EXPECT_EQ(hash("123456789012"), uint16_t(hash("1234567890") + 1 + 2));
    // A character above 127 counts as a signed byte: 0xE9 is -23.
    EXPECT_EQ(PasswordHash(nullptr, QStringLiteral("é")), uint16_t(64 - 23 - 48));
    EXPECT_EQ(PasswordHash(nullptr, QStringLiteral("12")), hash("12"));
}
