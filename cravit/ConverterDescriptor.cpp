/*
 * Fills the Korvel controller configuration from a loaded legacy project and saves it.
 * BuildDescriptor empties the old module data, chooses the controller model, refuses projects or
 * names that cannot be stored, and then adds the modules and copies the settings. Each occupied
 * slot passes through CatalogueCode, which gives the catalogue number, and AddModule, which fills
 * a module record from the controller database. Specifications already read are kept in two maps
 * shared by these methods until the next ClearModules. WriteDescriptor only saves, so it belongs
 * after a BuildDescriptor that returned 0.
 */
#include "cravit/TCravitConverter.h"

#include "cravit/CravitTexts.h"
#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/MigrateDescriptor.h"
#include "korvel/project/TPlcDb.h"
#include "platform/Cp1252.h"
#include "support/Texts.h"

#include <algorithm>

int TCravitConverter::CatalogueCode(int legacyCode, int32_t &catalogue)
{
    catalogue = 0;
    if (legacyCode < 0 || legacyCode > 255)
        return ErrNoCatalogueCode;
    // The upper four bits choose the module and the lower four are ignored: 115 is 0x73, so 7
    // gives 1283001. The groups 6, 10, 11, 13, 14 and 15 have no entry and are refused, with the
    // catalogue number left at 0.
    switch (legacyCode >> 4) {
    case 0: catalogue = 1209001; break;
    case 1: catalogue = 1213001; break;
    case 2: catalogue = 1217001; break;
    case 3: catalogue = 1230001; break;
    case 4: catalogue = 1260001; break;
    case 5: catalogue = 1240001; break;
    case 7: catalogue = 1283001; break;
    case 8: catalogue = 1280001; break;
    case 9: catalogue = 1285002; break;
    case 12: catalogue = 1285004; break;
    default: return ErrNoCatalogueCode;
    }
    return 0;
}

void TCravitConverter::ClearModules()
{
    // Dropping the kept specifications makes the next build read them from the database again.
    m_moduleSpecs.clear();
    m_channelSpecs.clear();
    V10xx_AppConfigStruct &d = m_access->Controller();
    d.model = 0;
    d.moduleCount = 0;
    for (V10xxModuleRecord &m : d.modules)
        m.clearModule();
}

// Fills the record at recordIndex but does not raise the module count; the caller does that after
// a return of 0, so a record left half filled by an error is not counted.
int TCravitConverter::AddModule(int32_t catalogueCode, int position, int slotByte, int recordIndex)
{
    if (recordIndex < 0 || recordIndex >= V10xx_AppConfigStruct::MaxModules)
        return MigrateDescriptor::ErrTooManyModules;
    if (!m_plcDb)
        return TPlcDb::ErrModuleTableAccess;
    int32_t looked = 0;
    // The specification is looked up under the converted code, while the record further down keeps
    // the code it was given.
    TPlcDb::ConvertOldModuleCode(catalogueCode, looked);
    auto module = m_moduleSpecs.find(looked);
    if (module == m_moduleSpecs.end()) {
        ModuleSpecStruct read;
        if (const int status = m_plcDb->ReadModuleSpec(looked, read); status != 0)
            return status;
        // Only a successful read is kept, so a failed one is tried again the next time the module
        // occurs.
        module = m_moduleSpecs.emplace(looked, std::move(read)).first;
    }
    const ModuleSpecStruct &spec = module->second;
    int status = 0;

    V10xxModuleRecord &m = m_access->Controller().modules[size_t(recordIndex)];
    m.code = catalogueCode;
    int32_t kind = 0;
    TPlcDb::ModuleKindCode(spec.Kind, kind);
    m.kind = kind;
    m.position = position;
    m.name = spec.Name;
    m.slotByte = slotByte;
    // A negative count from the database becomes 0, which gives a module without channels.
    m.channelCount = std::max<int32_t>(spec.ChannelCount, 0);
    // The record holds 16 channel entries; the migration takes the channels of a module
    // from the controller database, so the entries of a larger module end there.
    const int stored = std::min<int>(m.channelCount, V10xxModuleRecord::MaxChannels);
    // Runs over all channels, not just the stored ones, so an unknown kind in channel 20 still
    // fails the module. The specification must hold at least as many channel kinds as its channel
    // count says.
    for (int i = 0; i < m.channelCount; ++i) {
        const QString &kindName = spec.ChannelKinds[size_t(i)];
        auto found = m_channelSpecs.find(kindName);
        if (found == m_channelSpecs.end()) {
            ChannelSpecStruct read;
            status = m_plcDb->ReadChannelSpec(kindName, read);
            if (status != 0)
                return status;
            found = m_channelSpecs.emplace(kindName, std::move(read)).first;
        }
        const ChannelSpecStruct &channel = found->second;
        int32_t code = 0;
        status = TPlcDb::ChannelKindCode(channel.Name, code);
        if (status != 0)
            return status;
        if (i < stored)
            m.channels[size_t(i)] = {code, channel.ShortText};
    }
    return 0;
}

int TCravitConverter::BuildDescriptor()
{
    using namespace Legacy;
    ClearModules();
    V10xx_AppConfigStruct &d = m_access->Descriptor();
    const LegacyProject &p = m_project;

    switch (p.family()) {
    case 0: {
        const int cpu = p.word(Hdr::Cpu);
        // The order of the tests matters: 17 and above give 202, 14 to 16 give 200, and anything
        // lower gives 201. A CPU value of 15 therefore means model 200.
        d.model = cpu >= 17 ? 202 : cpu >= 14 ? 200 : 201;
        break;
    }
    case 1: d.model = 300; break;
    case 3: d.model = 500; break;
    default: d.model = 0; break;
    }
    // A project of model 300 is not converted, and one of another family would be written
    // with no controller model, which Korvel cannot open: both are refused naming the
    // project file and its family.
    if (d.model == 300 || d.model == 0) {
        // Noted before the return, so that the message can name the file and the family; both
        // cases share one return code.
        noteFailure(InputFilePath(QStringLiteral("PJT")), LoadText(CravitText::FamilyNotOpened).arg(p.family()));
        return ErrModel300;
    }

    // The project name field holds Windows-1252 text: a character outside it would be
    // stored as another, so the name is refused with the characters it cannot hold.
    {
        QString outside;
        const QString name = OutputName();
        for (qsizetype i = 0; i < name.size(); ++i) {
            // A surrogate pair is one character in two units. It is taken whole, so the message
            // shows it intact, and it is always refused because the code page has no such
            // characters.
            const qsizetype width = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
            if (width == 2 || !platform::Cp1252::canEncode(name.at(i).unicode())) {
                const QString c = name.mid(i, width);
                // Lists each refused character once, however often the name repeats it.
                if (!outside.contains(c))
                    outside += c;
            }
            i += width - 1;
        }
        if (!outside.isEmpty()) {
            noteFailure(QString(), LoadText(CravitText::NameNotCp1252).arg(outside));
            return -1;
        }
    }
    // The project name field holds 31 characters: a longer output name is refused, not
    // cut into the name of another project.
    if (platform::Cp1252::encode(OutputName()).size() > V10xx_AppConfigStruct::NameSize - 1) {
        noteFailure(QString(), LoadText(CravitText::NameTooLong).arg(OutputName()));
        return -1;
    }

    if (d.model == 500) {
        // Model 500 gets a fixed set of three modules; the project's slots are not read for it.
        const struct {
            int32_t code;
            int position;
        } modules[] = {{9510001, 0}, {9510001, 1}, {9530001, 2}};
        for (const auto &m : modules) {
            const int status = AddModule(m.code, m.position, 0, d.moduleCount);
            if (status != 0)
                return status;
            ++d.moduleCount;
        }
    } else {
        // Empty slots take no record, so records are packed while the position keeps the slot
        // number: with only slots 0 and 3 filled, records 0 and 1 hold positions 0 and 3.
        for (int s = 0; s < SlotCount; ++s) {
            const int word = p.slotWord(s);
            if (word == EmptySlot)
                continue;
            int32_t catalogue = 0;
            if (CatalogueCode(word, catalogue) != 0) {
                // The project file, the slot and the code name the module, as the code's
                // name alone does not.
                FailedModuleCode = word;
                noteFailure(InputFilePath(QStringLiteral("PJT")),
                            LoadText(CravitText::ModuleInSlot).arg(s).arg(word).arg(LegacyModuleName(word)));
                return ErrNoCatalogueCode;
            }
            if (d.moduleCount >= V10xx_AppConfigStruct::MaxModules)
                return MigrateDescriptor::ErrTooManyModules;
            const int status = AddModule(catalogue, s, p.byte(Hdr::SlotBytes + s), d.moduleCount);
            if (status != 0)
                return status;
            ++d.moduleCount;
        }
    }

    const int options = p.uword(Hdr::Options);
    // Two neighbouring fields of three bits, each 0 to 7: bits 5 to 7 and bits 8 to 10. Options of
    // 672 (0x2A0) give 5 for the timer bits and 2 for the analog bits.
    d.timerBits = (options >> 5) & 7;
    d.analogBits = (options >> 8) & 7;
    d.nodeAddress = p.byte(Hdr::NodeAddress);
    d.allocation[0] = p.uword(Hdr::A1);
    d.allocation[1] = p.uword(Hdr::A2);
    d.allocation[2] = p.uword(Hdr::A3);
    d.allocation[4] = p.uword(Hdr::B1);
    d.allocation[5] = p.uword(Hdr::B2);
    d.allocation[6] = p.uword(Hdr::B3);
    d.allocation[12] = 1;
    d.version = 1;
    d.revision = 0;
    d.name = OutputName();
    // The placeholders speak the program's language, as Korvel's own defaults do.
    d.description = LoadText(CravitText::DescriptionText).arg(InputName());
    d.responsible = LoadText(CravitText::ResponsibleText);
    d.company = LoadText(CravitText::CompanyText);
    // Read once, so that the three dates are exactly equal.
    const double now = AppConfigStruct::now();
    d.thirdDate = now;
    d.firstDate = now;
    d.saveDate = now;
    // Only the top bit is set; the cast is needed because the value does not fit a positive 32-bit
    // integer.
    d.createdWith = int32_t(0x80000000u);
    d.savedWith = 0;
    return 0;
}

// Saves whatever the descriptor holds at the time and passes the status on. A build that failed
// may have left it partly filled, so its result must be checked first.
int TCravitConverter::WriteDescriptor(const QString &path)
{
    return m_access->SaveDescriptor(path);
}
