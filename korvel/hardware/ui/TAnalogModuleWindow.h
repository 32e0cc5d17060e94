#pragma once

#include <QByteArray>
#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QGroupBox;

class QLabel;
class QLineEdit;
class QPushButton;
class TIOModuleAccess;
class TMplComPort;

// What the calibration windows of the R4N analog modules share: the module image of
// their configuration registers with its parameter area and stored copy, the module
// commands of registers 4, 12 and 13 (64 factory parameters, 65 store) with their wait,
// the button flows, the modified test, the close question and the output test through
// the controller's I/O map. A window gives its register layout and its edits.
class TAnalogModuleWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr int CommandWaitMs = 500;
    static constexpr int TextModified = 16937;

    // The register layout of a module family.
    struct Layout {
        int imageSize;  // configuration registers read at creation
        int paramFirst; // first register of the parameter area
        int paramSize;  // its length; it is written followed by two zero bytes
        // Output test over the second-generation module list on any generation but 4
        // (otherwise only on generation 3).
        bool secondGenerationOtherwise;
    };

    ~TAnalogModuleWindow() override;

    // The wait after a module command of windows made without their own; tests set one
    // that does not block.
    static inline std::function<void(int ms)> Waiter;

    int Status() const { return m_status; }
    bool Modified() const;
    QByteArray Image() const { return m_image; }
    QString PanelText(int panel) const;

    int btUpdateClick();
    int BitSaveClick();
    int BitDefaultClick();
    void BtCpOkClick();

    QPushButton *BitSave, *BitDefault, *btUpdate, *BtCpOk, *BtCancel;

protected:
    TAnalogModuleWindow(QWidget *owner, int slot, int station, TMplComPort *port, std::function<void(int)> sleep,
                        const Layout &layout);

    // The buttons, their handlers and the status bar below `pages`.
    void BuildFrame(QWidget *pages);
    // Identifies the module and reads its image when its id is one of `ids`; fills the
    // status panels. The status is 0 on success.
    void ReadModule(std::initializer_list<int> ids);
    // Reads the generation only (its failure becomes the status).
    void ReadGeneration();
    // Reads the I/O map and device description base of generation 3 or 4.
    void ReadControllerRecords();
    // Waits `ms` through the window's waiter.
    void Sleep(int ms);

    // Edits into the image, 16525 at the first field out of range.
    virtual int Collect() = 0;
    virtual void ShowParams() = 0;
    // Other buttons disabled while an action runs.
    virtual QList<QPushButton *> ActionButtons() const { return {}; }

    int WriteParams();
    int ReadParams();
    int Command(const QByteArray &words, int reg);
    // Writes the raw value of `value` on the scale low..high to output `channel` (0, 1).
    int OutputTest(int channel, const QLineEdit *value, const QLineEdit *low, const QLineEdit *high);
    void UpdateButtons();
    // Runs an action with the buttons disabled; failures are shown.
    int Run(const std::function<int()> &action);

    Layout m_layout;
    TMplComPort *m_port;
    int m_station;
    int m_slot;
    std::function<void(int)> m_sleep;
    std::unique_ptr<TIOModuleAccess> m_access;
    int m_status = 0;
    int m_id = 0;
    int m_generation = 0;
    QByteArray m_ioMap, m_spec;
    QByteArray m_image, m_stored;
    std::array<QLabel *, 4> m_panels {};
};

// Shared pieces of the analog windows' forms and conversions.
namespace AnalogModuleForm {

QLineEdit *Edit(const QString &name, const QString &text = {});

// The analog output page of S0 and S1: scale, then per channel value, update button, gain
// and offset. Widgets carry the object names given; gain and offset edits are named
// edAOGain, edA1Gain, edAOOfs, edA1Ofs in both windows.
struct OutputPageNames {
    QString page, scaleMin, scaleMax, group, value0, value1, update0, update1;
};
struct OutputPage {
    QWidget *page = nullptr;
    QLineEdit *scaleMin = nullptr, *scaleMax = nullptr;
    QGroupBox *group = nullptr;
    QLineEdit *value0 = nullptr, *value1 = nullptr, *gain0 = nullptr, *gain1 = nullptr, *offset0 = nullptr,
              *offset1 = nullptr;
    QPushButton *update0 = nullptr, *update1 = nullptr;
};
OutputPage BuildOutputPage(const OutputPageNames &names);
// A typed number inside [low, high]; false for anything else.
bool Number(const QLineEdit *e, double low, double high, double &value);
// Offset (signed word at `reg`) and gain (numerator, denominator at reg + 2, reg + 3).
void ShowOffsetGain(const QByteArray &image, int reg, QLineEdit *offset, QLineEdit *gain);
bool CollectOffsetGain(QByteArray &image, int reg, const QLineEdit *offset, const QLineEdit *gain, double oLow,
                       double oHigh, double gLow, double gHigh);
// Filter samples − 1 at `samplesReg`, slope at `slopeReg`.
void ShowFilter(const QByteArray &image, int samplesReg, int slopeReg, QLineEdit *samples, QLineEdit *slope);
int CollectSlope(QByteArray &image, int slopeReg, const QLineEdit *slope);
int CollectSamples(QByteArray &image, int samplesReg, const QLineEdit *samples, int maxSamples);

} // namespace AnalogModuleForm
