#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One invoice line as the readable preview shows it; every field as written in the file.
struct XmlPreviewLine
{
    QString lineId;
    QString itemName;
    QString sellerItemId;
    QString quantity;
    QString unitPrice;
    QString lineNet;
    QString vatPercent;
};

// A UBL invoice or credit note read flat for the readable preview.
struct XmlPreviewData
{
    QString invoiceNumber;
    QString issueDate;
    QString dueDate;
    QString currency;
    QString buyerReference;
    QString sellerName, sellerStreet, sellerPostalCode, sellerCity, sellerCountry;
    QString buyerName, buyerStreet, buyerPostalCode, buyerCity, buyerCountry;
    QString iban;
    QString bic;
    QString accountHolder;
    QString paymentTerms;
    QString netTotal;
    QString vatTotal;
    QString grossTotal;
    QString payableAmount;
    QString referencedInvoiceNumber;
    QString typeCode;
    QString note;
    QString prepaidAmount;
    bool creditNote = false;
    QList<XmlPreviewLine> lines;
};

// True when the whole document was read without an XML error (a DTD counts as one).
bool readUblForPreview(const QByteArray &bytes, XmlPreviewData &data, QString *error = nullptr);
// The readable page; an unreadable file gives a short error page.
QString renderXmlPreviewHtml(const QByteArray &bytes);
QString previewTableRow(const QString &label, const QString &value);
QString previewPartyText(const QString &name, const QString &street, const QString &postalCode,
                         const QString &city, const QString &country);
