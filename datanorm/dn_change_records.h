#pragma once

// Input and results of comparing a DATANORM update with a stored catalogue and of applying it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

struct DnChangeOptions
{
    QString databaseName;
    QString articleFile;
    QString discountFile;
    qint32 supplierId = -1;
    qint32 codePage = 2;
    qint32 articleField = 3;
    qint32 descriptionField = 5;
    qint32 unitField = 9;
    qint32 priceField = 10;
    // 0: not assigned.
    qint32 discountGroupField = 11;
    qint32 priceGroupField = 12;
};

struct DnChangeSample
{
    QString kind;
    QString key;
    QString before;
    QString after;
};

constexpr int kDnMaxChangeSamples = 250;

struct DnCompareResult
{
    qint64 articleRecords = 0;
    qint64 newArticles = 0;
    qint64 changedArticles = 0;
    qint64 unchangedArticles = 0;
    qint64 invalidArticles = 0;
    qint64 otherRecords = 0;
    qint64 deleteRenumberRecords = 0;
    qint64 newDiscountGroups = 0;
    qint64 changedDiscountGroups = 0;
    qint64 unchangedDiscountGroups = 0;
    qint64 invalidDiscountGroups = 0;
    bool cancelled = false;
    QString error;
    QList<DnChangeSample> samples;
    // SHA-256 (lower-case hex) of exactly the bytes compared; empty unless the file was read to its end.
    QByteArray articleSha256;
    QByteArray discountSha256;
};

struct DnApplyResult
{
    qint64 newArticles = 0;
    qint64 changedArticles = 0;
    qint64 newDiscountGroups = 0;
    qint64 changedDiscountGroups = 0;
    qint64 deleteRenumberRecords = 0;
    qint64 articleRecords = 0;
    QString backupPath;
    QString error;
    bool cancelled = false;
};

// Appends a sample while fewer than 250 are held; before and after are cut to 180 characters.
void addDnChangeSample(DnCompareResult &result, const QString &kind, const QString &key,
                       const QString &before, const QString &after);
