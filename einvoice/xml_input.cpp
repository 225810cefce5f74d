/*
 * Loads an e-invoice XML file into memory under a fixed size limit and supplies the German texts
 * shown when a file is refused. The caller's buffer is emptied first and filled only on Ok, so
 * after a refusal it holds no partial document.
 */
#include "einvoice/xml_input.h"

#include "core/file_checks.h"

#include <QFile>

QString dtdNotEvaluatedMessage()
{
    return QStringLiteral("Eine XML-Datei mit Dokumenttypdefinition wird nicht ausgewertet.");
}

QString xmlTooLargeMessage()
{
    return QStringLiteral("Die XML-Datei ist größer als 8 MB und wird nicht ausgewertet.");
}

XmlFileRead readXmlFileLimited(const QString &path, QByteArray *bytes, QString *errorText, bool textMode)
{
    bytes->clear();
    // Opening a pipe would wait for a writer; a device never ends.
    if (QString refusal; !checkRegularFile(path, &refusal)) {
        if (errorText)
            *errorText = refusal;
        return XmlFileRead::CannotOpen;
    }
    QFile file(path);
    QIODevice::OpenMode mode = QIODevice::ReadOnly;
    if (textMode)
        mode |= QIODevice::Text;
    if (!file.open(mode)) {
        if (errorText)
            *errorText = file.errorString();
        return XmlFileRead::CannotOpen;
    }
    if (file.size() > kMaxEInvoiceXmlBytes)
        return XmlFileRead::TooLarge;
    // One byte more than the limit is requested: a file of exactly 8388608 bytes passes, while one
    // that has grown since the size check yields 8388609 and is refused below.
    QByteArray read = file.read(kMaxEInvoiceXmlBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        if (errorText)
            *errorText = file.errorString();
        return XmlFileRead::Incomplete;
    }
    if (read.size() > kMaxEInvoiceXmlBytes)
        return XmlFileRead::Incomplete;
    *bytes = std::move(read);
    return XmlFileRead::Ok;
}
