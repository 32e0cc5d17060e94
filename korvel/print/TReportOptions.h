#pragma once

#include "korvel/project/ProjectEnv.h"

#include <array>

// The report options: one flag per option (one byte each), in the order of the settings
// keys "RC_..." that keep them. The main window's settings hold the one record; the
// printing and the options dialog read and change it in place.
using TReportOptions = std::array<bool, ReportOptionCount>;
static_assert(sizeof(TReportOptions) == 23, "one byte per report option");

namespace ReportOption {
enum : int {
    TitlePage = 0,
    ModuleConfiguration = 1,
    DescriptionsR = 2,
    DescriptionsM = 3,
    DescriptionsD = 4,
    DescriptionsL = 5,
    DescriptionsX = 6,
    TerminalMessagesR = 7,
    TerminalMessagesM = 8,
    TerminalMessagesD = 9,
    TerminalScreens = 10,
    ConstantsK = 11,
    ConstantsY = 12,
    ConstantsQ = 13,
    ConstantsW = 14,
    NvramBase = 15,
    Ladder = 16,
    LadderBlackAndWhite = 17,
    LadderTags = 18,
    LadderDocumentation = 19,
    NoLineNumbers = 20,
    SpecialBlocks = 21,
    CrossReference = 22,
};
} // namespace ReportOption
