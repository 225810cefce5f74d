#pragma once

#include "core/vat_id.h"

#include <QList>
#include <QString>

#include <utility>

// Characters that XML 1.0 cannot carry: C0 controls other than tab, line feed and carriage return,
// and the non-characters U+FFFE and U+FFFF. Such a character in a text would make every e-invoice
// of it fail, so the editors refuse it where it is typed.
bool isForbiddenTextCharacter(QChar c);
// The position of the first forbidden character, or -1.
qsizetype forbiddenCharacterIndex(const QString &text);
inline bool hasForbiddenCharacter(const QString &text)
{
    return forbiddenCharacterIndex(text) >= 0;
}
// "Im Feld „Ort“ steht ein unzulässiges Steuerzeichen. …" naming the field.
QString forbiddenCharacterMessage(const QString &fieldLabel);
// The message for the first field (label, text) that holds a forbidden character; empty when none.
QString firstForbiddenCharacterMessage(const QList<std::pair<QString, QString>> &fields);
// The same for the fields of a document line, with "Position n: " in front.
QString forbiddenCharacterInLine(int position, const QList<std::pair<QString, QString>> &fields);

// The form of a VAT identification number: German ids are DE followed by nine digits, others a
// country prefix (isVatIdPrefix) and six to thirteen letters or digits. White space and letter case
// do not count (normalizedVatId).
enum class VatIdForm { Empty, Valid, BadGerman, BadFormat, UnknownPrefix };
VatIdForm vatIdForm(const QString &vatId);
// Empty when the id is empty or well formed; otherwise the German message for the place it is typed.
QString vatIdFormatMessage(const QString &vatId);
