/*
 * Builds the watch of one operand by giving UnconfirmedWrite its name, a way to read it again and
 * a way to show the reply. R to L read through the port, X through gii.
 */
#include "korvel/online/OperandWatch.h"

#include "comm/TGIIPlcAccess.h"
#include "korvel/online/OperandValues.h"

namespace OperandWatch {

UnconfirmedWrite *Watch(QObject *owner, TMplComPort *port, TGIIPlcAccess *gii, int station, int kind, int index)
{
    using namespace OperandValues;
    const Kind k = Kind(kind);
    const QString what = Letter(k) + QString::asprintf("%04d", index);
    if (k == X) {
        // A text operand cannot be read without gii, so callers must allow for a null watch.
        if (!gii)
            return nullptr;
        return UnconfirmedWrite::Watch(
            owner, port, station, what,
            [gii, station, index](TMplComPort::AsyncDone done) {
                return gii->ReadTextOperandAsync(station, index, TextRecordSize, std::move(done));
            },
            [](const QByteArray &record) { return QLatin1Char('"') + RecordText(record) + QLatin1Char('"'); });
    }
    return UnconfirmedWrite::Watch(
        owner, port, station, what,
        [port, station, k, index](TMplComPort::AsyncDone done) {
            return ReadOperandsAsync(port, station, k, index, 1, std::move(done));
        },
        [k](const QByteArray &reply) {
            // ValueText needs ValueSize bytes; a shorter reply is shown as plain hexadecimal bytes
            // instead.
            if (reply.size() < ValueSize(k))
                return QString::fromLatin1(reply.toHex(' '));
            return ValueText(k, reinterpret_cast<const uint8_t *>(reply.constData()), TextStyle {});
        });
}

} // namespace OperandWatch
