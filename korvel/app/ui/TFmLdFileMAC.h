#pragma once

#include "korvel/app/MacValueFile.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class TMplComPort;

// "Transferência de dados para o controlador": sends the values of a .MAC file into the
// operands of the stations its sections name. The whole file is checked before anything
// is sent; a failed write stops the transfer.
class TFmLdFileMAC : public QDialog
{
    Q_OBJECT
public:
    TFmLdFileMAC(QWidget *owner, const QString &startFolder, TMplComPort *port);

    // The folder the dialog ends with (the folder of the last file chosen).
    QString StartFolder() const { return m_folder; }
    QString FileName() const { return m_file; }
    void SetFileName(const QString &path);
    void Cbox_FileNameClick();
    // 0 when every record was written, else the status shown (or -1 when nothing ran).
    int BtLoadFileClick();
    const QList<MacValueFile::Record> &Records() const { return m_records; }

    QGroupBox *Firmw;
    QLineEdit *Ed_FileName;
    QToolButton *sbSel;
    QPushButton *BtLoadFile;
    QProgressBar *PBar;
    QLabel *LbMsg;
    QPushButton *BtCpOk;
    QPushButton *BtCpHelp;

signals:
    void HelpRequested(int context);

private:
    QString m_folder;
    QString m_file;
    TMplComPort *m_port;
    QList<MacValueFile::Record> m_records;
};
