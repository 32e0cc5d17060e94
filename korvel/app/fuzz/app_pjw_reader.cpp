// Fuzzes the .PJW reader of every layout version: the current body and the conversions
// of versions 100 and 110 to 127. A body that reads must write back as it was read.
#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/MigrateDescriptor.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "support/TScriptFile.h"
#include "support/fuzz/FuzzTemp.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A small controller database and an empty work ladder program, made once.
const TPlcDb *database()
{
    static std::unique_ptr<TPlcDb> db = [] {
        TScriptFile script;
        script << QStringLiteral("[RACKSPEC]") << QStringLiteral("001_RK_CODE=200") << QStringLiteral("002_RK_CODE=201")
               << QStringLiteral("003_RK_CODE=202") << QStringLiteral("004_RK_CODE=500")
               << QStringLiteral("005_RK_CODE=501") << QStringLiteral("006_RK_CODE=600")
               << QStringLiteral("[MODULOS]") << QStringLiteral("001_CODE=102209000")
               << QStringLiteral("001_TYPE=PROCES") << QStringLiteral("001_CHAN=40")
               << QStringLiteral("001_TCH00=EDGT") << QStringLiteral("[CANAIS]") << QStringLiteral("001_TP=EDGT");
        const QString path = fuzzPath("KORVELDB.hsf");
        script.Save(path);
        TBaseLadderProg().Save(fuzzPath("KORVEL_WP.LBF"));
        return std::make_unique<TPlcDb>(path);
    }();
    return db.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const int versions[] = {128, 127, 124, 118, 113, 112, 110, 100};
    static const std::array<QByteArray, 8> headers = [] {
        std::array<QByteArray, 8> h;
        for (size_t i = 0; i < h.size(); ++i)
            h[i] = TFileMannager::BuildHeader(FileHeaderTexts{}, QStringLiteral("Arquivo Descritor de Projeto"), versions[i]);
        return h;
    }();
    const int version = versions[data[0] & 7];
    // Short inputs stand for the start of a body of the right size.
    const qint64 body = version == 128 ? AppConfigStruct::Size : MigrateDescriptor::BodySize(version);
    const qsizetype given = TFileMannager::HeaderSize + qsizetype(size - 1);
    const qsizetype padded = (data[0] & 8) ? std::max<qsizetype>(given, TFileMannager::HeaderSize + body) : given;
    // The buffer is kept from input to input (the container shares it only while open).
    static QByteArray file;
    file.resize(0);
    file.reserve(padded);
    file.append(headers[data[0] & 7]);
    file.append(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    file.resize(padded, '\0');

    // One conversion object for all inputs, as a caller converting many files keeps
    // it: its 186 KB buffers are made once. Every input starts from the same counter.
    static int32_t seed = 1;
    static MigrateDescriptor migration([] {
        MigrationContext ctx;
        ctx.workDir = QFileInfo(fuzzPath("KORVEL_WP.LBF")).absolutePath() + QLatin1Char('/');
        ctx.plcDb = database();
        ctx.programSeed = &seed;
        ctx.showMessage = [](int) { return 0; };
        return ctx;
    }());
    seed = 1;

    TFileMannager fm;
    int read = 0;
    if (DescriptorFile::OpenBytes(fm, file, read) != 0)
        return 0;
    static const auto record = std::make_unique<AppConfigStruct>(); // 400 KB: made once
    if (read == 128) {
        if (DescriptorFile::ReadBody(fm, *record) == 0 && !(data[0] & 8)) {
            const QByteArray back = record->toBytes();
            if (back.size() != AppConfigStruct::Size || std::memcmp(back.constData(), data + 1, size_t(back.size())) != 0)
                std::abort();
        }
    } else {
        // The racks of versions 100 and 110 are built here and must fit the block.
        if (migration.Run(fm, read) == 0 && (read == 100 || read == 110)) {
            const CtrlConfigStruct &c = migration.Result().ctrl;
            if (c.rackCount < 0 || c.rackCount > CtrlConfigStruct::MaxRacks)
                std::abort();
            for (const RackConfigStruct &r : c.racks)
                if (r.moduleCount < 0 || r.moduleCount > RackConfigStruct::MaxModules)
                    std::abort();
        }
    }
    fm.Close();
    return 0;
}
