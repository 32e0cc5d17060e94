#pragma once

#include <QString>

#include <cstddef>

// The static table of panel models and their resources. Every reader maps a code that
// is not in the table to row 0 ("not defined"), except DefaultAddress, which gives 1.
namespace PanelModels {

constexpr int Rows = 9;
constexpr int EndMark = 52;

struct Row {
    int code;
    int firmwareType;
    int firmwareLow, firmwareHigh;
    int lines, columns;
    int totalKeys, functionKeys, leds;
    int maxScreens, timers, fieldsPerScreen;
    int localReal, localInteger, localLogic;
    bool backlight, sound, integrated;
    int descriptionId; // 0: none
    int defaultAddress;
    int firstKeyText;  // text id of key 0's name
    int firstLedText;  // text id of LED 0's name (0: none)
};

// Row index of a code, -1 when absent; the code of a row (0 outside 0..8).
int RowOf(int code);
int CodeAt(int row);
// The row of a code, row 0 for an absent one.
const Row &Of(int code);

QString Description(int code);
int DefaultAddress(int code);
// The model's name from the device-model catalogue.
QString Name(int code);
// The name of programmable key n or LED n; empty when n is not below the count.
QString KeyName(int code, int n);
QString LedName(int code, int n);

// The bit of a model in a mask whose bits follow the model codes of `order` (bit 0 the
// first); 0 for a model not in it.
template <std::size_t N>
constexpr int ModelBit(const int (&order)[N], int model)
{
    for (std::size_t i = 0; i < N; ++i)
        if (order[i] == model)
            return 1 << i;
    return 0;
}

// The largest fields per screen of any model: the most a stored screen may hold.
constexpr int MaxFieldsPerScreen = 32;

} // namespace PanelModels
