/*
 * Brings a project descriptor of an older version up to the current layout. Run reads the body and
 * hands it to Convert, which builds a record in the scratch buffer: version 100 goes through a
 * version-110 body, 110 is unpacked field by field, and later versions are read directly. A loop
 * then applies the changes due from the starting version on. Besides the record, steps can rewrite
 * the work ladder program, copy a text into the work folder and move the id counter on. A failing
 * step leaves the previous Result in place.
 */
#include "korvel/project/MigrateDescriptor.h"

#include "korvel/project/TPlcDb.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace od = OldDescriptor;

namespace {

// Copies `n` bytes between buffers at the given offsets (both checked by the callers'
// fixed layouts).
void copyBytes(QByteArray &to, int toAt, const QByteArray &from, int fromAt, int n)
{
    std::memcpy(to.data() + toAt, from.constData() + fromAt, size_t(n));
}

template <std::size_t N>
void copyToField(std::array<char, N> &field, const QByteArray &from, int at)
{
    std::memcpy(field.data(), from.constData() + at, N);
}

double dateAt(const QByteArray &b, int at)
{
    LeReader in(b, at);
    return in.f64();
}

// A version-110 module record moved into a module record of a rack: the first four
// words, the name, the channel count (limited to the 32 records carried), the I/O
// address and the first 32 channel records.
void moveModule(const QByteArray &v110, int index, ModuleConfigStruct &m)
{
    // Records lie back to back, so record 1 starts at 508 + 1320 = 1828. The reader moves forward
    // from there, which makes the order of the reads below part of the layout.
    const int at = od::V110Modules + od::V110ModuleSize * index;
    LeReader in(v110, at);
    // Cleared first, so that whatever the old record does not carry has its default even if the
    // target was in use before.
    m = ModuleConfigStruct();
    m.code = in.i32();
    m.kind = in.i32();
    m.status = in.i32();
    m.slot = in.i32();
    in.read(m.name.data(), ModuleConfigStruct::NameSize);
    m.channelCount = std::clamp<int32_t>(in.i32(), 0, od::V110MaxChannels);
    m.address = in.i32();
    for (int c = 0; c < od::V110MaxChannels; ++c)
        m.channels[size_t(c)].read(in);
}

} // namespace

MigrateDescriptor::MigrateDescriptor(MigrationContext context)
    : m_ctx(std::move(context))
{
}

MigrateDescriptor::~MigrateDescriptor() = default;

// The reference is to a buffer that is reused: the next successful conversion swaps it out for
// scratch, and the conversion after that writes over it. Copy the record if it must last longer.
const AppConfigStruct &MigrateDescriptor::Result() const
{
    static const AppConfigStruct empty;
    return m_current ? *m_current : empty;
}

// Versions 111 to 127 share one body size, which is why the loop in Convert can change their
// values in place. Versions 101 to 109 and the current 128 give -1.
qint64 MigrateDescriptor::BodySize(int version)
{
    if (version == 100)
        return od::V100Size;
    if (version == 110)
        return od::V110Size;
    if (version >= 111 && version <= 127)
        return od::CurrentSize;
    return -1;
}

int MigrateDescriptor::show(int id) const
{
    return m_ctx.showMessage ? m_ctx.showMessage(id) : ShowMessageId(id);
}

int MigrateDescriptor::Run(TFileMannager &file, int version)
{
    const qint64 size = BodySize(version);
    if (size < 0)
        return ErrNoFilter;
    m_body.resize(size);
    // A read error is returned as it is, and Convert is not reached.
    const int status = file.Read(m_body.data(), size);
    if (status != 0)
        return status;
    return Convert(version, m_body);
}

int MigrateDescriptor::Convert(int version, const QByteArray &body)
{
    const qint64 size = BodySize(version);
    if (size < 0)
        return ErrNoFilter;
    // The exact length is required because the steps read at fixed offsets without checking the
    // size again.
    if (body.size() != size)
        return FileError::DefaultBase + FileError::ShortRecord;

    // Every step works on scratch buffers; the result is kept only when all succeed.
    // Each path below sets the whole scratch record before the steps: the body read
    // whole, or cleared by the step from 110.
    if (!m_scratch)
        m_scratch = std::make_unique<AppConfigStruct>();
    AppConfigStruct *const rec = m_scratch.get();
    int status = 0;
    // The two early steps change the layout itself and need separate buffers. Each sets the
    // version by hand, so that the loop below starts at 111.
    if (version == 100) {
        QByteArray v110;
        status = step100to110(body, v110);
        if (status != 0)
            return status;
        version = 110;
        status = step110to111(v110, *rec);
        if (status != 0)
            return status;
        version = 111;
    } else if (version == 110) {
        status = step110to111(body, *rec);
        if (status != 0)
            return status;
        version = 111;
    } else {
        // The body has the record's size, so it is read whole, in place.
        LeReader in(body);
        rec->read(in);
        // One of the two numbers above 2511 is enough: a project created by an earlier program but
        // last saved by a later one is repaired too.
        if (version == 124
            && (rec->createdWith > 2511 || rec->savedWith > 2511))
            repairFifo124(*rec);
    }

    // Each case makes the change that leads from its version to the next, and versions without a
    // case pass through. A body of version 120, for example, is altered only at 127, while one of
    // 112 also goes through the ladder step at 113.
    for (; version < AppConfigStruct::FileType; ++version) {
        switch (version) {
        case 111:
            // The byte at body offset 186568.
            rec->setupData[size_t(186568 - 186224)] = 0;
            break;
        case 112:
            // The project gets the documentation template as its text; a failed copy
            // leaves the project without one.
            if (!m_ctx.docTemplate.isEmpty())
                platform::FilePaths::copyWhole(m_ctx.docTemplate, m_ctx.workDir + QStringLiteral("KORVEL_WP.TXT"));
            break;
        case 113:
            status = step113to114(*rec);
            if (status != 0)
                return status;
            break;
        case 114:
            // This comes after the last step that can fail, so a failed conversion uses up no id.
            // Without a counter the record keeps the id it has.
            if (m_ctx.programSeed) {
                // Ids stay within 1..65535, the 16 bits the controllers keep.
                rec->projectId = ProjectIds::FromSeed(*m_ctx.programSeed);
                *m_ctx.programSeed = ProjectIds::FromSeed(*m_ctx.programSeed + 1);
            }
            break;
        case 118:
            // Whatever older bodies hold in these places is replaced: all 16 permission bits are
            // set and both passwords become empty.
            rec->permissionMask = 0xFFFF;
            rec->projectPassword.fill(0);
            rec->appPassword.fill(0);
            break;
        case 119:
            // Uses the code as the earlier steps left it: an old model 201 was turned into 200 by
            // step110to111, so its number becomes 200 as well.
            rec->ctrl.modelNumber = rec->ctrl.modelCode;
            break;
        case 127:
            // Taken on the last step, so that files of version 127 get it as well.
            rec->pidScanMs = 200;
            rec->setupWord = 0;
            break;
        default:
            break;
        }
    }
    // The former result becomes the next scratch buffer. After the first success that is null, so
    // the second conversion allocates once more and later ones reuse the two records.
    std::swap(m_current, m_scratch);
    return 0;
}

// Files of version 124 written by program versions above 2511 hold the FIFO
// configuration packed (113 bytes: int32, int32, byte, then the four 26-byte records);
// the current layout puts a padding byte before the records and two after them.
void MigrateDescriptor::repairFifo124(AppConfigStruct &rec)
{
    constexpr int PackedSize = 113;
    constexpr int RecordSize = 26;
    // A copy by value, since the fill below clears the very array the packed bytes come from.
    const auto packed = rec.ctrl.fifoConfig;
    auto &fifo = rec.ctrl.fifoConfig;
    fifo.fill(0);
    std::memcpy(fifo.data(), packed.data(), 9);
    // Each record moves up by one byte: record 0 from 9 to 10, record 3 from 87 to 88, where it
    // ends before byte 114. Byte 9 and the bytes behind the records stay zero from the fill.
    for (int n = 0; n < 4; ++n)
        std::memcpy(fifo.data() + 10 + RecordSize * n, packed.data() + 9 + RecordSize * n, RecordSize);
    static_assert(9 + 4 * RecordSize == PackedSize);
}

int MigrateDescriptor::step100to110(const QByteArray &v100, QByteArray &v110)
{
    // The zero fill matters, because fields not copied below, such as the load date, are read by
    // step110to111 as they stand here.
    v110 = QByteArray(od::V110Size, '\0');
    copyBytes(v110, od::Name, v100, od::Name, 32);
    copyBytes(v110, od::Description, v100, od::Description, 256);
    copyBytes(v110, od::Responsible, v100, od::Responsible, 64);
    copyBytes(v110, od::Company, v100, od::Company, 64);
    copyBytes(v110, od::Version, v100, od::Version, 4);   // version and revision
    // The converter writes the time of the conversion where the load date stands: the
    // project was never compiled nor loaded, so it shows no such date.
    copyBytes(v110, od::Created, v100, od::Created, 8);
    copyBytes(v110, od::CreatedWith, v100, od::CreatedWith, 4);
    copyBytes(v110, od::NodeAddress, v100, od::NodeAddress, 4);
    copyBytes(v110, od::Allocation, v100, od::Allocation, 2 * AppConfigStruct::AllocationWords);
    copyBytes(v110, od::ModelCode, v100, od::ModelCode, 4);
    LeWriter(v110).setF64(od::LastChange, AppConfigStruct::now());
    LeWriter w(v110);
    w.setI32(od::SavedWith, AppConfigStruct::ProgramVersion);
    const LeReader in(v100);
    w.setI32(od::V110TimerResolution, in.i32At(od::V100TimerResolution));
    w.setI32(od::V110AnalogScan, in.i32At(od::V100AnalogScan));

    // A model outside this list ends the step before any module is looked at.
    const int32_t model = in.i32At(od::ModelCode);
    int32_t hint = 0;
    switch (model) {
    case 200: hint = 8; break;
    case 201: hint = 22; break;
    case 202: case 600: hint = 5; break;
    case 300: case 500: case 501: hint = 2; break;
    default: return ErrUnknownController;
    }
    w.setI32(od::RackHint, hint);

    int32_t count = in.i32At(od::V100ModuleCount);
    // Checked before the loop, which uses the count to index the old records.
    if (count < 0 || count > od::V100MaxModules)
        return ErrTooManyModules;

    // Models 500 and 501 lose the second record of the old list: the records behind
    // it move down by one and the moved one takes slot 1.
    QByteArray modules = v100.mid(od::V100Modules, od::V100ModuleSize * od::V100MaxModules);
    // With records A, B and C the list becomes A and C, the count 2 and C's slot 1; with two
    // records only A is left. The zero record appended keeps the buffer at its full length. All
    // this works on a copy, so the caller's body is unchanged.
    if ((model == 500 || model == 501) && count >= 2) {
        modules.remove(od::V100ModuleSize, od::V100ModuleSize);
        modules.append(od::V100ModuleSize, '\0');
        --count;
        if (count >= 2)
            LeWriter(modules).setI32(od::V100ModuleSize + od::V100ModuleSlot, 1);
    }

    if (!m_ctx.plcDb)
        return TPlcDb::ErrModuleTableAccess;
    w.setI32(od::V110ModuleCount, count);
    const LeReader mods(modules);
    for (int i = 0; i < count; ++i) {
        const int from = od::V100ModuleSize * i;
        int32_t code = 0;
        // Only the code, slot and I/O address are taken from the old record. The code is
        // translated first, and the name, kind, status and channels then follow from the database
        // entry of the new code. A failure for one module ends the whole step.
        int status = TPlcDb::ConvertOldModuleCode(mods.i32At(from + od::V100ModuleCode), code);
        if (status != 0)
            return status;
        ModuleSpecStruct spec;
        status = m_ctx.plcDb->ReadModuleSpec(code, spec);
        if (status != 0)
            return status;
        int32_t kind = 0;
        status = TPlcDb::ModuleKindCode(spec.Kind, kind);
        if (status != 0)
            return status;

        ModuleConfigStruct m;
        m.code = code;
        m.kind = kind;
        m.status = spec.Status;
        m.slot = mods.i32At(from + od::V100ModuleSlot);
        m.address = mods.i32At(from + od::V100ModuleAddress);
        m.setModuleName(spec.Name);
        m.channelCount = std::clamp<int32_t>(spec.ChannelCount, 0, od::V110MaxChannels);
        for (int t = 0; t < m.channelCount; ++t) {
            ChannelSpecStruct ch;
            status = m_ctx.plcDb->ReadChannelSpec(spec.ChannelKinds[size_t(t)], ch);
            if (status != 0)
                return status;
            int32_t chKind = 0;
            status = TPlcDb::ChannelKindCode(ch.Name, chKind);
            if (status != 0)
                return status;
            ChannelConfigStruct &c = m.channels[size_t(t)];
            c.kind = chKind;
            c.setText(ch.ShortText);
            // Bit t of the mask belongs to channel t: a mask of 5 marks channels 0 and 2 as
            // unavailable.
            c.unavailable = (spec.UnavailableMask >> t) & 1u;
        }
        // The version-110 record is the first V110ModuleSize bytes of the current one.
        QByteArray rec;
        LeWriter rw(rec);
        m.write(rw);
        copyBytes(v110, od::V110Modules + od::V110ModuleSize * i, rec, 0, od::V110ModuleSize);
    }
    return 0;
}

int MigrateDescriptor::step110to111(const QByteArray &v110, AppConfigStruct &out)
{
    const LeReader in(v110);
    // The scratch buffer may still hold an earlier project, whose racks and modules would
    // otherwise remain behind those filled in here.
    out.clear();
    copyToField(out.name, v110, od::Name);
    copyToField(out.description, v110, od::Description);
    copyToField(out.responsible, v110, od::Responsible);
    copyToField(out.company, v110, od::Company);
    out.version = in.i16At(od::Version);
    out.revision = in.i16At(od::Revision);
    out.created = dateAt(v110, od::Created);
    out.lastLoad = dateAt(v110, od::LastLoad);
    out.lastChange = AppConfigStruct::now();
    out.createdWith = in.i32At(od::CreatedWith);
    out.savedWith = AppConfigStruct::ProgramVersion;
    out.nodeAddress = in.i32At(od::NodeAddress);
    {
        // The 13 words are read in sequence from offset 460, so the order of these lines is the
        // layout: nvOffR, the ninth, comes from 460 + 16 = 476.
        LeReader a(v110, od::Allocation);
        out.nvCountR = a.u16();
        out.nvCountM = a.u16();
        out.nvCountD = a.u16();
        out.nvCountX = a.u16();
        out.flCountR = a.u16();
        out.flCountM = a.u16();
        out.flCountD = a.u16();
        out.flWord4 = a.u16();
        out.nvOffR = a.u16();
        out.nvOffM = a.u16();
        out.nvOffD = a.u16();
        out.nvOffX = a.u16();
        out.allocWord488 = a.u16();
    }
    CtrlConfigStruct &cfg = out.ctrl;
    cfg.timerResolution = in.i32At(od::V110TimerResolution);
    cfg.analogScan = in.i32At(od::V110AnalogScan);
    const int32_t model = in.i32At(od::ModelCode);
    cfg.modelCode = model;

    // Without a database the step ends just as it does for a model the database lacks.
    const TCtrlRackSpec *rackSpec = m_ctx.plcDb ? m_ctx.plcDb->FindRack(model) : nullptr;
    if (!rackSpec)
        return ErrUnspecified;
    cfg.prodStatus = rackSpec->ProductionStatus;

    const int32_t count = in.i32At(od::V110ModuleCount);
    // Keeps moveModule inside the body: 24 records end at 508 + 24 * 1320 = 32188 of its 32352
    // bytes.
    if (count < 0 || count > od::V110MaxModules)
        return ErrTooManyModules;

    // Puts all modules into rack 0 in list order. The limits are stored apart from the rack's own
    // size: model 200 may have 2 racks and 22 slots, yet gets one rack of 8 slots here.
    auto singleRack = [&](int maxRacks, int maxSlots, int slotTotal) {
        if (count > RackConfigStruct::MaxModules)
            return ErrTooManyModules;
        cfg.maxRacks = maxRacks;
        cfg.maxSlots = maxSlots;
        cfg.rackCount = 1;
        RackConfigStruct &rack = cfg.racks[0];
        rack.code = model;
        rack.slotCount = slotTotal;
        rack.moduleCount = count;
        for (int i = 0; i < count; ++i)
            moveModule(v110, i, rack.modules[size_t(i)]);
        return 0;
    };

    switch (model) {
    case 200:
        return singleRack(2, 22, 8);
    case 202:
        return singleRack(1, 5, 5);
    // Model 201 becomes a model 200 with two racks of 8 and 14 slots. The old list numbers the
    // slots across both, so slot 7 stays in rack 0 and slot 10 becomes slot 2 of rack 1.
    case 201: {
        cfg.modelCode = 200;
        cfg.maxRacks = 2;
        cfg.maxSlots = 22;
        cfg.rackCount = 2;
        RackConfigStruct &r0 = cfg.racks[0];
        RackConfigStruct &r1 = cfg.racks[1];
        r0.code = 200;
        r0.slotCount = 8;
        r1.code = 201;
        r1.slotCount = 14;
        for (int i = 0; i < count; ++i) {
            // The slot stands behind code, kind and status, three int32 values. It is read ahead
            // of the move because it decides which rack takes the record.
            const int32_t slot = in.i32At(od::V110Modules + od::V110ModuleSize * i + 12);
            RackConfigStruct &rack = slot <= 7 ? r0 : r1;
            if (rack.moduleCount >= RackConfigStruct::MaxModules)
                return ErrTooManyModules;
            ModuleConfigStruct &m = rack.modules[size_t(rack.moduleCount++)];
            moveModule(v110, i, m);
            // Must follow moveModule, which sets the slot from the old record.
            if (slot > 7)
                m.slot -= 8;
        }
        return 0;
    }
    case 500:
    case 501:
        cfg.analogScan = -1;
        return singleRack(1, 2, 2);
    case 600: {
        // Rack 0 holds the first two modules; every further module is a rack of its
        // own with one slot.
        cfg.analogScan = -1;
        cfg.maxSlots = 5;
        // Five modules give four racks: modules 0 and 1 share rack 0, and modules 2, 3 and 4 fill
        // racks 1, 2 and 3. The count is checked before it is used to index the racks.
        const int racks = count <= 2 ? 1 : count - 1;
        if (racks > CtrlConfigStruct::MaxRacks)
            return ErrRackCount;
        cfg.rackCount = racks;
        RackConfigStruct &r0 = cfg.racks[0];
        r0.code = model;
        r0.slotCount = 2;
        r0.moduleCount = std::min<int32_t>(count, 2);
        for (int i = 0; i < r0.moduleCount; ++i)
            moveModule(v110, i, r0.modules[size_t(i)]);
        for (int i = 2; i < count; ++i) {
            RackConfigStruct &rack = cfg.racks[size_t(i - 1)];
            rack.code = model;
            rack.slotCount = 1;
            rack.moduleCount = 1;
            moveModule(v110, i, rack.modules[0]);
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Clears servo and step motor modules from the racks, then takes their elements out of the work
// ladder program. The program is loaded even when no such module was found, since elements may
// stand there without one, so a failed load fails the conversion in either case.
int MigrateDescriptor::step113to114(AppConfigStruct &rec)
{
    bool servo = false;
    bool step = false;
    CtrlConfigStruct &cfg = rec.ctrl;
    for (int r = 0; r < cfg.usedRacks(); ++r) {
        RackConfigStruct &rack = cfg.racks[size_t(r)];
        // The loop goes by slots, not by moduleCount, and the clamp keeps a stored slot count from
        // leading past the module array.
        const int slotTotal = std::clamp<int32_t>(rack.slotCount, 0, RackConfigStruct::MaxModules);
        for (int m = 0; m < slotTotal; ++m) {
            ModuleConfigStruct &mod = rack.modules[size_t(m)];
            if (mod.kind == KindServoMotor || mod.kind == KindStepMotor) {
                (mod.kind == KindServoMotor ? servo : step) = true;
                mod = ModuleConfigStruct();
            }
        }
    }

    const QString ladderPath = platform::FilePaths::resolveNoCase(m_ctx.workDir + QStringLiteral("KORVEL_WP.LBF"));
    if (!m_ladder)
        m_ladder = std::make_unique<TBaseLadderProg>(m_ctx.headerTexts);
    TBaseLadderProg *const prog = m_ladder.get();
    prog->SetModified(false);
    int status = prog->LoadFromFile(ladderPath);
    if (status != 0)
        return status;

    auto removeAll = [prog](int code) {
        bool found = false;
        int line = 0;
        int column = -1;
        while (prog->FindElement(line, column, code) == 0) {
            found = true;
            prog->DeleteElement(line, column);
            prog->DeleteElement(line, column);
        }
        return found;
    };
    // The call stands to the left of || so that it runs even when the flag is already set. The
    // other way round, a module found in the racks would leave its elements in the program.
    servo = removeAll(ElementServo) || servo;
    step = removeAll(ElementStep) || step;

    if (servo)
        show(MsgServoRemoved);
    if (step)
        show(MsgStepRemoved);
    // The file is written only if a module or an element was found, and the result of saving then
    // becomes the result of the step.
    if (servo || step)
        status = prog->Save(ladderPath);
    return status;
}
