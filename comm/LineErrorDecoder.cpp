/*
 * Runs a small state machine over the incoming bytes; its state outlives the call, so an escape
 * split between two feeds still decodes. Decoded items queue in m_out behind the read index
 * m_head, which take advances and feed or take resets once the queue is used up.
 */
#include "comm/LineErrorDecoder.h"

void LineErrorDecoder::feed(const uint8_t *data, std::size_t n)
{
    if (m_head > 0 && m_head == m_out.size()) {
        m_out.clear();
        // Erasing shifts the unread items down, so it waits until more than 4096 have been taken.
        m_head = 0;
    } else if (m_head > 4096) {
        m_out.erase(m_out.begin(), m_out.begin() + std::ptrdiff_t(m_head));
        m_head = 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t c = data[i];
        switch (m_state) {
        case 0:
            if (c == 0xFF)
                m_state = 1;
            else
                push(c);
            break;
        case 1:
            if (c == 0xFF) {
                push(0xFF);
                m_state = 0;
            } else if (c == 0x00) {
                m_state = 2;
            } else {
                // Not an escape the line discipline makes; keep both bytes.
                push(0xFF);
                push(c);
                m_state = 0;
            }
            break;
        default:
            push(ErrorMark); // the damaged character itself is dropped
            m_state = 0;
            break;
        }
    }
}

int16_t LineErrorDecoder::take()
{
    const int16_t v = m_out[m_head++];
    if (m_head == m_out.size()) {
        m_out.clear();
        m_head = 0;
    }
    return v;
}

void LineErrorDecoder::clear()
{
    m_out.clear();
    m_head = 0;
    m_state = 0;
}
