#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>
#include <QtGlobal>

#include <optional>

// Element paths of a UBL or CII document: the local names from the root down, joined by "/"
// ("Invoice/LegalMonetaryTotal/PayableAmount"); namespace prefixes do not count. The incoming
// take-over, the quick check and the readable preview all find their values this way.

// Where a value sits: the whole path, or, for parts that the readers look for wherever they sit
// (parties, accounts, lines), a path that passes through `within` and ends with `ending`.
struct XmlPathRule
{
    QString path;
    QString within;
    QString ending;

    bool matches(QStringView elementPath) const;
};

XmlPathRule xmlPathAt(const QString &path);
XmlPathRule xmlPathEnding(const QString &ending, const QString &within = QString());

// The UBL paths that more than one reader looks at. Whole paths start at the root; the parts
// with a leading "/" are endings or the part of the document a party's values lie in.
namespace UblPath {
inline const QString customizationId = QStringLiteral("Invoice/CustomizationID");
inline const QString invoiceNumber = QStringLiteral("Invoice/ID");
inline const QString typeCode = QStringLiteral("Invoice/InvoiceTypeCode");
inline const QString issueDate = QStringLiteral("Invoice/IssueDate");
inline const QString dueDate = QStringLiteral("Invoice/DueDate");
inline const QString currency = QStringLiteral("Invoice/DocumentCurrencyCode");
inline const QString buyerReference = QStringLiteral("Invoice/BuyerReference");
inline const QString taxTotal = QStringLiteral("Invoice/TaxTotal/TaxAmount");
inline const QString netTotal = QStringLiteral("Invoice/LegalMonetaryTotal/TaxExclusiveAmount");
inline const QString grossTotal = QStringLiteral("Invoice/LegalMonetaryTotal/TaxInclusiveAmount");
inline const QString prepaidAmount = QStringLiteral("Invoice/LegalMonetaryTotal/PrepaidAmount");
inline const QString payableAmount = QStringLiteral("Invoice/LegalMonetaryTotal/PayableAmount");
inline const QString sellerPart = QStringLiteral("/AccountingSupplierParty/");
inline const QString buyerPart = QStringLiteral("/AccountingCustomerParty/");
inline const QString partyName = QStringLiteral("/PartyName/Name");
inline const QString postalZone = QStringLiteral("/PostalAddress/PostalZone");
inline const QString cityName = QStringLiteral("/PostalAddress/CityName");
inline const QString countryCode = QStringLiteral("/PostalAddress/Country/IdentificationCode");
inline const QString payeeAccountId = QStringLiteral("/PayeeFinancialAccount/ID");
inline const QString lineId = QStringLiteral("/InvoiceLine/ID");
inline const QString lineNet = QStringLiteral("/InvoiceLine/LineExtensionAmount");
inline const QString lineQuantity = QStringLiteral("/InvoiceLine/InvoicedQuantity");
inline const QString lineItemName = QStringLiteral("/InvoiceLine/Item/Name");
} // namespace UblPath

// A text field of a record and where its texts sit.
template <typename Record> struct XmlPathField
{
    XmlPathRule where;
    QString Record::*field;
};

// Appends the text to the field of the first entry whose rule matches the path, without a
// separator, so the texts of an element that occurs twice run together. False when none matches.
template <typename Record>
bool appendAtPath(const QList<XmlPathField<Record>> &fields, QStringView path, const QString &text,
                  Record &record)
{
    for (const XmlPathField<Record> &entry : fields) {
        if (entry.where.matches(path)) {
            record.*entry.field += text;
            return true;
        }
    }
    return false;
}

// A pull reader that keeps the path of the open element. It stops at a document type
// declaration before anything of it is used: e-invoices never need one, and an internal subset
// can expand entities into gigabytes of text.
class XmlPathReader
{
public:
    // Text: character data that is not blank, trimmed; the path is that of the element around it.
    // EndElement: the path still names the closing element until the next call.
    enum Token { StartElement, EndElement, Text, Dtd, End, Error };

    explicit XmlPathReader(const QByteArray &bytes);

    Token next();
    QStringView path() const { return m_path; }
    QStringView name() const;
    int depth() const { return int(m_starts.size()); }
    // Of the element just started.
    QStringView namespaceUri() const { return m_reader.namespaceUri(); }
    const QString &text() const { return m_text; }
    // The whole text of the element just started, trimmed; a child element inside it is a reader
    // error. The element is closed afterwards.
    QString readLeafText();
    // Gives the element just started another name in the path (a credit note read as an invoice).
    void renameElement(const QString &name);

    bool hasError() const { return m_reader.hasError(); }
    QString errorString() const { return m_reader.errorString(); }
    qint64 lineNumber() const { return m_reader.lineNumber(); }
    qint64 columnNumber() const { return m_reader.columnNumber(); }

private:
    void push(QStringView name);
    void pop();

    QXmlStreamReader m_reader;
    QString m_path;
    QList<qsizetype> m_starts; // where each open element's name begins in m_path
    QString m_text;
    bool m_closePending = false;
};

// An amount as an XML decimal ("1234.5", "-0.50", "+3", ".5") in cents, read digit by digit with
// no double between. More than two decimals are rounded half away from zero ("0.005" is one
// cent). No amount: empty or blank text, an exponent, a grouping or a decimal comma, more than 15
// integer digits.
std::optional<qint64> xmlAmountCents(QStringView text);
