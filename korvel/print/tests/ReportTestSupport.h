#pragma once

#include "korvel/print/ReportCanvas.h"

#include <QString>

#include <vector>

// An image canvas that also records what is drawn on it and on which sheet.
class RecordingCanvas : public ImageCanvas
{
public:
    struct Text
    {
        int sheet;
        int x, y;
        QString text;
        bool clipped;
    };
    struct Line
    {
        int sheet;
        int x1, y1, x2, y2;
        QColor colour;
    };

    // An A4 sheet, 827 x 1169 pixels at 100 dots per inch unless given otherwise.
    explicit RecordingCanvas(QSize size = {827, 1169}, int dpiX = 100, int dpiY = 100)
        : ImageCanvas(size, dpiX, dpiY)
    {
    }

    void drawText(int x, int y, const QString &text) override
    {
        painter();
        texts.push_back({sheets - 1, x, y, text, false});
        ImageCanvas::drawText(x, y, text);
    }
    void drawTextClipped(const QRect &clip, int x, int y, const QString &text) override
    {
        painter();
        texts.push_back({sheets - 1, x, y, text, true});
        ImageCanvas::drawTextClipped(clip, x, y, text);
    }
    void drawLine(int x1, int y1, int x2, int y2) override
    {
        painter();
        lines.push_back({sheets - 1, x1, y1, x2, y2, penColour()});
        ImageCanvas::drawLine(x1, y1, x2, y2);
    }
    void drawImage(const QRect &target, const QImage &image) override
    {
        painter();
        images.push_back(target);
        ImageCanvas::drawImage(target, image);
    }

    // The first recorded text equal to `text`, or null.
    const Text *find(const QString &text) const
    {
        for (const Text &t : texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }

    std::vector<Text> texts;
    std::vector<Line> lines;
    std::vector<QRect> images;
    int sheets = 1;

protected:
    void beginSheet() override { ++sheets; }
};
