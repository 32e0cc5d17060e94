#include "ombrel/OPBase.h"

#include "ombrel/ActionRef.h"
#include "ombrel/OPActions.h"
#include "ombrel/OPField.h"
#include "ombrel/OPKeyboard.h"
#include "ombrel/OPModel.h"
#include "ombrel/OPPreferences.h"
#include "ombrel/OPProject.h"
#include "ombrel/OPScreens.h"
#include "ombrel/OPTags.h"
#include "ombrel/OPTextLists.h"
#include "ombrel/PanelModelTable.h"
#include "ombrel/TGlobEnv.h"
#include "ombrel/CheckLine.h"
#include "ombrel/ItemFind.h"
#include "platform/FilePaths.h"
#include "platform/MessageEvent.h"
#include "support/TIniDataBase.h"
#include "support/Texts.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

constexpr int kAskConvertedSave = 40303;
constexpr int kAskReplace = 40304;
constexpr int kOldConstants = 40305;

// Command codes of files before format 1100, by their old code 1..21.
constexpr int kOldCommandCodes[22] = {0,  16, 18, 24, 32, 33, 34, 35, 49, 48, 80,
                                      82, 86, 84, 85, 96, 97, 98, 64, 78, 79, 17};

} // namespace

namespace {
// Each workspace, and each Close, takes a new session: a copy made before it is from
// another project as far as a paste can tell.
int32_t g_lastSession = 0;
} // namespace

TOPBase::TOPBase(ombrel::TGlobEnv *env)
    : m_ownEnv(env ? nullptr : std::make_unique<ombrel::TGlobEnv>())
    , m_env(env ? env : m_ownEnv.get())
    , m_session(++g_lastSession)
{
    m_template.productName = LoadText(50007);
    m_template.version = FormatCText(LoadText(55246), {1, 9, 10}).replace(QStringLiteral("%c"), QStringLiteral(" "));
    m_template.releaseDate = LoadText(50009);
    m_template.title = LoadText(50005);
    m_template.maker = LoadText(50004);
    for (int level = 0; level <= 4; ++level)
        m_accessLevels << LoadText(41410 + level);

    auto notifier = [this](TCustomDList *list, TCustomDItem *item) { itemChanged(list, item); };
    m_prefs = std::make_unique<TOPPreferences>(*m_env, ItemTypeCaption(ItemType::Preferences));
    m_project = std::make_unique<TOPProject>(*m_env, ItemTypeCaption(ItemType::Project));
    m_project->SetDefaults();
    m_projPref = static_cast<TOPProjPref *>(
        m_project->Add(std::make_unique<TOPProjPref>(*m_env, ItemTypeCaption(ItemType::ProjPref))));
    m_model = static_cast<TOPModel *>(m_project->Add(std::make_unique<TOPModel>(ItemTypeCaption(ItemType::Model), this)));
    auto tags = std::make_unique<TOPTags>(ItemTypeCaption(ItemType::Tags), this);
    tags->OnSubItemChange = notifier;
    tags->OnItemChange = notifier;
    tags->NoneText = LoadText(55241);
    m_tags = static_cast<TOPTags *>(m_project->Add(std::move(tags)));
    auto screens = std::make_unique<TOPScreens>(ItemTypeCaption(ItemType::Screens), this);
    screens->OnSubItemChange = notifier;
    screens->OnItemChange = notifier;
    m_screens = static_cast<TOPScreens *>(m_project->Add(std::move(screens)));
    m_keyboard =
        static_cast<TOPKeyboard *>(m_project->Add(std::make_unique<TOPKeyboard>(ItemTypeCaption(ItemType::Keyboard), this)));
    auto textLists = std::make_unique<TOPTextLists>(ItemTypeCaption(ItemType::TextLists));
    textLists->OnItemChange = notifier;
    m_textLists = static_cast<TOPTextLists *>(m_project->Add(std::move(textLists)));
    auto actions = std::make_unique<TOPActions>(ItemTypeCaption(ItemType::Actions));
    auto commands = std::make_unique<TOPCommands>(ItemTypeCaption(ItemType::Commands), this);
    commands->OnItemChange = notifier;
    commands->NoneText = LoadText(55242);
    m_commands = static_cast<TOPCommands *>(actions->Add(std::move(commands)));
    auto macros = std::make_unique<TOPMacros>(ItemTypeCaption(ItemType::Macros), this);
    macros->OnItemChange = notifier;
    macros->NoneText = LoadText(55243);
    m_macros = static_cast<TOPMacros *>(actions->Add(std::move(macros)));
    m_actions = static_cast<TOPActions *>(m_project->Add(std::move(actions)));
    m_tags->RefreshNames();
    m_commands->RefreshNames();
    m_macros->RefreshNames();
    m_project->SetModified(false);
    m_prefs->SetModified(false);
    for (TCustomDItem *item : std::initializer_list<TCustomDItem *>{
             m_prefs.get(), m_project.get(), m_projPref, m_model, m_tags, m_screens, m_keyboard, m_textLists,
             m_actions, m_commands, m_macros})
        m_fixedNames.emplace_back(item, item->Name);
}

TOPBase::~TOPBase() = default;

void TOPBase::post(int message, qint64 wParam, qint64 lParam)
{
    if (m_mainWindow)
        platform::postMessage(m_mainWindow, message, wParam, lParam);
}

void TOPBase::itemChanged(TCustomDList *list, TCustomDItem *item)
{
    // By id: the message may arrive after the item is gone.
    post(OPMessages::ItemRenamed, list ? list->Id : 0, item ? item->Id : 0);
}

namespace {

// The part beside a copy that tells where it was made: the process, the workspace's
// session, the project (its file and its creation stamp, which every save keeps), the
// ids of the item and its children, and what their records point at.
QString originFormat(int type)
{
    return ItemClipboardFormat(type) + QStringLiteral("-origin");
}

struct CopyOrigin {
    qint64 process = 0;
    qint32 session = 0;
    QString projectPath;
    double created = 0;
    qint32 id = 0;
    QList<qint32> childIds;
    // Per reference: the item (-1 the copy itself, else its child's position), the
    // slot in its References(), the kind, and the name of what it pointed at.
    struct Ref {
        qint32 item = -1, slot = 0, kind = 0;
        QString name;
    };
    QList<Ref> refs;
};

QByteArray encodeOrigin(const CopyOrigin &o)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << o.process << o.session << o.projectPath << o.created << o.id << o.childIds << qint32(o.refs.size());
    for (const CopyOrigin::Ref &r : o.refs)
        s << r.item << r.slot << r.kind << r.name;
    return out;
}

bool decodeOrigin(const QByteArray &bytes, CopyOrigin &o)
{
    QDataStream s(bytes);
    qint32 count = 0;
    s >> o.process >> o.session >> o.projectPath >> o.created >> o.id >> o.childIds >> count;
    for (qint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        CopyOrigin::Ref r;
        s >> r.item >> r.slot >> r.kind >> r.name;
        o.refs.append(r);
    }
    return s.status() == QDataStream::Ok;
}

// The id of the entry with the name (never the "none" entry), 0 when none.
int32_t idOf(const NameList &names, const QString &name)
{
    for (const NameEntry &e : names)
        if (e.id != 0 && e.name == name)
            return e.id;
    return 0;
}

// The names list a reference of the kind selects; null for a screen (a group's Names
// list the fields) or an unknown kind.
NameList *namesOf(TOPBase &base, int kind, int32_t value)
{
    switch (kind) {
    case ItemRefKind::Tag: return &base.Tags()->Names;
    case ItemRefKind::TextList: return &base.TextLists()->Names;
    case ItemRefKind::Command: return &base.Commands()->Names;
    case ItemRefKind::Action: {
        int32_t id;
        return &base.ActionList(value, id);
    }
    default: return nullptr;
    }
}
} // namespace

bool TOPBase::referenceFound(int kind, int32_t value, QString &name)
{
    name.clear();
    const int32_t id = kind == ItemRefKind::Action ? ActionRef::IdOf(value) : value;
    if (id == 0)
        return false;
    if (kind == ItemRefKind::Screen) {
        // The group's own children: its FindById looks at the fields too.
        for (int i = 0; i < m_screens->Count(); ++i)
            if (m_screens->ItemAt(i)->Id == id) {
                name = m_screens->ItemAt(i)->Name;
                return true;
            }
        return false;
    }
    const NameList *names = namesOf(*this, kind, value);
    const int i = names ? IndexOfObject(*names, id) : -1;
    if (i < 0)
        return false;
    name = (*names)[i].name;
    return true;
}

int32_t TOPBase::referenceId(int kind, int32_t value, const QString &name)
{
    if (name.isEmpty())
        return 0;
    if (kind == ItemRefKind::Screen) {
        const TCustomDItem *screen = m_screens->FindByName(name);
        return screen ? screen->Id : 0;
    }
    const NameList *names = namesOf(*this, kind, value);
    return names ? idOf(*names, name) : 0;
}

int TOPBase::CopyItem(TCustomDItem *item)
{
    if (!item)
        return ItemStatus::Refused;
    CopyOrigin o;
    o.process = QCoreApplication::applicationPid();
    o.session = m_session;
    o.projectPath = projectIdentity(o.created);
    o.id = item->Id;
    const auto noteRefs = [&](TCustomDItem *of, int position) {
        const QList<ItemReference> refs = of->References();
        for (int slot = 0; slot < refs.size(); ++slot) {
            const ItemReference &r = refs[slot];
            const int32_t id = r.kind == ItemRefKind::Action ? ActionRef::IdOf(r.value) : r.value;
            QString name;
            if (id != 0 && referenceFound(r.kind, r.value, name))
                o.refs.append({position, slot, r.kind, name});
        }
    };
    noteRefs(item, -1);
    if (auto *list = dynamic_cast<TCustomDList *>(item)) {
        for (int i = 0; i < list->Count(); ++i) {
            o.childIds.append(list->ItemAt(i)->Id);
            noteRefs(list->ItemAt(i), i);
        }
    }
    return item->CopyToClipboard({{originFormat(item->Type), encodeOrigin(o)}});
}

TCustomDItem *TOPBase::PasteItem(TCustomDList *list, QStringList &unbound)
{
    if (!list)
        return nullptr;
    TCustomDItem *child = list->Paste();
    if (!child)
        return nullptr;
    ItemClipboard *clipboard = CurrentItemClipboard();
    QByteArray bytes;
    CopyOrigin o;
    // A copy that does not tell where it comes from is from another project.
    const bool known = clipboard && clipboard->take(originFormat(child->Type), bytes) && decodeOrigin(bytes, o);
    double created = 0;
    const QString projectPath = projectIdentity(created);
    // This open project, or the same project opened again (its file, made when the copy's
    // was): its ids are the copy's.
    const bool session = known && o.process == QCoreApplication::applicationPid() && o.session == m_session;
    const bool sameProject = session || (known && !projectPath.isEmpty() && o.projectPath == projectPath && o.created == created);
    auto *pastedList = dynamic_cast<TCustomDList *>(child);
    if (sameProject) {
        // Ids that no item holds any more were cut, and come back with the copy, so that
        // what pointed at the item (saved with it, closed and opened again too) points at
        // it again. A copy of an item still there keeps the fresh ids it was given.
        TCustomDItem *root = m_project.get();
        if (o.id != 0 && !FindItemById(root, o.id)) {
            child->Id = o.id;
            if (pastedList && pastedList->Count() == o.childIds.size())
                for (int i = 0; i < o.childIds.size(); ++i)
                    if (o.childIds[i] != 0 && !FindItemById(root, o.childIds[i]))
                        pastedList->ItemAt(i)->Id = o.childIds[i];
            if (pastedList)
                pastedList->RefreshNames();
            list->RefreshNames();
        }
    }
    // What the copy points at: in this session its ids hold; in the project opened again,
    // an id that still names the item of the name it had holds too. Else it is bound by
    // the name it had where it was copied. What stays without an item is named in
    // `unbound` ("item: name"); an action left so points at no item (not at "none"), so
    // that the check names it as well.
    const auto rebind = [&](TCustomDItem *of, int position) {
        QList<ItemReference> refs = of->References();
        for (int slot = 0; slot < refs.size(); ++slot) {
            ItemReference &r = refs[slot];
            const bool action = r.kind == ItemRefKind::Action;
            const int32_t id = action ? ActionRef::IdOf(r.value) : r.value;
            if (id == 0)
                continue;
            QString name;
            for (const CopyOrigin::Ref &n : o.refs)
                if (n.item == position && n.slot == slot)
                    name = n.name;
            QString here;
            const bool found = referenceFound(r.kind, r.value, here);
            bool bound = found;
            if (!session && !(sameProject && found && here == name)) {
                int32_t target = referenceId(r.kind, r.value, name);
                bound = target != 0;
                if (!bound && action)
                    target = NewItemId();
                const int32_t kindBit = action ? int32_t(uint32_t(r.value) & ActionRef::CommandBit) : 0;
                r.set(int32_t(uint32_t(kindBit) | uint32_t(target)));
            }
            if (!bound)
                unbound << QStringLiteral("%1: %2").arg(of == child ? child->Name : child->Name + QLatin1Char(':') + of->Name,
                                                         name.isEmpty() ? QString::number(id) : name);
        }
    };
    rebind(child, -1);
    if (pastedList)
        for (int i = 0; i < pastedList->Count(); ++i)
            rebind(pastedList->ItemAt(i), i);
    return child;
}

QString TOPBase::projectIdentity(double &created) const
{
    created = m_project->Created();
    return m_env->ProjectPath.isEmpty() ? QString() : QFileInfo(m_env->ProjectPath).absoluteFilePath();
}

void TOPBase::keepReferencedIds()
{
    // An id a reference still holds (that of an item cut before the project was saved)
    // is given to no new item: the paste of that item gives it back, and meanwhile the
    // reference names nothing rather than whatever item came next. Ids past 2^30 are no
    // item's: a damaged record must not run the counter to its end.
    constexpr int32_t kLastCountedId = 1 << 30;
    const std::function<void(TCustomDItem *)> walk = [&](TCustomDItem *item) {
        for (const ItemReference &r : item->References()) {
            const int32_t id = r.kind == ItemRefKind::Action ? ActionRef::IdOf(r.value) : r.value;
            if (id < kLastCountedId)
                RaiseItemId(id);
        }
        if (auto *items = dynamic_cast<TCustomDList *>(item))
            for (int i = 0; i < items->Count(); ++i)
                walk(items->ItemAt(i));
    };
    walk(m_project.get());
}

int TOPBase::Close()
{
    m_session = ++g_lastSession;
    CloseDisplay();
    m_prefs->Renew();
    m_project->Renew();
    for (const auto &[item, name] : m_fixedNames)
        item->Name = name;
    m_env->ProjectPath.clear();
    m_env->DeviceAccessCode = 0;
    m_open = false;
    post(OPMessages::StatusRefresh);
    return 0;
}

int TOPBase::NewProject(const QString &path, int model)
{
    Close();
    m_project->SetProgramNumber(uint16_t(++m_env->ProgramSeed));
    // A panel model given (the project it is made for names one) is set as choosing it
    // in the model's editor sets it, so the new project compiles for it at once.
    if (model != 0) {
        m_model->SetCode(model);
        TakeModelResources();
    }
    const int st = SaveProject(path);
    return st == 0 ? LoadProject(path) : st;
}

void TOPBase::TakeModelResources()
{
    m_model->CopyResources();
    // An integrated terminal speaks its controller's own protocol.
    if (PanelModels::Of(m_model->Code()).integrated) {
        m_model->SetProtocol(4);
        m_model->SetProtocolMode(0);
    }
    // The model's default station, for the session and kept in the project.
    const int station = PanelModels::DefaultAddress(m_model->Code());
    m_prefs->SetDeviceAddress(station - 1);
    m_prefs->SetModified(true);
    m_projPref->SetDeviceAddress(station);
    m_projPref->SetModified(true);
}

int TOPBase::SerializeProject(QByteArray &out)
{
    ProjectWriter writer(out);
    return serialize(writer);
}

int TOPBase::serialize(ProjectWriter &writer)
{
    int st = m_prefs->Save(writer);
    if (st == 0)
        st = m_project->Save(writer);
    return st;
}

int TOPBase::SaveProject(const QString &path)
{
    m_lastSaveError = 0;
    if (path.isEmpty())
        return NoProjectPath;
    // The records go to the file as they are written, a chunk at a time. The file is
    // replaced only when the whole new one was written: a failed save keeps the old
    // project.
    const bool wasModified = IsModified();
    TFileMannager file(m_template);
    int st = file.CreateFile(path, LoadText(50000), true, FileType);
    if (st == 0) {
        QByteArray chunk;
        ProjectWriter writer(chunk, [&file](const QByteArray &bytes) { return file.Write(bytes); }, kSaveChunk);
        st = serialize(writer);
        const int written = writer.finish();
        if (st == 0)
            st = written;
    }
    st = file.CloseIfFailed(st);
    if (st == 0)
        st = file.Close();
    m_lastSaveError = st != 0 ? file.SystemError() : 0;
    // The records clear their flags as they are written; edits that never reached the
    // file still count as unsaved.
    if (st != 0 && wasModified)
        m_project->SetModified(true);
    post(OPMessages::StatusRefresh);
    return st;
}

int TOPBase::ParseProject(const QByteArray &data)
{
    ProjectReader reader(data);
    int st = m_prefs->Load(reader);
    if (st == 0)
        st = m_project->Load(reader);
    return st;
}

int TOPBase::LoadProject(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        post(OPMessages::StatusRefresh);
        return TFileMannager(m_template).ErrorBase() + FileError::NotFound;
    }
    Close();
    // What saves of this project's files left when a kill cut them short goes first.
    // They sit beside the file at the end of the name's links as well.
    for (const QString &name : {path, platform::FilePaths::finalTarget(path)}) {
        const QFileInfo info(name);
        if (!name.isEmpty())
            platform::FilePaths::removeStaleSaveTemporaries(info.absolutePath(), info.completeBaseName());
    }
    TFileMannager file(m_template);
    int st = file.OpenFile(path, FileType);
    if (st == file.ErrorBase() + FileError::WrongType) {
        file.Close();
        m_convertedPath = path;
        st = ConvertProject(path);
        if (st == 0) {
            post(OPMessages::OpenConverted);
            st = UserEnded;
        }
        post(OPMessages::StatusRefresh);
        return st;
    }
    st = readProject(file, st);
    if (st == 0) {
        // The file holds the fixed items' names in the language that saved it; they take
        // this language's names as they are, without counting as a change.
        for (const auto &[item, name] : m_fixedNames)
            item->Name = name;
    }
    return finishOpening(st, path);
}

int TOPBase::readProject(TFileMannager &file, int status)
{
    QByteArray data;
    if (status == 0)
        status = file.ReadAll(data);
    file.Close();
    return status != 0 ? status : ParseProject(data);
}

int TOPBase::finishOpening(int status, const QString &projectPath)
{
    if (status == 0) {
        keepReferencedIds();
        RestoringLayout = true;
        m_env->ProjectPath = projectPath;
        SetOpen(true);
    } else {
        // A damaged file or script leaves nothing half loaded.
        Close();
    }
    post(OPMessages::StatusRefresh);
    return status;
}

int TOPBase::ImportScript(const QString &path)
{
    if (!QFileInfo::exists(path))
        return TFileMannager(m_template).ErrorBase() + FileError::NotFound;
    Close();
    TIniDataBase db(path);
    int st = db.LoadStatus();
    if (st != 0)
        return st;
    int section = 0;
    st = m_prefs->Import(db.Ini(), section);
    if (st == 0)
        st = m_project->Import(db.Ini(), section);
    const QFileInfo info(path);
    return finishOpening(st, info.dir().filePath(info.completeBaseName() + LoadText(50002)));
}

int TOPBase::TryOpen(const QString &path, bool script) const
{
    if (!QFileInfo::exists(path))
        return TFileMannager(m_template).ErrorBase() + FileError::NotFound;
    const int32_t ids = ItemIdCounter();
    int st = 0;
    {
        TOPBase scratch;
        if (script) {
            TIniDataBase db(path);
            st = db.LoadStatus();
            int section = 0;
            if (st == 0)
                st = scratch.m_prefs->Import(db.Ini(), section);
            if (st == 0)
                st = scratch.m_project->Import(db.Ini(), section);
        } else {
            TFileMannager file(m_template);
            st = file.OpenFile(path, FileType);
            if (st == file.ErrorBase() + FileError::WrongType) {
                file.Close();
                st = 0;
            } else {
                st = scratch.readProject(file, st);
            }
        }
    }
    // The scratch items took ids of their own: the open project's go on from where they were.
    ResetItemIds();
    RaiseItemId(ids);
    return st;
}

void TOPBase::upgrade(int v)
{
    if (v < 1100) {
        m_tags->ForEachMember([](TCustomDList *, TCustomDItem *item) {
            auto *tag = static_cast<TOPTag *>(item);
            tag->SetProtocol(4);
            if (tag->TagType() == 3)
                tag->SetTagType(34);
        });
        if (m_model->Code() == 1)
            m_model->SetCode(50);
        else if (m_model->Code() == 2)
            m_model->SetCode(49);
        m_model->SetProtocol(4);
        for (int i = 0; i < m_commands->Count(); ++i) {
            TOPCommand *c = m_commands->CommandAt(i);
            const int old = c->Code();
            if (old >= 1 && old <= 21) {
                c->SetCode(kOldCommandCodes[old]);
                if (c->Code() == 48 || c->Code() == 49)
                    c->SetParam(1, -1);
            }
        }
        v = 1100;
    }
    if (v < 1200) {
        const PanelModels::Row &row = PanelModels::Of(m_model->Code());
        m_model->Record().setI32(TOPModel::LocalRealOffset, row.localReal);
        m_model->Record().setI32(TOPModel::LocalIntegerOffset, row.localInteger);
        m_model->Record().setI32(TOPModel::LocalLogicOffset, row.localLogic);
        m_projPref->SetDeviceAddress(m_prefs->DeviceAddress() + 1);
        m_model->SetProtocolMode(1);
        v = 1200;
    }
    if (v < 1300)
        v = 1300;
    if (v < 1400) {
        m_macros->ConvertingByPosition = true;
        for (int i = 0; i < m_macros->Count(); ++i)
            m_macros->MacroOfNumber(i)->SetNumber(i);
        m_macros->ConvertingByPosition = false;
        m_screens->ConvertingByPosition = true;
        for (int i = 0; i < m_screens->Count(); ++i)
            static_cast<TOPScreen *>(m_screens->GetList(i))->SetIdentifier(i);
        m_screens->ConvertingByPosition = false;
        v = 1400;
    }
    if (v < 1500) {
        bool reported = false;
        constexpr int32_t bit31 = ActionRef::NoCommand;
        for (int i = 0; i < m_commands->Count(); ++i) {
            TOPCommand *c = m_commands->CommandAt(i);
            for (int p = 0; p < TOPCommand::Params; ++p)
                c->SetFlags(p, 0);
            // An old constant was marked by bit 31; the first operand cannot be one.
            const int code = c->Code();
            const int first = code == 36 ? 1 : 0;
            if (code == 36 || (code >= 37 && code <= 40)) {
                if (c->Param(first) & bit31) {
                    c->SetParam(first, 0);
                    reported = true;
                }
                if (c->Param(first + 1) & bit31) {
                    c->SetParam(first + 1, c->Param(first + 1) & ~bit31);
                    c->SetFlags(first + 1, TOPCommand::DirectFlag);
                }
            }
        }
        if (reported)
            ShowMessageId(kOldConstants);
        v = 1500;
    }
    // Formats 1600 to 1900 changed nothing in the stored items.
}

int TOPBase::ConvertProject(const QString &path)
{
    TFileMannager file(m_template);
    int st = file.OpenFile(path, 0);
    int type = 0;
    if (st == 0)
        st = file.GetVersion(type);
    if (st == 0 && type > FileType)
        st = NewerVersion;
    st = readProject(file, st);
    if (st != 0) {
        Close();
        return st;
    }
    upgrade(type - 10000);

    QString target = path;
    switch (ShowMessageId(kAskConvertedSave)) {
    case MrYes: {
        target = m_hooks.chooseConvertedPath ? m_hooks.chooseConvertedPath(path) : QString();
        if (target.isEmpty())
            st = UserEnded;
        else if (QFileInfo::exists(target) && ShowMessageId(kAskReplace) != MrYes)
            st = UserEnded;
        else
            m_convertedPath = target;
        break;
    }
    case MrNo:
        break;
    default:
        st = UserEnded;
        break;
    }
    if (st == 0)
        st = SaveProject(target);
    Close();
    return st;
}

bool TOPBase::IsModified() const
{
    return m_open && (m_prefs->IsModified() || m_project->IsModified());
}

void TOPBase::SetOpen(bool open)
{
    m_open = open;
    post(OPMessages::OpenStateChanged);
}

void TOPBase::ShowDisplay()
{
    if (!m_hooks.displayOpen || !m_hooks.displayOpen()) {
        if (m_model->Code() == 0) {
            ShowMessageId(55240);
            return;
        }
    }
    if (m_hooks.showDisplay)
        m_hooks.showDisplay();
}

void TOPBase::CloseDisplay()
{
    if (m_hooks.displayOpen && m_hooks.displayOpen() && m_hooks.closeDisplay)
        m_hooks.closeDisplay(m_projPref);
}

void TOPBase::PostToDisplay(int message, qint64 wParam, qint64 lParam)
{
    if (m_hooks.displayOpen && m_hooks.displayOpen() && m_hooks.postToDisplay)
        m_hooks.postToDisplay(message, wParam, lParam);
}

NameList &TOPBase::ActionList(int32_t ref, int32_t &id)
{
    id = ActionRef::IdOf(ref);
    return ActionRef::IsCommand(ref) ? m_commands->Names : m_macros->Names;
}

void TOPBase::SetActionId(int32_t id, int32_t &ref)
{
    ref = int32_t((uint32_t(ref) & ActionRef::CommandBit) | (uint32_t(id) & ~ActionRef::CommandBit));
}

NameList &TOPBase::ToggleActionKind(int32_t &ref)
{
    ref = int32_t((uint32_t(ref) ^ ActionRef::CommandBit) & ActionRef::CommandBit);
    int32_t id;
    return ActionList(ref, id);
}

int TOPBase::ActionIndex(int32_t ref) const
{
    const int32_t id = ActionRef::IdOf(ref);
    if (ActionRef::IsCommand(ref))
        return m_commands->IndexOfId(id);
    const int number = m_macros->IndexOfId(id);
    return number < 0 ? -1 : (number | 0xC0);
}

int TOPBase::FindActionCycle(int32_t ref) const
{
    return walkActionCycle(ref, false);
}

bool TOPBase::HasActionCycle(int32_t ref) const
{
    return walkActionCycle(ref, true) != 0;
}

int TOPBase::walkActionCycle(int32_t ref, bool missingCallsNothing) const
{
    const int missing = missingCallsNothing ? 0 : ActionMissing;
    if (ActionRef::IdOf(ref) == 0)
        return 0;
    // Walks the calls depth-first; a reference met again on the current path is a
    // cycle. References whose calls were all walked without one are not walked again,
    // so branches that meet are no cycle and the walk stays linear.
    QList<int32_t> path;
    QSet<int32_t> done;
    std::function<int(int32_t)> walk;
    auto walkCommand = [&](const TOPCommand *c) -> int {
        if (c->Code() != 48 && c->Code() != 49)
            return 0;
        int r = 0;
        if (ActionRef::IdOf(c->Param(0)) != 0)
            r = walk(c->Param(0));
        if (r == 0 && ActionRef::IdOf(c->Param(2)) != 0)
            r = walk(c->Param(2));
        return r;
    };
    walk = [&](int32_t r) -> int {
        if (path.contains(r))
            return r;
        if (done.contains(r))
            return 0;
        int result = 0;
        path.append(r);
        if (ActionRef::IsCommand(r)) {
            const auto *c = dynamic_cast<const TOPCommand *>(m_commands->FindById(ActionRef::IdOf(r)));
            result = c ? walkCommand(c) : missing;
        } else {
            const auto *m = dynamic_cast<const TOPMacro *>(m_macros->FindById(ActionRef::IdOf(r)));
            if (!m)
                result = missing;
            for (int i = 0; m && result == 0 && i < m->EntryCount() && i < TOPMacro::MaxEntries; ++i) {
                const auto *c = dynamic_cast<const TOPCommand *>(m_commands->FindById(m->Entry(i)));
                result = c ? walkCommand(c) : missing;
            }
        }
        path.removeLast();
        if (result == 0)
            done.insert(r);
        return result;
    };
    return walk(ref);
}

int TOPBase::CheckReference(int type, int32_t value) const
{
    switch (type) {
    case ItemType::Tag:
        if (value == 0)
            return 0;
        return m_tags->FindTag(value) ? 1 : -1;
    case ItemType::Screen:
        if (value == 0)
            return 0;
        return m_screens->IndexOfId(value) >= 0 ? 1 : -1;
    case ItemType::Macro:
    case ItemType::Command:
        if (ActionRef::IdOf(value) == 0)
            return 0;
        return ActionIndex(value) >= 0 ? 1 : -1;
    default:
        return -1;
    }
}

void TOPBase::CheckProject(CheckReport &report)
{
    QString path;
    m_project->Check(report, path);
    for (int i = 0; i < m_project->Count(); ++i) {
        QString p = path;
        m_project->ItemAt(i)->Check(report, p);
    }
}
