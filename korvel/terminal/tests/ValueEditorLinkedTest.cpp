// The NVRAM/Flash value editor from the main window of a linked controller double: both
// panes, send with the question on invalid cells, synchronise, clear, and the Flash base
// of a firmware that cannot read it.

#include "comm/DeviceRecords.h"
#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "korvel/app/ui/TFmEdNVR.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TDbRamFlash.h"
#include "korvel/terminal/ui/TerminalInstall.h"
#include "support/ByteBuffer.h"
#include "tests/double/ControllerDevice.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstring>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-valueedit-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

using testdouble::ControllerDevice;

class ValueEditorLinked : public LinkedMainWindowBase, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override {}

    // A controller with a program whose retained operands are R10..R12 (holding the
    // bytes `contacts`), M4..M5, D0..D1.
    void start(int generation, const QByteArray &contacts = QByteArray::fromHex("ff00ff"))
    {
        SetUpLinked("terminal_tests", generation, [] { InstallTerminalWindows(); }, [generation, contacts](ControllerDevice &d) {
            d.setStatusFlags(0x01);
            const bool third = generation == 4;
            QByteArray base(third ? 231 : 260, '\0');
            const int offsets = third ? 38 : 32, counts = third ? 48 : 40;
            LeWriter w(base);
            w.setU16(offsets, 10);
            w.setU16(offsets + 2, 4);
            w.setU16(counts, 3);
            w.setU16(counts + 2, 2);
            w.setU16(counts + 4, 2);
            w.setU16((third ? 58 : 48) + 4, 4); // Flash base: four R operands
            if (third)
                w.setU16(0, SetupBaseChecksum(base, 2, base.size() - 2));
            d.writeFar(ControllerDevice::CodeStart, base);
            QByteArray r = d.model().operands(0);
            r.replace(10, 3, contacts);
            d.model().setOperands(0, r);
        });
        ASSERT_NO_FATAL_FAILURE(startLinkedWindow(generation));
        ASSERT_NO_FATAL_FAILURE(newLinkedProject(QStringLiteral("valores")));
        TAppProgram *program = window->Program();
        // The program setup's retained operands, as its window stores them.
        AppConfigStruct &d = program->Descriptor();
        d.nvOffR = 10;
        d.nvOffM = 4;
        d.nvCountR = 3;
        d.nvCountM = 2;
        d.nvCountD = 2;
        d.flCountR = 4;
    }
    QByteArray operands(int type, int first, int bytes) const
    {
        return device->model().operands(type).mid(first * (type == 0 ? 1 : type == 1 ? 2 : 4), bytes);
    }
};

} // namespace

TEST_P(ValueEditorLinked, ComparesEditsSendsSynchronisesAndClears)
{
    const int generation = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(generation));
    ASSERT_TRUE(waitEnabled("AcNVProcess"));
    bool shown = false;
    whenModal<TFmEdNVR>([&](TFmEdNVR *d) {
        shown = true;
        EXPECT_TRUE(d->ControllerAnswered());
        EXPECT_TRUE(d->AllocationsEqual());
        EXPECT_EQ(d->GbCtr->title(), LoadText(40171));
        ASSERT_EQ(d->SgDsk->rowCount(), 3);
        EXPECT_EQ(d->SgDsk->item(0, 0)->text(), QStringLiteral("R0010"));
        EXPECT_EQ(d->SgDsk->columnCount(), 3);
        ASSERT_EQ(d->SgCtr->rowCount(), 3);
        EXPECT_EQ(d->SgCtr->item(0, 1)->text(), QStringLiteral("1"));
        EXPECT_EQ(d->SgCtr->item(1, 1)->text(), QStringLiteral("0"));
        EXPECT_TRUE(d->action(QStringLiteral("AcDskSinc"))->isEnabled());

        // A project value typed in; a bad controller cell is sent as 0 after the question.
        d->SgDsk->item(2, 1)->setText(QStringLiteral("1"));
        bool hex = false;
        float value = 0;
        EXPECT_EQ(d->Base()->GetValue(TDbRamFlash::RamR, 2, &hex, &value), 0);
        d->SgCtr->item(0, 1)->setText(QStringLiteral("5"));
        presenter.texts.clear();
        EXPECT_EQ(d->SendController(), 0);
        ASSERT_EQ(presenter.texts.size(), 1);
        EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("1 valores"))) << presenter.texts[0].toStdString();
        EXPECT_EQ(operands(0, 10, 3), QByteArray::fromHex("0000ff"));

        // Project to controller, then controller cleared.
        d->action(QStringLiteral("AcDskSinc"))->trigger();
        EXPECT_EQ(operands(0, 10, 3), QByteArray::fromHex("0000ff")); // empty project cells go as 0
        d->action(QStringLiteral("AcCtrClear"))->trigger();
        EXPECT_EQ(operands(0, 10, 3), QByteArray::fromHex("000000"));
        // M list: integers of the controller, synchronised into the project.
        d->SelectList(NvramValueCells::M);
        EXPECT_EQ(d->SgCtr->item(0, 0)->text(), QStringLiteral("M0004"));
        d->SgCtr->item(1, 1)->setText(QStringLiteral("-7"));
        d->action(QStringLiteral("AcEnvia"))->trigger();
        EXPECT_EQ(operands(1, 5, 2), QByteArray::fromHex("f9ff"));
        d->action(QStringLiteral("AcCtrSinc"))->trigger();
        EXPECT_EQ(d->Base()->GetValue(TDbRamFlash::RamM, 1, &hex, &value), 0);
        EXPECT_EQ(value, -7.0f);
        shot(d, QStringLiteral("TFmEdNVR_generation_%1").arg(generation));

        // The Flash base: this firmware cannot read it (its first read answers 6).
        d->action(QStringLiteral("AcFlash"))->trigger();
        EXPECT_EQ(d->windowTitle(), LoadText(40173));
        EXPECT_EQ(d->SgCtr->rowCount(), 0); // no Flash M operands
        presenter.texts.clear();
        dbl.queueFault(testdouble::Fault::status(6));
        d->action(QStringLiteral("AcR"))->trigger();
        EXPECT_EQ(d->SgCtr->rowCount(), 4);
        EXPECT_EQ(presenter.texts.value(0), LoadText(30360));
        EXPECT_FALSE(d->action(QStringLiteral("AcEnvia"))->isEnabled());
        EXPECT_FALSE(d->action(QStringLiteral("AcCtrClear"))->isEnabled());
        EXPECT_EQ(d->SgDsk->columnCount(), 2);
        d->close();
    });
    window->action(QStringLiteral("AcNVProcess"))->trigger();
    ASSERT_TRUE(shown);
    QCoreApplication::sendPostedEvents();
    // The changed base went back to the work file.
    TDbRamFlash saved;
    ASSERT_EQ(saved.Load(window->Program()->GetWorkFilePath(QStringLiteral("RFB"))), 0);
    EXPECT_EQ(saved.List(TDbRamFlash::RamM).size(), 2u);
}

// The Flash value area of the controller: its four R operands read in Flash mode, one
// changed and sent back into the area.
TEST_P(ValueEditorLinked, ReadsAndSendsTheFlashValues)
{
    const int generation = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(generation));
    device->setFlash(1, 0, QByteArray::fromHex("00ffff00"));
    ASSERT_TRUE(waitEnabled("AcNVProcess"));
    bool shown = false;
    whenModal<TFmEdNVR>([&](TFmEdNVR *d) {
        shown = true;
        presenter.texts.clear();
        d->action(QStringLiteral("AcFlash"))->trigger();
        d->action(QStringLiteral("AcR"))->trigger();
        EXPECT_EQ(d->windowTitle(), LoadText(40173));
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(d->SgCtr->rowCount(), 4);
        QStringList values;
        for (int i = 0; i < 4; ++i)
            values << d->SgCtr->item(i, 1)->text();
        EXPECT_EQ(values, QStringList({"0", "1", "1", "0"}));
        EXPECT_TRUE(d->action(QStringLiteral("AcEnvia"))->isEnabled());
        d->SgCtr->item(0, 1)->setText(QStringLiteral("1"));
        d->action(QStringLiteral("AcEnvia"))->trigger();
        EXPECT_EQ(device->flashPage(1).left(4).toHex(), QByteArray("ffffff00"));
        shot(d, QStringLiteral("TFmEdNVR_flash_generation_%1").arg(generation));
        d->close();
    });
    window->action(QStringLiteral("AcNVProcess"))->trigger();
    ASSERT_TRUE(shown);
}

// Values typed into the project pane are checked where they are typed and never stored as
// another number; contacts the controller holds as neither 0 nor 1 are named in one box
// and marked; after a send the controller pane shows what the controller holds.
TEST_P(ValueEditorLinked, TypedValuesAreCheckedAndTheControllerPaneShowsWhatItHolds)
{
    const int generation = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(generation, QByteArray::fromHex("0507ff")));
    ASSERT_TRUE(waitEnabled("AcNVProcess"));
    presenter.texts.clear();
    bool shown = false;
    whenModal<TFmEdNVR>([&](TFmEdNVR *d) {
        shown = true;
        // One box for both contacts, naming the controller's side; the cells are marked.
        ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(presenter.texts[0].startsWith(QStringLiteral("O controlador guarda em R0010\u2013R0011 valores"))) << presenter.texts[0].toStdString();
        ASSERT_EQ(d->SgCtr->rowCount(), 3);
        EXPECT_EQ(d->SgCtr->item(0, 1)->text(), QString());
        EXPECT_EQ(d->SgCtr->item(1, 1)->toolTip(), QStringLiteral("R0011 = 7"));
        EXPECT_NE(d->SgCtr->item(0, 1)->background(), d->SgCtr->item(2, 1)->background());
        EXPECT_EQ(d->SgCtr->item(2, 1)->text(), QStringLiteral("1"));
        shot(d, QStringLiteral("TFmEdNVR_invalid_contacts_generation_%1").arg(generation));

        // A contact takes 0 or 1 only.
        presenter.texts.clear();
        d->SgDsk->item(0, 1)->setText(QStringLiteral("2"));
        EXPECT_EQ(presenter.texts.value(0), SelectLanguageText(NvramValueCells::RefusedText(NvramValueCells::R, QStringLiteral("R0010"), QStringLiteral("2"))));
        EXPECT_TRUE(presenter.texts.value(0).contains(QStringLiteral("aceita 0 ou 1")));
        EXPECT_EQ(d->SgDsk->item(0, 1)->text(), QString());
        EXPECT_TRUE(d->Base()->List(TDbRamFlash::RamR).empty());

        d->SelectList(NvramValueCells::M);
        EXPECT_EQ(presenter.texts.size(), 1); // the M list has no contacts to name
        for (const char *typed : {"40000", "65537", "-40000", "abc", "1,5", "10000h"}) {
            presenter.texts.clear();
            d->SgDsk->item(0, 1)->setText(QString::fromLatin1(typed));
            ASSERT_EQ(presenter.texts.size(), 1) << typed;
            EXPECT_TRUE(presenter.texts[0].startsWith(QStringLiteral("O valor \"%1\" não cabe em M0004").arg(QString::fromLatin1(typed))))
                << presenter.texts[0].toStdString();
            EXPECT_EQ(d->SgDsk->item(0, 1)->text(), QString()) << typed;
            EXPECT_TRUE(d->Base()->List(TDbRamFlash::RamM).empty()) << typed;
        }
        presenter.texts.clear();
        d->SgDsk->item(0, 1)->setText(QStringLiteral("-7"));
        d->SgDsk->item(1, 1)->setText(QStringLiteral("FFFFh"));
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();

        // Project to controller: the hexadecimal value goes as its 16 bits.
        d->action(QStringLiteral("AcDskSinc"))->trigger();
        EXPECT_EQ(operands(1, 4, 4), QByteArray::fromHex("f9ffffff"));
        EXPECT_EQ(d->SgCtr->item(1, 1)->text(), QStringLiteral("-1"));
        // A cell the controller cannot take goes as 0 after the question, and the pane
        // reads back what the controller then holds.
        presenter.texts.clear();
        d->SgCtr->item(1, 1)->setText(QStringLiteral("abc"));
        d->action(QStringLiteral("AcEnvia"))->trigger();
        ASSERT_EQ(presenter.texts.size(), 1);
        EXPECT_EQ(operands(1, 4, 4), QByteArray::fromHex("f9ff0000"));
        EXPECT_EQ(d->SgCtr->item(1, 1)->text(), QStringLiteral("0"));

        // A list the project does not keep says why its pane is empty.
        d->action(QStringLiteral("AcFlash"))->trigger();
        d->action(QStringLiteral("AcM"))->trigger();
        EXPECT_EQ(d->SgDsk->rowCount(), 0);
        EXPECT_TRUE(d->LbDsk->isVisible());
        EXPECT_TRUE(d->LbDsk->text().contains(QStringLiteral("nenhum operando M (M. Inteiras) na base Flash"))) << d->LbDsk->text().toStdString();
        EXPECT_TRUE(d->LbCtr->text().contains(QStringLiteral("controlador não guarda nenhum operando M"))) << d->LbCtr->text().toStdString();
        shot(d, QStringLiteral("TFmEdNVR_no_rows_generation_%1").arg(generation));
        d->close();
    });
    window->action(QStringLiteral("AcNVProcess"))->trigger();
    ASSERT_TRUE(shown);
    QCoreApplication::sendPostedEvents();
    // The work file holds the values as typed.
    QFile file(window->Program()->GetWorkFilePath(QStringLiteral("RFB")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // A 16-bit word past 7FFFh is written as its negative number in eight digits.
    EXPECT_TRUE(text.contains("[RM_OPERAND]\nM0000=-7\nM0001=FFFFFFFFh\n")) << text.constData();
    EXPECT_FALSE(text.contains("[RR_OPERAND]")) << text.constData();
}

// What is sent and stored is the value held: a D cell shows 5 significant digits yet its
// real goes to the controller and into the project whole; what the file cannot keep as
// typed is refused where typed; a value the file holds out of its operand's range is named
// when read and written back as read; contacts the controller holds as neither 0 nor 1
// are left out of the controller's synchronisation, as the box opening the window says.
TEST_P(ValueEditorLinked, WhatIsSentAndStoredIsTheValueHeld)
{
    const int generation = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(generation, QByteArray::fromHex("0507ff")));
    const QString rfb = window->Program()->GetWorkFilePath(QStringLiteral("RFB"));
    {
        QFile f(rfb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(TDbRamFlash::HeaderText(QString()) + "[RM_OPERAND]\nM0001=70000\n\n[RD_OPERAND]\nD0000=12.345679\n\n");
    }
    ASSERT_TRUE(waitEnabled("AcNVProcess"));
    presenter.texts.clear();
    bool shown = false;
    const auto floatBytes = [](float f) { return QByteArray(reinterpret_cast<const char *>(&f), 4); };
    whenModal<TFmEdNVR>([&](TFmEdNVR *d) {
        shown = true;
        EXPECT_EQ(presenter.texts.size(), 2) << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(presenter.texts.value(0).contains(QStringLiteral("M0005 = 70000"))) << presenter.texts.value(0).toStdString();
        EXPECT_TRUE(presenter.texts.value(1).contains(QStringLiteral("Sincroniza do painel Controlador as deixa de fora")))
            << presenter.texts.value(1).toStdString();

        // The contacts the controller holds as neither 0 nor 1 keep the project's value.
        d->SgDsk->item(0, 1)->setText(QStringLiteral("1"));
        presenter.texts.clear();
        d->action(QStringLiteral("AcCtrSinc"))->trigger();
        // The question, then what was left out.
        EXPECT_EQ(presenter.texts.size(), 2) << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(presenter.texts.value(1).startsWith(QStringLiteral("Sincroniza deixou de fora R0010\u2013R0011")))
            << presenter.texts.join(QLatin1Char('|')).toStdString();
        bool hex = false;
        float value = 0;
        EXPECT_EQ(d->Base()->GetValue(TDbRamFlash::RamR, 0, &hex, &value), 0);
        EXPECT_EQ(value, 1.0f);
        EXPECT_EQ(d->Base()->GetValue(TDbRamFlash::RamR, 1, &hex, &value), 30358);
        EXPECT_EQ(d->Base()->GetValue(TDbRamFlash::RamR, 2, &hex, &value), 0);
        EXPECT_EQ(value, 1.0f);

        // The file's value beyond 16 bits is shown as read and marked; a hexadecimal
        // number with text after its h is refused.
        d->SelectList(NvramValueCells::M);
        EXPECT_EQ(d->SgDsk->item(1, 1)->text(), QStringLiteral("70000"));
        EXPECT_NE(d->SgDsk->item(1, 1)->background(), d->SgDsk->item(0, 1)->background());
        for (const char *typed : {"1h2", "12h34", "3h9"}) {
            presenter.texts.clear();
            d->SgDsk->item(0, 1)->setText(QString::fromLatin1(typed));
            EXPECT_EQ(presenter.texts.size(), 1) << typed;
            EXPECT_TRUE(presenter.texts.value(0).startsWith(QStringLiteral("O valor \"%1\" não cabe em M0004").arg(QString::fromLatin1(typed))))
                << presenter.texts[0].toStdString();
            EXPECT_EQ(d->SgDsk->item(0, 1)->text(), QString()) << typed;
            EXPECT_EQ(d->Base()->GetValue(TDbRamFlash::RamM, 0, &hex, &value), 30358) << typed;
        }

        // The project's real goes to the controller whole, not as the 5 digits shown.
        d->SelectList(NvramValueCells::D);
        EXPECT_EQ(d->SgDsk->item(0, 1)->text(), QStringLiteral("12.346"));
        presenter.texts.clear();
        d->action(QStringLiteral("AcDskSinc"))->trigger();
        EXPECT_EQ(operands(2, 0, 4), floatBytes(12.345679f));
        // Reals the file cannot keep as typed, and one beyond 32 bits, are refused naming why.
        const struct {
            const char *typed;
            QString says;
        } refused[] = {
            {"1e-10", QStringLiteral("seis casas decimais e ficaria com 0.000000")},
            {"0,0001234", QStringLiteral("seis casas decimais e ficaria com 0.000123")},
            {"1e-50", QStringLiteral("seis casas decimais e ficaria com 0.000000")},
            {"1e40", QStringLiteral("fora da faixa de um real de 32 bits para D0000")},
        };
        for (const auto &r : refused) {
            presenter.texts.clear();
            d->SgDsk->item(0, 1)->setText(QString::fromLatin1(r.typed));
            EXPECT_EQ(presenter.texts.size(), 1) << r.typed;
            EXPECT_TRUE(presenter.texts.value(0).contains(r.says)) << presenter.texts.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(d->SgDsk->item(0, 1)->text(), QStringLiteral("12.346")) << r.typed;
            EXPECT_EQ(d->Base()->GetValue(TDbRamFlash::RamD, 0, &hex, &value), 0);
            EXPECT_EQ(value, 12.345679f) << r.typed;
        }
        // The controller's real comes into the project whole, as far as the file keeps it.
        QByteArray reals = device->model().operands(2);
        reals.replace(0, 4, floatBytes(3.14159274f));
        device->model().setOperands(2, reals);
        d->ReadController();
        EXPECT_EQ(d->SgCtr->item(0, 1)->text(), QStringLiteral("3.1416"));
        presenter.texts.clear();
        d->action(QStringLiteral("AcCtrSinc"))->trigger();
        EXPECT_EQ(d->Base()->GetValue(TDbRamFlash::RamD, 0, &hex, &value), 0);
        EXPECT_EQ(value, 3.141593f);
        EXPECT_EQ(presenter.texts.size(), 2) << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(presenter.texts.value(1).contains(QStringLiteral("D0000 = 3.141593"))) << presenter.texts.join(QLatin1Char('|')).toStdString();
        d->close();
    });
    window->action(QStringLiteral("AcNVProcess"))->trigger();
    ASSERT_TRUE(shown);
    QCoreApplication::sendPostedEvents();
    // The value beyond 16 bits is written back as it was read, never wrapped.
    QFile file(rfb);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[RM_OPERAND]\nM0001=70000\n")) << text.constData();
    EXPECT_TRUE(text.contains("[RD_OPERAND]\nD0000=3.141593\n")) << text.constData();
}

// A send that replaced the controller pane's values and failed leaves the pane showing what
// the controller holds; the pane's Initialize sends zeros, not the reals last read.
TEST_P(ValueEditorLinked, AFailedSendKeepsThePaneAsReadAndInitializeSendsZeros)
{
    const int generation = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(generation));
    const auto floatBytes = [](float a, float b) {
        QByteArray bytes(8, '\0');
        std::memcpy(bytes.data(), &a, 4);
        std::memcpy(bytes.data() + 4, &b, 4);
        return bytes;
    };
    QByteArray reals = device->model().operands(2);
    reals.replace(0, 8, floatBytes(2.5f, -1.5f));
    device->model().setOperands(2, reals);
    ASSERT_TRUE(waitEnabled("AcNVProcess"));
    bool shown = false;
    whenModal<TFmEdNVR>([&](TFmEdNVR *d) {
        shown = true;
        d->SelectList(NvramValueCells::D);
        d->SgDsk->item(0, 1)->setText(QStringLiteral("7.25"));
        d->SgDsk->item(1, 1)->setText(QStringLiteral("3.75"));
        ASSERT_EQ(d->SgCtr->item(0, 1)->text(), QStringLiteral("2.5"));

        // Every write of the send is lost on its way: the controller keeps its reals.
        for (int i = 0; i < 8; ++i)
            dbl.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command != 130 && r.data.size() > 3; },
                             testdouble::Fault {testdouble::FaultKind::Lost, 0, {}});
        presenter.texts.clear();
        d->action(QStringLiteral("AcDskSinc"))->trigger();
        dbl.clearFaults();
        EXPECT_GE(presenter.texts.size(), 2) << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(operands(2, 0, 8), floatBytes(2.5f, -1.5f));
        EXPECT_EQ(d->SgCtr->item(0, 1)->text(), QStringLiteral("2.5"));
        EXPECT_EQ(d->SgCtr->item(1, 1)->text(), QStringLiteral("-1.5"));

        presenter.texts.clear();
        d->action(QStringLiteral("AcCtrClear"))->trigger();
        EXPECT_EQ(operands(2, 0, 8), QByteArray(8, '\0')) << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(d->SgCtr->item(0, 1)->text(), QStringLiteral("0"));
        d->close();
    });
    window->action(QStringLiteral("AcNVProcess"))->trigger();
    ASSERT_TRUE(shown);
}

INSTANTIATE_TEST_SUITE_P(Generations, ValueEditorLinked, ::testing::Values(2, 4));
