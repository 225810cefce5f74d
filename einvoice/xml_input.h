#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// One policy for every reader of e-invoice files from outside: at most 8 MiB, and no document
// type declaration (UBL and CII never need one, and an internal subset can expand entities
// into gigabytes of text).
constexpr qint64 kMaxEInvoiceXmlBytes = 8 * 1024 * 1024;

// The text the viewer, the quick check and the preview show for a file with a DTD.
QString dtdNotEvaluatedMessage();
// The text for a file that is above the size limit.
QString xmlTooLargeMessage();

// TooLarge: above the limit when opened; Incomplete: a read error, or more arrived than the limit.
enum class XmlFileRead { Ok, CannotOpen, TooLarge, Incomplete };

// Reads at most kMaxEInvoiceXmlBytes of the file; the limit is checked before and while reading,
// so a file that grows in between is refused as well. A pipe, device or socket is refused as
// CannotOpen before it is opened. errorText gets the refusal or the file's own error text when it
// cannot be opened.
XmlFileRead readXmlFileLimited(const QString &path, QByteArray *bytes, QString *errorText = nullptr,
                               bool textMode = false);
