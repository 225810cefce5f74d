/*
 * Streams an XML document as tokens while keeping the slash-joined path of the open elements,
 * matches such paths against rules, and turns decimal texts into cents. push and pop change m_path
 * and m_starts together; next() drives them, and the token it returns belongs to the path as it
 * stands until the following call.
 */
#include "einvoice/xml_paths.h"

bool XmlPathRule::matches(QStringView elementPath) const
{
    // A rule with a whole path ignores its other two parts.
    if (!path.isEmpty())
        return elementPath == path;
    return elementPath.endsWith(ending) && (within.isEmpty() || elementPath.contains(within));
}

XmlPathRule xmlPathAt(const QString &path)
{
    return {path, QString(), QString()};
}

XmlPathRule xmlPathEnding(const QString &ending, const QString &within)
{
    return {QString(), within, ending};
}

XmlPathReader::XmlPathReader(const QByteArray &bytes) : m_reader(bytes)
{
    m_reader.setNamespaceProcessing(true);
}

QStringView XmlPathReader::name() const
{
    return m_starts.isEmpty() ? QStringView() : QStringView(m_path).sliced(m_starts.last());
}

void XmlPathReader::push(QStringView name)
{
    if (!m_starts.isEmpty())
        m_path += QLatin1Char('/');
    // Taken after the separator is added: "Invoice/ID" has the starts 0 and 8, and pop cuts at 8 -
    // 1 to leave "Invoice".
    m_starts.append(m_path.size());
    m_path += name;
}

void XmlPathReader::pop()
{
    if (m_starts.isEmpty())
        return;
    const qsizetype start = m_starts.takeLast();
    // The separator before the name goes with it.
    m_path.truncate(start > 0 ? start - 1 : 0);
}

void XmlPathReader::renameElement(const QString &name)
{
    if (m_starts.isEmpty())
        return;
    // Only the last name is replaced, so its start and those of its parents stay valid.
    m_path.truncate(m_starts.last());
    m_path += name;
}

XmlPathReader::Token XmlPathReader::next()
{
    // The end token was handed out with the closing element still in the path; it is removed only
    // now.
    if (m_closePending) {
        pop();
        m_closePending = false;
    }
    m_text.clear();
    while (!m_reader.atEnd()) {
        switch (m_reader.readNext()) {
        case QXmlStreamReader::DTD:
            return Dtd;
        case QXmlStreamReader::StartElement:
            push(m_reader.name());
            return StartElement;
        case QXmlStreamReader::EndElement:
            m_closePending = true;
            return EndElement;
        case QXmlStreamReader::Characters:
            if (m_reader.isWhitespace())
                break;
            m_text = m_reader.text().trimmed().toString();
            if (!m_text.isEmpty())
                return Text;
            break;
        case QXmlStreamReader::Invalid:
            return Error;
        default:
            break;
        }
    }
    return m_reader.hasError() ? Error : End;
}

QString XmlPathReader::readLeafText()
{
    const QString text = m_reader.readElementText().trimmed();
    // readElementText has already consumed the end tag, so next() will not see it and the path
    // must be shortened here.
    if (!m_reader.hasError())
        pop();
    return text;
}

std::optional<qint64> xmlAmountCents(QStringView text)
{
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text.at(at) == QLatin1Char('-') || text.at(at) == QLatin1Char('+'))) {
        negative = text.at(at) == QLatin1Char('-');
        ++at;
    }
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const qsizetype wholeStart = at;
    while (at < text.size() && isDigit(text.at(at)))
        ++at;
    QStringView whole = text.sliced(wholeStart, at - wholeStart);
    QStringView fraction;
    if (at < text.size() && text.at(at) == QLatin1Char('.')) {
        const qsizetype fractionStart = ++at;
        while (at < text.size() && isDigit(text.at(at)))
            ++at;
        fraction = text.sliced(fractionStart, at - fractionStart);
    }
    if (at != text.size() || (whole.isEmpty() && fraction.isEmpty()))
        return std::nullopt;
    // Leading zeros must not count towards the digit limit.
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole = whole.sliced(1);
    // Fifteen digits plus two for the cents stay below 10^17, well within qint64.
    if (whole.size() > 15)
        return std::nullopt;

    qint64 cents = 0;
    for (const QChar c : whole)
        cents = cents * 10 + (c.unicode() - '0');
    // Missing decimals count as zero: "1234.5" gives 1234, then 12345, then 123450.
    for (int place = 0; place < 2; ++place)
        cents = cents * 10 + (place < fraction.size() ? fraction.at(place).unicode() - '0' : 0);
    // Half away from zero: only the third decimal decides, the sign comes afterwards.
    if (fraction.size() > 2 && fraction.at(2) >= QLatin1Char('5'))
        ++cents;
    return negative ? -cents : cents;
}
