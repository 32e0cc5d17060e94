// Random Ardun projects through the converter's readers and converters, held in memory:
// the input is cut at "\xFE" into the stored bytes of the .PJT, .LAD, .LDD, .RSI, .BSI,
// .MSI and .DSI files, each behind a valid legacy header so that the parsers are reached
// (an absent part gives a file with only its header; a short project header is filled
// up with zeros). Odd first bytes keep a raw (possibly bad or short) project file; a
// first byte with bit 1 set does the same for the other files.
#include "cravit/TCravitConverter.h"
#include "korvel/project/TMmiApi.h"
#include "support/LegacyFile.h"
#include "support/fuzz/FuzzTemp.h"

#include <QCoreApplication>
#include <QList>

namespace {

QByteArray header(int16_t type)
{
    LegacyFileHeader h;
    h.text[0] = QByteArray("ARDUN").leftJustified(36, '\0');
    h.fileType = type;
    h.check = LegacyFileHeader::ComputeCheck(h.pack());
    return h.pack();
}

// The body behind a good header of its type; the three headers are made once.
QByteArray withHeader(int16_t type, const QByteArray &body)
{
    static const QByteArray project = header(Legacy::ProjectType), ladder = header(Legacy::LadderType),
                            text = header(Legacy::TextType);
    const QByteArray &h = type == Legacy::ProjectType ? project : type == Legacy::LadderType ? ladder : text;
    return h + body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    (void)app;
    // One converter for every input, reset as a run resets it. The paths only name the
    // project: nothing is read from or written to them.
    static TCravitConverter *converter = [] {
        auto *c = new TCravitConverter(QStringLiteral("/nonexistent/"), nullptr);
        c->SetInputPath(QStringLiteral("/nonexistent/F.PJT"));
        c->SetOutputPath(QStringLiteral("/nonexistent/OUT.PJW"));
        return c;
    }();

    const QByteArray input = fuzzBytes(data, size);
    const QList<QByteArray> parts = input.split('\xFE');
    const uint8_t first = input.isEmpty() ? 0 : uint8_t(input[0]);
    const int16_t types[] = {Legacy::ProjectType, Legacy::LadderType, Legacy::TextType, Legacy::TextType,
                             Legacy::TextType,    Legacy::TextType,   Legacy::TextType};
    LegacyFileData read[7];
    for (int i = 0; i < 7; ++i) {
        QByteArray body = i < parts.size() ? parts[i] : QByteArray();
        const bool raw = i == 0 ? (first & 1) != 0 : (first & 2) != 0;
        // Behind a good header, a short project header is filled up with zeros (no
        // records, no terminal), so that the steps behind the project reader are reached
        // from the first inputs; raw project files still end short.
        if (i == 0 && !raw && body.size() < Legacy::HeaderSize)
            body = body.leftJustified(Legacy::HeaderSize, '\0');
        read[i] = LegacyFileFromBytes(raw ? body : withHeader(types[i], body), types[i]);
    }

    converter->Access().Reset();
    converter->ClearWorkAreas();
    if (converter->ReadProject(read[0]) != 0)
        return 0;
    // Without a controller database the descriptor stops at the modules; the terminal
    // block is converted for every controller model.
    converter->BuildDescriptor();
    for (int32_t model : {201, 500, 0}) {
        converter->Access().Descriptor().model = model;
        converter->ConvertTerminal();
    }
    int lines = 0;
    converter->ConvertLadder(lines, read[1]);
    converter->ConvertDocumentation(read[2]);
    converter->ConvertDescriptions({read[3], read[5], read[6], read[4]});
    return 0;
}
