#pragma once

#include <cstdint>

struct AppConfigStruct;

// The limits of the program setup by controller generation and model.
namespace AppSetupRules {

// 0 no controller, 1 first, 2 second, 3 third generation.
struct FlashLimits {
    int r = 0, m = 0, d = 0, l = 0; // largest accepted Flash quantity of each kind (l 0: none)
};
// Without a controller the smallest limits (the second generation's) hold.
FlashLimits LimitsOf(int generation);
// Flash size budget of a controller model code, in bytes.
int FlashBudget(int32_t modelCode);
// True for the models whose budget group does not warn about a changed FIFO area.
bool InBudgetGroup(int32_t modelCode);
// R + 2 M + 4 D + 50 X of the descriptor's Flash quantities.
int FlashSize(const AppConfigStruct &d);
// Timer resolution in ms of an index 0..4 (100 .. 20); 100 for any other index.
int TimerMs(int index);
// The last M word free beside `texts` texts (each takes 25 words at the top of M).
int LastFreeM(int texts);
constexpr int MaxTexts = 120;

} // namespace AppSetupRules
