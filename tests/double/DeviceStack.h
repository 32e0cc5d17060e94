#pragma once

#include "tests/double/ControllerDevice.h"
#include "tests/double/ModuleRack.h"
#include "tests/double/PanelDevice.h"
#include "tests/double/ProtectedController.h"
#include "tests/double/ScpDoubleEngine.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace testdouble {

// What the double program serves, put together once for it and for the tests that drive
// the same device in process: a controller of one generation with its modules, behind
// the password guard when there is one, or an operator panel in its place.
class DeviceStack
{
public:
    struct Options {
        int generation = 4;
        int station = 1;
        // The station was chosen: a panel answers any station otherwise.
        bool stationGiven = true;
        // Protects the controller: every operation but the reset asks for it.
        QString password;
        // The modules the controller holds; nullopt: the generation's typical set.
        std::optional<QStringList> modules;
        // A panel model (name or code) in place of the controller.
        QString panel;
    };

    // Every kind the double can be, named: each generation with each of its module sets
    // (ModuleRack::sets) and protected by a password, and each panel.
    struct Kind {
        QString name;
        int generation; // of the controller, or of the panel
        Options options;
    };
    static QList<Kind> everyKind();

    // The panels the double can be, by name.
    static QStringList panelModels();
    // The panel of a model name (any case) or code.
    static std::optional<PanelDevice::Config> panelConfig(const QString &model);

    explicit DeviceStack(const Options &options);
    DeviceStack(const DeviceStack &) = delete;
    DeviceStack &operator=(const DeviceStack &) = delete;

    // Empty, or what is wrong with the options; a stack with an error serves nothing.
    const QString &error() const { return m_error; }

    // Makes `engine` answer as the device: its generation, its station, and its handler,
    // which leaves the `scripted` commands to the engine's scripted replies.
    void attach(ScpDoubleEngine &engine, const QSet<int> &scripted = {});

    ControllerDevice &device() { return m_device; }
    const ModuleRack &rack() const { return m_rack; }
    ModuleRack &rack() { return m_rack; }
    PanelDevice *panel() { return m_panel.get(); }
    const std::optional<PanelDevice::Config> &panelConfig() const { return m_panelConfig; }
    bool guarded() const { return m_guard != nullptr; }

private:
    Options m_options;
    QString m_error;
    ControllerDevice m_device;
    ModuleRack m_rack;
    std::optional<PanelDevice::Config> m_panelConfig;
    std::unique_ptr<PanelDevice> m_panel;
    // The controller answers through an engine of its own, or through the guard's.
    ScpDoubleEngine m_inner;
    std::unique_ptr<ProtectedController> m_guard;
};

} // namespace testdouble
