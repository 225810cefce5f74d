/*
 * Checks typed texts before they are stored and words the German message for the first problem.
 * The character functions all build on isForbiddenTextCharacter; the VAT functions sort an id into
 * a form and then turn that form into a message. An empty message means that the input passed.
 */
#include "masterdata/entry_checks.h"

#include <QRegularExpression>

bool isForbiddenTextCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // Tab (0x09) passes, for example, while vertical tab (0x0B) is refused.
    if (u < 0x20)
        return u != 0x09 && u != 0x0A && u != 0x0D;
    return u == 0xFFFE || u == 0xFFFF;
}

qsizetype forbiddenCharacterIndex(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isForbiddenTextCharacter(text.at(i)))
            return i;
    }
    return -1;
}

QString forbiddenCharacterMessage(const QString &fieldLabel)
{
    return QStringLiteral("Im Feld „%1“ steht ein unzulässiges Steuerzeichen. Bitte den Text neu eingeben.")
        .arg(fieldLabel);
}

QString firstForbiddenCharacterMessage(const QList<std::pair<QString, QString>> &fields)
{
    for (const auto &[label, text] : fields) {
        if (hasForbiddenCharacter(text))
            return forbiddenCharacterMessage(label);
    }
    return QString();
}

QString forbiddenCharacterInLine(int position, const QList<std::pair<QString, QString>> &fields)
{
    const QString message = firstForbiddenCharacterMessage(fields);
    return message.isEmpty() ? message : QStringLiteral("Position %1: ").arg(position) + message;
}

VatIdForm vatIdForm(const QString &vatId)
{
    const QString v = normalizedVatId(vatId);
    if (v.isEmpty())
        return VatIdForm::Empty;
    static const QRegularExpression german(QStringLiteral("^DE[0-9]{9}$"));
    static const QRegularExpression general(QStringLiteral("^[A-Z]{2}[A-Z0-9]{6,13}$"));
    // The German rule must come first: "DE12345678" has one digit too few, yet two letters plus
    // eight characters fit the general pattern.
    if (v.startsWith(QLatin1String("DE")))
        return german.match(v).hasMatch() ? VatIdForm::Valid : VatIdForm::BadGerman;
    if (!general.match(v).hasMatch())
        return VatIdForm::BadFormat;
    // The prefix is looked up only after the pattern has matched, so "XX123" is BadFormat and not
    // UnknownPrefix.
    return isVatIdPrefix(v.left(2)) ? VatIdForm::Valid : VatIdForm::UnknownPrefix;
}

QString vatIdFormatMessage(const QString &vatId)
{
    // There is no default label, so a compiler can warn when a form is added to the enum but not
    // handled here.
    switch (vatIdForm(vatId)) {
    case VatIdForm::Empty:
    case VatIdForm::Valid:
        return QString();
    case VatIdForm::BadGerman:
        return QStringLiteral("Die USt-IdNr. „%1“ hat kein gültiges Format. Erwartet: DE gefolgt von neun "
                              "Ziffern.")
            .arg(vatId.trimmed());
    case VatIdForm::UnknownPrefix:
        return QStringLiteral("Die USt-IdNr. „%1“ beginnt nicht mit einem bekannten Länderkürzel (ISO 3166, "
                              "für Griechenland EL).")
            .arg(vatId.trimmed());
    case VatIdForm::BadFormat:
        break;
    }
    return QStringLiteral("Die USt-IdNr. „%1“ hat kein gültiges Format. Erwartet: Länderkürzel aus zwei "
                          "Buchstaben, dann 6 bis 13 Buchstaben oder Ziffern.")
        .arg(vatId.trimmed());
}
