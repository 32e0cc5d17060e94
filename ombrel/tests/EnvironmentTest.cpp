/*
 * Checks password codes, language selection and the protocol and device-type tables against fixed
 * values. Each language selection fills a local environment, but LoadText takes no environment, so
 * the test ends by putting the text language back to 0.
 */
#include "OmbrelTestSupport.h"

#include "devsetup/ProtocolTable.h"
#include "ombrel/DeviceTables.h"

#include <gtest/gtest.h>

namespace {

TEST(OmbrelEnvironment, AccessCodeOfPasswords)
{
    // Eleven zeros add 64 << 0 up to 64 << 9, which is 64 * 1023 = 65472 = 0xFFC0; the eleventh
    // adds 0.
    EXPECT_EQ(ombrel::AccessCodeOf(QString()), 0);
    // 64 + 1, 128 + 2, 256 + 3, 512 + 4
    EXPECT_EQ(ombrel::AccessCodeOf("1234"), 64 + 1 + 128 + 2 + 256 + 3 + 512 + 4);
    // From position 10 on only the character counts; 64 << 9 and below wrap at 16 bits.
    EXPECT_EQ(ombrel::AccessCodeOf("00000000000"), uint16_t(0xFFC0));
}

TEST(OmbrelEnvironment, LanguageFromTheLanguageFileElseTheUser)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("OMBREL.HSF");
    ombrel::TGlobEnv env;
    EXPECT_EQ(ombrel::ReadLanguageSetting(file, "MAIN_SESSION"), 2048);
    // 0x0C0A is 3082. As the user's language it falls back to 1046 here, while the same 3082 read
    // from the file below is kept.
    ombrel::SelectLanguageFor(env, file, 0x0C0A); // Spanish user, no file
    EXPECT_EQ(env.LanguageId, 1046);
    EXPECT_EQ(env.TextLanguage, 0);
    ASSERT_EQ(writeScript(file, {"[MAIN_SESSION]", "LANGUAGE=1033"}), 0);
    ombrel::SelectLanguageFor(env, file, 0x0416);
    EXPECT_EQ(env.LanguageId, 1033);
    EXPECT_EQ(env.TextLanguage, 1);
    EXPECT_EQ(LoadText(41431), "Text Lists");
    ASSERT_EQ(writeScript(file, {"[MAIN_SESSION]", "LANGUAGE=3082"}), 0);
    ombrel::SelectLanguageFor(env, file, 0x0416);
    EXPECT_EQ(env.LanguageId, 3082);
    EXPECT_EQ(env.TextLanguage, 1);
    SetTextLanguage(0);
}

TEST(OmbrelEnvironment, ProtocolModeAndDeviceTypeTables)
{
    SetTextLanguage(0);
    EXPECT_EQ(ProtocolModeText(0), "ESCRAVO");
    EXPECT_EQ(ProtocolModeText(7), QString::fromUtf8("Não identificado"));
    // Position 3 still yields mode 2, but mode 3 has no position.
    EXPECT_EQ(ProtocolModeAt(3), 2);
    EXPECT_EQ(IndexOfProtocolMode(1), 1);
    EXPECT_EQ(IndexOfProtocolMode(3), -1);
    EXPECT_TRUE(DeviceDataTypeWritable(7));
    EXPECT_FALSE(DeviceDataTypeWritable(5));
    EXPECT_FALSE(DeviceDataTypeWritable(4));
    // The model editor's protocol list starts at SCP-VELM.
    EXPECT_EQ(ProtocolCodeAt(IndexOfProtocol(4) + 1), 8);
}

} // namespace
