#pragma once

#include "comm/DeviceRecords.h"
#include "comm/RecordsGI.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;
class TControllerAccess;
class TFlashF010;
class TRadioGroup;

// Loads firmware into a first-generation controller: the application firmware into the
// application page and the function library into the library page, switches the
// controller between its memory pages and, in its developer form, replaces the loader.
// The loader file is kept apart from the firmware file it would otherwise replace.
class TFmLdFirm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 16010;
    static constexpr int MsgAutoSearch = 49613;
    static constexpr int NormalFlags = 271;
    static constexpr int DeveloperFlags = 3855;

    TFmLdFirm(QWidget *owner, int flags, const QString &folder, int station, TControllerAccess *access);
    ~TFmLdFirm() override;

    // 0 or the identification status; fills the controller fields.
    int Refresh();
    void BtAplicClick();
    void BtLibClick();
    void BtLoadFClick();
    void BtActFirmClick();
    void BtNewPageClick();
    void BtCpRefreshClick();
    void TabLoaderShow();
    void BtNewLoaderClick();
    // The automatic search for the controller's files (flag bit 8).
    void AutoSearch();
    // 0 success; with `confirmed` the first question is not asked.
    int Download(bool confirmed);

    QString Folder() const { return m_folder; }
    QString FirmwareFile() const { return m_firmware; }
    QString LibraryFile() const { return m_library; }
    // 0 nothing done, -1 a download started or a page switch failed, 1 success.
    int Outcome() const { return m_outcome; }

    // Asks for a file (title, filters, folder); empty when cancelled. Default: a dialog.
    std::function<QString(const QString &title, const QStringList &filters, const QString &folder)> ChooseFile;
    // Waits (tests give one that does not).
    std::function<void(int ms)> Wait;

    QTabWidget *Pages;
    QWidget *TabFirm, *TabAdv, *TabLoader;
    QLineEdit *Ed_MCF, *Ed_MCL, *EdCtName, *EdId, *EdVer;
    QPushButton *BtAplic, *BtLib, *BtActFirm, *BtLoadF, *BtNewPage, *BtCpRefresh, *BtNewLoader, *BtCpOk;
    QLabel *LbMsg, *LbLoMsg;
    QProgressBar *PBar, *PbLoader;
    TRadioGroup *RgPagina;

public slots:
    void done(int result) override;

protected:
    bool event(QEvent *event) override;

private:
    void build();
    int switchPage(int page);
    int program(const QString &path, int bank, QProgressBar *bar);
    void pause(int ms);
    // Runs a command of the window with its requests waiting for the controller in an
    // event loop (TMplComPort::AwaitScope).
    void awaited(const std::function<void()> &command);
    bool filesGiven() const;
    // Shows a failed request's status; a line that went away names the port.
    void showFailure(int status);

    int m_flags;
    QString m_folder;
    int m_station;
    TControllerAccess *m_access;
    std::unique_ptr<TFlashF010> m_flash;
    QString m_firmware, m_library, m_loader;
    bool m_identified = false;
    IdBlockGI m_id;
    SetupBaseGI m_setup;
    PlcIdentStruct m_ident;
    int m_outcome = 0;
};
