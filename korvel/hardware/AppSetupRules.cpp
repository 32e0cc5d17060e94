/*
 * Holds the setup limits as fixed tables and small formulas without state; a generation, model or
 * index that is not listed falls back to a default.
 */
#include "korvel/hardware/AppSetupRules.h"

#include "korvel/project/AppConfigStruct.h"

namespace AppSetupRules {

FlashLimits LimitsOf(int generation)
{
    // In each row r, 2 m and 4 d are the same size, matching the weights in FlashSize.
    switch (generation) {
    case 1: return {16384, 8192, 4096, 0};
    case 3: return {36864, 18432, 9216, 18432};
    default: return {12288, 6144, 3072, 0};
    }
}

int FlashBudget(int32_t modelCode)
{
    switch (modelCode) {
    case 200: case 201: case 202: case 251: case 252: case 300: case 500: case 501: case 600: case 601: return 16384;
    case 720: case 902: return 36864;
    default: return 12288;
    }
}

bool InBudgetGroup(int32_t modelCode)
{
    // The default budget doubles as the mark for "no group", so a model listed with 12288 would
    // count as outside.
    return FlashBudget(modelCode) != 12288;
}

int FlashSize(const AppConfigStruct &d)
{
    return d.flCountR + 2 * d.flCountM + 4 * d.flCountD + 50 * d.flWord4;
}

int TimerMs(int index)
{
    static constexpr int ms[] = {100, 80, 60, 40, 20};
    return index >= 0 && index < 5 ? ms[index] : 100;
}

int LastFreeM(int texts)
{
    // No texts leave M2999 as the last word; 120 texts take 3000 words and give -1, no M left.
    return 2999 - 25 * texts;
}

} // namespace AppSetupRules
