#pragma once

#include "comm/TCodeLoader.h"

#include <QDialog>

#include <functional>
#include <memory>

class TMplComPort;
class TfrLoadFirmware;

// The firmware and program load window. Opened by the firmware-load action it asks for a
// firmware file and runs the whole firmware load; opened for an application it writes
// the selected blocks of a program file. The load runs in the handler of a message the
// window posts to itself, so the window is on screen before it starts.
class TfmLoadFirmware : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MsgStartFirmware = 1025; // wParam non-zero: confirm the header
    static constexpr int MsgStartApplication = 1027;
    static constexpr int MsgClose = 1028;
    // The help page of the firmware load.
    static constexpr int FirmwareHelpContext = 16010;

    // Firmware load: the user chooses the file.
    TfmLoadFirmware(QWidget *owner, bool mismatch, bool autoClose, int loadType, int station, TMplComPort *port);
    // Application load of the given file's blocks.
    TfmLoadFirmware(QWidget *owner, bool autoClose, int expectedEnvironment, const TCodeLoader::AddressList &addresses,
                    const QString &path, int station, TMplComPort *port);
    ~TfmLoadFirmware() override;

    static std::unique_ptr<TfmLoadFirmware> CreateForApplication(QWidget *owner, bool autoClose,
                                                                 int expectedEnvironment,
                                                                 const TCodeLoader::AddressList &addresses,
                                                                 const QString &path, int station, TMplComPort *port);

    // Runs the window modally for an application load and returns the load's status
    // (0 success, 20010 cancelled, -1 when none ran, else the failure); `onPercent`
    // follows the progress.
    // It has the shape of the compile driver's block-loader hook once the port is bound.
    // `name` is what the title names (the project); empty: the file's name. With an
    // `owner` (a modal window running the load) the window is one of the owner's and
    // leaves it its input: the owner's own Cancel stays live while the blocks are written.
    static int RunForApplication(TMplComPort *port, int station, const QString &path, int expectedEnvironment,
                                 const TCodeLoader::AddressList &addresses,
                                 const std::function<void(int percent)> &onPercent = {}, const QString &name = {},
                                 QWidget *owner = nullptr);

    // The same as a block loader of the shape the application load calls (station, path,
    // expected environment, address list), over the port `port` gives at the time; its
    // title names what `name` gives for the file (none or empty: the file's name); its
    // window is one of `owner`'s when given (see RunForApplication).
    using BlockLoaderFunction =
        std::function<int(int station, const QString &path, int expectedEnvironment,
                          const TCodeLoader::AddressList &addresses)>;
    static BlockLoaderFunction BlockLoader(std::function<TMplComPort *()> port,
                                           std::function<void(int percent)> onPercent = {},
                                           std::function<QString(const QString &path)> name = {},
                                           QWidget *owner = nullptr);
    // Names the application in the title in place of the file.
    void SetApplicationName(const QString &name);

    void tbCloseClick();

    // The status of the load; -1 before one ended.
    int Status() const { return m_status; }
    bool Loading() const { return m_loading; }

    // Asks for the firmware file (title, Qt filter, start folder); empty when cancelled.
    // Default: a file dialog. Tests answer it.
    static std::function<QString(QWidget *parent, const QString &title, const QString &filter)> ChooseFile;

    TfrLoadFirmware *Frame;
    QString CodeFile;
    TCodeLoader::AddressList Addresses;
    int ExpectedEnvironment = 0;

public slots:
    void reject() override;

protected:
    bool event(QEvent *event) override;

private:
    void build(bool autoClose, int station, TMplComPort *port);
    void run(const std::function<int()> &load);

    // Presses Cancel of a load under way.
    void cancelLoad();

    int m_status = -1;
    bool m_loading = false;
    // Close, Escape or the title bar's close was given during the load.
    bool m_closeAsked = false;
};
