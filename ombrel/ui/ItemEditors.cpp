/*
 * Turns each kind of project item into a page of editable rows. ShowItem checks the item's type,
 * opens the rows, adds them from the item's values and closes them; the store attached to a row
 * writes the edited value back into the item. Where one value decides which rows exist, its store
 * ends by calling ShowItem again. Several methods address rows by number, so the order in which
 * rows are added is a contract with the code that hides, selects, inserts and deletes. Choosing a
 * model reaches furthest: it takes over the model's resources and fits the screens to the new
 * size.
 */
#include "ombrel/ui/ItemEditors.h"

#include "ombrel/ui/DisplayWindow.h"

#include "devsetup/ProtocolTable.h"
#include "ombrel/ActionRef.h"
#include "ombrel/CommandTable.h"
#include "ombrel/DeviceTables.h"
#include "ombrel/OPActions.h"
#include "ombrel/OPBase.h"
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
#include "support/Texts.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>

namespace {

// In a boolean row the first text belongs to value 0 and the second to 1, so the order in which
// these two are passed matters.
constexpr int kYes = 55016, kNo = 55017;
// The compiled-in version of a project whose program was never built.
constexpr int kNotCompiled = 65602;

QString dateText(double days)
{
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    // The day count starts at 30 December 1899 and its fraction is the time of day: 2.25 is 1
    // January 1900, 06:00.
    return QLocale().toString(base.addMSecs(qint64(days * 86400000.0)), QLocale::ShortFormat);
}

PropObjectList objectsOf(const NameList &names)
{
    PropObjectList list;
    // Names and ids are filled in step, so that entry n of one list belongs to entry n of the
    // other.
    for (const NameEntry &e : names) {
        list.names << e.name;
        list.objects << e.id;
    }
    return list;
}

QStringList accessLevels()
{
    QStringList levels;
    // The position in the list equals the level, 0 to 4, so a list row's value can be stored
    // without conversion.
    for (int i = 0; i <= 4; ++i)
        levels << AccessLevelName(i);
    return levels;
}

TOPModel *modelOf(TOPBase *base)
{
    return base ? base->Model() : nullptr;
}

bool integratedTerminal(TOPBase *base)
{
    TOPModel *m = modelOf(base);
    return m && PanelModels::Of(m->Code()).integrated;
}

// Binds an int row to a 32-bit word of a record.
template <class Item>
std::function<void()> storeI32(Item *item, int offset, int *var)
{
    // The store keeps bare pointers and runs later, when the row is edited: the item and the row's
    // variable have to outlive it. It writes the record directly, past the item's setters.
    return [item, offset, var] { item->Record().setI32(offset, *var); };
}

} // namespace

// ---------------------------------------------------------------- preferences

TPrefEditor::TPrefEditor(const Context &c, QTabWidget *pages)
    : TOPEditor(c, pages, ItemTypeCaption(ItemType::Preferences), 35420)
{
    setObjectName(QStringLiteral("PrefEditor"));
}

void TPrefEditor::ShowItem(TCustomDItem *item)
{
    // An item of another type is turned away before beginRows, which leaves the rows on show as
    // they were. The other editors' ShowItem do the same.
    auto *p = dynamic_cast<TOPPreferences *>(item);
    if (!p)
        return;
    beginRows(p);
    QStringList addresses;
    for (int i = 1; i <= 255; ++i)
        addresses << QString::asprintf("%03d", i);
    // The row's value is the position in the list, so a held address of 0 shows as 001;
    // modelChosen adds 1 for the same reason.
    AddListRow(55002, listVar(addresses), intVar(p->DeviceAddress()), 0);
    // A store goes to the row added last, so it has to be attached before the next row is added.
    onChanged(storeI32(p, TPreferenceItem::DeviceAddressOffset, Field(lastRow())->IntVar));
    AddTextRow(55300, 250, textVar(p->ProjectFolder()), 0);
    QString *folder = Field(lastRow())->TextVar;
    onChanged([p, folder] { p->Record().setText(TPreferenceItem::FolderOffset, TPreferenceItem::FolderSize, *folder); });
    AddBooleanRow(55301, LoadText(55012), LoadText(55013), intVar(p->ToolBar() ? 1 : 0), 0);
    onChanged(storeI32(p, TPreferenceItem::ToolBarOffset, Field(lastRow())->IntVar));
    endRows();
}

void TPrefEditor::RowValueChanged(int row)
{
    // The message is posted here for each changed row, after the base class has handled the
    // change, so the single stores need not post it.
    TOPEditor::RowValueChanged(row);
    post(PreferencesChanged);
}

// ---------------------------------------------------------------- project

TProjectEditor::TProjectEditor(const Context &c, QTabWidget *pages)
    : TOPEditor(c, pages, ItemTypeCaption(ItemType::Project), 35440)
{
    setObjectName(QStringLiteral("ProjectEditor"));
}

void TProjectEditor::ShowItem(TCustomDItem *item)
{
    auto *p = dynamic_cast<TOPProject *>(item);
    if (!p)
        return;
    beginRows(p);
    const ItemRecord &r = p->Record();
    AddTextRow(55000, 8, textVar(p->ProjectName()), 0);
    QString *name = Field(lastRow())->TextVar;
    onChanged([p, name] { p->SetProjectName(*name); });
    AddTextRow(55450, 40, textVar(dateText(p->Created())), PropFlag::ReadOnly);
    AddTextRow(55451, 40, textVar(TOPProject::VersionText(r.i32(TOPProject::CreatedVersionOffset))), PropFlag::ReadOnly);
    AddTextRow(55452, 40, textVar(dateText(p->LastSaved())), PropFlag::ReadOnly);
    AddTextRow(55451, 40, textVar(TOPProject::VersionText(r.i32(TOPProject::SavedVersionOffset))), PropFlag::ReadOnly);
    // Every save writes the version there: only a project whose program file was built
    // shows it as the version it was compiled in.
    const QString path = ombrel::GetGlobEnv() ? ombrel::GetGlobEnv()->ProjectPath : QString();
    const QFileInfo project(path);
    // The program file is looked for beside the project under its full base name: a.b.x leads to
    // a.b.EDF. An empty path, as with no global environment, counts as not compiled.
    const bool compiled =
        !path.isEmpty() && QFileInfo::exists(project.dir().filePath(project.completeBaseName() + QStringLiteral(".EDF")));
    AddTextRow(55453, 40,
               textVar(compiled ? TOPProject::VersionText(r.i32(TOPProject::CompiledVersionOffset))
                                : LoadText(kNotCompiled)),
               PropFlag::ReadOnly);
    AddTextRow(55026, 128, textVar(p->Company()), 0);
    QString *company = Field(lastRow())->TextVar;
    onChanged([p, company] { p->SetCompany(*company); });
    AddTextRow(55027, 128, textVar(p->Responsible()), 0);
    QString *responsible = Field(lastRow())->TextVar;
    onChanged([p, responsible] { p->SetResponsible(*responsible); });
    endRows();
}

// ---------------------------------------------------------------- project preferences

TProjPrefEditor::TProjPrefEditor(const Context &c, QTabWidget *pages)
    : TOPEditor(c, pages, ItemTypeCaption(ItemType::ProjPref), 35430)
{
    setObjectName(QStringLiteral("ProjPrefEditor"));
}

void TProjPrefEditor::ShowItem(TCustomDItem *item)
{
    auto *p = dynamic_cast<TOPProjPref *>(item);
    if (!p)
        return;
    beginRows(p);
    AddBooleanRow(55460, LoadText(55012), LoadText(55013), intVar(p->ToolBar() ? 1 : 0), 0);
    int *toolBar = Field(lastRow())->IntVar;
    // The tool bar setting is written twice, into the project's preferences and into those of the
    // environment if there are any. The latter are not the item on show, so they are marked
    // modified explicitly.
    onChanged([this, p, toolBar] {
        p->Record().setI32(TPreferenceItem::ToolBarOffset, *toolBar);
        if (TOPPreferences *env = m_ctx.base->Preferences()) {
            env->Record().setI32(TPreferenceItem::ToolBarOffset, *toolBar);
            env->SetModified(true);
        }
        post(PreferencesChanged);
    });
    // Zero means that sample values are used, which is why Yes is passed first below. Only then
    // does the row head a group with the two value rows.
    const bool samples = p->SampleValues() == 0;
    AddBooleanRow(55461, LoadText(kYes), LoadText(kNo), intVar(p->SampleValues()), samples ? PropFlag::Group : 0);
    int *sampleFlag = Field(lastRow())->IntVar;
    onChanged([this, p, sampleFlag] {
        p->Record().setI32(TPreferenceItem::SampleValuesOffset, *sampleFlag);
        // The rows below exist or not depending on this value. The value is stored first, because
        // ShowItem starts the rows anew and sampleFlag belongs to the old ones.
        ShowItem(p);
    });
    if (samples) {
        AddIntegerRow(55462, 0, 0, intVar(p->SampleInteger()), PropFlag::Member);
        onChanged(storeI32(p, TPreferenceItem::SampleIntOffset, Field(lastRow())->IntVar));
        AddRealRow(55463, realVar(p->SampleReal()), 0, 0, PropFlag::Member);
        double *real = Field(lastRow())->RealVar;
        onChanged([p, real] { p->Record().setF64(TPreferenceItem::SampleRealOffset, *real); });
    }
    endRows();
}

// ---------------------------------------------------------------- model

TModelEditor::TModelEditor(const Context &c, QTabWidget *pages)
    : TOPEditor(c, pages, ItemTypeCaption(ItemType::Model), 35410)
{
    setObjectName(QStringLiteral("ModelEditor"));
}

void TModelEditor::ShowItem(TCustomDItem *item)
{
    auto *m = dynamic_cast<TOPModel *>(item);
    if (!m)
        return;
    beginRows(m);
    QStringList models;
    // Row 0 stands for no model and rows 1 to 7 for the panel models, so the row number serves for
    // PanelModels::CodeAt as well.
    for (int row = 0; row < 8; ++row)
        models << (row == 0 ? LoadText(55424) : PanelModels::Name(PanelModels::CodeAt(row)));
    const int oldRow = std::max(PanelModels::RowOf(m->Code()), 0);
    AddListRow(55390, listVar(models), intVar(oldRow), 0); // 0
    int *modelRow = Field(lastRow())->IntVar;
    onCheck([this, oldRow] {
        // Old and new row are read as one two-digit number: from row 2 to row 5 gives 25. Going
        // back to no model is refused, and 1 to 7, a first choice, needs no question.
        const int b = oldRow * 10 + EditedInt;
        if (EditedInt == 0)
            return false;
        if (b >= 1 && b <= 7)
            return true;
        // Rows 1 and 2 ask the loss question when a higher row is chosen (12 to 17, 23 to 27);
        // other changes, such as 21 or 34, ask the other question. The change goes ahead on Yes
        // alone.
        const int q = (b >= 12 && b <= 17) || (b >= 23 && b <= 27) ? LossQuestion : CompatibleQuestion;
        return ShowMessageId(q) == MrYes;
    });
    onChanged([this, m, modelRow, oldRow] {
        // oldRow is the row from before the change. An unknown code also sits on row 0, so it is
        // passed on as 0 and treated like a first choice.
        const int oldCode = PanelModels::CodeAt(oldRow);
        m->SetCode(PanelModels::CodeAt(*modelRow));
        modelChosen(oldRow == 0 ? 0 : oldCode);
    });
    // The model's description is the table's, in the program's language; the project holds
    // it in the language it was made in. A model the table does not know shows what is held.
    const QString described = PanelModels::Description(m->Code());
    AddTextRow(55001, 63, textVar(described.isEmpty() ? m->Description() : described), PropFlag::ReadOnly); // 1
    QStringList protocols;
    // The list starts at the protocol with code 4 and leaves out the table's last entry. Row
    // values therefore count from IndexOfProtocol(4), which the check and the store add back: were
    // it 3, row 2 would be table index 5.
    for (int i = IndexOfProtocol(4); i < ProtocolTable::Count - 1; ++i)
        protocols << ProtocolText(ProtocolCodeAt(i));
    AddListRow(55391, listVar(protocols), intVar(std::max(IndexOfProtocol(m->Protocol()) - IndexOfProtocol(4), 0)),
               0); // 2
    int *protocol = Field(lastRow())->IntVar;
    // An integrated terminal accepts the protocol with code 8 and nothing else; returning false
    // rejects the edit.
    onCheck([this] {
        if (integratedTerminal(m_ctx.base) && ProtocolCodeAt(EditedInt + IndexOfProtocol(4)) != 8) {
            ShowMessageId(ModbusOnly);
            return false;
        }
        return true;
    });
    onChanged([this, m, protocol] {
        const int code = ProtocolCodeAt(*protocol + IndexOfProtocol(4));
        // Tag groups and tags each hold their own copy of the protocol, so the new code is written
        // through to every group and to the tags in it.
        m->SetProtocol(code);
        TOPTags *tags = m_ctx.base->Tags();
        for (int i = 0; i < tags->Count(); ++i)
            if (auto *g = dynamic_cast<TOPTagGroup *>(tags->ItemAt(i))) {
                g->SetProtocol(code);
                for (int j = 0; j < g->Count(); ++j)
                    if (auto *t = dynamic_cast<TOPTag *>(g->ItemAt(j)))
                        t->SetProtocol(code);
            }
    });
    QStringList modes{ProtocolModeText(0), ProtocolModeText(1)};
    AddListRow(55392, listVar(modes), intVar(std::max(IndexOfProtocolMode(m->ProtocolMode()), 0)), 0); // 3
    int *mode = Field(lastRow())->IntVar;
    onChanged([m, mode] { m->SetProtocolMode(ProtocolModeAt(*mode)); });
    addActionRow(55393, [m] { return m->InitialAction(); }, [m](int32_t r) { m->SetInitialAction(r); }); // 4
    const char fail = m->Record().byte(TOPModel::FailureCharOffset);
    AddTextRow(55394, 1, textVar(fail ? QString(QLatin1Char(fail)) : QString()), 0); // 5
    QString *failure = Field(lastRow())->TextVar;
    onChanged([m, failure] {
        m->Record().setI32(TOPModel::FailureCharOffset, failure->isEmpty() ? 0 : failure->at(0).toLatin1());
    });
    AddBooleanRow(55395, LoadText(kNo), LoadText(kYes), intVar(m->UseClock() ? 1 : 0),
                  m->UseClock() ? PropFlag::Group : 0); // 6
    int *clock = Field(lastRow())->IntVar;
    onChanged([this, m, clock] {
        // The old state is read before the record is written, so that the warning comes when the
        // clock is switched on and not when it is switched off.
        const bool was = m->UseClock();
        m->Record().setI32(TOPModel::UseClockOffset, *clock);
        // The clock takes seven places in a row: with ClockMemory 10 the text names 10 and 16.
        if (*clock && !was)
            ShowMessageString(QString::asprintf(LoadText(ClockWarning).toUtf8().constData(), m->ClockMemory(),
                                                m->ClockMemory() + 6));
        ShowItem(m);
    });
    // The upper limit leaves room for those seven places: 100 local integers allow a start up to
    // 93, ending at 99. With fewer than seven the limit stays at 0.
    AddIntegerRow(55396, 0, std::max(m->LocalInteger() - 7, 0), intVar(m->ClockMemory()),
                  m->UseClock() ? PropFlag::Member : PropFlag::Hidden); // 7
    onChanged(storeI32(m, TOPModel::ClockMemoryOffset, Field(lastRow())->IntVar));
    AddCaptionRow(55397, PropFlag::Group | PropFlag::ReadOnly); // 8
    // Each level has a password and a logout value, two 32-bit words side by side: for level 2
    // they lie at PasswordOffset + 16 and + 20, with captions 55402 and 55403.
    for (int level = 0; level < 4; ++level) { // 9..16
        AddIntegerRow(55398 + 2 * level, 0, 32767, intVar(m->Password(level)), PropFlag::Member);
        onChanged(storeI32(m, TOPModel::PasswordOffset + 8 * level, Field(lastRow())->IntVar));
        AddIntegerRow(55399 + 2 * level, 0, 240, intVar(m->Logout(level)), PropFlag::Member);
        onChanged(storeI32(m, TOPModel::PasswordOffset + 8 * level + 4, Field(lastRow())->IntVar));
    }
    AddCaptionRow(55406, PropFlag::Group | PropFlag::ReadOnly); // 17
    // The order has to match the captions 55407 to 55413, which are counted up alongside.
    const int resources[] = {m->Lines(), m->Columns(), m->Record().i32(TOPModel::TotalKeysOffset), m->FunctionKeys(),
                             m->Leds(), m->MaxScreens(), m->FieldsPerScreen()};
    for (int i = 0; i < 7; ++i) // 18..24
        AddIntegerRow(55407 + i, 0, 0, intVar(resources[i]), PropFlag::Member | PropFlag::ReadOnly);
    AddBooleanRow(55414, LoadText(kNo), LoadText(kYes), intVar(m->Sound()), PropFlag::Member | PropFlag::ReadOnly);
    AddBooleanRow(55415, LoadText(kNo), LoadText(kYes), intVar(m->Backlight()), PropFlag::Member | PropFlag::ReadOnly);
    AddIntegerRow(55416, 0, 0, intVar(m->LocalReal()), PropFlag::Member | PropFlag::ReadOnly);
    AddIntegerRow(55417, 0, 0, intVar(m->LocalInteger()), PropFlag::Member | PropFlag::ReadOnly);
    AddIntegerRow(55418, 0, 0, intVar(m->LocalLogic()), PropFlag::Member | PropFlag::ReadOnly);
    endRows();
    // The visibility is set by row number, so this has to wait until all rows are in place.
    EnterEditor();
}

void TModelEditor::EnterEditor()
{
    auto *m = dynamic_cast<TOPModel *>(m_item);
    if (!m || FieldCount() < 31)
        return;
    const bool chosen = m->Code() != 0;
    const bool integrated = PanelModels::Of(m->Code()).integrated;
    for (int row = 1; row < 30; ++row)
        SetFieldVisible(row, false);
    if (chosen) {
        for (int row : {1, 4, 5, 6, 8, 17})
            SetFieldVisible(row, true);
        SetFieldVisible(2, !integrated);
        SetFieldVisible(3, !integrated);
        if (m->UseClock()) {
            SetGroupExpanded(6, true);
            SetFieldVisible(7, true);
        }
    }
    RefreshRows();
}

void TModelEditor::modelChosen(int oldCode)
{
    auto *m = static_cast<TOPModel *>(m_item);
    TOPBase *base = m_ctx.base;
    // The address is read before TakeModelResources, which may replace it, and is shown counting
    // from 1.
    const int oldAddress = base->Preferences()->DeviceAddress() + 1;
    base->TakeModelResources();
    post(PreferencesChanged);
    // The model brings its own link address: the user is told that the one in use was
    // replaced, and where it is set back.
    const int newAddress = base->Preferences()->DeviceAddress() + 1;
    if (newAddress != oldAddress) {
        QString text = LoadText(AddressTaken)
                           .arg(PanelModels::Name(m->Code()), QStringLiteral("%1").arg(newAddress, 3, 10, QLatin1Char('0')),
                                QStringLiteral("%1").arg(oldAddress, 3, 10, QLatin1Char('0')));
        const int kind = StripMessageKind(text);
        ShowMessageBox(text, kind < MkNone ? kind : MkInw, MbFlags::DefButton1);
    }
    // Screens are fitted only when a model was there before. A first choice sets up the keyboard
    // instead.
    if (oldCode != 0) {
        const int lines = m->Lines(), columns = m->Columns();
        bool moved = false;
        TOPScreens *screens = base->Screens();
        for (int i = 0; i < screens->Count(); ++i) {
            TOPScreen *s = screens->ScreenAt(i);
            if (!s)
                continue;
            QByteArray text = s->Text().leftJustified(TOPScreen::TextSize, '\0', true);
            const int area = std::min(lines * columns, int(TOPScreen::TextSize));
            for (int k = 0; k < TOPScreen::TextSize; ++k)
                text[k] = k < area ? (text[k] == '\0' ? ' ' : text[k]) : '\0';
            s->SetText(text);
            for (int j = 0; j < s->Count(); ++j) {
                auto *f = dynamic_cast<TOPField *>(s->ItemAt(j));
                // End() may equal the column count, as it lies one past the field, while
                // LastLine() has to stay below the line count. A field that does not fit goes to
                // the top left corner with its size unchanged.
                if (f && (f->End() > columns || f->LastLine() >= lines)) {
                    f->Set(TOPField::ColumnOffset, 0);
                    f->Set(TOPField::LineOffset, 0);
                    moved = true;
                }
            }
        }
        if (moved)
            ShowMessageId(FieldsMoved);
    } else {
        base->Keyboard()->Renew();
    }
    // The limits and lists of the rows depend on the model, so they are rebuilt before others are
    // told of the change.
    ShowItem(m);
    if (OnModelChanged)
        OnModelChanged();
}

// ---------------------------------------------------------------- keyboard

TKeyboardEditor::TKeyboardEditor(const Context &c, QTabWidget *pages)
    : TOPEditor(c, pages, ItemTypeCaption(ItemType::Keyboard), 35460)
{
    setObjectName(QStringLiteral("KeyboardEditor"));
}

void TKeyboardEditor::ShowItem(TCustomDItem *item)
{
    auto *k = dynamic_cast<TOPKeyboard *>(item);
    if (!k)
        return;
    beginRows(k);
    TOPModel *m = modelOf(m_ctx.base);
    // Without a model there are no keys and no rows, so m is not null inside the loop. The count
    // is also held to what the keyboard item can store.
    const int keys = std::min(m ? m->FunctionKeys() : 0, int(TOPKeyboard::Keys));
    const QStringList levels = accessLevels();
    for (int key = 0; key < keys; ++key) {
        const QString caption =
            QString::asprintf(LoadText(55350).toUtf8().constData(), PanelModels::KeyName(m->Code(), key).toUtf8().constData());
        AddListRow(55350, listVar(levels), intVar(k->Level(key)), PropFlag::Group, caption);
        int *level = Field(lastRow())->IntVar;
        // SetKey writes all three values of a key, so each store fetches the other two from the
        // keyboard at the moment of the edit; values captured earlier would undo changes made
        // since.
        onChanged([k, key, level] { k->SetKey(key, *level, k->PressAction(key), k->ReleaseAction(key)); });
        addActionRow(55351, [k, key] { return k->PressAction(key); },
                     [k, key](int32_t r) { k->SetKey(key, k->Level(key), r, k->ReleaseAction(key)); },
                     PropFlag::Member);
        addActionRow(55352, [k, key] { return k->ReleaseAction(key); },
                     [k, key](int32_t r) { k->SetKey(key, k->Level(key), k->PressAction(key), r); },
                     PropFlag::Member);
    }
    endRows();
}

// ---------------------------------------------------------------- text lists

TOPTextListEditor::TOPTextListEditor(const Context &c, QTabWidget *pages)
    : TOPEditor(c, pages, ItemTypeCaption(ItemType::TextList), 35390)
{
    setObjectName(QStringLiteral("TextListEditor"));
    SetAsciiOnly(true);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void TOPTextListEditor::ShowItem(TCustomDItem *item)
{
    auto *t = dynamic_cast<TOPTextList *>(item);
    if (!t)
        return;
    beginRows(t);
    addNameRow();
    AddIntegerRow(55530, 0, 0, intVar(t->EntryCount()), PropFlag::ReadOnly);
    AddTextRow(55531, 47, textVar(t->DefaultText()), 0);
    QString *def = Field(lastRow())->TextVar;
    onChanged([t, def] { t->SetDefaultText(*def); });
    // Three fixed rows come first, then two for each entry: entry k has its text at row 3 + 2k and
    // its value at row 4 + 2k. AddText and DeleteText count on this.
    for (int k = 0; k < t->EntryCount(); ++k) {
        AddTextRow(55532, 47, textVar(t->Text(k)), PropFlag::Group,
                   QString::asprintf(LoadText(55532).toUtf8().constData(), k + 1));
        QString *text = Field(lastRow())->TextVar;
        AddIntegerRow(55533, 0, 0, intVar(t->Value(k)), PropFlag::Member);
        int *value = Field(lastRow())->IntVar;
        // SetEntry takes text and value together, so one store serves both rows and reads both
        // variables.
        auto store = [t, k, text, value] { t->SetEntry(k, *value, *text); };
        onChangedAt(lastRow() - 1, store);
        onChanged(store);
    }
    endRows();
}

int TOPTextListEditor::AddText()
{
    auto *t = dynamic_cast<TOPTextList *>(m_item);
    if (!t)
        return NoItemToEdit;
    const int row = selectedIndex();
    // Row 6 is the value of entry 1, as (6 - 3) / 2 = 1. With one of the fixed rows selected, -1
    // says that no entry is.
    int position = row >= 3 ? (row - 3) / 2 : -1;
    const int st = t->InsertEntry(position);
    if (st == 0) {
        ShowItem(t);
        SelectRow(2 * position + 3);
    }
    return st;
}

int TOPTextListEditor::DeleteText()
{
    auto *t = dynamic_cast<TOPTextList *>(m_item);
    const int row = selectedIndex();
    if (!t || row < 3)
        return NoItemToDelete;
    const int index = (row - 3) / 2;
    const int st = t->RemoveEntry(index);
    if (st == 0) {
        ShowItem(t);
        // The selection stays at the same position, now the next entry. After the last of three
        // entries is deleted, row 7 is gone and the last row, 6, is taken.
        SelectRow(std::min(2 * index + 3, lastRow()));
    }
    return st;
}

// ---------------------------------------------------------------- commands

TCommandEditor::TCommandEditor(const Context &c, QTabWidget *pages)
    : TOPEditor(c, pages, ItemTypeCaption(ItemType::Command), 35360)
{
    setObjectName(QStringLiteral("CommandEditor"));
}

// The rows of a command's parameters, as its code lays them out. The stores the rows leave
// behind hold the command and the editor, never this builder, which lives for one showing.
class TCommandEditor::ParamRows
{
public:
    // The tag and screen lists are built once and shared by the rows. They come from the editor's
    // objectsVar, so the pointers the rows keep do not depend on this builder.
    ParamRows(TCommandEditor &editor, TOPCommand *command, int model)
        : e(editor), c(command), m_model(model), m_captions(CommandTypes::ParamCaptions(command->Code())),
          m_tags(e.objectsVar(objectsOf(e.m_ctx.base->Tags()->Names))), m_screens(e.objectsVar(screensOf(e.m_ctx.base)))
    {
    }

    void Add(int code);

private:
    static PropObjectList screensOf(TOPBase *base)
    {
        PropObjectList screens;
        for (int i = 0; i < base->Screens()->Count(); ++i) {
            screens.names << base->Screens()->ItemAt(i)->Name;
            screens.objects << base->Screens()->ItemAt(i)->Id;
        }
        return screens;
    }
    QString caption(int i) const
    {
        return i < m_captions.size() && !m_captions[i].isEmpty() ? m_captions[i] : LoadText(55015);
    }
    // The last row stores its value in parameter i.
    void storeParam(int i)
    {
        int *v = e.Field(e.lastRow())->IntVar;
        // c = c copies the pointer into the store. Naming c without it would capture this, and the
        // builder is gone by the time the row is edited.
        e.onChanged([c = c, i, v] { c->SetParam(i, *v); });
    }
    // Parameter i captioned with the caption at `shown` (their orders differ in 48/49).
    void objectRow(const PropObjectList *list, int i, int shown = -1)
    {
        e.AddObjectListRow(0, list, e.intVar(c->Param(i)), 0, caption(shown < 0 ? i : shown));
        storeParam(i);
    }
    void tagRow(int i, int shown = -1) { objectRow(m_tags, i, shown); }
    void intRow(int i, int lo, int hi)
    {
        e.AddIntegerRow(0, lo, hi, e.intVar(c->Param(i)), 0, caption(i));
        storeParam(i);
    }
    // A choice; with `rebuildAfter` the rows that depend on it are laid out again.
    void choiceRow(int i, const QStringList &choices, bool rebuildAfter)
    {
        e.AddListRow(0, e.listVar(choices), e.intVar(c->Param(i)), 0, caption(i));
        int *v = e.Field(e.lastRow())->IntVar;
        // The editor is captured through a pointer to it, as e is a member of this short-lived
        // builder. The value is stored before ShowItem, which lays out the rows from the stored
        // parameters.
        e.onChanged([editor = &e, c = c, i, v, rebuildAfter] {
            c->SetParam(i, *v);
            if (rebuildAfter)
                editor->ShowItem(c);
        });
    }
    void actionRow(int i, const QString &text)
    {
        e.addActionRow(0, [c = c, i] { return c->Param(i); }, [c = c, i](int32_t r) { c->SetParam(i, r); });
        e.Field(e.lastRow())->Caption = text;
    }
    // A tag, or with its direct flag a constant; Ctrl switches between the two.
    void tagOrConstRow(int i, bool hex, const QString &text)
    {
        // The same parameter holds a tag's id or a constant, and the direct flag tells which.
        // Constants are 16 bits wide: 0 to FFFF in hex, -32768 to 32767 in decimal.
        if (c->IsDirect(i)) {
            if (hex)
                e.AddIntegerRow(0, 0, 0xFFFF, e.intVar(c->Param(i)), PropFlag::Hex, text);
            else
                e.AddIntegerRow(0, -32768, 32767, e.intVar(c->Param(i)), 0, text);
        } else {
            e.AddObjectListRow(0, m_tags, e.intVar(c->Param(i)), 0, text);
        }
        storeParam(i);
        e.onToggle([c = c, i, hex] {
            // The old number is dropped on a switch, since a tag's id would make no sense as a
            // constant, nor a constant as an id.
            c->SetParam(i, 0);
            // In hex both flags are set or cleared together; otherwise the direct flag alone is
            // flipped and the others are kept.
            if (hex)
                c->SetFlags(i, c->IsDirect(i) ? 0 : TOPCommand::DirectFlag | TOPCommand::HexFlag);
            else
                c->SetFlags(i, c->Flags(i) ^ TOPCommand::DirectFlag);
        });
    }
    void valueRow()
    {
        e.AddRealRow(0, e.realVar(c->Value()), 0, 0, 0, LoadText(60982));
        double *v = e.Field(e.lastRow())->RealVar;
        e.onChanged([c = c, v] { c->SetValue(*v); });
    }
    void comparisonRows();
    void timerRows();
    void ledRows();

    TCommandEditor &e;
    TOPCommand *c;
    const int m_model;
    const QStringList m_captions;
    const PropObjectList *m_tags;
    const PropObjectList *m_screens;
};

void TCommandEditor::ParamRows::Add(int code)
{
    // The numbers in the rows below are parameter numbers; they also pick the caption unless a
    // second one is given.
    switch (code) {
    case 16:
        objectRow(m_screens, 0);
        intRow(1, 1, 64);
        break;
    case 17: case 34: case 35:
        for (int i = 0; i < m_captions.size(); ++i)
            tagRow(i);
        break;
    case 19:
        // Choice 0 needs a screen, so the rows are laid out again after each choice.
        choiceRow(0, {LoadText(60983), LoadText(60984), LoadText(60985)}, true);
        if (c->Param(0) == 0)
            objectRow(m_screens, 1);
        break;
    case 24: intRow(0, 1, 64); break;
    case 32: tagRow(0); valueRow(); break;
    case 33: tagRow(0); tagRow(1); valueRow(); break;
    case 36: comparisonRows(); break;
    case 37: case 38: case 39: case 40: tagRow(0); tagOrConstRow(1, false, caption(1)); tagRow(2); break;
    case 41: case 42: case 43: tagRow(0); tagOrConstRow(1, true, caption(1)); tagRow(2); break;
    // The tag is shown first though it is parameter 1, so it takes caption 0, and the action in
    // parameter 0 takes caption 1.
    case 48: case 49: tagRow(1, 0); actionRow(0, caption(1)); actionRow(2, caption(2)); break;
    case 64: timerRows(); break;
    case 78: case 79: case 96: case 100: tagRow(0); break;
    case 80:
        choiceRow(0, {LoadText(60986), LoadText(60987), LoadText(60988)}, true);
        if (c->Param(0) == 2)
            intRow(1, 1, 30000);
        break;
    case 82:
        choiceRow(0, {LoadText(60986), LoadText(60987), LoadText(60989)}, true);
        if (c->Param(0) == 2) {
            intRow(1, 1, 255);
            intRow(2, 200, 60000);
        }
        break;
    case 86: ledRows(); break;
    case 87: tagRow(0); tagOrConstRow(1, true, caption(1)); break;
    case 99:
        choiceRow(0, {LoadText(60990), LoadText(60991), LoadText(60992), LoadText(60993), LoadText(60994)}, false);
        break;
    default:
        for (int i = 0; i < m_captions.size(); ++i)
            intRow(i, 0, 0);
        break;
    }
}

void TCommandEditor::ParamRows::comparisonRows()
{
    QStringList comparisons;
    for (int i = 0; i < Comparisons::Count; ++i)
        comparisons << Comparisons::Text(Comparisons::At(i));
    choiceRow(0, comparisons, true);
    tagRow(1);
    // The parameter holds the position in the comparison list, so 6 is the seventh entry. That one
    // takes its constant in hex, under a caption of its own.
    const bool hex = c->Param(0) == 6;
    tagOrConstRow(2, hex, hex ? LoadText(40702) : caption(2));
    tagRow(3);
}

void TCommandEditor::ParamRows::timerRows()
{
    intRow(0, 0, 0);
    choiceRow(1, {LoadText(55012), LoadText(55013)}, true);
    // The action, the yes/no parameter and the number belong to choice 1; with choice 0 they keep
    // their values unseen.
    if (c->Param(1) == 1) {
        actionRow(2, caption(2));
        e.AddBooleanRow(0, LoadText(kNo), LoadText(kYes), e.intVar(c->Param(3)), 0, caption(3));
        storeParam(3);
        intRow(4, 100, 65500);
    }
}

void TCommandEditor::ParamRows::ledRows()
{
    QStringList leds;
    for (int i = 0; i < (modelOf(e.m_ctx.base) ? modelOf(e.m_ctx.base)->Leds() : 0); ++i)
        leds << PanelModels::LedName(m_model, i);
    choiceRow(0, leds, false);
    choiceRow(1, {LoadText(60986), LoadText(60987), LoadText(60995)}, true);
    if (c->Param(1) == 2) {
        intRow(2, 0, 255);
        intRow(3, 200, 60000);
    }
}

void TCommandEditor::ShowItem(TCustomDItem *item)
{
    auto *c = dynamic_cast<TOPCommand *>(item);
    if (!c)
        return;
    beginRows(c);
    TOPBase *base = m_ctx.base;
    const int model = modelOf(base) ? modelOf(base)->Code() : 0;
    addNameRow();
    addFunctionRow(c, model);
    const int code = c->Code();
    // A command whose function the panel model lacks gets its name and function rows but no
    // parameters. The builder is a temporary and ends with this line.
    if (CommandTypes::IsAvailable(code, model))
        ParamRows(*this, c, model).Add(code);
    endRows();
}

// The command's function among those the panel model has; choosing one resets the
// parameters to the function's defaults.
void TCommandEditor::addFunctionRow(TOPCommand *c, int model)
{
    QStringList functions;
    // Position n in the list is the n-th available function; the check and the store below turn
    // the chosen row back into a code by the same call.
    for (int n = 0;; ++n) {
        const int code = CommandTypes::NthAvailable(model, n);
        if (code == CommandTypes::EndCode)
            break;
        functions << CommandTypes::Name(code);
    }
    AddListRow(55014, listVar(functions), intVar(std::max(CommandTypes::PositionOf(model, c->Code()), 0)), 0);
    int *function = Field(lastRow())->IntVar;
    onCheck([this, model] {
        if (!CommandTypes::IsAvailable(CommandTypes::NthAvailable(model, EditedInt), model)) {
            ShowMessageId(NotAvailable);
            return false;
        }
        return true;
    });
    onChanged([this, c, function, model] {
        const int code = CommandTypes::NthAvailable(model, *function);
        // The defaults come first because the presets below overwrite some of them.
        c->SetDefaults();
        c->SetCode(code);
        // The presets give start values that lie in the rows' ranges where 0 would not: code 82
        // starts with 1 in 1 to 255 and 200 in 200 to 60000. Actions start as NoCommand.
        switch (code) {
        case 16: c->SetParam(1, 1); break;
        case 24: c->SetParam(0, 1); break;
        case 48: case 49: c->SetParam(0, ActionRef::NoCommand); c->SetParam(2, ActionRef::NoCommand); break;
        case 64: c->SetParam(2, ActionRef::NoCommand); c->SetParam(4, 100); break;
        case 80: c->SetParam(1, 100); break;
        case 82: c->SetParam(1, 1); c->SetParam(2, 200); break;
        case 86: c->SetParam(2, 1); c->SetParam(3, 200); break;
        default: break;
        }
        ShowItem(c);
    });
}

// ---------------------------------------------------------------- macros

TMacroEditor::TMacroEditor(const Context &c, QTabWidget *pages)
    : TOPEditor(c, pages, ItemTypeCaption(ItemType::Macro), 35400)
{
    setObjectName(QStringLiteral("MacroEditor"));
}

void TMacroEditor::ShowItem(TCustomDItem *item)
{
    auto *m = dynamic_cast<TOPMacro *>(item);
    if (!m)
        return;
    beginRows(m);
    addNameRow();
    AddIntegerRow(55370, 0, 0, intVar(m->Number()), PropFlag::ReadOnly);
    AddIntegerRow(55371, 0, 0, intVar(m->EntryCount()), PropFlag::ReadOnly);
    const PropObjectList *commands = objectsVar(objectsOf(m_ctx.base->Commands()->Names));
    for (int i = 0; i < m->EntryCount(); ++i) {
        AddObjectListRow(55372, commands, intVar(m->Entry(i)), 0,
                         QString::asprintf(LoadText(55372).toUtf8().constData(), i + 1));
        int *v = Field(lastRow())->IntVar;
        onChanged([m, i, v] { m->SetEntry(i, *v); });
    }
    endRows();
}

int TMacroEditor::AddEntry()
{
    auto *m = dynamic_cast<TOPMacro *>(m_item);
    if (!m)
        return TOPTextListEditor::NoItemToEdit;
    const int row = selectedIndex();
    // Entries start after three fixed rows, one row each: row 5 is entry 2. Any other row gives
    // -1.
    const int position = row >= 3 && row < 3 + m->EntryCount() ? row - 3 : -1;
    const int st = m->InsertEntry(position);
    if (st == 0) {
        ShowItem(m);
        // The selection goes to the row after the one it was on: position 2, row 5, leads to row
        // 6, and -1 to row 3, the first entry.
        SelectRow(position + 4);
    }
    return st;
}

int TMacroEditor::DeleteEntry()
{
    auto *m = dynamic_cast<TOPMacro *>(m_item);
    const int row = selectedIndex();
    if (!m || row < 3 || row >= 3 + m->EntryCount())
        return TOPTextListEditor::NoItemToDelete;
    const int st = m->DeleteEntry(row - 3);
    if (st == 0) {
        ShowItem(m);
        // The row number stays, and so falls on the next entry; if the last one was deleted, it
        // moves up by one.
        SelectRow(std::min(row, lastRow()));
    }
    return st;
}

// ---------------------------------------------------------------- tags

TTagGroupEditor::TTagGroupEditor(const Context &c, QTabWidget *pages)
    : TOPEditor(c, pages, ItemTypeCaption(ItemType::TagGroup), 35380)
{
    setObjectName(QStringLiteral("TagGroupEditor"));
}

void TTagGroupEditor::ShowItem(TCustomDItem *item)
{
    auto *g = dynamic_cast<TOPTagGroup *>(item);
    if (!g)
        return;
    beginRows(g);
    addNameRow();
    AddIntegerRow(55490, 1, 255, intVar(g->Address()), integratedTerminal(m_ctx.base) ? PropFlag::Hidden : 0);
    int *address = Field(lastRow())->IntVar;
    onChanged([g, address] {
        // The tags keep their own copy of the group's address, so it is written to each of them.
        // TTagEditor shows that copy read-only.
        g->SetAddress(*address);
        for (int j = 0; j < g->Count(); ++j)
            if (auto *t = dynamic_cast<TOPTag *>(g->ItemAt(j)))
                t->SetAddress(*address);
    });
    endRows();
}

TTagEditor::TTagEditor(const Context &c, QTabWidget *pages)
    : TOPEditor(c, pages, ItemTypeCaption(ItemType::Tag), 35450)
{
    setObjectName(QStringLiteral("TagEditor"));
}

void TTagEditor::ShowItem(TCustomDItem *item)
{
    auto *t = dynamic_cast<TOPTag *>(item);
    if (!t)
        return;
    beginRows(t);
    const int model = modelOf(m_ctx.base) ? modelOf(m_ctx.base)->Code() : 0;
    addNameRow(); // 0
    AddTextRow(55001, 63, textVar(t->Description()), 0); // 1
    QString *description = Field(lastRow())->TextVar;
    onChanged([t, description] { t->SetDescription(*description); });
    AddIntegerRow(55002, 1, 255, intVar(t->Address()), PropFlag::ReadOnly | (integratedTerminal(m_ctx.base) ? PropFlag::Hidden : 0)); // 2
    QStringList types;
    for (int n = 0;; ++n) {
        // Which types are allowed depends on the model and on the tag's protocol, so the row holds
        // a position in that list and not the type itself.
        const int type = TagTypes::NthAllowed(model, t->Protocol(), n);
        if (type == TagTypes::Undefined)
            break;
        types << TagTypes::Name(type);
    }
    AddListRow(55003, listVar(types), intVar(std::max(TagTypes::PositionOfAllowed(model, t->Protocol(), t->TagType()), 0)), 0); // 3
    int *type = Field(lastRow())->IntVar;
    onChanged([this, t, type, model] {
        // The position is turned back into a type with the same model and protocol that filled the
        // list. A new type can end scaling, hence the refresh.
        t->SetTagType(TagTypes::NthAllowed(model, t->Protocol(), *type));
        refreshVisibility();
    });
    AddIntegerRow(55004, 0, 65535, intVar(t->Variable()), 0); // 4
    onChanged([t, v = Field(lastRow())->IntVar] { t->SetVariable(*v); });
    AddIntegerRow(55005, 1, 100, intVar(t->Record().i32(TOPTag::QuantityOffset)), PropFlag::ReadOnly); // 5
    AddBooleanRow(55510, LoadText(kNo), LoadText(kYes), intVar(t->UseScale()), 0); // 6
    onChanged([this, t, v = Field(lastRow())->IntVar] {
        t->Record().setI32(TOPTag::UseScaleOffset, *v);
        refreshVisibility();
    });
    const int offsets[] = {TOPTag::SourceMinOffset, TOPTag::SourceMaxOffset, TOPTag::EngMinOffset, TOPTag::EngMaxOffset};
    // Minimum and maximum of the source range check each other: with a maximum of 100 a minimum of
    // 120 is refused and 100 accepted. The other range is unchecked, so it may run downwards.
    for (int i = 0; i < 4; ++i) { // 7..10
        AddRealRow(55511 + i, realVar(t->Record().f64(offsets[i])), 0, 0, 0);
        double *v = Field(lastRow())->RealVar;
        // The offset is copied into the store, since the array is gone when ShowItem returns.
        onChanged([t, v, off = offsets[i]] { t->Record().setF64(off, *v); });
        // The source range stays in order.
        if (i == 0)
            onCheck([this, t] { return EditedReal <= t->Record().f64(TOPTag::SourceMaxOffset); });
        else if (i == 1)
            onCheck([this, t] { return EditedReal >= t->Record().f64(TOPTag::SourceMinOffset); });
    }
    AddIntegerRow(55031, 0, 0, intVar(t->Identifier()), PropFlag::ReadOnly); // 11
    endRows();
    refreshVisibility();
}

void TTagEditor::refreshVisibility()
{
    auto *t = dynamic_cast<TOPTag *>(m_item);
    if (!t || FieldCount() < 12)
        return;
    const int type = t->TagType();
    const bool scalable = type == 1 || type == 2 || type == 5 || type == 33 || type == 34;
    // A type that cannot be scaled loses the flag, in the record and in the row's variable alike;
    // changing one alone would let the row disagree with the tag.
    if (!scalable && t->UseScale()) {
        t->Record().setI32(TOPTag::UseScaleOffset, 0);
        *Field(6)->IntVar = 0;
    }
    SetFieldVisible(6, scalable);
    for (int row = 7; row <= 10; ++row)
        SetFieldVisible(row, scalable && t->UseScale());
    RefreshRows();
}

// ---------------------------------------------------------------- screens

TScreenEditor::TScreenEditor(const Context &c, QTabWidget *pages)
    : TOPEditor(c, pages, ItemTypeCaption(ItemType::Screen), 35470)
{
    setObjectName(QStringLiteral("ScreenEditor"));
}

void TScreenEditor::ShowItem(TCustomDItem *item)
{
    auto *s = dynamic_cast<TOPScreen *>(item);
    if (!s)
        return;
    beginRows(s);
    addNameRow();
    AddTextRow(55001, 63, textVar(s->Description()), 0);
    onChanged([s, v = Field(lastRow())->TextVar] { s->SetDescription(*v); });
    AddIntegerRow(55480, 0, 0, intVar(s->Identifier()), PropFlag::ReadOnly);
    AddIntegerRow(55481, 200, 25000, intVar(s->RefreshTime()), 0);
    onChanged(storeI32(s, TOPScreen::RefreshOffset, Field(lastRow())->IntVar));
    AddListRow(55479, listVar(accessLevels()), intVar(s->AccessLevel()), 0);
    onChanged(storeI32(s, TOPScreen::AccessOffset, Field(lastRow())->IntVar));
    AddCaptionRow(55482, PropFlag::Group | PropFlag::ReadOnly);
    // The five actions use the captions 55483 to 55487 and share one accessor pair by index; which
    // is captured by value, as the loop moves on.
    for (int which = 0; which < 5; ++which)
        addActionRow(55483 + which, [s, which] { return s->ActionAt(which); },
                     [s, which](int32_t r) { s->SetActionAt(which, r); }, PropFlag::Member);
    AddIntegerRow(55488, 0, 0, intVar(s->Count()), PropFlag::ReadOnly);
    endRows();
}

// ---------------------------------------------------------------- fields

namespace {

// "Col. 2, Lin. 1, 8 x 1": first column and line (0-based, as the rows show them), width
// and height.
QString positionText(const TOPField *f)
{
    // The record holds the lines beyond the first, so 0 means a height of 1.
    return QString::asprintf(LoadText(55343).toUtf8().constData(), f->Column(), f->Line(), f->Width(),
                             f->Get(TOPField::MoreLinesOffset) + 1);
}

// Whether the field's value is masked or shifted.
bool filterOn(const TOPField *f)
{
    // FFFF lets all 16 bits through and a shift of 0 moves nothing, so these two together mean no
    // filter.
    return f->Get(TOPField::MaskOffset) != 0xFFFF || f->Get(TOPField::ShiftOffset) != 0;
}

} // namespace

TFieldEditor::TFieldEditor(const Context &c, QTabWidget *pages)
    : TOPEditor(c, pages, ItemTypeCaption(ItemType::Field), 35350)
{
    setObjectName(QStringLiteral("FieldEditor"));
}

void TFieldEditor::ShowItem(TCustomDItem *item)
{
    auto *f = dynamic_cast<TOPField *>(item);
    if (!f)
        return;
    beginRows(f);
    TOPModel *m = modelOf(m_ctx.base);
    // At least one line and column are assumed, so that limits such as columns - 1 do not fall
    // below 0.
    const int lines = m ? std::max(m->Lines(), 1) : 1, columns = m ? std::max(m->Columns(), 1) : 1;
    // The position group shows where the field lies; its members edit it.
    QString *position = textVar(positionText(f));
    // The builder may capture by reference because it is used within ShowItem; the store it
    // attaches runs later and captures by value.
    auto intField = [&](int captionId, int lo, int hi, int offset, int flags, std::function<void()> after = {}) {
        AddIntegerRow(captionId, lo, hi, intVar(f->Get(offset)), flags);
        onChanged([this, f, offset, position, after, v = Field(lastRow())->IntVar] {
            // The field is written first, since both after and positionText read it back.
            f->Set(offset, *v);
            if (after)
                after();
            *position = positionText(f);
            RefreshRows();
            // The display shows the field where it now stands at once.
            m_ctx.base->PostToDisplay(TfmDisplay::MsgRedrawFields, 0, 0);
        });
    };
    auto boolField = [&](int captionId, int zero, int one, int offset, int flags) {
        AddBooleanRow(captionId, LoadText(zero), LoadText(one), intVar(f->Get(offset)), flags);
        onChanged([f, offset, v = Field(lastRow())->IntVar] { f->Set(offset, *v); });
    };
    addNameRow();                                                            // 0
    boolField(55320, 55321, 55322, TOPField::RefreshOffset, 0);              // 1
    boolField(55323, kNo, kYes, TOPField::EditOffset, PropFlag::Group);      // 2
    boolField(55342, kNo, kYes, TOPField::AutoEditOffset, PropFlag::Member); // 3
    AddListRow(55018, listVar(accessLevels()), intVar(f->Get(TOPField::WriteLevelOffset)), PropFlag::Member); // 4
    onChanged([f, v = Field(lastRow())->IntVar] { f->Set(TOPField::WriteLevelOffset, *v); });
    // The row shares its string with the stores of intField, which rewrite it when a member
    // changes.
    AddStringRow(55324, position, PropFlag::Group | PropFlag::ReadOnly);                // 5
    intField(55325, 0, columns - 1, TOPField::ColumnOffset, PropFlag::Member);           // 6
    intField(55326, 0, lines - 1, TOPField::LineOffset, PropFlag::Member);               // 7
    intField(55327, 1, columns, TOPField::WidthOffset, PropFlag::Member);                // 8
    // The height is read-only here and derived from the extra lines: 2 extra lines show as 3.
    AddIntegerRow(55328, 1, lines, intVar(f->Get(TOPField::MoreLinesOffset) + 1), PropFlag::Member | PropFlag::ReadOnly); // 9
    AddObjectListRow(55019, objectsVar(objectsOf(m_ctx.base->Tags()->Names)), intVar(f->Get(TOPField::TagOffset)), 0); // 10
    onChanged([f, v = Field(lastRow())->IntVar] { f->Set(TOPField::TagOffset, *v); });
    addActionRow(55020, [f] { return f->Get(TOPField::ChangeActionOffset); },
                 [f](int32_t r) { f->Set(TOPField::ChangeActionOffset, r); }); // 11
    QStringList types;
    for (int t = 0; t <= 4; ++t)
        types << FieldTypes::TypeName(t);
    AddListRow(55329, listVar(types), intVar(f->FieldType()), 0); // 12
    onChanged([this, f, v = Field(lastRow())->IntVar] {
        f->Set(TOPField::TypeOffset, *v);
        // These two types take no change action, so one left from the previous type is removed.
        if (*v == FieldTypes::DateTime || *v == FieldTypes::String48)
            f->Set(TOPField::ChangeActionOffset, 0);
        // The source means different things: a format number for DateTime, a text list switch for
        // the others. Once reset, format 4 does not turn up in the two-way row.
        f->Set(TOPField::SourceOffset, 0);
        ShowItem(f);
    });
    AddBooleanRow(55330, LoadText(kNo), LoadText(kYes), intVar(filterOn(f)), PropFlag::Group); // 13
    int *filter = Field(lastRow())->IntVar;
    onChanged([this, f, filter] {
        if (*filter) {
            // The mask and the shift are opened to be typed; they make the filter, and
            // until one is typed the row says the field has none.
            *filter = filterOn(f);
            ExpandGroup(13, true);
            RefreshRows();
            return;
        }
        // Switching the filter off puts back the neutral mask and shift; without this filterOn
        // would still report a filter.
        f->Set(TOPField::MaskOffset, 0xFFFF);
        f->Set(TOPField::ShiftOffset, 0);
        ShowItem(f);
    });
    // The row says what the mask and the shift now make of the filter.
    const auto showFilter = [f, filter] { *filter = filterOn(f); };
    AddIntegerRow(55331, 0, 0xFFFF, intVar(f->Get(TOPField::MaskOffset)), PropFlag::Member | PropFlag::Hex); // 14
    onChanged([f, showFilter, v = Field(lastRow())->IntVar] {
        f->Set(TOPField::MaskOffset, *v);
        showFilter();
    });
    intField(55332, 0, TOPField::MaxShift, TOPField::ShiftOffset, PropFlag::Member, showFilter); // 15
    // Both branches add exactly one row, so the numbers from 17 on are the same for each field
    // type.
    if (f->FieldType() == FieldTypes::DateTime) {                   // 16
        QStringList formats;
        for (int i = 0; i <= 5; ++i)
            formats << FieldTypes::DateTimeFormatName(i);
        AddListRow(55333, listVar(formats), intVar(f->Get(TOPField::SourceOffset)), 0);
        onChanged([f, v = Field(lastRow())->IntVar] { f->Set(TOPField::SourceOffset, *v); });
    } else {
        AddBooleanRow(55334, LoadText(55335), LoadText(55021), intVar(f->Get(TOPField::SourceOffset)), 0);
        onChanged([this, f, v = Field(lastRow())->IntVar] {
            f->Set(TOPField::SourceOffset, *v);
            // When the source is no longer a text list, the reference is dropped; -1 stands for no
            // list.
            if (*v == 0)
                f->Set(TOPField::TextListOffset, -1);
            refreshVisibility();
        });
    }
    boolField(55336, 55337, 55338, TOPField::BaseOffset, 0);          // 17
    intField(55339, 0, 0, TOPField::DecimalsOffset, 0);                // 18
    AddBooleanRow(55340, LoadText(kNo), LoadText(kYes), intVar(f->Get(TOPField::ZerosOffset)), 0); // 19
    onChanged([this, f, v = Field(lastRow())->IntVar] {
        f->Set(TOPField::ZerosOffset, *v);
        // With zeros on, the alignment goes back to 0; refreshVisibility ties row 20 to the same
        // flag.
        if (*v)
            f->Set(TOPField::AlignOffset, 0);
        refreshVisibility();
    });
    boolField(55341, 55022, 55023, TOPField::AlignOffset, 0); // 20
    AddObjectListRow(55021, objectsVar(objectsOf(m_ctx.base->TextLists()->Names)),
                     intVar(f->Get(TOPField::TextListOffset)), 0); // 21
    onChanged([f, v = Field(lastRow())->IntVar] { f->Set(TOPField::TextListOffset, *v); });
    endRows();
    refreshVisibility();
}

void TFieldEditor::refreshVisibility()
{
    auto *f = dynamic_cast<TOPField *>(m_item);
    if (!f || FieldCount() < 23)
        return;
    const int t = f->FieldType();
    // For integers alone a source of 1 means a text list; in a DateTime field the same number is a
    // format.
    const bool textList = t == FieldTypes::Integer && f->Get(TOPField::SourceOffset) == 1;
    const bool editable = t != FieldTypes::Hidden && t != FieldTypes::DateTime;
    const bool integer = t == FieldTypes::Integer, real = t == FieldTypes::Real;
    SetFieldVisible(2, editable);
    if (editable)
        SetGroupExpanded(2, f->Get(TOPField::EditOffset) != 0);
    else {
        SetFieldVisible(3, false);
        SetFieldVisible(4, false);
    }
    SetFieldVisible(11, t != FieldTypes::DateTime && t != FieldTypes::String48);
    SetFieldVisible(13, integer);
    if (integer)
        SetGroupExpanded(13, filterOn(f));
    else {
        SetFieldVisible(14, false);
        SetFieldVisible(15, false);
    }
    SetFieldVisible(16, integer || t == FieldTypes::DateTime);
    SetFieldVisible(17, integer && !textList);
    SetFieldVisible(18, real);
    SetFieldVisible(19, (integer && !textList) || real);
    SetFieldVisible(20, (integer || real) && !f->Get(TOPField::ZerosOffset));
    SetFieldVisible(21, textList);
    RefreshRows();
    // 51266 is TfmDisplay::MsgRedrawFields, which also makes the window renew its caption.
    m_ctx.base->PostToDisplay(51266, 0, 0);
}
