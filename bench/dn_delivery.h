#pragma once

// Generates DATANORM 4 deliveries like a wholesaler sends them: an article file (.001) with
// A and B records, a long-text file (.010) with text links and T records, and a discount file
// (.rab), written line by line so a million articles need no more memory than ten.

#include <QList>
#include <QString>
#include <QtGlobal>

struct DnDeliverySpec
{
    qint64 articles = 1000;
    QString skuPrefix;
    // Every n-th article has a long text (0: no long-text file).
    int longTextEvery = 1;
    // Consecutive articles with a long text that share one text key (colours, sizes of one item).
    int articlesPerText = 1;
    // Discount groups of the .rab file (0: no discount file); articles use them in turn.
    int discountGroups = 40;
    // Further discount codes the articles use in turn that the .rab file does not list.
    int unratedGroups = 0;
    // Every n-th A record gets an unreadable price (0: none).
    int invalidEvery = 0;
    bool matchcodes = true;
    // 0 UTF-8, 1 Latin-1, 2 code page 850.
    int codePage = 2;
    // Added to every price: a second delivery with other prices.
    qint64 priceOffsetCents = 0;
};

struct DnDeliveryFiles
{
    QString articleFile;
    QString longTextFile;
    QString discountFile;
};

// The values one generated article ends up with in the catalogue.
struct DnGeneratedArticle
{
    QString sku;
    QString description;
    QString shortText2;
    QString unit;
    qint64 priceCents = 0;
    QString discountGroup;
    QString priceGroup;
    QString textKey;
    QString matchcode;
    bool invalid = false;
    QString articleRecord; // the A record as text, without line end
};

DnGeneratedArticle dnGeneratedArticle(const DnDeliverySpec &spec, qint64 index);
// The long text of a text key: two T records of two lines each.
QStringList dnGeneratedLongTextLines(const QString &textKey);
QString dnGeneratedLongText(const QString &textKey);

// Writes "<baseName>.001" (and ".010", ".rab" when the delivery asks for them) into folder.
bool writeDnDelivery(const QString &folder, const QString &baseName, const DnDeliverySpec &spec,
                     DnDeliveryFiles *files, QString *error);

// Encodes a line for a delivery in the given code page.
QByteArray encodeDnText(const QString &text, int codePage);
