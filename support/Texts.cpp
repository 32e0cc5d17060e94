/*
 * Turns a text id or a stored text into what the user sees. FormatMessageId yields the stored
 * form, SelectLanguageText strips the kind code and picks a variant, and ShowMessageBox maps the
 * kind to button flags, calls the presenter and turns its answer into a message result. Texts
 * composed on the way go back into the stored form, so that they can be selected again. Language,
 * fallback, presenter, owner and title are process-wide state that later calls read.
 */
#include "support/Texts.h"
#include "support/OpenMessageBoxes.h"
#include "support/FilledText.h"

#include "platform/SystemError.h"
#include "support/TextTable.h"
#include "support/UserLanguage.h"

#include <QDir>
#include <QCoreApplication>

namespace {

int g_language = 0;
bool g_fallback = true;
bool g_singleLanguage = false;
MessagePresenter *g_presenter = nullptr;

// Indexed by MessageKind, as is kKindFlags: the enum and both tables must keep the same order.
const char *const kKindCodes[12] = {"INW", "WAW", "ERW", "OC1", "OC2", "YN1",
                                    "YN2", "YC1", "YC2", "YC3", "RC1", "RC2"};

constexpr unsigned kKindFlags[12] = {
    MbFlags::IconInformation | MbFlags::Ok,
    MbFlags::IconWarning | MbFlags::Ok,
    MbFlags::IconError | MbFlags::Ok,
    MbFlags::IconQuestion | MbFlags::OkCancel,
    MbFlags::IconQuestion | MbFlags::OkCancel,
    MbFlags::IconQuestion | MbFlags::YesNo,
    MbFlags::IconQuestion | MbFlags::YesNo,
    MbFlags::IconQuestion | MbFlags::YesNoCancel,
    MbFlags::IconQuestion | MbFlags::YesNoCancel,
    MbFlags::IconQuestion | MbFlags::YesNoCancel,
    MbFlags::IconQuestion | MbFlags::RetryCancel,
    MbFlags::IconQuestion | MbFlags::RetryCancel,
};

const QString kNotForLanguage = QStringLiteral("Texto não encontrado para o idioma selecionado");
const QString kNotFound = QStringLiteral("WAW:Mensagem especificada não encontrada\nCódigo fornecido pela aplicação: %1");
const QString kUnspecific =
    QStringLiteral("WAW:Falha não específica detectada pela aplicação||Unspecific failure detected by the application");

// The default button a kind names by its digit ("YN2": the second); information and
// warnings have one button.
unsigned kindDefaultButton(int kind)
{
    if (kind < MkOc1 || kind >= MkNone)
        return MbFlags::DefButton1;
    const char digit = kKindCodes[kind][2];
    if (digit == '2')
        return MbFlags::DefButton2;
    if (digit == '3')
        return MbFlags::DefButton3;
    return MbFlags::DefButton1;
}

} // namespace

namespace {
QObject *g_messageOwner = nullptr;
} // namespace

MessageBoxOwner::MessageBoxOwner(QObject *owner)
    : m_previous(g_messageOwner)
{
    // Scopes must end in the reverse order of their creation, since each destructor puts back the
    // owner its constructor saw.
    g_messageOwner = owner;
}

MessageBoxOwner::~MessageBoxOwner()
{
    g_messageOwner = m_previous;
}

QObject *MessageBoxOwner::Current()
{
    return g_messageOwner;
}

MessagePresenter *SetMessagePresenter(MessagePresenter *presenter)
{
    MessagePresenter *old = g_presenter;
    g_presenter = presenter;
    return old;
}

void SetTextLanguage(int language)
{
    // Before the application object exists only this value takes effect; Qt's own translations
    // then need another call later.
    g_language = language;
    // Qt's own dialogs and buttons speak the same language as the string table.
    InstallQtTranslations(language);
}

int TextLanguage()
{
    return g_language;
}

void SetTextLanguageFallback(bool fallback)
{
    g_fallback = fallback;
}

void SetTextSingleLanguage(bool single)
{
    g_singleLanguage = single;
}

int ParseMessageKind(const QString &text)
{
    // At least one character must follow the colon: "ERW:" alone is plain text, not a kind.
    if (text.size() < 5 || text.at(3) != QLatin1Char(':'))
        return MkNone;
    const QString code = text.left(3).toUpper();
    for (int i = 0; i < 12; ++i)
        if (code == QLatin1String(kKindCodes[i]))
            return i;
    return MkNone;
}

QString AsClause(const QString &sentence)
{
    QString text = sentence;
    StripMessageKind(text);
    if (text.isEmpty() || !text.at(0).isUpper())
        return text;
    // A word of one letter ("O controlador", "A porta") or one whose second letter is
    // small is an ordinary word; "SCP" or "E2PROM" keep their capitals.
    if (text.size() == 1 || !text.at(1).isLetter() || text.at(1).isLower()) {
        // A digit or sign in second place marks a name, so "E2PROM" stays as it is, while "O
        // controlador" goes on to become "o controlador".
        if (text.size() > 1 && !text.at(1).isSpace() && !text.at(1).isLetter())
            return text;
        text[0] = text.at(0).toLower();
    }
    return text;
}

int StripMessageKind(QString &text)
{
    const int kind = ParseMessageKind(text);
    if (kind < MkNone)
        text.remove(0, 4);
    return kind;
}

QString GetTextVariant(const QString &text, int variant, int *kind)
{
    QString rest = text;
    const int k = StripMessageKind(rest);
    if (kind)
        *kind = k;
    int count = 0;
    for (;;) {
        // With "pt||en||es" and variant 2, two passes cut "pt||" and "en||", and the remaining
        // "es" is returned after the loop. A variant past the last one gives an empty string.
        const qsizetype sep = rest.indexOf(QLatin1String("||"));
        if (sep < 0)
            break;
        if (count == variant)
            return rest.left(sep);
        rest.remove(0, sep + 2);
        ++count;
    }
    return count == variant ? rest : QString();
}

QString SelectLanguageText(const QString &text, int *kind)
{
    if (g_singleLanguage) {
        QString whole = text;
        const int k = StripMessageKind(whole);
        if (kind)
            *kind = k;
        return whole;
    }
    QString v = GetTextVariant(text, g_language, kind);
    // An empty variant counts as missing: "pt||||es" in language 1 falls back to "pt". The kind
    // was already stored by the first call.
    if (v.isEmpty())
        v = g_fallback ? GetTextVariant(text, 0) : kNotForLanguage;
    return v;
}

QString ComposeMessageText(const QString &text, int kind, int language)
{
    QString out;
    if (kind >= 0 && kind < 12)
        out = QLatin1String(kKindCodes[kind]) + QLatin1Char(':');
    // Empty variants in front put the text at its language's position: an error text for language
    // 2 becomes "ERW:||||text", from which GetTextVariant takes it back.
    for (int i = 0; i < language; ++i)
        out += QLatin1String("||");
    return out + text;
}

QString FormatMessageId(int id)
{
    if (id == -1)
        return kUnspecific;
    // Other negative ids carry a system error number in their low 31 bits: 0x80000002 gives 2. The
    // unspecific -1 has to be tested first.
    if (id < 0)
        return platform::systemErrorText(int(unsigned(id) & 0x7FFFFFFFu));
    QString stored;
    if (TextTable::lookup(id, &stored) && !stored.isEmpty())
        return stored;
    const QString variant = SelectLanguageText(kNotFound);
    // The id is padded to four digits, 42 as "0042". In single-language mode the position must be
    // 0, because separators are not split there and would be shown.
    return ComposeMessageText(variant.arg(id, 4, 10, QLatin1Char('0')), MkWaw, g_singleLanguage ? 0 : g_language);
}

QString LoadText(int id)
{
    return SelectLanguageText(FormatMessageId(id));
}

void LoadTextTo(int id, QString &out)
{
    out = LoadText(id);
}

namespace {
QString g_applicationTitle;
int g_boxesOpen = 0;
} // namespace

int MessageBoxesOpen()
{
    return g_boxesOpen;
}

void SetApplicationTitle(const QString &title)
{
    g_applicationTitle = title;
}

QString MessageCaption()
{
    if (!g_applicationTitle.isEmpty())
        return g_applicationTitle;
    return QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
}

int ShowMessageBox(const QString &displayText, int kind, unsigned defaultButtonFlags)
{
    if (kind < 0 || kind >= 12)
        kind = MkInw;
    const unsigned flags = kKindFlags[kind] | defaultButtonFlags | MbFlags::TaskModal;
    // Counted around the call, so MessageBoxesOpen is above zero while the presenter runs, and
    // boxes opened from within it add up.
    ++g_boxesOpen;
    const int answer = g_presenter ? g_presenter->present(MessageCaption(), displayText, flags) : MbAnswer::None;
    --g_boxesOpen;
    switch (answer) {
    case MbAnswer::Ok:
    case MbAnswer::Yes:
        return MrOk;
    case MbAnswer::No:
        return MrNo;
    case MbAnswer::Cancel:
        return MrCancel;
    case MbAnswer::Retry:
        return MrRetry;
    case MbAnswer::None:
        // Nothing was shown: a question must not read as Yes or OK.
        return kind >= MkOc1 ? MrCancel : MrOk;
    // Answers without a message result, such as Abort (3), pass through as positive numbers, apart
    // from the zero and negative results.
    default:
        return answer;
    }
}

int ShowMessageString(const QString &text)
{
    int kind = MkNone;
    const QString display = SelectLanguageText(text, &kind);
    if (kind == MkNone)
        kind = MkInw;
    return ShowMessageBox(display, kind, kindDefaultButton(kind));
}

int ShowMessageText(const char *text)
{
    return ShowMessageString(QString::fromUtf8(text ? text : ""));
}

int ShowMessageId(int id)
{
    return ShowMessageString(FormatMessageId(id));
}

int ShowMessageIdAfterText(const QString &leading, int id)
{
    int kind = MkNone;
    const QString variant = SelectLanguageText(FormatMessageId(id), &kind);
    // Wrapped for the current language because ShowMessageString strips the kind and selects the
    // variant once more.
    return ShowMessageString(ComposeMessageText(leading + QLatin1Char('\n') + variant, kind, g_singleLanguage ? 0 : g_language));
}

int ShowMessageIdFilled(int id, const std::function<QString(const QString &)> &fill, int kindIfNone)
{
    int kind = MkNone;
    QString display = SelectLanguageText(FormatMessageId(id), &kind);
    // Filling comes after the selection, so a "||" in a filled-in value is not taken for a variant
    // separator.
    if (fill)
        display = fill(display);
    if (kind == MkNone)
        kind = kindIfNone >= 0 && kindIfNone < MkNone ? kindIfNone : MkInw;
    return ShowMessageBox(display, kind, kindDefaultButton(kind));
}

int ShowFileMessageId(int id, const QString &file)
{
    if (file.isEmpty())
        return ShowMessageId(id);
    const QString place = QDir::toNativeSeparators(file);
    // The lambda may hold `place` by reference, since it is called before ShowMessageIdFilled
    // returns.
    return ShowMessageIdFilled(id, [&place](const QString &text) { return text + QLatin1Char('\n') + place; }, MkErw);
}

QString FillTextPlaces(QString text, const QStringList &values)
{
    qsizetype from = 0;
    for (const QString &v : values) {
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        text.replace(at, 2, v);
        // The search resumes behind the inserted value, so a "%s" inside it is kept: "Copy %s to
        // %s" with "a%s" and "b" gives "Copy a%s to b". Surplus values are dropped and surplus
        // places stay.
        from = at + v.size();
    }
    return text;
}
