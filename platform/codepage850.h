#pragma once

#include <QByteArray>
#include <QString>

// DOS code page 850, the code page of older wholesaler files. A fixed table instead of the
// system's converters: they disagree on a few control bytes, and a catalogue must read the same
// on every machine.
namespace TlCodePage850 {

// Unicode code point of one byte.
char16_t toUnicode(unsigned char byte);
// Every byte through the table; never fails, an empty input gives an empty text.
QString decode(const char *data, qsizetype size);
inline QString decode(const QByteArray &bytes)
{
    return decode(bytes.constData(), bytes.size());
}
// Characters the code page has become their byte; all others become '?'.
QByteArray encode(const QString &text);

} // namespace TlCodePage850
