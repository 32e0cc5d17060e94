#pragma once

#include <cmath>

// Page margins in millimetres, in the order the page layout stores them.
struct TPageMargins
{
    double left = 20;
    double right = 15;
    double top = 15;
    double bottom = 15;

    // The largest margin taken from a settings file; anything wider is a broken value.
    static constexpr double MaxMargin = 1000;

    // A single margin a page can use: a finite number from 0 to MaxMargin.
    static bool Usable(double mm) { return std::isfinite(mm) && mm >= 0 && mm <= MaxMargin; }

    // Every margin usable, and a text area left between them on a sheet of the given size
    // in millimetres.
    bool LeavesTextArea(double paperWidth, double paperHeight) const
    {
        return Usable(left) && Usable(right) && Usable(top) && Usable(bottom)
               && left + right < paperWidth && top + bottom < paperHeight;
    }

    // These margins for a sheet of the given size: a margin that is not usable, and a pair
    // that leaves no text area across or down the sheet, take their defaults.
    TPageMargins FittedTo(double paperWidth, double paperHeight) const
    {
        const TPageMargins defaults;
        TPageMargins m = *this;
        if (!Usable(m.left))
            m.left = defaults.left;
        if (!Usable(m.right))
            m.right = defaults.right;
        if (!Usable(m.top))
            m.top = defaults.top;
        if (!Usable(m.bottom))
            m.bottom = defaults.bottom;
        if (paperWidth > 0 && m.left + m.right >= paperWidth) {
            m.left = defaults.left;
            m.right = defaults.right;
        }
        if (paperHeight > 0 && m.top + m.bottom >= paperHeight) {
            m.top = defaults.top;
            m.bottom = defaults.bottom;
        }
        return m;
    }

    bool operator==(const TPageMargins &) const = default;
};
