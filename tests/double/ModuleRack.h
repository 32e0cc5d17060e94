#pragma once

#include "tests/double/ExpansionBusDouble.h"
#include "tests/double/ModuleBusDouble.h"
#include "tests/double/SioUnitDouble.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace testdouble {

class ControllerDevice;
class OperandAnimator;

// The modules a controller double holds, by name, with the contents their windows read:
// the unit on a first-generation controller's remote-I/O port (giw590, giw360, qah870),
// the expansion bus of a compact controller (KYV170 bus of generations 2 and 3: wiq170,
// yub550, qav560, qah870; KYV19X bus of generation 4: wiq19x, yub550, qav560) and the
// I/O rack of an R4N (generation 3: nyf340, nyf341, kej360, woq380 beside the ZAW840
// processor module) or an R4N_G3 (generation 4: kiq161, nyf340..nyf343, kej360, woq380
// beside the ZAW841). Naming a rack module makes the double that rack's controller.
// install() writes the module list of the device's description base (or the processor
// module's slot table) and answers the modules' requests through the device's service
// extension.
class ModuleRack
{
public:
    // A typical set for the generation: one GIW590, or QAV560 and YUB550 on the expansion bus.
    static QStringList defaults(int generation);
    // The names a generation takes.
    static QStringList names(int generation);
    // Sets a generation can hold that between them reach every module: none, the
    // typical set, each unit alone or the bus modules two by two, and the whole rack.
    static QList<QStringList> sets(int generation);

    // Installs `modules` (an empty list: none); an empty string, or what is wrong with
    // the list. Call before the device serves.
    QString install(ControllerDevice &device, const QStringList &modules);

    // The modules' inputs follow the controller's field once it has moved (a step of the
    // animation or a held input): the digital inputs of a bus module read the points
    // its window names (QAV560 I8..I15, YUB550 I8..I11, WIQ170 and WIQ19X I0..I7), and
    // the analog channels (QAV560 E0, YUB550 E0..E7, the GIW590's four inputs) ramp up
    // and down with the animation's steps over their full scale, the YUB550's PT100
    // channels E1 and E3 between 20.0 and 40.0 oC.
    void follow(const OperandAnimator &animator);
    // The controller points the modules' digital inputs read, in the order of the list.
    QList<int> inputPoints() const;

    // The modules installed, in the order of the controller's list.
    QStringList installed() const { return m_installed; }
    // The device model code install() set (0: unchanged).
    int modelCode() const { return m_modelCode; }
    ExpansionBusDouble &expansionBus() { return m_expansion; }
    ModuleBusDouble &moduleBus() { return m_bus; }
    SioUnitDouble *unit() { return m_unit.get(); }

private:
    std::optional<ScpReply> answer(const QByteArray &request);
    QString installUnit(const QStringList &modules);
    QString installExpansion(ControllerDevice &device, const QStringList &modules);
    QString installKyv19x(ControllerDevice &device, const QStringList &modules);
    QString installRack(ControllerDevice &device, const QStringList &modules);

    // What follow() moves of one module: its I/O data (of a unit on either bus, or the
    // I/O-data registers of a KYV19X slot), the word of its digital inputs and its
    // analog words.
    struct Channel {
        int at, low, high;
    };
    struct Animated {
        SioUnitDouble *unit = nullptr;
        int slot = -1;
        int inputsAt = -1; // none
        int firstPoint = 0, points = 0;
        QList<Channel> channels;
    };
    void animate(const QString &name, SioUnitDouble *unit, int slot);
    void writeWord(const Animated &a, int at, int value);

    enum class Kind { None, Unit, Kyv170, Kyv19x, Rack };
    Kind m_kind = Kind::None;
    int m_modelCode = 0;
    QStringList m_installed;
    QList<Animated> m_animated;
    std::unique_ptr<SioUnitDouble> m_unit; // first generation, or a QAH870 on the KYV170 bus
    ExpansionBusDouble m_expansion;
    ModuleBusDouble m_bus;
};

} // namespace testdouble
