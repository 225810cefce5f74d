#include "output/pending.h"

#include "core/pending_feature.h"
#include "sales/invoice_manager_widget.h"
#include "sales/offer_manager_widget.h"

#include <QSqlDatabase>
#include <QSqlQuery>

void renderInvoicePdf(QWidget *page, qint64, const QString &)
{
    showPendingFeature(page, QStringLiteral("PDF"));
}

void renderOfferPdf(OfferManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("Angebot als PDF"));
}

void renderOfferWithTemplate(OfferManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("PDF mit Vorlage"));
}

void openInvoicePdf(InvoiceManagerWidget *page)
{
    showPendingFeature(page, QStringLiteral("PDF öffnen"));
}

void reprintStoredPdf(QWidget *parent, const QString &)
{
    showPendingFeature(parent, QStringLiteral("PDF nachdrucken"));
}

void openFolder(QWidget *parent, const QString &)
{
    showPendingFeature(parent, QStringLiteral("PDF-Ordner"));
}

QString readProfileValue(const QString &connectionName, const QString &key)
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    if (!query.prepare(QStringLiteral("SELECT setting_value FROM tl_company_profile WHERE setting_key=?")))
        return QString();
    query.addBindValue(key);
    if (!query.exec() || !query.next())
        return QString();
    return query.value(0).toString().trimmed();
}

QString readFirstProfileValue(const QString &connectionName, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QString value = readProfileValue(connectionName, key);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}
