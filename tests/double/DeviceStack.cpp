/*
 * Builds the served device from the options and links it to an engine. The constructor checks the
 * options and sets up either a panel or a controller with its rack, the latter attached to the
 * inner engine or wrapped by the guard. attach() then installs one handler that picks the route
 * for each request: scripted commands go back to the engine, the rest to the panel, the guard or
 * the inner engine. Check error() after construction, since a failed stack installs no handler.
 */
#include "tests/double/DeviceStack.h"

#include "platform/Cp1252.h"
#include "support/PasswordHash.h"

namespace testdouble {

namespace {

// Handed to the guard as the set of operations it lets through without the password.
constexpr uint16_t kResetOnly = 0x0001; // the operation free without the password

// The operator panels the double can be: model code, name, firmware type and a firmware
// version in the range the panel editor accepts for the model.
struct PanelModel {
    int code;
    const char *name;
    int firmwareType;
    int firmwareVersion;
};
constexpr PanelModel kPanels[] = {
    {50, "VOJ930", 31, 2600}, {49, "VOJ440", 31, 2600},   {51, "YOKT990_MMI", 31, 1100}, {17, "KYV170", 10, 1800},
    {19, "eKYV170", 10, 1800}, {21, "YOKT990_PLC", 10, 1200}, {22, "KYV19X", 12, 1200},
};

} // namespace

// For each generation this lists one kind per module set, then one with a password, and the panels
// follow at the end. The password kind leaves its modules at nullopt, so the constructor gives it
// the default set.
QList<DeviceStack::Kind> DeviceStack::everyKind()
{
    QList<Kind> out;
    for (int g = 1; g <= 4; ++g) {
        for (const QStringList &set : ModuleRack::sets(g)) {
            const QString modules = set.isEmpty() ? QStringLiteral("none") : set.join(QLatin1Char(','));
            out.append({QStringLiteral("generation %1, modules %2").arg(g).arg(modules), g,
                        Options {g, 1, true, {}, set, {}}});
        }
        out.append({QStringLiteral("generation %1, password").arg(g), g, Options {g, 1, true, QStringLiteral("SENHA"), std::nullopt, {}}});
    }
    for (const PanelModel &m : kPanels) {
        // The result is dereferenced unchecked: the name comes from kPanels, the table
        // panelConfig() searches, so a match is certain.
        const auto config = panelConfig(QString::fromLatin1(m.name));
        out.append({QStringLiteral("panel %1").arg(QLatin1String(m.name)), config->generation,
                    Options {config->generation, 1, false, {}, {}, QString::fromLatin1(m.name)}});
    }
    return out;
}

QStringList DeviceStack::panelModels()
{
    QStringList out;
    for (const PanelModel &m : kPanels)
        out << QString::fromLatin1(m.name);
    return out;
}

std::optional<PanelDevice::Config> DeviceStack::panelConfig(const QString &model)
{
    // Text that parses wholly as a number is matched against the codes only, other text against
    // the names only. Both "22" and "kyv19x" find the KYV19X.
    bool numeric = false;
    const int code = model.toInt(&numeric);
    for (const PanelModel &m : kPanels) {
        if (numeric ? m.code != code : model.compare(QLatin1String(m.name), Qt::CaseInsensitive) != 0)
            continue;
        // Firmware type 12 selects the Gen4 base and the other types Gen2; the model's own numbers
        // then replace those of the base. Code 22 has type 12 and so becomes a Gen4 panel.
        PanelDevice::Config c = m.firmwareType == 12 ? PanelDevice::Gen4() : PanelDevice::Gen2();
        c.model = m.code;
        c.firmwareType = m.firmwareType;
        c.firmwareVersion = m.firmwareVersion;
        return c;
    }
    return std::nullopt;
}

DeviceStack::DeviceStack(const Options &options)
    : m_options(options)
    , m_device(options.generation, options.station)
{
    if (!options.panel.isEmpty()) {
        m_panelConfig = panelConfig(options.panel);
        if (!m_panelConfig) {
            m_error = QStringLiteral("bad --panel %1 (%2)").arg(options.panel, panelModels().join(QStringLiteral(", ")));
            return;
        }
        if (!options.password.isEmpty()) {
            m_error = QStringLiteral("--password protects a controller, not a panel");
            return;
        }
        m_panel = std::make_unique<PanelDevice>(*m_panelConfig);
        return;
    }
    // An empty module list is not the same as nullopt: the empty list installs no modules, while
    // nullopt installs the generation's defaults.
    if (const QString e = m_rack.install(m_device, options.modules.value_or(ModuleRack::defaults(options.generation)));
        !e.isEmpty()) {
        m_error = QStringLiteral("bad --modules: %1").arg(e);
        return;
    }
    // A controller's password is set through Korvel, whose password fields take letters in
    // upper case: the hash it holds is the upper-case password's.
    if (!options.password.isEmpty())
        m_guard = std::make_unique<ProtectedController>(
            m_device, m_inner, PasswordHashBytes(platform::Cp1252::encode(options.password.toUpper())), kResetOnly);
    else
        m_device.attach(m_inner);
}

void DeviceStack::attach(ScpDoubleEngine &engine, const QSet<int> &scripted)
{
    engine.setStation(m_options.station);
    // The generation comes from the panel's configuration when there is one, because the one in
    // the options describes the controller.
    engine.setGeneration(m_panelConfig ? m_panelConfig->generation : m_options.generation);
    // A panel project's model brings its own default station.
    if (m_panel && !m_options.stationGiven)
        engine.setStation(-1);
    if (!m_error.isEmpty())
        return;
    // The handler holds a pointer to this stack and its own copy of the scripted set, so the stack
    // must outlive the engine's use of the handler.
    engine.setHandler([this, scripted](const ScpRequest &r) -> std::optional<ScpReply> {
        if (scripted.contains(r.command))
            return std::nullopt;
        if (m_panel)
            return m_panel->answer(r);
        // The guard answers what it keeps and passes the rest to the controller's engine.
        if (m_guard)
            return m_guard->answer(r);
        return replyOf(m_inner.answer(r.frame, r.client));
    });
    if (!m_panel)
        engine.setClientGone([this](uint64_t client) { m_device.clientGone(client); });
}

} // namespace testdouble
