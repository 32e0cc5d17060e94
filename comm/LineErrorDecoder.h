#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes the input of a terminal line configured with PARMRK: a received FFh comes
// doubled (FF FF), and a character received with a parity or framing error, or a
// break, comes as FF 00 <char>. The decoder turns the stream back into data bytes
// and error marks, keeping a partial escape across calls.
class LineErrorDecoder
{
public:
    static constexpr int16_t ErrorMark = -1;

    void feed(const uint8_t *data, std::size_t n);
    std::size_t available() const { return m_out.size() - m_head; }
    bool empty() const { return m_head >= m_out.size(); }
    // The next item: a byte 0..255 or ErrorMark; call only when not empty.
    int16_t take();
    int16_t peek() const { return m_out[m_head]; }
    // Drops every decoded item and any partial escape.
    void clear();

private:
    void push(int16_t v) { m_out.push_back(v); }

    int m_state = 0; // 0 plain, 1 after FF, 2 after FF 00
    std::vector<int16_t> m_out;
    std::size_t m_head = 0;
};
