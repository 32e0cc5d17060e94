#pragma once

#include "korvel/compiler/EAsm180.h"
#include "korvel/compiler/TAssembly180.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Hex text of bytes, "DD 34 05".
inline std::string hexBytes(const std::uint8_t *data, int size)
{
    std::string out;
    char buf[4];
    for (int i = 0; i < size; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", data[i]);
        out += buf;
    }
    return out;
}

// The text id of the EAsm180 that `f` raises; 0 when it raises none.
inline int asmErrorOf(const std::function<void()> &f, int *line = nullptr)
{
    try {
        f();
    } catch (const EAsm180 &e) {
        if (line)
            *line = e.SourceLine();
        return e.TextId();
    }
    return 0;
}

// An assembler over its own buffer.
struct AsmFixture {
    explicit AsmFixture(int size = 4096) : buffer(std::size_t(size), 0xAA), as(buffer.data(), size) {}
    // Assembles one line and returns its bytes as hex text.
    std::string bytesOf(const std::string &line)
    {
        const int start = as.CodeSize();
        const int n = as.AssembleLine(line);
        return hexBytes(buffer.data() + start, n);
    }
    std::vector<std::uint8_t> buffer;
    TAssembly180 as;
};
