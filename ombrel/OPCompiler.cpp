/*
 * Turns the open project into the byte image a panel loads, and wraps such an image in a code
 * file. The compiler takes the panel's identity from a port or from its caller, and a failed
 * identification stays in m_status and blocks later builds. BuildImage checks firmware, model and
 * numbering, lets ImageSize compute the exact length, then has FillImage run the part writers one
 * after another over a single ImageWriter. Parts refer to each other by 16-bit offsets, left as
 * zero words first and patched once the target's place is known. ImageSize and the writers must
 * therefore change together.
 */
#include "ombrel/OPCompiler.h"

#include "comm/DeviceRecords.h"
#include "comm/ScpStatus.h"
#include "comm/TCodeGeneration.h"
#include "comm/TCodeLoader.h"
#include "comm/TMplComPort.h"
#include "ombrel/ActionRef.h"
#include "ombrel/OPActions.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPField.h"
#include "ombrel/OPKeyboard.h"
#include "ombrel/OPModel.h"
#include "ombrel/OPProject.h"
#include "ombrel/OPScreens.h"
#include "ombrel/OPTags.h"
#include "ombrel/OPTextLists.h"
#include "ombrel/PanelModelTable.h"
#include "platform/Cp1252.h"
#include "support/ByteBuffer.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace {

// What a one-byte reference holds when it points at nothing. Macros are stored as number | 0xC0,
// so macro 63 gives this same value; see referencesMacro63.
constexpr int kNoByte = 0xFF;

// Writes into a buffer of fixed size; a write past its end is refused and remembered.
class ImageWriter
{
public:
    // Keeps a reference to the caller's buffer, which must outlive the writer and already have its
    // final size, since nothing here grows it.
    explicit ImageWriter(QByteArray &buffer) : m_buf(buffer) {}

    // All sequential writes end here, so this one bounds check covers them. A refused write leaves
    // the length where it was, and the overflow flag is never cleared, so callers can write on and
    // ask once at the end.
    void put(const void *data, qsizetype n)
    {
        if (n < 0 || m_len + n > m_buf.size()) {
            m_overflow = true;
            return;
        }
        std::memcpy(m_buf.data() + m_len, data, size_t(n));
        m_len += n;
    }
    // Keeps the low 8 bits: -1 is stored as 0xFF and 256 as 0.
    void u8(int v)
    {
        const char c = char(v & 0xFF);
        put(&c, 1);
    }
    // Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12.
    void u16(int v)
    {
        const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
        put(b, 2);
    }
    // Narrows to single precision and stores the bits low byte first, so 1.0 becomes 00 00 80 3F.
    void f32(double v)
    {
        const float f = float(v);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        const char b[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
        put(b, 4);
    }
    // A zero or negative count writes nothing.
    void zeros(qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i)
            u8(0);
    }
    // A 16-bit word at an already written place.
    void patch16(qsizetype at, int v)
    {
        // Both bytes must lie in the part already written; a patch ahead of the write position
        // would be overwritten by later writes, so it counts as an overflow.
        if (at < 0 || at + 2 > m_len) {
            m_overflow = true;
            return;
        }
        m_buf[at] = char(v & 0xFF);
        m_buf[at + 1] = char((v >> 8) & 0xFF);
    }
    // The running length as the image stores offsets: its low 16 bits.
    int here() const { return int(m_len & 0xFFFF); }
    // The full length, for positions to patch later and for the final size; here() would wrap,
    // giving 10 at byte 65546.
    qsizetype length() const { return m_len; }
    bool overflow() const { return m_overflow; }

private:
    QByteArray &m_buf;
    qsizetype m_len = 0;
    bool m_overflow = false;
};

// The project's counts and lookups the size and the filling share.
struct ProjectView {
    TOPBase *base = nullptr;
    TOPModel *model = nullptr;
    // The image refers to a tag by this position, so writeTags must write the tags in the order of
    // the list below.
    QHash<int32_t, int> tagIndex; // tag id -> position in the flat tag order
    QList<TOPTag *> tags;
    int groups = 0;
    int lines = 0, columns = 0, keys = 0;

    // Takes a snapshot of counts and tags, so a view is valid only while the project stays
    // unchanged. ImageSize, CheckNumbering and FillImage each build their own.
    explicit ProjectView(TOPBase *b) : base(b), model(b->Model())
    {
        TOPTags *t = base->Tags();
        groups = t->Count();
        for (int g = 0; g < t->Count(); ++g) {
            const TCustomDList *group = t->ListAt(g);
            if (!group)
                continue;
            // Children that are not tags are skipped and take no position. Positions run on across
            // groups: with 3 tags in the first group, the second group starts at 3.
            for (int i = 0; i < group->Count(); ++i)
                if (auto *tag = dynamic_cast<TOPTag *>(group->ItemAt(i))) {
                    tagIndex.insert(tag->Id, int(tags.size()));
                    tags.append(tag);
                }
        }
        lines = model->Lines();
        columns = model->Columns();
        // The clamp keeps a model's key count within what the keyboard holds, as key numbers up to
        // this count are passed to its accessors.
        keys = std::clamp(model->FunctionKeys(), 0, TOPKeyboard::Keys);
    }
    // Lines and columns that a screen buffer of the stored text can hold.
    bool displaySane() const
    {
        // Lines and columns are stored in one byte each, hence 255. The product bounds how much of
        // a screen's text buffer is copied.
        return lines >= 0 && lines <= 255 && columns >= 0 && columns <= 255
               && lines * columns <= TOPScreen::TextSize;
    }
    // An unknown tag id gives 0xFFFF, the word for no tag, and does not fail the build by itself.
    int tag(int32_t id) const { return tagIndex.value(id, 0xFFFF); }
    // One byte for both kinds of action: a command gives its position, a macro its number | 0xC0,
    // so macro 5 becomes 0xC5. A missing one gives kNoByte.
    int action(int32_t ref) const
    {
        const int i = base->ActionIndex(ref);
        return i < 0 ? kNoByte : i;
    }
    int screenNumber(int32_t id) const
    {
        const int n = base->Screens()->IndexOfId(id);
        return n < 0 ? kNoByte : n;
    }
    int commandPosition(int32_t id) const
    {
        const int n = base->Commands()->IndexOfId(id);
        return n < 0 ? kNoByte : n;
    }
    int screenCount() const { return base->Screens()->Count(); }
    int macroCount() const { return base->Macros()->Count(); }
    int listCount() const { return base->TextLists()->Count(); }
    TOPScreen *screen(int identifier) const { return dynamic_cast<TOPScreen *>(base->Screens()->GetList(identifier)); }
    TOPMacro *macro(int number) const { return base->Macros()->MacroOfNumber(number); }
    TOPTextList *list(int position) const { return dynamic_cast<TOPTextList *>(base->TextLists()->ItemAt(position)); }
    // ImageSize and the writers both take counts through this clamp and the next one, so a damaged
    // count cannot make the computed size and the written bytes differ.
    static int entries(const TOPTextList *l) { return std::clamp(l->EntryCount(), 0, TOPTextList::MaxEntries); }
    static int macroEntries(const TOPMacro *m) { return std::clamp(m->EntryCount(), 0, TOPMacro::MaxEntries); }
};

// Both the size calculation and writeStrings encode through here, because lengths must be counted
// in encoded bytes and not in QString characters.
QByteArray textBytes(const QString &text)
{
    return platform::Cp1252::encode(text);
}

// Writes one command as its code followed by parameters whose layout depends on the code. Tag
// parameters become positions and action parameters one-byte references. A code without a layout
// sets `status` unless an earlier failure is already there.
void writeCommand(ImageWriter &w, const ProjectView &v, const TOPCommand *c, int &status)
{
    const int code = c->Code();
    auto p = [c](int i) { return c->Param(i); };
    auto tag = [&](int i) { w.u16(v.tag(p(i))); };
    // A direct operand is stored as the number itself, otherwise as the tag's position. Both take
    // the same two bytes, so the code or a flag in the record has to tell them apart.
    auto directOrTag = [&](int i) { w.u16(c->IsDirect(i) ? p(i) : v.tag(p(i))); };
    const qsizetype start = w.length();
    switch (code) {
    // The second parameter counts from 1 in the project and from 0 in the image.
    case 16: w.u8(code); w.u8(v.screenNumber(p(0))); w.u8(p(1) - 1); break;
    case 17: w.u8(code); tag(0); break;
    case 18: w.u8(code); break;
    case 19:
        w.u8(code);
        w.u8(p(0));
        // The screen number is present only when the first parameter is 0; otherwise the padding
        // fills its place.
        if (p(0) == 0)
            w.u8(v.screenNumber(p(1)));
        break;
    case 24: w.u8(code); w.u8(p(0)); break;
    case 32: w.u8(code); tag(0); w.f32(c->Value()); break;
    case 33: w.u8(code); tag(0); tag(1); w.f32(c->Value()); break;
    case 34:
    case 35: w.u8(code); tag(0); tag(1); break;
    // 64 added to the first parameter marks the third one as a direct value.
    case 36: w.u8(code); w.u8(p(0) + (c->IsDirect(2) ? 64 : 0)); tag(1); directOrTag(2); tag(3); break;
    case 37: case 38: case 39: case 40: case 41: case 42: case 43:
        // The direct form has a code of its own, 68 higher: 37 becomes 105 and 43 becomes 111.
        w.u8(c->IsDirect(1) ? code + 68 : code); tag(0); directOrTag(1); tag(2); break;
    case 48:
    case 49: w.u8(code); w.u8(v.action(p(0))); tag(1); w.u8(v.action(p(2))); break;
    // The last parameter is stored in units of 100, so 1500 is written as 15 and a remainder below
    // 100 is dropped.
    case 64: w.u8(code); w.u8(p(0)); w.u8(p(1)); w.u8(v.action(p(2))); w.u8(p(3)); w.u16(p(4) / 100); break;
    case 78:
    case 79: w.u8(code); tag(0); break;
    case 80: w.u8(code); w.u8(p(0)); w.u8(p(1)); break;
    case 82: w.u8(code); w.u8(p(0)); w.u8(p(1)); w.u8(p(2) / 100); break;
    case 84: case 85: case 88: case 97: case 98: w.u8(code); break;
    case 86: w.u8(code); w.u8(p(0)); w.u8(p(1)); w.u8(p(2)); w.u8(p(3) / 100); break;
    // The direct form uses code 104, just below the range 105 to 111 of the direct forms above.
    case 87: w.u8(c->IsDirect(1) ? 104 : code); tag(0); directOrTag(1); break;
    case 96:
    case 100: w.u8(code); tag(0); break;
    case 99: w.u8(code); w.u8(p(0)); break;
    default:
        w.u8(code);
        if (status == 0)
            status = CompilerStatus::InvalidCommand;
        break;
    }
    // Nine bytes a record, the parameters padded with zeros.
    w.zeros(9 - (w.length() - start));
}

// Writes the 21 bytes of one field: 11 of settings and references, then 10 of format mask.
// ImageSize multiplies by the same 21.
void writeField(ImageWriter &w, const ProjectView &v, const TOPField *f, int &status)
{
    const int type = f->FieldType();
    const bool edit = f->Get(TOPField::EditOffset) != 0;
    w.u8(f->Line());
    w.u8(f->Column());
    w.u8(f->Width());
    // Packs four settings into one byte: the type in the low three bits, the write level from bit
    // 3, editing in bit 6 and refresh in bit 7. An editable field of type 1 and level 2 gives 1 +
    // 16 + 64 = 81.
    w.u8(type + f->Get(TOPField::WriteLevelOffset) * 8 + (edit ? 0x40 : 0)
         + (f->Get(TOPField::RefreshOffset) ? 0x80 : 0));
    // Source and base matter for integers alone; source 1 with base 2 gives 1 + 8 = 9. Other types
    // leave these bits zero.
    int b4 = type == FieldTypes::Integer ? f->Get(TOPField::SourceOffset) + f->Get(TOPField::BaseOffset) * 4 : 0;
    // Automatic editing counts only on an editable field, so a leftover setting on a read-only one
    // is not written.
    if (edit && f->Get(TOPField::AutoEditOffset))
        b4 |= 0x80;
    w.u8(b4);
    w.u16(f->Get(TOPField::MaskOffset));
    w.u8(f->Get(TOPField::ShiftOffset));
    w.u8(v.action(f->Get(TOPField::ChangeActionOffset)));
    const int32_t tagId = f->Get(TOPField::TagOffset);
    // A date and time field stores the tag's variable number instead of its position. There is no
    // value here to stand for a missing tag, so that fails the build, while other types store
    // 0xFFFF.
    if (type == FieldTypes::DateTime) {
        const TOPTag *tag = v.base->Tags()->FindTag(tagId);
        if (!tag && status == 0)
            status = CompilerStatus::ItemNotFound;
        w.u16(tag ? tag->Variable() : 0);
    } else {
        w.u16(v.tag(tagId));
    }
    QByteArray mask;
    QString sample;
    f->Format(mask, sample);
    // Cuts or pads the mask to exactly ten bytes, so the put below never reads past its end.
    mask.resize(10, '\0');
    w.put(mask.constData(), 10);
}

// Macro 63 would be stored as 63 | 0xC0 = 0xFF, the same byte as no action, so a reference to it
// would be lost in the image. This walk looks for such references in the model, the keys, the
// screens, their fields and the commands.
bool referencesMacro63(const ProjectView &v)
{
    const TOPMacro *last = v.macro(63);
    if (!last)
        return false;
    const int32_t ref = last->Id; // a macro reference: bit 31 clear
    auto is = [ref](int32_t r) { return r == ref; };
    TOPBase *b = v.base;
    if (is(b->Model()->InitialAction()))
        return true;
    // Only the keys the model has are looked at, since writeKeyboard writes no others.
    for (int k = 0; k < v.keys; ++k)
        if (is(b->Keyboard()->PressAction(k)) || is(b->Keyboard()->ReleaseAction(k)))
            return true;
    for (int s = 0; s < b->Screens()->Count(); ++s) {
        const TOPScreen *screen = b->Screens()->ScreenAt(s);
        for (int a = TOPScreen::OpenAction; a <= TOPScreen::PrevFieldAction; ++a)
            if (is(screen->ActionAt(a)))
                return true;
        for (int i = 0; i < screen->Count(); ++i)
            if (auto *f = dynamic_cast<const TOPField *>(screen->ItemAt(i)))
                if (is(f->Get(TOPField::ChangeActionOffset)))
                    return true;
    }
    for (int i = 0; i < b->Commands()->Count(); ++i) {
        const TOPCommand *c = b->Commands()->CommandAt(i);
        // These parameter positions mirror the ones writeCommand passes to action(). A new command
        // with an action parameter has to be added in both places.
        if ((c->Code() == 48 || c->Code() == 49) && (is(c->Param(0)) || is(c->Param(2))))
            return true;
        if (c->Code() == 64 && is(c->Param(2)))
            return true;
    }
    return false;
}

} // namespace

// Returns the port's status, or -1 without a port. `generation` is 0 unless the read succeeded, so
// no caller sees a value left from before.
int ReadPanelGeneration(TMplComPort *port, int station, int &generation)
{
    generation = 0;
    if (!port)
        return -1;
    // The port's generation read: a station that does not know the status probe is of
    // the first generation, one that does not know the description of the second.
    PlcIdentStruct ident;
    const int r = port->ReadDeviceGeneration(station, ident);
    if (r == 0)
        generation = ident.generation;
    return r;
}

// Talks to the panel while constructing: with a port it identifies the station at once, and a
// failure is kept in m_status instead of being thrown. The setup buffers get their full size first
// because identify() reads into them.
TOPCompiler::TOPCompiler(TOPBase &workspace, TMplComPort *port, int station, int environmentVersion)
    : m_port(port)
    , m_station(station)
    , m_base(&workspace)
    , m_loader(std::make_unique<TCodeLoader>(port, environmentVersion))
    , m_giiSetup(GIISetup::RecordSize, '\0')
    , m_giiiSetup(SetupBase::Size, '\0')
    , m_giiiDescription(DeviceDesc::Size, '\0')
{
    if (m_port)
        identify();
}

// For compiling without a connected panel: the caller states the identity, and the loader gets no
// port.
TOPCompiler::TOPCompiler(const PanelIdentity &identity, TOPBase &workspace)
    : m_base(&workspace)
    , m_loader(std::make_unique<TCodeLoader>(nullptr, EnvironmentVersion))
    , m_identity(identity)
{
}

TOPCompiler::~TOPCompiler() = default;

// Fills m_identity from the station. The second generation has everything in its setup; the third
// spreads it over a setup and a description, and both must be read. Each failed read returns early
// with its status in m_status.
void TOPCompiler::identify()
{
    int generation = 0;
    m_status = ReadPanelGeneration(m_port, m_station, generation);
    if (m_status != 0)
        return;
    m_identity.generation = generation;
    if (generation == TMplComPort::GenerationGII) {
        m_status = m_loader->ReadGIISetup(m_station, m_giiSetup);
        if (m_status != 0)
            return;
        const LeReader r(m_giiSetup);
        m_identity.modelCode = uint8_t(m_giiSetup.at(GIISetup::ModelCode));
        m_identity.firmwareType = r.u16At(GIISetup::FirmwareType);
        m_identity.firmwareVersion = r.u16At(GIISetup::FirmwareVersion);
        m_identity.idA = uint8_t(m_giiSetup.at(24));
        m_identity.idB = uint8_t(m_giiSetup.at(25));
    } else if (generation == TMplComPort::GenerationGIII) {
        m_status = m_loader->ReadGIIISetup(m_station, m_giiiSetup);
        if (m_status == 0)
            m_status = m_loader->ReadGIIIDescription(m_station, m_giiiDescription);
        if (m_status != 0)
            return;
        const LeReader d(m_giiiDescription);
        const LeReader s(m_giiiSetup);
        m_identity.modelCode = uint8_t(m_giiiDescription.at(DeviceDesc::ModelCode));
        m_identity.firmwareType = d.u16At(DeviceDesc::FirmwareType);
        m_identity.firmwareVersion = d.u16At(DeviceDesc::FirmwareVersion);
        m_identity.idA = uint8_t(m_giiiSetup.at(10));
        m_identity.idB = s.u16At(11);
    } else {
        // First-generation and dual-port stations are no panels of this environment;
        // nothing of them is identified, so nothing may be compiled for them.
        m_status = CompilerStatus::UnsupportedPanel;
    }
}

// Adds up the bytes FillImage will write, part by part. The 55 are the 29 header bytes and the 26
// configuration bytes before the line count. The next terms are the tables with their count bytes,
// the first also holding lines and columns, and the last is the keyboard at three bytes a key.
qint64 TOPCompiler::ImageSize() const
{
    const ProjectView v(base());
    const qint64 S = v.screenCount(), M = v.macroCount(), L = v.listCount(), K = v.keys;
    qint64 size = 55 + (2 * S + 3) + (2 * M + 1) + (2 * L + 1) + (3 * K + 1);
    qint64 strings = 0;
    for (int i = 0; i < L; ++i) {
        const TOPTextList *l = v.list(i);
        if (!l)
            continue;
        const int n = ProjectView::entries(l);
        // One count byte, a value and a string offset of two bytes each per entry, and the default
        // text's offset: 2 entries take 11 bytes.
        size += 4 * n + 3;
        // The extra byte per string is its terminating zero.
        for (int k = 0; k < n; ++k)
            strings += textBytes(l->Text(k)).size() + 1;
        strings += textBytes(l->DefaultText()).size() + 1;
    }
    // Per tag, six bytes of address, type, variable, quantity and scale flag, then four 4-byte
    // floats.
    size += 22 * qint64(v.tags.size());
    const qint64 cells = qint64(v.lines) * v.columns;
    // The walk stops at the first identifier no screen carries, as the filling does.
    for (int id = 0; id < S; ++id) {
        const TOPScreen *s = v.screen(id);
        if (!s)
            break;
        // Each screen takes its text cells, nine bytes of settings and count, and 21 bytes per
        // field. With 4 lines of 20 columns and 3 fields that is 80 + 9 + 63 = 152.
        size += 21 * qint64(s->Count()) + cells + 9;
    }
    size += 9 * qint64(base()->Commands()->Count());
    for (int n = 0; n < M; ++n)
        if (const TOPMacro *m = v.macro(n))
            size += ProjectView::macroEntries(m) + 1;
    return size + strings;
}

// Screens and macros are placed in their tables by number, so the numbers must run from 0 without
// a gap. Three screens numbered 0, 1 and 3 fail at 2 with ItemNotFound.
int TOPCompiler::CheckNumbering() const
{
    const ProjectView v(base());
    for (int id = 0; id < v.screenCount(); ++id)
        if (!v.screen(id))
            return CompilerStatus::ItemNotFound;
    for (int n = 0; n < v.macroCount(); ++n)
        if (!v.macro(n))
            return CompilerStatus::ItemNotFound;
    if (referencesMacro63(v))
        return CompilerStatus::Macro63Referenced;
    return 0;
}

// Returns the finished image, or null with the reason in `status`. The compiler keeps ownership,
// and the pointer is good until the next build, which drops the old image first, even if it then
// fails.
const QByteArray *TOPCompiler::BuildImage(int &status, int &length)
{
    length = 0;
    const QDateTime now = Clock();
    m_image.reset();
    status = m_status;
    if (status != 0)
        return nullptr;
    TOPBase *b = base();
    const PanelModels::Row &range = PanelModels::Of(m_identity.modelCode);
    const int version = m_identity.firmwareVersion;
    // These three checks do not stop at the first failure: a later one replaces the status, so a
    // wrong model is reported in preference to a firmware out of range.
    if (version > range.firmwareHigh)
        status = CompilerStatus::FirmwareTooNew;
    if (version < range.firmwareLow)
        status = CompilerStatus::FirmwareTooOld;
    if (b->Model()->Code() != m_identity.modelCode)
        status = CompilerStatus::OtherModel;
    if (status != 0)
        return nullptr;
    status = CheckNumbering();
    if (status != 0)
        return nullptr;
    const ProjectView v(b);
    const qint64 size = ImageSize();
    // Checked before allocating and filling: the size is still 64-bit here and is narrowed to int
    // below.
    if (!v.displaySane() || size > MaxImageSize) {
        status = CompilerStatus::SizeMismatch;
        return nullptr;
    }
    auto image = std::make_unique<QByteArray>(int(size), '\0');
    // Has to be set before filling, because the header is stamped with it.
    m_compileTime = now;
    status = FillImage(image.get(), length);
    // Catches a writer that produced fewer bytes than ImageSize counted; one that produced more
    // has already overflowed inside FillImage.
    if (status == 0 && length != size)
        status = CompilerStatus::SizeMismatch;
    if (status != 0)
        return nullptr;
    // Recorded only after a complete build, so a failed one leaves the project's record as it was.
    b->Project()->Record().setI32(TOPProject::CompiledVersionOffset, EnvironmentVersion);
    m_image = std::move(image);
    return m_image.get();
}

namespace {

// The places the configuration part leaves for offsets and tables that later parts fill.
struct ImagePlaces {
    qsizetype tagOffsetAt = 0;
    qsizetype commandOffsetAt = 0;
    qsizetype keyboardAt = 0;
    qsizetype screenTable = 0;
    qsizetype macroTable = 0;
    qsizetype listTable = 0;
    int screens = 0, macros = 0, lists = 0;
    // The string offsets of every list, filled when the strings are written.
    QList<QList<qsizetype>> stringPlaces;
};

// Writes 29 bytes: two words, versions, the time of compiling, the program number, eight bytes of
// project name and a closing word. The first and last words stay zero until FillImage knows the
// checksum and the configuration's length.
void writeHeader(ImageWriter &w, const TOPProject *project, const QDateTime &t, int fw)
{
    w.u16(0);
    w.u16(0);
    // Splits the firmware number into three bytes: 1234 gives 1, 2 and 34.
    w.u8(fw / 1000);
    w.u8((fw % 1000) / 100);
    w.u8(fw % 100);
    w.u8(1);
    w.u8(9);
    w.u8(10);
    w.u8(t.date().day());
    w.u8(t.date().month());
    w.u16(t.date().year());
    w.u8(t.time().hour());
    w.u8(t.time().minute());
    w.u8(t.time().second());
    w.u16(project->ProgramNumber());
    w.put(project->Record().bytes().constData() + TOPProject::ProjectNameOffset, 8);
    w.u16(0);
    w.patch16(2, TOPCompiler::HeaderSize);
}

// The model's settings and the offset words and tables of the configuration part, up to
// the screen table; the macro and list tables follow it.
ImagePlaces writeConfiguration(ImageWriter &w, const ProjectView &v)
{
    const TOPModel *model = v.model;
    ImagePlaces at;
    // Protocol in the high four bits and its mode in bit 3: protocol 2 with mode 1 gives 40.
    w.u8(model->Protocol() * 16 + model->ProtocolMode() * 8);
    w.u8(uint8_t(model->Record().bytes().at(276)));
    w.u8(v.action(model->InitialAction()));
    // 0xFFFF stands for a clock that is not used.
    w.u16(model->UseClock() ? model->ClockMemory() : 0xFFFF);
    for (int level = 0; level < 4; ++level)
        w.u16(model->Logout(level));
    w.u16(int(v.tags.size()));
    at.tagOffsetAt = w.length();
    w.u16(0);
    w.u8(v.base->Commands()->Count());
    at.commandOffsetAt = w.length();
    w.u16(0);
    const qsizetype macroTableAt = w.length();
    w.u16(0);
    const qsizetype listTableAt = w.length();
    w.u16(0);
    at.keyboardAt = w.length();
    w.u16(0);
    w.u8(v.lines);
    w.u8(v.columns);
    at.screens = v.screenCount();
    w.u8(at.screens);
    at.screenTable = w.length();
    // Table slots start as zero and are patched when each screen is written; writing the table now
    // fixes the places of all that follows.
    w.zeros(2 * qsizetype(at.screens));

    at.macros = v.macroCount();
    w.patch16(macroTableAt, w.here());
    w.u8(at.macros);
    at.macroTable = w.length();
    w.zeros(2 * qsizetype(at.macros));

    at.lists = v.listCount();
    w.patch16(listTableAt, w.here());
    w.u8(at.lists);
    at.listTable = w.length();
    w.zeros(2 * qsizetype(at.lists));
    return at;
}

// Every list's values, with a place for each string's offset and one for the default text's.
void writeListValues(ImageWriter &w, const ProjectView &v, ImagePlaces &at)
{
    // Must run before writeStrings, which indexes these lists to find the offset words it patches.
    at.stringPlaces = QList<QList<qsizetype>>(at.lists);
    for (int i = 0; i < at.lists; ++i) {
        w.patch16(at.listTable + 2 * i, w.here());
        const TOPTextList *l = v.list(i);
        const int n = l ? ProjectView::entries(l) : 0;
        w.u8(n);
        for (int k = 0; k < n; ++k) {
            w.u16(l->Value(k));
            at.stringPlaces[i].append(w.length());
            w.u16(0);
        }
        at.stringPlaces[i].append(w.length());
        w.u16(0);
    }
}

void writeKeyboard(ImageWriter &w, const ProjectView &v, const ImagePlaces &at)
{
    // The offset counts from the start of the image, header included, like the other patched
    // offsets.
    w.patch16(at.keyboardAt, w.here());
    w.u8(v.keys);
    const TOPKeyboard *keyboard = v.base->Keyboard();
    for (int k = 0; k < v.keys; ++k) {
        w.u8(keyboard->Level(k));
        w.u8(v.action(keyboard->PressAction(k)));
        w.u8(v.action(keyboard->ReleaseAction(k)));
    }
}

void writeTags(ImageWriter &w, const ProjectView &v, const ImagePlaces &at)
{
    // Without tag groups the offset keeps its zero.
    if (v.groups > 0)
        w.patch16(at.tagOffsetAt, w.here());
    for (const TOPTag *tag : v.tags) {
        const ItemRecord &r = tag->Record();
        w.u8(tag->Address());
        w.u8(tag->TagType());
        w.u16(tag->Variable());
        w.u8(r.i32(TOPTag::QuantityOffset));
        w.u8(tag->UseScale() ? 1 : 0);
        w.f32(r.f64(TOPTag::SourceMinOffset));
        w.f32(r.f64(TOPTag::SourceMaxOffset));
        w.f32(r.f64(TOPTag::EngMinOffset));
        w.f32(r.f64(TOPTag::EngMaxOffset));
    }
}

// Screens by identifier, up to the first identifier no screen carries; 0 or the status of
// the first field that cannot be written.
int writeScreens(ImageWriter &w, const ProjectView &v, const ImagePlaces &at)
{
    int status = 0;
    const qsizetype cells = qsizetype(v.lines) * v.columns;
    for (int id = 0; id < at.screens && status == 0; ++id) {
        const TOPScreen *s = v.screen(id);
        if (!s)
            break;
        w.patch16(at.screenTable + 2 * id, w.here());
        const QByteArray &rec = s->Record().bytes();
        // Copies the text cells straight from the screen's record; the minimum keeps the read
        // inside the text buffer even if the display's size is larger.
        w.put(rec.constData() + TOPScreen::TextOffset, std::min<qsizetype>(cells, TOPScreen::TextSize));
        w.u8(0);
        // Refresh time is stored in units of 100 in one byte, so 500 becomes 5.
        w.u8(s->RefreshTime() / 100);
        w.u8(s->AccessLevel());
        w.u8(v.action(s->ActionAt(TOPScreen::RefreshAction)));
        w.u8(v.action(s->ActionAt(TOPScreen::OpenAction)));
        w.u8(v.action(s->ActionAt(TOPScreen::CloseAction)));
        w.u8(v.action(s->ActionAt(TOPScreen::PrevFieldAction)));
        w.u8(v.action(s->ActionAt(TOPScreen::NextFieldAction)));
        w.u8(s->Count());
        for (int i = 0; i < s->Count() && status == 0; ++i) {
            const auto *f = dynamic_cast<const TOPField *>(s->ItemAt(i));
            if (f)
                writeField(w, v, f, status);
            else
                w.zeros(21);
        }
    }
    return status;
}

// Writes in list order, which is the position that action bytes and macro entries refer to. Stops
// after the first command that cannot be written and returns its status.
int writeCommands(ImageWriter &w, const ProjectView &v, const ImagePlaces &at)
{
    int status = 0;
    const TOPCommands *commands = v.base->Commands();
    w.patch16(at.commandOffsetAt, w.here());
    for (int i = 0; i < commands->Count() && status == 0; ++i)
        writeCommand(w, v, commands->CommandAt(i), status);
    return status;
}

// Macros by number.
void writeMacros(ImageWriter &w, const ProjectView &v, const ImagePlaces &at)
{
    for (int n = 0; n < at.macros; ++n) {
        const TOPMacro *m = v.macro(n);
        if (!m)
            continue;
        w.patch16(at.macroTable + 2 * n, w.here());
        const int count = ProjectView::macroEntries(m);
        w.u8(count);
        // An entry is the position of its command as one byte, 0xFF when the command no longer
        // exists.
        for (int i = 0; i < count; ++i)
            w.u8(v.commandPosition(m->Entry(i)));
    }
}

void writeStrings(ImageWriter &w, const ProjectView &v, const ImagePlaces &at)
{
    for (int i = 0; i < at.lists; ++i) {
        const TOPTextList *l = v.list(i);
        if (!l)
            continue;
        const int n = ProjectView::entries(l);
        // Runs one step past the entries: k == n is the default text, whose place was appended
        // last.
        for (int k = 0; k <= n; ++k) {
            w.patch16(at.stringPlaces[i][k], w.here());
            const QByteArray text = textBytes(k < n ? l->Text(k) : l->DefaultText());
            w.put(text.constData(), text.size());
            w.u8(0);
        }
    }
}

} // namespace

// Writes the image into a buffer that already has the size from ImageSize. The order of the calls
// is the layout itself and must match the places they hand on. `length` is also set when a screen
// or command fails, to show how far the writing got.
int TOPCompiler::FillImage(QByteArray *buffer, int &length) const
{
    length = 0;
    if (!buffer)
        return CompilerStatus::NoBuffer;
    const ProjectView v(base());
    ImageWriter w(*buffer);

    writeHeader(w, v.base->Project(), m_compileTime.isValid() ? m_compileTime : Clock(), m_identity.firmwareVersion);
    ImagePlaces at = writeConfiguration(w, v);
    writeListValues(w, v, at);
    writeKeyboard(w, v, at);
    // Closes the configuration part: the header's last word, at byte 27, gets the length written
    // so far without the header.
    w.patch16(27, w.here() - HeaderSize);

    writeTags(w, v, at);
    int status = writeScreens(w, v, at);
    if (status == 0)
        status = writeCommands(w, v, at);
    if (status != 0) {
        length = int(w.length());
        return status;
    }
    writeMacros(w, v, at);
    writeStrings(w, v, at);

    length = int(w.length());
    if (w.overflow())
        return CompilerStatus::SizeMismatch;
    if (length >= HeaderSize) {
        // Comes last because it covers the header words patched above. It sums from byte 2 on,
        // leaving out the two bytes it is stored in.
        const uint16_t sum = SetupBaseChecksum(*buffer, 2, HeaderSize - 2);
        (*buffer)[0] = char(sum & 0xFF);
        (*buffer)[1] = char(sum >> 8);
    }
    return 0;
}

// Builds an image of the header's size alone, 0xFE followed by 0xFF bytes. It needs no project
// checks, just an identified panel, and replaces any image built before.
const QByteArray *TOPCompiler::BuildEmptyImage(int &status, int &length)
{
    status = m_status;
    length = 0;
    if (status != 0)
        return nullptr;
    m_image = std::make_unique<QByteArray>(HeaderSize, char(0xFF));
    (*m_image)[0] = char(0xFE);
    length = HeaderSize;
    return m_image.get();
}

// Stores the image as a single flash block, together with the identity of the panel it was built
// for. Refuses with the stored status when the identification failed.
int TOPCompiler::WriteProgramFile(const QString &path, const QByteArray &image, uint32_t loadAddress,
                                  int length) const
{
    if (m_status != 0)
        return m_status;
    CodeFileHeader header;
    header.environmentId = EnvironmentId;
    header.environmentVersion = EnvironmentVersion;
    header.deviceModel = m_identity.modelCode;
    header.firmwareType = m_identity.firmwareType;
    header.firmwareVersion = m_identity.firmwareVersion;
    header.reserved24 = m_identity.idA;
    header.deviceVariant = m_identity.idB;
    header.blockCount = 1;
    // The block never claims more bytes than the image has: a length of 500 with a 300-byte image
    // writes 300, and a negative one writes none.
    const int n = std::clamp(length, 0, int(image.size()));
    header.blocks[0].loadAddress = int32_t(loadAddress);
    header.blocks[0].length = n;
    header.blocks[0].typeFlags = CodeBlockDescriptor::FlashBlock;
    return TCodeGeneration().WriteCodeFile(path, header, image.left(n), 0, QStringLiteral("Data/Code Binary File"));
}
