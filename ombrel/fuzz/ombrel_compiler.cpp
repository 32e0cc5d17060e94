// Compiles fuzzed project files: whatever the reader accepts is compiled for a panel of
// the project's own model; the build gives a documented code or an image of exactly
// its computed size.
#include "ombrel/OPBase.h"
#include "ombrel/fuzz/FuzzWorkspace.h"
#include "ombrel/OPCompiler.h"
#include "ombrel/OPModel.h"
#include "ombrel/PanelModelTable.h"
#include "support/fuzz/FuzzTemp.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TOPBase *base = fuzzWorkspace();
    if (base->ParseProject(fuzzBytes(data, size)) == 0) {
        PanelIdentity panel;
        panel.generation = 2;
        panel.modelCode = base->Model()->Code();
        panel.firmwareType = PanelModels::Of(panel.modelCode).firmwareType;
        panel.firmwareVersion = PanelModels::Of(panel.modelCode).firmwareHigh;
        TOPCompiler compiler(panel, *base);
        int status = 0;
        int length = 0;
        const QByteArray *image = compiler.BuildImage(status, length);
        const bool documented = status == 40201 || status == 40360 || status == 40362 || status == 40364
                                || status == 40402 || status == 40403 || status == 40407;
        if (status == 0 && (!image || length != image->size() || length != compiler.ImageSize() || length > 0xFFFF))
            std::abort();
        if (status != 0 && (image || !documented))
            std::abort();
    }
    base->Close();
    return 0;
}
