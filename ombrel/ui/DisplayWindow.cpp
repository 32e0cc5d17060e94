/*
 * Draws a character display from a two-layer model and lets the user edit it in a small tool
 * window. The widgets build on each other: the viewer paints cells, the next adds typing and a
 * cursor bar, the next mouse selection and field frames, and the window puts a screen of the
 * project into the shared DisplayModel. Keys and mouse events go into the model, whose callbacks
 * repaint the widget, switch the menu actions and post ids to the main window. Typed text is
 * written to the screen by a save, so each path that leaves a screen saves before the model gets
 * another one.
 */
#include "ombrel/ui/DisplayWindow.h"

#include "ombrel/ItemFind.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPField.h"
#include "ombrel/OPProject.h"
#include "ombrel/OPScreens.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

// ---------------------------------------------------------------- viewer

TCustomDisplayViewer::TCustomDisplayViewer(QWidget *parent) : QWidget(parent)
{
    // A model change schedules a repaint and nothing more. TfmDisplay later wraps this handler in
    // its own and has to keep calling it.
    m_model.OnChanged = [this] { update(); };
}

void TCustomDisplayViewer::SetGlyphs(const QVector<QPixmap> &text, const QVector<QPixmap> &fields)
{
    m_textGlyphs = text;
    m_fieldGlyphs = fields.isEmpty() ? text : fields;
    resizeToGrid();
}

void TCustomDisplayViewer::SetLines(int lines)
{
    m_model.SetLines(lines);
    resizeToGrid();
}

void TCustomDisplayViewer::SetColumns(int columns)
{
    m_model.SetColumns(columns);
    resizeToGrid();
}

QSize TCustomDisplayViewer::GlyphSize() const
{
    // Without glyphs a cell counts as 17 x 30, which keeps the size and the hit test defined until
    // a set arrives.
    if (m_textGlyphs.isEmpty())
        return {17, 30};
    const QPixmap &g = m_textGlyphs.first();
    // Pixmap sizes are in device pixels: a 34 x 60 glyph with ratio 2 is a 17 x 30 cell in widget
    // coordinates.
    return g.size() / g.devicePixelRatio();
}

QSize TCustomDisplayViewer::sizeHint() const
{
    const QSize g = GlyphSize();
    return {g.width() * m_model.Columns() + 2 * Border, g.height() * m_model.Lines() + 2 * Border};
}

void TCustomDisplayViewer::resizeToGrid()
{
    setFixedSize(sizeHint());
    setVisible(!m_textGlyphs.isEmpty());
    update();
}

void TCustomDisplayViewer::CellAt(const QPoint &p, int &line, int &column) const
{
    const QSize g = GlyphSize();
    // With 17-pixel cells, x = 40 gives (40 - 2) / 17 = column 2, and a point dragged outside
    // lands in the nearest edge cell. The grid needs at least one column and one line, as
    // std::clamp requires an upper bound not below the lower.
    column = std::clamp((p.x() - Border) / std::max(g.width(), 1), 0, m_model.Columns() - 1);
    line = std::clamp((p.y() - Border) / std::max(g.height(), 1), 0, m_model.Lines() - 1);
}

void TCustomDisplayViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QSize g = GlyphSize();
    for (int line = 0; line < m_model.Lines(); ++line)
        for (int col = 0; col < m_model.Columns(); ++col) {
            // A space in layer 1 means that no field covers the cell, and the text layer shows
            // through.
            const char field = m_model.Cell(1, line, col);
            const bool onField = field != ' ';
            // Seven bits keep the index within 0 to 127 even where char is signed; a code beyond
            // the end of the glyph set draws nothing.
            const int code = (onField ? field : m_model.Cell(0, line, col)) & 0x7F;
            const QVector<QPixmap> &set = onField ? m_fieldGlyphs : m_textGlyphs;
            if (code < set.size())
                p.drawPixmap(Border + col * g.width(), Border + line * g.height(), set[code]);
        }
    // Sunken frame of the border's width.
    const QRect r = rect();
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QPen(palette().color(QPalette::Light), 1));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    paintOverlay(p);
}

// ---------------------------------------------------------------- edit

TCustomDisplayEdit::TCustomDisplayEdit(QWidget *parent) : TCustomDisplayViewer(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // The display is full: the user hears that the last cell takes the next character.
    Model().OnNoRoom = [] { QApplication::beep(); };
}

void TCustomDisplayEdit::keyPressEvent(QKeyEvent *event)
{
    static const QHash<int, DisplayModel::Key> keys = {
        {Qt::Key_Return, DisplayModel::KeyEnter}, {Qt::Key_Enter, DisplayModel::KeyEnter},
        {Qt::Key_Backspace, DisplayModel::KeyBackspace}, {Qt::Key_Home, DisplayModel::KeyHome},
        {Qt::Key_End, DisplayModel::KeyEnd}, {Qt::Key_Left, DisplayModel::KeyLeft},
        {Qt::Key_Right, DisplayModel::KeyRight}, {Qt::Key_Up, DisplayModel::KeyUp},
        {Qt::Key_Down, DisplayModel::KeyDown}, {Qt::Key_Insert, DisplayModel::KeyInsert},
        {Qt::Key_Delete, DisplayModel::KeyDelete},
    };
    // Named keys are looked up before the text, because Return and Backspace carry a control
    // character as text and would be typed into the grid.
    if (auto it = keys.find(event->key()); it != keys.end()) {
        m_model.PressKey(*it);
        return;
    }
    const QString text = event->text();
    // Ctrl and Alt combinations go on to QWidget and stay free for other handlers. Tab does arrive
    // here as text, since focusNextPrevChild refuses to move the focus.
    if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        for (QChar c : text)
            m_model.TypeChar(char(c.unicode() & 0xFF));
        return;
    }
    QWidget::keyPressEvent(event);
}

void TCustomDisplayEdit::paintOverlay(QPainter &p)
{
    if (!hasFocus() || m_model.ReadOnly)
        return;
    const QSize g = GlyphSize();
    const int x = Border + m_model.CursorColumn() * g.width();
    const int y = Border + (m_model.CursorLine() + 1) * g.height() - 2;
    p.fillRect(QRect(x, y, g.width(), 2), Qt::red);
}

// ---------------------------------------------------------------- fields

TOPDisplay::TOPDisplay(QWidget *parent) : TCustomDisplayEdit(parent)
{
    setObjectName(QStringLiteral("Display"));
}

void TOPDisplay::mousePressEvent(QMouseEvent *event)
{
    // The focus is taken for each button, so a right click also brings the keyboard here, while
    // selecting and dragging belong to the left one.
    setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    int line, col;
    CellAt(event->position().toPoint(), line, col);
    m_model.MouseDown(line, col);
}

void TOPDisplay::mouseMoveEvent(QMouseEvent *event)
{
    // A move event reports the held buttons in buttons(); button() is empty for it.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    int line, col;
    CellAt(event->position().toPoint(), line, col);
    m_model.MouseMove(line, col);
}

void TOPDisplay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_model.MouseUp();
}

void TOPDisplay::paintOverlay(QPainter &p)
{
    if (m_model.Screen() && !m_model.ReadOnly) {
        const QSize g = GlyphSize();
        auto cells = [&](int left, int top, int right, int bottom) {
            // The bounds are inclusive: columns 2 to 9 are 8 cells, 8 * 17 - 1 = 135 wide. The
            // pixel taken off makes room for the outline, which drawRect puts one pixel beyond the
            // rectangle's width and height.
            return QRect(Border + left * g.width(), Border + top * g.height(), (right - left + 1) * g.width() - 1,
                         (bottom - top + 1) * g.height() - 1);
        };
        const CellRect &s = m_model.Selection();
        if (!s.isNone() && (s.left != s.right || s.top != s.bottom)) {
            p.setPen(QPen(Qt::red, 2));
            p.drawRect(cells(s.left, s.top, s.right, s.bottom));
        }
        TOPScreen *screen = m_model.Screen();
        for (int i = 0; i < screen->Count(); ++i) {
            auto *f = dynamic_cast<TOPField *>(screen->ItemAt(i));
            if (!f)
                continue;
            // End() is the column after the field's last one, while LastLine() is itself part of
            // the field, hence the single subtraction.
            const QRect r = cells(f->Column(), f->Line(), int(f->End() - 1), int(f->LastLine()));
            p.setPen(f == m_model.DraggedField() ? QPen(Qt::white, 1) : QPen(QColor(255, 255, 255, 170), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
        }
    }
    TCustomDisplayEdit::paintOverlay(p);
}

// ---------------------------------------------------------------- window

QVector<QPixmap> TfmDisplay::Glyphs(bool fields, qreal dpr)
{
    QVector<QPixmap> set;
    const QSize size(17, 30);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(22);
    font.setBold(fields);
    const QColor background = fields ? QColor(30, 60, 30) : QColor(150, 200, 90);
    const QColor ink = fields ? QColor(200, 240, 140) : QColor(25, 45, 20);
    for (int code = 0; code < 128; ++code) {
        QPixmap pm(size * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(background);
        QPainter p(&pm);
        p.setFont(font);
        p.setPen(ink);
        // Control codes and 127 keep the bare background, so a cell holding one still looks like
        // an empty cell of the display.
        if (code >= 32 && code < 127)
            p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QString(QChar(code)));
        set.append(pm);
    }
    return set;
}

TfmDisplay::TfmDisplay(TOPBase *base, QObject *mainWindow, int lines, int columns, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_base(base), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("fmDisplay"));
    setProperty("helpContext", 35490);
    m_display = new TOPDisplay(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_display, 0, Qt::AlignHCenter);
    // The spacer has no width yet; refreshCaption widens it to fit the title. The layout owns it.
    m_titleRoom = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addItem(m_titleRoom);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pmDisplay"));
    m_create = m_menu->addAction(LoadText(55604), this, &TfmDisplay::CreateField);
    m_create->setObjectName(QStringLiteral("miCreateField"));
    m_delete = m_menu->addAction(LoadText(55605), this, &TfmDisplay::DeleteField);
    m_delete->setObjectName(QStringLiteral("miDeleteField"));
    m_display->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_display, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_create->setEnabled(m_display->Model().CanCreate());
        m_delete->setEnabled(m_display->Model().CanDelete());
        m_menu->popup(m_display->mapToGlobal(pos));
    });

    const int st = TranslateForm(this);
    if (st != 0)
        ShowMessageId(st);
    const qreal dpr = devicePixelRatioF();
    m_display->SetGlyphs(Glyphs(false, dpr), Glyphs(true, dpr));
    m_display->SetColumns(columns);
    m_display->SetLines(lines);
    DisplayModel &model = m_display->Model();
    model.SetSelectionAllowed(true);
    model.GrowSideways = true;
    model.GrowDown = false;
    model.OnInsertModeChanged = [this] { refreshCaption(); };
    model.OnFieldPicked = [this](TOPField *f) {
        TOPScreen *s = m_display->Model().Screen();
        post(MsgFieldPicked, s ? s->Id : 0, f ? f->Id : 0);
    };
    model.OnFieldMoved = [this](TOPField *f) {
        // A moved field is marked modified before the main window hears of it, by the same message
        // as a pick.
        f->SetModified(true);
        TOPScreen *s = m_display->Model().Screen();
        post(MsgFieldPicked, s ? s->Id : 0, f->Id);
    };
    // The viewer's repaint handler is kept and called first; replacing it outright would leave the
    // grid unpainted after a change.
    auto changed = model.OnChanged;
    model.OnChanged = [this, changed] {
        changed();
        m_create->setEnabled(m_display->Model().CanCreate());
        m_delete->setEnabled(m_display->Model().CanDelete());
    };
    model.SetScreen(nullptr);
    refreshCaption();
}

void TfmDisplay::post(int message, qint64 w, qint64 l)
{
    if (m_mainWindow)
        platform::postMessage(m_mainWindow, message, w, l);
}

void TfmDisplay::CreateField()
{
    DisplayModel &m = m_display->Model();
    // The method is public and its action is handed out, so the condition is tested here as well
    // as in the menu.
    if (!m.CanCreate() || !m.Screen())
        return;
    post(MsgCreateField, m.Screen()->Id, m.Selection().pack());
}

void TfmDisplay::DeleteField()
{
    TOPField *f = m_display->Model().FieldUnderCursor();
    post(MsgDeleteField, 0, f ? f->Id : 0);
}

void TfmDisplay::refreshCaption()
{
    TOPScreen *s = m_display->Model().Screen();
    // A screen without a name is named by its kind and place, as the confirmations name it.
    const QString name = s ? ItemNameOrPlace(*s) : QString();
    // Text 58711 goes with insert mode, 58712 with the other one, 55312 with no screen.
    setWindowTitle(s ? LoadText(m_display->Model().InsertMode() ? 58711 : 58712).arg(name) : LoadText(55312));
    // The window is at least as wide as its title and the frame's buttons, so that the
    // title (the screen's name) shows whole on a narrow display.
    QFont titleFont = font();
    titleFont.setBold(true);
    const int room = QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + 96;
    // The layout is touched only when the width differs. changeSize alone does not tell the
    // layout, so it is invalidated and activated by hand.
    if (m_titleRoom && m_titleRoom->sizeHint().width() != room) {
        m_titleRoom->changeSize(room, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout()->invalidate();
        layout()->activate();
    }
}

void TfmDisplay::saveText()
{
    m_display->Model().SaveScreenText();
}

void TfmDisplay::showScreen(qint64 screenId)
{
    // The old screen's text has to be saved before SetScreen puts another in its place.
    saveText();
    // An id that leads to no screen, such as that of another kind of item, yields null and leaves
    // the window without a screen.
    auto *screen = dynamic_cast<TOPScreen *>(FindItemById(m_base->Project(), int32_t(screenId)));
    m_display->Model().SetScreen(screen);
    refreshCaption();
    if (screen && isVisible())
        m_display->setFocus();
}

bool TfmDisplay::event(QEvent *e)
{
    if (platform::MessageEvent::isMessage(e)) {
        auto *m = static_cast<platform::MessageEvent *>(e);
        switch (m->message()) {
        case MsgShowScreen: showScreen(m->lParam()); return true;
        case MsgSaveText: saveText(); return true;
        case MsgNoScreen:
            // The text is saved while the screen is still attached, and the grid is cleared only
            // after it is detached.
            saveText();
            m_display->Model().SetScreen(nullptr);
            m_display->Model().Clear();
            refreshCaption();
            return true;
        case MsgRedrawFields:
            m_display->Model().RedrawFields();
            refreshCaption(); // the screen may have been renamed
            return true;
        case MsgCursorToField:
            if (m_display->Model().Screen())
                if (auto *f = dynamic_cast<TOPField *>(FindItemById(m_base->Project(), int32_t(m->lParam()))))
                    m_display->Model().SetCursor(f->Line(), f->Column());
            return true;
        default: break;
        }
    }
    return QWidget::event(e);
}

void TfmDisplay::changeEvent(QEvent *e)
{
    // Activating another window saves the typed text, so work elsewhere sees the current screen.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow())
        saveText();
    QWidget::changeEvent(e);
}

void TfmDisplay::closeEvent(QCloseEvent *e)
{
    // The workspace destroys the window; closing only tells the main window.
    saveText();
    post(MsgClosed, 0, 0);
    e->ignore();
}
