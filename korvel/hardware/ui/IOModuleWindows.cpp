#include "korvel/hardware/ui/IOModuleWindows.h"

#include "korvel/hardware/ui/ModuleWindows.h"
#include "korvel/hardware/ui/ExpansionWindows.h"
#include "korvel/hardware/ui/TfmKiq161.h"
#include "korvel/hardware/ui/TfmNyf340.h"
#include "korvel/hardware/ui/TfmNyf341.h"
#include "korvel/hardware/ui/TfmZaw84X.h"

#include "support/ui/WindowPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The pages of a module window: as large as their content where there is room, as low
// as a small screen needs, never narrower than the content (no sideways scrolling).
class ModulePages : public QScrollArea
{
public:
    explicit ModulePages(QWidget *content)
    {
        setObjectName(QStringLiteral("ModulePages"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(content);
        // Fields added to the content later change what the window asks for.
        content->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
    QSize sizeHint() const override
    {
        return widget()->sizeHint().expandedTo(widget()->minimumSizeHint()) + QSize(scrollBarRoom(), 0);
    }
    QSize minimumSizeHint() const override
    {
        return QSize(widget()->minimumSizeHint().width() + scrollBarRoom(), kLowest);
    }

private:
    static constexpr int kLowest = 120;
    int scrollBarRoom() const { return verticalScrollBar()->sizeHint().width(); }
};

// At its first showing the window takes the size its content asks for, as far as the
// usable area of its screen (less a usual frame) allows; the pages scroll the rest.
class FirstShowSize : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            // The pages give their whole size only once they are shown: the window is
            // sized right after.
            QPointer<QWidget> w = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, w, [w] {
                if (!w)
                    return;
                if (QScreen *screen = WindowPlacement::screenOf(w)) {
                    // Less a usual frame, and less the offset from the top a window
                    // manager may give a window it places after this size is set.
                    const QSize room = screen->availableGeometry().size() - QSize(8, 34 + 32);
                    w->resize(w->sizeHint().boundedTo(room).expandedTo(w->minimumSizeHint()));
                    WindowPlacement::keepOnScreen(w);
                }
            });
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void InstallIOModuleWindows()
{
    using ModuleWindows::Bus;
    using ModuleWindows::Request;
    for (int id : {148, 150})
        ModuleWindows::Register(Bus::R4NG3, id, [](const Request &r) {
            return TfmZaw84X::Create(r.owner, r.slot, r.station, r.port, r.gii);
        });
    const auto nyf340 = [](const Request &r) { return TfmNyf340::Create(r.owner, r.slot, r.station, r.port, r.gii); };
    ModuleWindows::Register(Bus::R4N, 208, nyf340);
    ModuleWindows::Register(Bus::R4NG3, 208, nyf340);
    ModuleWindows::Register(Bus::R4NG3, 210, nyf340);
    const auto nyf341 = [](const Request &r) { return TfmNyf341::Create(r.owner, r.slot, r.station, r.port, r.gii); };
    ModuleWindows::Register(Bus::R4N, 212, nyf341);
    ModuleWindows::Register(Bus::R4NG3, 212, nyf341);
    ModuleWindows::Register(Bus::R4NG3, 214, nyf341);
    ModuleWindows::Register(Bus::R4NG3, 96, [](const Request &r) {
        return TfmKiq161::Create(r.owner, r.slot, r.station, r.port, r.gii);
    });
    InstallExpansionModuleWindows();
}

void LayOutModuleWindow(QDialog &window, QWidget *pages, QWidget *buttons, std::span<QLabel *> panels)
{
    auto *bar = new QStatusBar;
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    const int widths[] = {100, 120, 150};
    for (size_t i = 0; i < panels.size(); ++i) {
        panels[i] = new QLabel;
        panels[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panels[i]->setMinimumWidth(i < 3 ? widths[i] : 30);
        bar->addWidget(panels[i], i == panels.size() - 1 ? 1 : 0);
    }
    // The last panel carries a failure's cause, which may be longer than the window is
    // wide: it wraps instead of being cut.
    if (!panels.empty())
        panels.back()->setWordWrap(true);
    auto *v = new QVBoxLayout(&window);
    v->addWidget(new ModulePages(pages), 1);
    v->addWidget(buttons);
    v->addWidget(bar);
    window.installEventFilter(new FirstShowSize(&window));
    // A module window opens again where the user left the last one of its kind.
    WindowPlacement::reopenWhereLeft(&window);
}
