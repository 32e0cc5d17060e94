/*
 * Checks the protocol list both ways, from position to code and back, and the texts of some codes
 * in two languages.
 */
#include "devsetup/ProtocolTable.h"

#include "support/Texts.h"

#include <gtest/gtest.h>

TEST(ProtocolTable, WalksCodesAndTextsInTableOrder)
{
    SetTextLanguage(0);
    const int codes[] = {0, 1, 2, 3, 4, 8, 9, 10};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ProtocolCodeAt(i), codes[i]);
        EXPECT_EQ(IndexOfProtocol(codes[i]), i);
    }
    // Positions outside 0 to 7 give the last code, 10, whereas an unlisted code gives position -1.
    EXPECT_EQ(ProtocolCodeAt(8), 10);
    EXPECT_EQ(ProtocolCodeAt(-1), 10);
    EXPECT_EQ(IndexOfProtocol(5), -1);
    EXPECT_EQ(ProtocolText(4), "SCP-VELM");
    EXPECT_EQ(ProtocolText(8), "MODBUS-RTU");
    EXPECT_EQ(ProtocolText(5), QString::fromUtf8("Não identificado"));
    SetTextLanguage(1);
    EXPECT_EQ(ProtocolText(1), "ASCII with SOF");
    SetTextLanguage(0);
}
