#pragma once

// The base of the setup window tests: the test application, Portuguese texts and a
// recording presenter that answers every message.

#include "korvel/app/tests/WindowTestSupport.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"

#include <gtest/gtest.h>

class SetupWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTestApplication("devsetup_tests");
        SetTextLanguage(0);
        previous = SetMessagePresenter(&presenter);
    }
    void TearDown() override { SetMessagePresenter(previous); }

    QueuePresenter presenter;
    MessagePresenter *previous = nullptr;
};
