#pragma once

#include <QByteArray>
#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class TIOModuleAccess;
class TGIIPlcAccess;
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

    // Opens window W of a module and runs it; the window reads its module once shown.
    template<class W>
    static int Open(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii)
    {
        W w(owner, slot, station, port, gii);
        w.exec();
        return 0;
    }

    // The wait after a module command of windows made without their own; tests set one
    // that does not block.
    static inline std::function<void(int ms)> Waiter;

    int Status() const { return m_status; }
    // A refresh's answer is awaited.
    bool PollPending() const { return m_pollPending; }
    bool Modified() const;
    QByteArray Image() const { return m_image; }
    QString PanelText(int panel) const;

    int btUpdateClick();
    int BitSaveClick();
    int BitDefaultClick();
    void BtCpOkClick();

    QPushButton *BitSave, *BitDefault, *btUpdate, *BtCpOk, *BtCancel;
    // Gain and offset of the outputs S0, S1 on the output page.
    QLineEdit *edAOGain = nullptr, *edA1Gain = nullptr, *edAOOfs = nullptr, *edA1Ofs = nullptr;

protected:
    TAnalogModuleWindow(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii,
                        std::function<void(int)> sleep, const Layout &layout);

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
    // The timer of the live values (tmAtualiza, every 500 ms), ticking `tick`.
    QTimer *RefreshTimer(const std::function<void()> &tick);
    // After reading the module: `live` enabled only when it answered; a window that failed
    // is titled so, one that answered starts `timer`.
    void ShowReadState(std::initializer_list<QWidget *> live, QTimer *timer);
    // Reads `size` bytes of live values at `reg` into the image through the port's worker
    // and calls `show` with the status once they are in; while an answer is late, at
    // once with -1 (the values are not current).
    void RefreshValues(int reg, int size, const std::function<void(int status)> &show);

    // Edits into the image, 16525 at the first field out of range.
    virtual int Collect() = 0;
    // The last command stopped at Collect: the typed values were refused, nothing sent.
    bool m_fieldsRefused = false;
    virtual void ShowParams() = 0;
    // Other buttons disabled while an action runs.
    virtual QList<QPushButton *> ActionButtons() const { return {}; }

    int WriteParams();
    int ReadParams();
    int Command(const QByteArray &words, int reg);
    // The calibration of S0 at `reg` and S1 at `reg + 4` in the image.
    void ShowOutputCalibration(int reg);
    bool CollectOutputCalibration(int reg);
    // Writes the raw value of `value` on the scale low..high to output `channel` (0, 1).
    int OutputTest(int channel, const QLineEdit *value, const QLineEdit *low, const QLineEdit *high);
    void UpdateButtons();
    // Runs an action with the buttons disabled; failures are shown.
    int Run(const std::function<int()> &action);
    // The buttons disabled while an action or the opening waits on the line.
    QList<QWidget *> CommandButtons() const;

    Layout m_layout;
    TMplComPort *m_port;
    TGIIPlcAccess *m_gii; // the session's (not owned); its identification is kept
    int m_station;
    int m_slot;
    std::function<void(int)> m_sleep;
    std::unique_ptr<TIOModuleAccess> m_access;
    int m_status = -1; // until the opening reads have answered
    bool m_pollPending = false;
    int m_id = 0;
    int m_generation = 0;
    QByteArray m_ioMap, m_spec;
    QByteArray m_image, m_stored;
    std::array<QLabel *, 4> m_panels {};
};

// Shared pieces of the analog windows' forms and conversions.
namespace AnalogModuleForm {

QLineEdit *Edit(const QString &name, const QString &text = {});

// A widget of a shared page: the window's member that keeps it and its object name.
template<class T>
struct Named {
    T *&widget;
    QString name;
};

// The analog output page of S0 and S1: scale, then per channel value, update button, gain
// and offset.
struct OutputPageFields {
    Named<QWidget> page;
    Named<QLineEdit> scaleMin, scaleMax;
    Named<QGroupBox> group;
    Named<QLineEdit> value0, value1;
    Named<QPushButton> update0, update1;
    // Named edAOGain, edA1Gain, edAOOfs, edA1Ofs in every window.
    QLineEdit *&gain0, *&gain1, *&offset0, *&offset1;
};
void BuildOutputPage(const OutputPageFields &f);

// The name of input `row` ("E0003:", named lbE3) and the label of its value (stValue3).
QLabel *RowLabel(int row);
QLabel *ValueLabel(int row);
// "Escala:" low `range` high, left aligned.
QHBoxLayout *ScaleRow(QLineEdit *low, QLabel *range, QLineEdit *high);
// The samples edit after `samplesLabel`, then the filter slope.
QHBoxLayout *FilterRow(const QString &samplesLabel, QLineEdit *samples, QLineEdit *slope);

// A page of analog inputs E<first>..: under a header each input's name, value, gain and
// offset (kept at indexes first..first + count - 1), then the test scale and the filter.
struct InputPageFields {
    Named<QWidget> page;
    int first, count;
    QLabel **values;
    QLineEdit **gains, **offsets;
    // Named edAiMin, edAiMax and lbRange in every window.
    QLineEdit *&scaleMin, *&scaleMax;
    QLabel *&range;
    QString samplesLabel;
    Named<QLineEdit> samples;
    int samplesMaxLength; // 0: no limit
    Named<QLineEdit> slope;
};
void BuildInputPage(const InputPageFields &f);
// The test scale typed in two edits; both 0 and false when either is no number.
bool ScaleOf(const QLineEdit *low, const QLineEdit *high, double &lowValue, double &highValue);
// "low..high" in `range`, ".?." when the scale is no pair of numbers.
void ShowRange(const QLineEdit *low, const QLineEdit *high, QLabel *range);
// An input's raw value on the scale: "?" when unread or without a scale, the no-signal
// text for -1.
QString InputValueText(bool read, int raw, double low, double high);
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
