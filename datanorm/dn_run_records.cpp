/*
 * Turns split A records into preview rows and recounts the invalid ones when a run did not report
 * them separately. completeDnInvalidArticleCount reads the article file again and judges each
 * remaining record with readDnArticleRecord, the same rule a preview row gets. The outcome goes
 * into the DnResult passed in.
 */
#include "datanorm/dn_run_records.h"

#include "datanorm/dn_file_reading.h"

#include <QFile>

#include <algorithm>

void addDnMessage(DnResult &result, qint64 lineNumber, const QString &text)
{
    if (result.messages.size() >= kDnMaxMessages)
        return;
    result.messages.append(QStringLiteral("Zeile %1: %2").arg(lineNumber).arg(text));
}

DnPreviewRow readDnArticleRecord(const QStringList &fields, const DnOptions &options, qint64 lineNumber)
{
    DnPreviewRow row;
    row.sku = dnField(fields, options.articleField);
    row.description = dnField(fields, options.descriptionField);
    row.unit = dnField(fields, options.unitField);
    row.rawPrice = dnField(fields, options.priceField);
    row.extraText = dnField(fields, options.extraTextField);
    row.goodsGroup = dnField(fields, options.goodsGroupField);
    row.priceGroup = dnField(fields, options.priceGroupField);
    row.discountGroup = dnField(fields, options.discountGroupField);
    row.lineNumber = lineNumber;
    qint64 cents = 0;
    // The price is parsed only when number, description and unit are all present. An invalid row
    // carries price 0, so valid must be checked before priceCents is used.
    row.valid = !row.sku.isEmpty() && !row.description.isEmpty() && !row.unit.isEmpty() &&
                parseDnPrice(row.rawPrice, options.priceFormat, cents);
    row.priceCents = row.valid ? cents : 0;
    return row;
}

void completeDnInvalidArticleCount(DnResult &result, const DnOptions &options, const std::atomic_bool &cancel,
                                   const std::function<void(qint64 done, qint64 total)> &progress)
{
    // Nothing is left to tell apart after an error or cancel, without invalid records, or when the
    // article count is already filled.
    if (!result.error.isEmpty() || result.cancelled || result.invalidRecords == 0 ||
        result.invalidArticleRecords > 0)
        return;
    QFile file(options.articleFile);
    if (!file.open(QIODevice::ReadOnly)) {
        result.invalidArticleRecords = result.invalidRecords;
        return;
    }
    const qint64 total = file.size();
    const int codePage = dnFileCodePage(options.articleFile, options.codePage);
    // The highest mapped field number; unmapped fields are 0 and do not raise it. The default
    // mapping gives 10, from priceField.
    const qsizetype fieldsNeeded =
        std::max({options.articleField, options.descriptionField, options.unitField, options.priceField,
                  options.extraTextField, options.goodsGroupField, options.priceGroupField,
                  options.discountGroupField});
    DnCutLineCheck cutCheck;
    DnLineReader reader(&file);
    qint64 invalid = 0;
    while (reader.next()) {
        if (cancel.load(std::memory_order_relaxed)) {
            // invalidArticleRecords stays 0 here, so cancelled has to be looked at first.
            result.cancelled = true;
            return;
        }
        if (reader.overlong())
            continue;
        const QString record = decodeDnLine(reader.line(), codePage).trimmed();
        if (!record.startsWith(QLatin1String("A;")))
            continue;
        const QStringList fields = splitDnRecord(record);
        if (isDnDeleteRenumberRecord(fields))
            continue;
        const bool cut = cutCheck.isCut(reader.line(), 'A', fields.size(), fieldsNeeded);
        // A record that is both cut and invalid counts once.
        if (cut || !readDnArticleRecord(fields, options, reader.lineNumber()).valid)
            ++invalid;
        if (progress && reader.lineNumber() % 1000 == 0)
            progress(reader.position(), total);
    }
    // Checked after the loop because a count from only part of the file could be too low.
    if (!reader.errorText().isEmpty()) {
        result.invalidArticleRecords = result.invalidRecords;
        return;
    }
    result.invalidArticleRecords = invalid;
}
