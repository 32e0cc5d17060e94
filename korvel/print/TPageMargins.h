#pragma once

// Page margins in millimetres, in the order the page layout stores them.
struct TPageMargins
{
    double left = 20;
    double right = 15;
    double top = 15;
    double bottom = 15;
};
