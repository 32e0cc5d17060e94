// Random Ardun projects through the converter's readers and converters: the input is
// cut at "\xFE\xFF" into the bodies of the .PJT, .LAD, .LDD, .RSI and .BSI files, each
// behind a valid legacy header so that the parsers are reached; odd first bytes keep a
// raw (possibly bad) header on the project file.
#include "cravit/TCravitConverter.h"
#include "korvel/project/TMmiApi.h"
#include "support/LegacyFile.h"
#include "support/fuzz/FuzzTemp.h"

#include <QCoreApplication>
#include <QList>

namespace {

QByteArray withHeader(int16_t type, const QByteArray &body)
{
    LegacyFileHeader h;
    h.text[0] = QByteArray("ARDUN").leftJustified(36, '\0');
    h.fileType = type;
    h.check = LegacyFileHeader::ComputeCheck(h.pack());
    return h.pack() + body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    (void)app;

    const QByteArray input = fuzzBytes(data, size);
    const QList<QByteArray> parts = input.split('\xFE');
    const bool rawProject = !input.isEmpty() && (uint8_t(input[0]) & 1);
    const struct {
        const char *file;
        int16_t type;
    } files[] = {{"F.PJT", 600}, {"F.LAD", 601}, {"F.LDD", 602}, {"F.RSI", 602}, {"F.BSI", 602}};
    for (int i = 0; i < 5; ++i) {
        const QByteArray body = i < parts.size() ? parts[i] : QByteArray();
        writeFuzzFile(files[i].file, i == 0 && rawProject ? body : withHeader(files[i].type, body));
    }

    TCravitConverter converter(fuzzPath(""), nullptr);
    converter.SetInputPath(fuzzPath("F.PJT"));
    converter.SetOutputPath(fuzzPath("OUT.PJW"));
    converter.ClearWorkAreas();
    if (converter.ReadProject(converter.InputFilePath(QStringLiteral("PJT"))) != 0)
        return 0;
    // Without a controller database the descriptor stops at the modules; the terminal
    // block is converted for every controller model.
    converter.BuildDescriptor();
    for (int32_t model : {201, 500, 0}) {
        converter.Access().Descriptor().model = model;
        converter.ConvertTerminal();
    }
    int lines = 0;
    converter.ConvertLadder(lines);
    converter.ConvertDocumentation();
    converter.ConvertDescriptions();
    return 0;
}
