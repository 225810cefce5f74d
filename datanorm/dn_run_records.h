#pragma once

// Options and result of one catalogue preview or import run.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <functional>

struct DnOptions
{
    bool selectiveImport = false;
    QSet<QString> chosenSkus;
    QString articleFile;
    QString longTextFile;
    QString discountFile;
    QString databaseName;
    qint32 supplierId = -1;
    bool replaceCatalog = false;
    qint32 codePage = 2;
    qint32 articleField = 3;
    qint32 descriptionField = 5;
    qint32 unitField = 9;
    qint32 priceField = 10;
    qint32 extraTextField = 0;
    qint32 goodsGroupField = 0;
    qint32 priceGroupField = 0;
    qint32 discountGroupField = 0;
    qint32 priceFormat = 0;
};

struct DnPreviewRow
{
    QString sku;
    QString description;
    QString extraText;
    QString goodsGroup;
    QString priceGroup;
    QString discountGroup;
    QString unit;
    QString rawPrice;
    QString rawRecord;
    qint64 priceCents = 0;
    qint64 lineNumber = 0;
    bool valid = false;
};

struct DnResult
{
    qint64 articleRecords = 0;
    qint64 invalidRecords = 0;
    // Invalid A records alone: the import is offered when they are fewer than articleRecords.
    qint64 invalidArticleRecords = 0;
    qint64 otherRecords = 0;
    qint64 deleteRenumberRecords = 0;
    qint64 importedArticles = 0;
    qint64 longTextRecords = 0;
    qint64 longTextsAttached = 0;
    qint64 discountRecords = 0;
    qint64 discountGroupsWritten = 0;
    qint64 matchcodesUpdated = 0;
    bool cancelled = false;
    qint64 newArticles = 0;
    qint64 updatedArticles = 0;
    qint64 unchangedArticles = 0;
    QString csvReportPath;
    QString error;
    QStringList messages;
    QList<DnPreviewRow> previewRows;
};

constexpr int kDnMaxMessages = 1000;
constexpr int kDnMaxPreviewRows = 300;

// Appends "Zeile %1: %2" while fewer than 1000 messages are held; later ones are dropped.
void addDnMessage(DnResult &result, qint64 lineNumber, const QString &text);

// The mapped fields of an A record, its price and its validity (rawRecord stays empty).
DnPreviewRow readDnArticleRecord(const QStringList &fields, const DnOptions &options, qint64 lineNumber);

// Fills invalidArticleRecords of a finished run that has invalid records but did not tell the
// invalid A records apart, by reading the article file once more under the same mapping.
// A cancel during that read marks the run cancelled; an unreadable file counts every invalid
// record as an article record, so the import is never offered on a guess.
void completeDnInvalidArticleCount(DnResult &result, const DnOptions &options, const std::atomic_bool &cancel,
                                   const std::function<void(qint64 done, qint64 total)> &progress);
