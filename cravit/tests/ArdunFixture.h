#pragma once

// Builds Ardun 5/6/7 projects from their documented layouts, for the converter's tests.

#include "cravit/LegacyProject.h"
#include "support/LegacyFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <array>
#include <cstring>
#include <map>
#include <vector>

// A file with the 105-byte legacy header of the type, then `body`.
inline QByteArray legacyFile(int16_t type, const QByteArray &body)
{
    LegacyFileHeader h;
    h.text[0] = QByteArray("ARDUN7 - Ambiente de programacao").leftJustified(36, '\0');
    h.fileType = type;
    h.check = LegacyFileHeader::ComputeCheck(h.pack());
    return h.pack() + body;
}

inline QByteArray le16(int v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char((v >> 8) & 0xFF);
    return b;
}

inline QByteArray leFloat(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// A legacy cell: element code, node flags, the two size fields, the vertical link, the
// operand type code and number.
struct ArdunCell {
    int code = 0;
    int nodeFlags = 0;   // bits 6-7 of byte 0, given as 0..3
    int height = 0;      // first size field (height - 1)
    int row = 0;         // second size field
    bool linkDown = false;
    int type = 0;
    int number = 0;

    QByteArray bytes() const
    {
        QByteArray b(5, '\0');
        b[0] = char((code & 0x3F) | (nodeFlags << 6));
        b[1] = char((height & 7) | ((row & 7) << 3) | (linkDown ? 0x40 : 0));
        b[2] = char(type & 0x0F);
        b[3] = char(number & 0xFF);
        b[4] = char((number >> 8) & 0xFF);
        return b;
    }
};

struct ArdunProject {
    QByteArray header = QByteArray(Legacy::HeaderSize, '\0');
    std::vector<QByteArray> pids;
    std::vector<float> q;
    std::array<std::vector<QByteArray>, 3> messages;
    std::vector<QByteArray> screens;
    std::vector<std::array<ArdunCell, 8>> lines;
    std::vector<int> docIndex;                 // ended by -1 when written
    std::vector<QByteArray> docRecords;
    std::map<QString, std::vector<QByteArray>> descriptions;   // "RSI" ... "BSI"
    bool countsFromLists = true;               // write the counts of the lists above

    ArdunProject()
    {
        for (int s = 0; s < Legacy::SlotCount; ++s)
            setWord(Legacy::Hdr::SlotWords + 2 * s, Legacy::EmptySlot);
    }

    void setByte(int at, int v) { header[at] = char(v); }
    void setWord(int at, int v) { header.replace(at, 2, le16(v)); }
    void setLong(int at, int32_t v)
    {
        setWord(at, v & 0xFFFF);
        setWord(at + 2, (v >> 16) & 0xFFFF);
    }
    void setSlot(int slot, int code) { setWord(Legacy::Hdr::SlotWords + 2 * slot, code); }
    void setText(int at, const QByteArray &text) { header.replace(at, text.size(), text); }

    // A PID record with its words and reals.
    static QByteArray pid(const std::array<int, 8> &words, float low, float high, const std::array<float, 3> &scaled)
    {
        QByteArray r(Legacy::PidSize, '\0');
        for (int i = 0; i < 8; ++i)
            r.replace(2 * i, 2, le16(words[size_t(i)]));
        r.replace(46, 4, leFloat(low));
        r.replace(50, 4, leFloat(high));
        for (int i = 0; i < 3; ++i)
            r.replace(59 + 4 * i, 4, leFloat(scaled[size_t(i)]));
        return r;
    }
    static QByteArray message(int head, const QByteArray &text)
    {
        return (QByteArray(1, char(head)) + text).leftJustified(Legacy::MessageSize, '\0', true);
    }
    static QByteArray screen(const QByteArray &text) { return text.leftJustified(Legacy::ScreenSize, '\0', true); }
    static QByteArray docRecord(const QByteArray &a, const QByteArray &b = {}, const QByteArray &c = {})
    {
        return a.leftJustified(63, '\0', true) + b.leftJustified(63, '\0', true) + c.leftJustified(63, '\0', true);
    }

    // The header with the counts of the lists above.
    QByteArray countedHeader() const
    {
        QByteArray h = header;
        const auto put = [&h](int at, int v) { h.replace(at, 2, le16(v)); };
        put(Legacy::Hdr::PidCount, int(pids.size()));
        put(Legacy::Hdr::QCount, int(q.size()));
        for (int l = 0; l < 3; ++l)
            put(Legacy::Hdr::MessageCounts + 2 * l, int(messages[size_t(l)].size()));
        put(Legacy::Hdr::ScreenCount, int(screens.size()));
        const int32_t size = int32_t(lines.size()) * Legacy::LineBytes;
        h.replace(Legacy::Hdr::ProgramSize, 4, le16(size & 0xFFFF) + le16((size >> 16) & 0xFFFF));
        return h;
    }
    // Writes the counts of the lists into the header and keeps them from now on, so that
    // a case can set one count against what the lists hold.
    void holdCounts()
    {
        header = countedHeader();
        countsFromLists = false;
    }

    QByteArray pjtBody() const
    {
        const QByteArray h = countsFromLists ? countedHeader() : header;
        QByteArray body = h;
        for (const QByteArray &p : pids)
            body += p;
        for (float v : q)
            body += leFloat(v);
        if (uint8_t(h[Legacy::Hdr::Terminal]) != 0) {
            for (const auto &list : messages)
                for (const QByteArray &m : list)
                    body += m;
            for (const QByteArray &s : screens)
                body += s;
        }
        return body;
    }
    QByteArray ladBody() const
    {
        QByteArray body;
        for (const auto &line : lines)
            for (const ArdunCell &c : line)
                body += c.bytes();
        return body;
    }
    QByteArray lddBody() const
    {
        QByteArray index;
        for (int v : docIndex)
            index += le16(v);
        if (int(docIndex.size()) < Legacy::DocIndexEntries)
            index += le16(-1);
        index = index.leftJustified(Legacy::DocIndexEntries * 2, '\0', true);
        QByteArray body = index;
        for (const QByteArray &r : docRecords)
            body += r;
        return body;
    }

    // Writes <folder>/<name>.PJT and its companions; description files only when given.
    bool writeTo(const QString &folder, const QString &name) const
    {
        const auto write = [&](const QString &ext, const QByteArray &bytes) {
            QFile f(QDir(folder).filePath(name + QLatin1Char('.') + ext));
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
        };
        bool ok = write(QStringLiteral("PJT"), legacyFile(Legacy::ProjectType, pjtBody()))
                  && write(QStringLiteral("LAD"), legacyFile(Legacy::LadderType, ladBody()))
                  && write(QStringLiteral("LDD"), legacyFile(Legacy::TextType, lddBody()));
        for (const auto &[ext, records] : descriptions) {
            QByteArray body;
            for (const QByteArray &r : records)
                body += r.leftJustified(Legacy::DescriptionSize, '\0', true);
            ok = ok && write(ext, legacyFile(Legacy::TextType, body));
        }
        return ok;
    }
};

// Family 0, CPU word 10 (model 201) with the local terminal controller in slot 1, a
// terminal with messages and screens, a ladder, documentation and descriptions.
inline ArdunProject sampleProject()
{
    using namespace Legacy::Hdr;
    ArdunProject p;
    p.setWord(Family, 0);
    p.setWord(Cpu, 10);
    p.setSlot(0, 0x02);   // CPU
    p.setSlot(1, 0x51);   // local terminal controller
    p.setSlot(2, 0x11);   // digital inputs
    p.setSlot(3, 0x21);   // digital outputs
    for (int s = 0; s < 4; ++s)
        p.setByte(SlotBytes + s, 0x10 + s);
    p.setByte(Terminal, 1);
    p.setByte(NodeAddress, 7);
    p.setWord(A1, 100);
    p.setWord(A2, 200);
    p.setWord(A3, 300);
    p.setWord(B1, 10);
    p.setWord(B2, 20);
    p.setWord(B3, 30);
    p.setWord(Options, (3 << 5) | (2 << 8) | (4 << 11));
    p.setWord(SupervisorPassword, 1234);
    p.setText(SupervisorBounds, QByteArray("\x00\x0a\x00\x14\xff\xff", 6));
    p.setWord(OperatorPassword, 40000);
    p.setText(OperatorBounds, QByteArray("\x05\x06\xff\xff\x01\x02", 6));
    p.setText(InitialScreen, QByteArray("BEM VINDO\nLINHA 2"));
    p.setWord(FunctionKeys, 1 | (12 << 8));
    p.setWord(FunctionKeys + 2, 3 | (5 << 8));
    p.setByte(Precision, 0x32);
    p.setByte(Presentation, 0x15);

    p.pids.push_back(ArdunProject::pid({1, 2, 3, 4, 5, 65535, -1, 7}, 0.0f, 50.0f, {10.0f, 20.0f, 30.0f}));
    p.q = {1.5f, 2.25f, 0.0f, -4.0f};
    p.messages[0].push_back(ArdunProject::message(0x85, "MOTOR LIGADO"));
    p.messages[1].push_back(ArdunProject::message(0x03, "VELOCIDADE"));
    p.messages[2].push_back(ArdunProject::message(0x00, "TEMPERATURA"));
    p.screens.push_back(ArdunProject::screen("TEMP @D12"));
    p.screens.push_back(ArdunProject::screen("DATA\n@F2:7"));

    // Line 0: NOC R5, constant 500 (decimal) and 501 (hex) in an element, coil O10 in
    // legacy column 7. Line 1: contact Q3, and the constant 500 again.
    std::array<ArdunCell, 8> l0{};
    l0[0] = {2, 0, 0, 0, false, 1, 5};
    l0[1] = {5, 0, 1, 0, true, 8, 500};
    l0[2] = {1, 0, 0, 0, false, 0, 0};
    l0[7] = {4, 0, 0, 0, false, 5, 10};
    std::array<ArdunCell, 8> l1{};
    l1[0] = {2, 0, 0, 0, false, 10, 3};
    l1[1] = {5, 0, 0, 1, false, 9, 501};
    l1[2] = {5, 0, 0, 0, false, 8, 500};
    l1[7] = {4, 0, 0, 0, false, 1, 6};
    p.lines = {l0, l1};

    p.docIndex = {0, 0, 1};
    p.docRecords = {ArdunProject::docRecord("PARTIDA DO MOTOR", "SEGUNDA LINHA"),
                    ArdunProject::docRecord("CONTINUACAO"), ArdunProject::docRecord("PARADA")};
    p.descriptions[QStringLiteral("RSI")] = {"A", "", "B"};
    p.descriptions[QStringLiteral("MSI")] = {"", "VELOCIDADE"};
    p.descriptions[QStringLiteral("DSI")] = {"TEMPERATURA"};
    // Slots 1.. have 16 records each: slot 2 (inputs) and slot 3 (outputs) are named.
    std::vector<QByteArray> bsi(48);
    for (int k = 0; k < 16; ++k) {
        bsi[size_t(16 + k)] = QByteArray("ENTRADA ") + QByteArray::number(k);
        bsi[size_t(32 + k)] = QByteArray("SAIDA ") + QByteArray::number(k);
    }
    p.descriptions[QStringLiteral("BSI")] = bsi;
    return p;
}
