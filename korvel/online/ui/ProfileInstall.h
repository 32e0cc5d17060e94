#pragma once

#include "korvel/online/ui/TFmCAna.h"
#include "korvel/online/ui/TFmSAna.h"
#include "korvel/online/ui/TFmSDig.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;
class ShellContext;

// Registers the supervision profile with every main window constructed afterwards: the
// profile item types and factory, the profile loader of project open, and the ten
// actions of the Supervision menu. Called once at program start.
void InstallSupervisionProfiles();

// The main window's side of the supervision profile: the file commands, the setup
// window and the four panels as single instances, each holding one unit of the busy
// count while open. Owned by its main window.
class SupervisionProfiles : public QObject
{
    Q_OBJECT
public:
    explicit SupervisionProfiles(ShellContext &shell);
    ~SupervisionProfiles() override;

    // The installed object of a main window, or null.
    static SupervisionProfiles *Of(ShellContext &shell);

    void acNewSupPanelExecute();
    void acLoadSupPanelExecute();
    void acSaveSupPanelExecute();
    void acConfigSupPanelExecute();
    void acShowDISupPanelExecute();
    void acShowDOSupPanelExecute();
    void acShowAISupPanelExecute();
    void acShowAOSupPanelExecute();
    void acShowAllPanelsExecute();
    void acCloseAllPanelsExecute();
    // Writes the profile to its file when it is named and modified.
    void SaveProfileIfModified();
    // Frees and opens again every open panel (the profile changed).
    void ReopenSupervisionPanels();
    // Closes one panel as its closing message does (51343-51346).
    void ClosePanel(int message);

    TFmSDig *DiPanel() const { return m_di; }
    TFmCDig *DoPanel() const { return m_do; }
    TFmSAna *AiPanel() const { return m_ai; }
    TFmCAna *AoPanel() const { return m_ao; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum Kind { Di, Do, Ai, Ao };
    // Shows the panel of `kind` (brought forward when open): false, and nothing opened,
    // when the profile gives it no channel to show.
    bool showPanel(Kind kind);
    // A show command of one panel: when it has no channel the user is told where to add
    // them.
    void showOrSay(Kind kind, const char *action);
    QWidget *panel(Kind kind) const;
    void forget(Kind kind);
    // The save steps of "Salva Perfil como..."; true when a file was written.
    bool saveAs(bool resetFirst);
    QString startFolder() const;
    // Says that the profile could not be written to `file`, naming the cause.
    void sayNotWritten(const QString &file, const QString &cause);
    // At the main window's close: writes a modified profile; when it cannot be written,
    // asks to save it elsewhere, let it go or stay. False to stay.
    bool keepOrLetGoAtExit();

    ShellContext &m_shell;
    QWidget &m_window;
    QPointer<TFmSDig> m_di;
    QPointer<TFmCDig> m_do;
    QPointer<TFmSAna> m_ai;
    QPointer<TFmCAna> m_ao;
    bool m_closing = false;
};
