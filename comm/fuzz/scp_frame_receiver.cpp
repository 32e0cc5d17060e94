// Feeds random byte streams to the SCP frame receiver: the verified command exchange
// and the raw exchange read their replies from the fuzz input instead of a line,
// and the line decoder takes the same bytes as raw terminal input.
#include "comm/LineErrorDecoder.h"
#include "comm/TScpLinkLayer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class FuzzLink : public TScpLinkLayer
{
public:
    FuzzLink(const uint8_t *data, size_t size) : m_data(data), m_size(size)
    {
        ScpCommSettings s = ScpCommSettings::Defaults();
        s.pcpsDlyStartTransmition = 0;
        ApplySettings(&s);
        SetOpenFlag(true);
    }
    ~FuzzLink() override { SetOpenFlag(false); }

    int Read(uint8_t *buffer, int &count) override
    {
        int n = 0;
        while (n < count && m_pos < m_size)
            buffer[n++] = m_data[m_pos++];
        const bool shortRead = n < count;
        count = n;
        return shortRead ? 19038 : 0;
    }
    int Write(const uint8_t *, int &) override { return 0; }
    void SetTimeouts(int, int) override {}
    void DrainInput(int) override {}
    void ResetPort() override {}
    bool exhausted() const { return m_pos >= m_size; }

protected:
    void SleepMs(int) override {}
    void SleepUs(qint64) override {}

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    LineErrorDecoder decoder;
    decoder.feed(data, size);
    while (!decoder.empty())
        decoder.take();

    if (size < 2)
        return 0;
    const int replySize = data[0];
    const bool raw = data[1] & 1;
    FuzzLink link(data + 2, size - 2);
    uint8_t reply[256];
    const uint8_t request[4] = {1, 2, 3, 4};
    for (int i = 0; i < 8 && !link.exhausted(); ++i) {
        if (raw) {
            uint8_t frame[16];
            int length = 0;
            BuildScpFrame(1, 131, request, 4, nullptr, frame, &length);
            link.ExecuteRawFrame(frame, length, reply, replySize);
        } else {
            int count = 4;
            const int r = link.ExecuteCommand(1 + i, 131, request, count, reply, replySize);
            if (r == 0 && (count < 0 || count > replySize))
                __builtin_trap();
        }
    }
    return 0;
}
