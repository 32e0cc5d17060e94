#pragma once

#include "korvel/hardware/ExpansionLink.h"
#include "korvel/hardware/ui/ModuleWait.h"

#include <QByteArray>
#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QColor;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;
class TGIIPlcAccess;
class TMplComPort;
class TTrafficLight;

// What the expansion-module windows share: identification of the module over the bus
// of the controller's generation, the controller-memory addresses of its outputs and
// generator, rows of lights for its digital inputs and outputs refreshed every second
// (double-clicking an output inverts it in controller memory), the frequency-generator
// test, the default / update / save / close buttons and a status bar of five panels
// (name, hardware and firmware revisions, "?" mark, failure text). Each window adds its
// configuration block, its fields and its values through the hooks below. Every fixed
// wait goes through the installed waiter with the window's buttons disabled.
class TXioModuleWindow : public QDialog
{
    Q_OBJECT

public:
    enum class Buses { Both, KYV170Only, KYV19XOnly };
    struct Spec {
        const char *objectName;
        int caption; // text ids of the captions below
        Buses buses = Buses::Both;
        // The id the module must report on the KYV170 bus (0: not checked) and whether
        // it is also its bus address there (else the position is).
        int requiredId = 0;
        bool addressedById = false;
        int points = 8;          // inputs and outputs shown
        int firstPoint = 0;      // number of the first point
        bool twoDigits = false;  // "I%02d" in place of "I%d"
        int generatorOutput = 0; // index of the output the generator takes
        bool greyGeneratorOutput = true; // else the light is left as it was
        bool hasUpdate = true;
        bool hasDuty = true;
        int frequencyLimit = 4000;
        int dutyLimit = 100;
        int diTitle, doTitle;
        int generatorTitle, generatorCheck;
        int frequencyLabel, dutyLabel = 0;
    };

    static constexpr int RefreshMs = 1000;
    static constexpr int ErrInvalidParams = 16525;
    static constexpr int ErrWrongModule = 16993;
    static constexpr int TextIncompatible = 16994;
    static constexpr int TextNoModuleInfo = 16997;
    static constexpr int AskModified = 16937, AskDefaults = 16938;
    // Texts of the buttons the module windows share.
    static constexpr int TextUpdate = 59997, TextDefaults = 59998, TextUpdateParams = 59999, TextSaveParams = 60000,
                         TextClose = 60001, TextCancel = 60004, TextDefaultsKey = 60005;

    ~TXioModuleWindow() override;

    // Opens window W of a module: the dialog comes up at once and runs its creation
    // sequence from its own event loop.
    template<class W, class... Args>
    static int Open(Args... args)
    {
        W w(args...);
        ModuleWait::ReadWhenShown(&w, [&w] { w.Initialise(); });
        w.exec();
        return 0;
    }

    // Runs the creation sequence; called once by the window's Create. Its requests wait
    // without holding the window thread, the commands greyed meanwhile.
    void Initialise();
    int Status() const { return m_status; }
    bool Live() const { return m_status == 0; }
    QString PanelText(int panel) const;
    TTrafficLight *InputLight(int i) const { return m_inLights[size_t(i)]; }
    TTrafficLight *OutputLight(int i) const { return m_outLights[size_t(i)]; }
    const QByteArray &Block() const { return m_block; }
    const ExpansionAddresses &Addresses() const { return m_addresses; }
    const ExpansionLink::Ident &Ident() const { return m_ident; }

    // One poll of the inputs and outputs through the port's worker; the values come
    // when it answers. While an answer is late the next ticks show them unknown.
    void tmAtualizaTimer();
    bool PollPending() const { return m_pollPending; }
    // Changes not saved yet; "Salva Parâmetros" offers them while the link is up.
    bool Modified() const { return m_modified; }
    void ToggleOutput(int index);
    int sbUpdateFQG1Click();
    void cbFQGClick();
    void BitDefaultClick();
    int btUpdateClick();
    int BitSaveClick();
    void BtCpOkClick();

    QGroupBox *gbDI, *gbDO, *GroupBox1;
    QCheckBox *cbFQG;
    QLineEdit *edFreq;
    QLineEdit *edDutty = nullptr;
    QLabel *lbFreq, *lbDutty = nullptr;
    QPushButton *sbUpdateFQG1, *BitDefault, *BitSave, *BtCpOk;
    QPushButton *btUpdate = nullptr;
    QTimer *tmAtualiza;

protected:
    TXioModuleWindow(QWidget *owner, int position, int station, TMplComPort *port, TGIIPlcAccess *gii,
                     const Spec &spec);

    // A field's text as a finite number; false for anything else.
    static bool NumberOf(const QLineEdit *edit, double &value);
    static QString RealText(double value, int decimals) { return QString::number(value, 'f', decimals); }

    // The window's own controls go into this column, above the light rows.
    QVBoxLayout *Body() const { return m_body; }
    virtual int BlockSize() const = 0;
    virtual int IoDataSize() const = 0;
    // The configuration block into m_block (default: the block protocol from offset 0).
    virtual int ReadModuleBlock();
    // Fields from m_block; `live` false empties and disables them.
    virtual void FillFields() = 0;
    // Fields into m_block: 0 or the failure to show.
    virtual int CollectFields() { return 0; }
    virtual void SetDefaults() = 0;
    virtual bool GeneratorEnabled() const = 0;
    virtual void SetGeneratorFlag(bool on) = 0;
    // The values of one I/O-data read (`ok` false: the read failed).
    virtual void ShowIoData(const QByteArray &data, bool ok) = 0;
    // Writes the block (default: the block protocol); stores it after a write.
    virtual int WriteModuleBlock();
    virtual int StoreModuleBlock();
    // The generator test fields follow the block last saved instead of the box.
    virtual bool GeneratorTestEnabled() const;
    // The KYV170 address to use when the window is not addressed by id.
    virtual void AfterCreation() {}
    // A fixed wait through the installed waiter, the buttons disabled meanwhile.
    void Wait(int ms);
    // What holds the window's commands (its buttons and output lights), disabled while one
    // runs.
    QList<QWidget *> CommandControls() const;
    // A field named `name` whose edits mark the window modified (maxWidth 0: any width).
    QLineEdit *FieldEdit(const QString &name, const QString &text = {}, int maxWidth = 0);
    // A sunken label named `name` for a live value.
    static QLabel *ValueField(const QString &name, int minWidth);
    // Row `i` of the digital input meanings: "I<i>" in column `nameColumn`, `extra` (when
    // given) in column 1, the colour shape shI<i> in column 2 and the meaning lbI<i> in 3.
    static void AddInputMeaningRow(QGridLayout *grid, int i, int nameColumn, QWidget *extra, QLabel *&shape,
                                   QLabel *&meaning);
    // Colours an input's shape; the colour is kept in its "colour" property.
    static void PaintShape(QLabel *shape, const QColor &colour);
    // The " Teste " and "Valor Corrente:" labels over the counter values.
    static void CounterTestLabels(QLabel *&test, QLabel *&current);
    // Bit mask `bit` of block byte `at`.
    bool BlockFlag(int at, int bit) const;
    void SetBlockFlag(int at, int bit, bool on);
    // Averages 25 reads, 20 ms apart, of the signed word at `at` of the I/O data; 0 or the
    // failure, which is shown.
    int AverageInputWord(int at, int &average);
    // Runs the check-box rules of the generator fields without counting as an edit.
    void ShowGeneratorFields();
    void SetModified();
    void SetSaved();
    bool Filling() const { return m_filling; }
    void Fill();

    TMplComPort *m_port;
    TGIIPlcAccess *m_gii; // the session's (not owned); its identification is kept
    int m_station;
    int m_position;
    Spec m_spec;
    std::unique_ptr<ExpansionLink> m_link;
    ExpansionLink::Ident m_ident;
    ExpansionAddresses m_addresses;
    QByteArray m_block;
    QByteArray m_outputs;
    int m_status = -1; // until the opening reads have answered
    bool m_filling = false;
    bool m_modified = false;
    bool m_pollPending = false;

private:
    int Create();
    // The same poll, waited for (the opening's first values).
    void PollNow();
    void ShowInputs(int status, const QByteArray &data);
    void ShowOutputs(int status, const QByteArray &outputs);
    void PollOutputs();
    bool LinkUp() const;
    void UpdateSaveButton();

    QVBoxLayout *m_body;
    std::vector<TTrafficLight *> m_inLights, m_outLights;
    std::vector<QLabel *> m_panels;
};

// The calibration fields of the analog channels in an expansion module's block.
namespace ExpansionCalibration {

// Offset (signed word at `at`, shown as a percentage) and gain (numerator and denominator
// bytes at at + 2, at + 3).
void ShowOffsetGain(const QByteArray &block, int at, QLineEdit *offset, QLineEdit *gain);
void StoreOffsetGain(QByteArray &block, int at, double offset, double gain);
// The integer form of the PT100 channels of later hardware: offset word, gain word in tenths.
void ShowPt100(const QByteArray &block, int at, QLineEdit *offset, QLineEdit *gain);
void StorePt100(QByteArray &block, int at, double offset, double gain);
// Samples − 1 at byte 4 and the filter slope at byte 5.
void StoreFilter(QByteArray &block, double slope, double samples);

} // namespace ExpansionCalibration
