#pragma once

#include "ombrel/DisplayModel.h"

#include <QPixmap>
#include <QVector>
#include <QWidget>

class QMenu;
class TOPBase;

// The character grid drawn from two glyph sets: layer 1 (fields) over layer 0 (text).
class TCustomDisplayViewer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Border = 2;
    explicit TCustomDisplayViewer(QWidget *parent = nullptr);

    DisplayModel &Model() { return m_model; }
    // Field glyphs default to the text glyphs.
    void SetGlyphs(const QVector<QPixmap> &text, const QVector<QPixmap> &fields = {});
    void SetLines(int lines);
    void SetColumns(int columns);
    QSize sizeHint() const override;
    QSize GlyphSize() const;
    // The cell of a point, clamped to the grid.
    void CellAt(const QPoint &p, int &line, int &column) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    virtual void paintOverlay(QPainter &) {}
    void resizeToGrid();

    DisplayModel m_model;
    QVector<QPixmap> m_textGlyphs;
    QVector<QPixmap> m_fieldGlyphs;
};

// Keyboard and mouse editing of the text layer.
class TCustomDisplayEdit : public TCustomDisplayViewer
{
    Q_OBJECT
public:
    explicit TCustomDisplayEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintOverlay(QPainter &p) override;
    bool focusNextPrevChild(bool) override { return false; }
};

// The screen's fields: selection, picking and dragging with the mouse.
class TOPDisplay : public TCustomDisplayEdit
{
    Q_OBJECT
public:
    explicit TOPDisplay(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintOverlay(QPainter &p) override;
};

// The display tool window: one screen of the project on the emulated display. It talks
// with the main window by messages that name screens and fields by id.
class TfmDisplay : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MsgClosed = 51262, MsgShowScreen = 51263, MsgSaveText = 51264, MsgNoScreen = 51265,
                         MsgRedrawFields = 51266, MsgCursorToField = 51267, MsgCreateField = 51282,
                         MsgDeleteField = 51283, MsgFieldPicked = 51284;

    TfmDisplay(TOPBase *base, QObject *mainWindow, int lines, int columns, QWidget *parent = nullptr);

    TOPDisplay *Display() const { return m_display; }
    QAction *CreateFieldAction() const { return m_create; }
    QAction *DeleteFieldAction() const { return m_delete; }
    // The 17 x 30 glyphs of both sets, drawn from the fixed-pitch font.
    static QVector<QPixmap> Glyphs(bool fields, qreal dpr);

    void CreateField();
    void DeleteField();

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void showScreen(qint64 screenId);
    void saveText();
    void refreshCaption();
    void post(int message, qint64 w, qint64 l);

    TOPBase *m_base;
    QObject *m_mainWindow;
    TOPDisplay *m_display;
    QMenu *m_menu;
    QAction *m_create;
    QAction *m_delete;
    // Room beside the display for the whole title.
    class QSpacerItem *m_titleRoom = nullptr;
};
