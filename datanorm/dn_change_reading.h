#pragma once

// What the compare and the apply job read alike: the hashed article and discount files and the
// mapped values of an article record.

#include "datanorm/dn_change_records.h"

#include <QCryptographicHash>
#include <QFile>
#include <QIODevice>
#include <QStringList>

// A read-only file that hashes every byte handed out, so a job knows the SHA-256 of exactly
// what it has read, not of what the file held a moment before or after.
class DnHashingFile : public QIODevice
{
public:
    explicit DnHashingFile(const QString &path);
    bool openReadOnly();
    qint64 size() const override { return m_file.size(); }
    bool isSequential() const override { return true; }
    // Lower-case hex of the bytes read so far.
    QByteArray hexHash() const { return m_hash.result().toHex(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

struct DnChangeArticle
{
    QString sku;
    QString description;
    QString unit;
    QString price;
    QString discountGroup;
    QString priceGroup;

    bool complete() const
    {
        return !sku.isEmpty() && !description.isEmpty() && !unit.isEmpty() && !price.isEmpty();
    }
    // The five compared values in their order: description, unit, raw price, price group, discount group.
    QStringList values() const { return {description, unit, price, priceGroup, discountGroup}; }
};

DnChangeArticle readDnChangeArticle(const QStringList &fields, const DnChangeOptions &options);

// Labels of the five compared values, in the order of DnChangeArticle::values().
QStringList dnChangeValueLabels();

// The version check of the delivery; the refusal's messages joined by line feeds, or empty.
QString dnChangeVersionError(const DnChangeOptions &options);
