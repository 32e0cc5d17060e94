// Feeds the controller double request frames drawn from the fuzz input: the first byte
// chooses the kind of device (a generation with a module set or a password, or a panel),
// the rest are the draws of the random requests, one frame after another until they run
// out. The double must answer every one without a fault the sanitizers see.
#include "tests/double/DeviceStack.h"
#include "tests/double/RandomRequests.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    static const QList<testdouble::DeviceStack::Kind> kinds = testdouble::DeviceStack::everyKind();
    testdouble::DeviceStack stack(kinds[data[0] % kinds.size()].options);
    if (!stack.error().isEmpty())
        __builtin_trap();
    testdouble::ScpDoubleEngine engine;
    stack.attach(engine);
    size_t pos = 1;
    bool exhausted = false;
    testdouble::RandomRequests requests([&]() -> uint8_t {
        if (pos >= size) {
            exhausted = true;
            return 0;
        }
        return data[pos++];
    });
    while (!exhausted)
        engine.answer(requests.next(1));
    return 0;
}
