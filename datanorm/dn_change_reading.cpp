/*
 * Couples reading a file with hashing it, and maps the fields of a split article record to the
 * values that the jobs compare. openReadOnly() must succeed before anything is read. After that
 * each successful read feeds the digest in reading order, so hexHash() stands for the whole file
 * only once a reader has reached its end.
 */
#include "datanorm/dn_change_reading.h"

#include "core/file_checks.h"
#include "datanorm/dn_file_reading.h"

DnHashingFile::DnHashingFile(const QString &path) : m_file(path) {}

bool DnHashingFile::openReadOnly()
{
    QString refusal;
    if (!checkRegularFile(m_file.fileName(), &refusal)) {
        setErrorString(refusal);
        return false;
    }
    if (!m_file.open(QIODevice::ReadOnly)) {
        setErrorString(m_file.errorString());
        return false;
    }
    // Unbuffered keeps QIODevice from reading ahead into its own buffer, which would hash bytes
    // that no caller had received yet.
    return open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 DnHashingFile::readData(char *data, qint64 maxSize)
{
    const qint64 read = m_file.read(data, maxSize);
    if (read < 0) {
        setErrorString(m_file.errorString());
        return -1;
    }
    if (read > 0)
        m_hash.addData(QByteArrayView(data, read));
    return read;
}

DnChangeArticle readDnChangeArticle(const QStringList &fields, const DnChangeOptions &options)
{
    DnChangeArticle article;
    article.sku = dnField(fields, options.articleField);
    article.description = dnField(fields, options.descriptionField);
    article.unit = dnField(fields, options.unitField);
    article.price = dnField(fields, options.priceField);
    article.discountGroup = dnField(fields, options.discountGroupField);
    article.priceGroup = dnField(fields, options.priceGroupField);
    return article;
}

QStringList dnChangeValueLabels()
{
    return {QStringLiteral("Text"), QStringLiteral("Einheit"), QStringLiteral("Preis roh"),
            QStringLiteral("Preisgruppe"), QStringLiteral("Rabattgruppe")};
}

QString dnChangeVersionError(const DnChangeOptions &options)
{
    bool accepted = false;
    const QStringList messages =
        checkDnFileSet(options.articleFile, QString(), options.discountFile, accepted);
    // Messages that come along with an acceptance are dropped, so callers can take any non-empty
    // text as a refusal.
    return accepted ? QString() : messages.join(QLatin1Char('\n'));
}
