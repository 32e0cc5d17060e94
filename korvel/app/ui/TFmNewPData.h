#pragma once

#include <QDialog>

struct AppConfigStruct;
struct AppPreferences;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class THtmlHelp;

// The project data dialog: program name, description, responsible, company, version
// and revision of the descriptor it edits in place, and in new mode the template to
// start from. The template text carries the template folder in and the chosen
// template's path out.
class TFmNewPData : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 41230;

    // A new project's responsible and company start as the defaults of `preferences`
    // (none: empty).
    TFmNewPData(QWidget *owner, AppConfigStruct *descriptor, QString *templateText, bool newMode,
                THtmlHelp *help = nullptr, const AppPreferences *preferences = nullptr);

    // Validates and stores; 0 and the dialog accepted, or the status shown while the
    // dialog stays open.
    int BtOkClick();
    void BtHelpClick();

    QLineEdit *EdName;
    QLineEdit *EdDesc;
    QLineEdit *EdResp;
    QLineEdit *EdEmp;
    QLineEdit *EdVer;
    QLineEdit *EdRev;
    QLabel *LbModel;
    QComboBox *CbModel;
    QPushButton *BtOk;
    QPushButton *BtCancel;
    QPushButton *BtHelp;

private:
    AppConfigStruct *m_descriptor;
    QString *m_templateText;
    THtmlHelp *m_help;
    const AppPreferences *m_preferences;
    QStringList m_templates;
};
