/*
 * Reads and writes fixed-width Windows-1252 text fields, with platform::Cp1252 doing the character
 * conversion.
 */
#include "support/ByteBuffer.h"

#include "platform/Cp1252.h"

QString LeReader::cp1252Z(qsizetype n)
{
    const QByteArray b = bytes(n);
    return platform::Cp1252::decodeZ(b.constData(), b.size());
}

QString LeReader::cp1252(qsizetype n)
{
    return platform::Cp1252::decode(bytes(n));
}

LeWriter &LeWriter::cp1252(const QString &text, qsizetype n, bool terminate)
{
    QByteArray b = platform::Cp1252::encode(text);
    // With terminate and n = 4, "abcdef" is stored as "abc" and one zero.
    const qsizetype room = terminate ? n - 1 : n;
    if (b.size() > room)
        b.truncate(room > 0 ? room : 0);
    m_out.append(b);
    m_out.append(n - b.size(), '\0');
    return *this;
}
