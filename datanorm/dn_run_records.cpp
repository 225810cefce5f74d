#include "datanorm/dn_run_records.h"

#include "datanorm/dn_file_reading.h"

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
    row.valid = !row.sku.isEmpty() && !row.description.isEmpty() && !row.unit.isEmpty() &&
                parseDnPrice(row.rawPrice, options.priceFormat, cents);
    row.priceCents = row.valid ? cents : 0;
    return row;
}
