#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The pictures of the suite, drawn rather than loaded: a controller model with its
// integrated display and keys, the product picture, the splash card, the logo and the
// program icon. A picture file at its usual place wins over the drawing (the callers
// look for it first).
namespace ModelPicture {

// What a controller model's picture shows.
struct ModelFacts
{
    QString name;           // model name, printed on the front
    int modelNumber = 0;    // catalogue number, printed small
    int slotCount = 0;      // expansion slots on the rack (0: compact unit)
    int displayColumns = 0; // integrated display characters per line (0: none)
    int displayRows = 0;    // integrated display lines
    int keys = 0;           // front keys
};

// The bold font of a model name on a picture: `pixelSize`, smaller (down to 6 pixels) when
// the name would be wider than `width` at that size.
QFont NameFont(const QString &name, qreal pixelSize, qreal width);
// A controller model at the given size (device-independent pixels).
QPixmap Controller(const ModelFacts &facts, const QSize &size, qreal dpr = 1.0);
// The product picture of the main window: a generic controller with the program's name.
QPixmap Product(const QString &caption, const QSize &size, qreal dpr = 1.0);
// The splash card: program name, a version line and room for the status text.
QPixmap SplashCard(const QString &program, const QString &version, const QSize &size, qreal dpr = 1.0);
// The square logo of the information dialog.
QPixmap Logo(const QSize &size, qreal dpr = 1.0);
// The program icon, at the usual sizes.
QIcon ProgramIcon();

} // namespace ModelPicture
