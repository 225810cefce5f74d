/*
 * Draws a payment-reminder draft onto one page: the template's elements first, then the fold
 * marks, the address block, the letter text and the draft stamp. reminderElementText turns each
 * element's role into its text, and a null text tells drawReminderFromTemplate to leave the
 * element out. The letter and the stamp are made up as elements as well, so they pass through
 * drawReminderElement like those of the template. The PDF counts as written only after the painter
 * has ended, the file has been committed and its presence confirmed.
 */
#include "output/template_reminder_pdf.h"

#include "core/file_write.h"
#include "output/invoice_pdf.h"

#include <QPainter>
#include <QPdfWriter>

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Gives the fixed texts the same form as template elements. The role "custom" keeps them off the
// logo path of drawReminderElement.
TemplateElement builtInElement(double x, double y, double width, bool bold, const QString &color)
{
    TemplateElement element;
    element.role = QStringLiteral("custom");
    element.fontFamily = QStringLiteral("Arial");
    element.fontPt = 10;
    element.xMm = x;
    element.yMm = y;
    element.widthMm = width;
    element.bold = bold;
    element.color = color;
    return element;
}

} // namespace

QString reminderElementText(const TemplateElement &element, const ReminderData &data)
{
    const QString &role = element.role;
    // The recipient is drawn by drawAddressWindow instead, and a reminder has no table of
    // positions, so neither these roles nor the columns are drawn.
    if (role == QLatin1String("recipient") || role == QLatin1String("positions") ||
        role.startsWith(QLatin1String("col_")))
        return QString();
    // A null seller block becomes a non-null empty text, since null would mean that the role is
    // not drawn.
    if (role == QLatin1String("sender"))
        return data.sellerBlock.isNull() ? QStringLiteral("") : data.sellerBlock;
    if (role == QLatin1String("heading"))
        return QStringLiteral("ZAHLUNGSERINNERUNG – ENTWURF");
    if (role == QLatin1String("meta"))
        return QStringLiteral("Rechnung: ") + data.invoiceNumber + QStringLiteral("\nVom: ") +
               data.invoiceDate + QStringLiteral("\nFällig: ") + data.dueDate;
    if (role == QLatin1String("footer"))
        return data.sellerTaxLines.isNull() ? QStringLiteral("") : data.sellerTaxLines;
    if (role == QLatin1String("totals"))
        return QStringLiteral("Rechnungsbetrag: ") + data.grossText + QStringLiteral("\nBezahlt: ") +
               data.paidText + QStringLiteral("\nOffen: ") + data.openText;
    // The offer's three sum roles are reused: net shows the invoice amount, tax what has been paid
    // and gross what is still open. They are the single lines of "totals".
    if (role == QLatin1String("sum_net"))
        return QStringLiteral("Rechnungsbetrag: ") + data.grossText;
    if (role == QLatin1String("sum_tax"))
        return QStringLiteral("Bezahlt: ") + data.paidText;
    if (role == QLatin1String("sum_gross"))
        return QStringLiteral("Offen: ") + data.openText;
    // Also reached by a logo. It usually has no text of its own, and a null one would make the
    // caller skip the picture.
    return element.text.isNull() ? QStringLiteral("") : element.text;
}

QString reminderPdfTitle(const ReminderData &data)
{
    return QStringLiteral("Zahlungserinnerung ") + data.invoiceNumber;
}

QString reminderLetterText(const ReminderData &data)
{
    return QStringLiteral("Guten Tag,\n\nzu unserer Rechnung ") + data.invoiceNumber +
           QStringLiteral(" besteht noch ein offener Betrag von ") + data.openText +
           QStringLiteral(". Das vereinbarte Zahlungsziel war der ") + data.dueDate +
           QStringLiteral(".\n\nBitte prüfen Sie den Zahlungseingang. Sollte Ihre Zahlung bereits erfolgt "
                          "sein, betrachten Sie diese Erinnerung bitte als gegenstandslos.");
}

void drawReminderElement(const TemplateCanvas &canvas, const TemplateElement &element, const QString &text)
{
    if (element.role == QLatin1String("logo")) {
        drawTemplateElement(canvas, element, text);
        return;
    }
    QPainter *painter = canvas.painter;
    painter->setPen(elementColor(element.color));
    const QString family = element.fontFamily.isEmpty() ? QStringLiteral("Arial") : element.fontFamily;
    painter->setFont(pdfFont(family, element.fontPt, element.bold, canvas.writer->resolution()));
    // Text beyond the 65 mm is cut off, as QPainter clips to the box here. The letter starting at
    // 141 mm therefore ends by 206 mm, well above the stamp at 258 mm.
    painter->drawText(canvas.rectMm(element.xMm, element.yMm, elementBoxWidthMm(element), 65),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

bool drawReminderFromTemplate(const QString &path, const QList<TemplateElement> &elements,
                              const ReminderData &data, QString *error)
{
    // Painted into memory and written whole: a reminder that fails half-way never leaves a broken PDF.
    TlPdfFile file(path);
    if (!file.open()) {
        setError(error, QStringLiteral("PDF konnte nicht erzeugt werden."));
        return false;
    }
    {
        // Writer and painter live in this inner block, so both are gone before the file is
        // committed; the early return below leaves without a commit.
        QPdfWriter writer(file.device());
        setUpTemplateWriter(writer, reminderPdfTitle(data));
        QPainter painter;
        if (!painter.begin(&writer)) {
            setError(error, QStringLiteral("PDF konnte nicht erzeugt werden."));
            return false;
        }
        const TemplateCanvas canvas = templateCanvas(&painter, &writer);
        for (const TemplateElement &element : elements) {
            const QString text = reminderElementText(element, data);
            if (text.isNull())
                continue;
            // Only the heading is moved, so that it stays clear of the address block drawn further
            // down.
            if (element.role == QLatin1String("heading"))
                drawReminderElement(canvas, placedHeading(element), text);
            else
                drawReminderElement(canvas, element, text);
        }
        drawFoldMarks(&painter, &writer);
        // The empty last argument leaves out the return line above the recipient.
        drawAddressWindow(&painter, &writer, data.customerName, data.customerStreet, data.customerZipCity,
                          QString());
        drawReminderElement(canvas, builtInElement(25, 141, 165, false, QStringLiteral("#263b52")),
                            reminderLetterText(data));
        // Above the footer, where the shipped templates and the designer's sample leave the sheet
        // free; at the top it would cover their sender.
        drawReminderElement(canvas,
                            builtInElement(20, kReminderStampYMm, 170, true, QStringLiteral("#ad3030")),
                            QStringLiteral("ENTWURF / VORSCHAU – NICHT VERSENDEN"));
        // Ending the painter makes the writer finish the PDF document; a commit before this would
        // store an incomplete file.
        painter.end();
    }
    // The path is checked only once the commit has succeeded; both failures give the same message.
    if (!file.commit() || !pdfFilePresent(path)) {
        setError(error, QStringLiteral("Die PDF ist leer."));
        return false;
    }
    return true;
}
