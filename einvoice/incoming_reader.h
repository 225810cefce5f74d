#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// What the incoming-invoice form takes over from an e-invoice file.
struct IncomingEInvoiceData
{
    QByteArray xmlBytes;
    QString supplierName;
    QString invoiceNumber;
    QDate issueDate;
    QDate dueDate;
    qint64 netCents = 0;
    qint64 vatCents = 0;
    qint64 grossCents = 0;
    qint32 vatRateBp = 0;
};

// Reads a UBL or CII invoice. True: rec is replaced as a whole. False: err holds one German
// sentence and rec is left alone. fromZugferdPdf: the XML came out of a ZUGFeRD PDF, which must
// carry the plain EN 16931 profile instead of an XRechnung one.
bool readIncomingEInvoice(const QString &path, IncomingEInvoiceData &rec, QString &err, bool fromZugferdPdf);

// An XML decimal (up to nine integer digits, two decimals, zeros after them allowed) in hundredths.
qint64 parseXmlAmountCents(const QString &text, bool &ok);

// The text of a path that occurred exactly once, else empty.
QString singleValue(const QHash<QString, QStringList> &valuesByPath, const QString &path);
