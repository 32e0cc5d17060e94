#pragma once

#include <QString>

class QObject;

// Texts of the string table in the current language, message kinds and message boxes.
//
// A stored text may start with a kind code and a colon ("ERW:") and carries its
// variants separated by "||": 0 Portuguese, 1 English, 2 Spanish.

// Message kinds, by index.
enum MessageKind {
    MkInw = 0, MkWaw, MkErw, MkOc1, MkOc2, MkYn1, MkYn2, MkYc1, MkYc2, MkYc3, MkRc1, MkRc2,
    MkNone = 12,
};

// Message results.
enum MessageResult { MrOk = 0, MrYes = 0, MrNo = -1, MrCancel = -2, MrRetry = -3 };

// Windows message-box flags, kept as the presenter's contract.
namespace MbFlags {
constexpr unsigned Ok = 0x0, OkCancel = 0x1, YesNoCancel = 0x3, YesNo = 0x4, RetryCancel = 0x5;
constexpr unsigned IconError = 0x10, IconQuestion = 0x20, IconWarning = 0x30, IconInformation = 0x40;
constexpr unsigned DefButton1 = 0x0, DefButton2 = 0x100, DefButton3 = 0x200;
constexpr unsigned TaskModal = 0x2000;
constexpr unsigned ButtonMask = 0xF, IconMask = 0xF0, DefButtonMask = 0xF00;
} // namespace MbFlags

// Windows dialog answers, as a presenter returns them (0: the box could not be shown).
namespace MbAnswer {
constexpr int None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7;
} // namespace MbAnswer

// Shows a message box. The support library has no window code; a program installs a
// presenter built on QMessageBox, and tests install one that records and answers.
class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    // Returns an MbAnswer value; MbAnswer::None when nothing could be shown.
    virtual int present(const QString &caption, const QString &text, unsigned flags) = 0;
};

// Installs the presenter (not owned); null removes it. Returns the previous one.
MessagePresenter *SetMessagePresenter(MessagePresenter *presenter);

// Names, for its lifetime, the window that the message boxes shown meanwhile belong to:
// the presenter opens them over it. A command that asks while it waits for the line, when
// its window need not be the active one, names its window this way. Scopes nest.
class MessageBoxOwner
{
public:
    explicit MessageBoxOwner(QObject *owner);
    ~MessageBoxOwner();
    MessageBoxOwner(const MessageBoxOwner &) = delete;
    MessageBoxOwner &operator=(const MessageBoxOwner &) = delete;
    // The innermost scope's window, or null.
    static QObject *Current();

private:
    QObject *m_previous;
};

void SetTextLanguage(int language);
int TextLanguage();
void SetTextLanguageFallback(bool fallback);
// Cravit's texts hold one language: the stored text less its kind is used whole.
void SetTextSingleLanguage(bool single);

QString FormatMessageId(int id);
QString LoadText(int id);
void LoadTextTo(int id, QString &out);
int ShowMessageId(int id);
int ShowMessageText(const char *text); // UTF-8
int ShowMessageString(const QString &text);
int ShowMessageIdAfterText(const QString &leading, int id);

int ParseMessageKind(const QString &text);
int StripMessageKind(QString &text);
// A sentence made the clause that follows a colon in another text ("...failed: the
// controller did not answer"): its kind stripped and its first letter in lower case,
// unless its first word is a name in capitals ("SCP", "COM1") or a number.
QString AsClause(const QString &sentence);
QString GetTextVariant(const QString &text, int variant, int *kind = nullptr);
QString SelectLanguageText(const QString &text, int *kind = nullptr);
QString ComposeMessageText(const QString &text, int kind, int language);
int ShowMessageBox(const QString &displayText, int kind, unsigned defaultButtonFlags);

// The caption of every message box: the application's title where the program sets one
// (Ombrel's names the open project), else the application's name. It is not Qt's display
// name, which the desktop would append to the title of every window.
QString MessageCaption();
void SetApplicationTitle(const QString &title);

// The stateless message-box object some communication windows keep.
class VELMSMessageBox
{
public:
    VELMSMessageBox() = default;
};
