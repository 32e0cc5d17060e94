#pragma once

#include <QDialog>
#include <QFrame>

#include <functional>
#include <vector>

struct AppContext;
struct AppPreferences;
struct DebuggerPlacement;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TAppProgram;
class TGlobEnv;
class THtmlHelp;

// A colour box of the preferences: a click opens the colour dialog preset with it.
class TColourBox : public QFrame
{
    Q_OBJECT
public:
    explicit TColourBox(QWidget *parent = nullptr);
    QColor colour() const { return m_colour; }
    void setColour(const QColor &colour);
    std::function<void(TColourBox *)> OnMouseDown;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};

// The preferences dialog: identity defaults and folders, colours of the project panel,
// the ladder editor and the built-in terminal display, debugger display options,
// option flags, the project passwords (developer mode only) and the developer pages.
// OK stores the controls back; any other close stores nothing.
class TFmPref : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 40190;

    // The application preferences and the debugger's display options are those of `app`.
    TFmPref(QWidget *owner, TGlobEnv &env, AppContext &app, TAppProgram *program, THtmlHelp *help = nullptr);

    void FormCreate();
    // Stores the controls when the dialog closes with OK.
    void FormCloseQuery(int result);
    void BtSelClick();
    void BtModelClick();
    // Folder choices, also reached by the two buttons: 0 or the status shown.
    int SetProjectsFolder(const QString &folder);
    int SetTemplateFolder(const QString &folder);
    void ShCol0MouseDown(TColourBox *box);
    void CbDateIgnoreClick();
    void CbDisCompClick();
    void LbOpenDebugDblClick();
    void btFifosClick();

    // Reads the controller's FIFO base; missing: the listing says the reader is absent.
    std::function<int(QByteArray &wire)> FifoBaseReader;
    // Asks for the developer access code; the default shows a password prompt.
    std::function<QString()> DeveloperCodePrompt;

    QTabWidget *pc;
    QWidget *TabEnv, *TabProj, *tbEditor, *tsLocalMMI, *TabComp, *tbPassw, *TabDebug, *TabCodeGen, *TabCfg;
    QLineEdit *EdFirm, *EdResp, *EdTemplate, *EdPrjFolder, *edEditor;
    QPushButton *BtModel, *BtSel;
    QComboBox *cbLang;
    QCheckBox *cbLast;
    QComboBox *CbHighFloat, *CbLowFloat, *CbRefreshSpeed;
    QLabel *stLadderPassw, *stDevicePassw;
    QLabel *LbOpenDebug;
    QPushButton *btFifos;
    QPlainTextEdit *CfgMemo;
    QPlainTextEdit *PDebMemo;

    QCheckBox *flagBox(const char *name) const;
    TColourBox *colourBox(const char *name) const;

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCheckBox *makeFlag(QWidget *page, const char *name, const char *caption);
    TColourBox *makeColourBox(QWidget *page, const char *name);
    QLabel *addSectionLabel(QWidget *page, const char *name, const char *caption);
    void buildEnvironmentPage();
    void buildProjectPage();
    void buildColourPage(QWidget *page, int first, int last, const std::vector<const char *> &captions);
    void buildCompilationPage();
    void buildPasswordPage();
    void buildDeveloperPages();
    void buildButtons();
    void ShowDeveloperPages(bool shown);
    int tabIndex(QWidget *page) const;

    AppPreferences *m_prefs;
    DebuggerPlacement *m_debugger;
    TAppProgram *m_program;
    TGlobEnv *m_env;
    THtmlHelp *m_help;
    QList<QWidget *> m_developerPages;
    QList<QWidget *> m_sectionLabels;
};
