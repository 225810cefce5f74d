/*
 * Mirrors the secondary push buttons of a stacked page as entries of a section's submenu.
 * addSectionSubmenu sets the submenu up once and hooks its opening to buildActionOverview, which
 * clears the old entries, walks the page's buttons and hides those that move into the menu. For
 * each of them the text functions derive group, heading, entry text and tip from the button's
 * label and, in part, the page index. Triggering an entry switches to the page first and then
 * clicks the real button, hidden or not.
 */
#include "app/action_overview.h"

#include <QAction>
#include <QListWidget>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>

namespace {

// These texts are keys as well: groupMoreActions returns one and actionSectionTitle compares
// against it. groupImport gets no other heading there and is shown as it stands, so changing it
// changes the menu.
const QString groupOutput = QStringLiteral("Ausgabe und Dokumente");
const QString groupImport = QStringLiteral("Import und Export");
const QString groupDatanorm = QStringLiteral("DATANORM und Kataloge");
const QString groupManage = QStringLiteral("Verwaltung und weitere Aktionen");
const QString groupEdit = QStringLiteral("Bearbeiten und Aktionen");

QString withoutMnemonics(const QString &text)
{
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    return plain.trimmed();
}

// Case matters here, so callers lower the text first and the words must be lower case too.
// fromUtf8 lets the words carry umlauts; an empty list gives false.
bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words)
        if (text.contains(QString::fromUtf8(word)))
            return true;
    return false;
}

bool equalsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words)
        if (text == QString::fromUtf8(word))
            return true;
    return false;
}

// Uses one index for both widgets, so list rows and stacked pages must be in the same order.
// Either pointer may be null and is then left out.
void showPage(QListWidget *navigation, QStackedWidget *pages, int pageIndex)
{
    if (navigation)
        navigation->setCurrentRow(pageIndex);
    if (pages)
        pages->setCurrentIndex(pageIndex);
}

} // namespace

// On page 2 "Bearbeiten" stays, while on page 3 the same text returns false, because only "angebot
// bearbeiten" is listed there. A page outside 1 to 4 keeps none, so buildActionOverview hides all
// its labelled buttons.
bool keepsPrimaryStyle(const QString &text, int pageIndex)
{
    const QString key = text.toLower();
    switch (pageIndex) {
    case 1:
        return containsAny(key, {"neuer geschäftspartner"}) || equalsAny(key, {"bearbeiten"});
    case 2:
        return containsAny(key, {"neuer artikel"}) || equalsAny(key, {"bearbeiten"});
    case 3:
        return containsAny(key, {"neues angebot"}) ||
               equalsAny(key, {"angebot bearbeiten", "angebot als pdf"});
    case 4:
        return containsAny(key, {"neue rechnung", "rechnung ausstellen", "entwurf bearbeiten"}) ||
               equalsAny(key, {"angebot übernehmen", "beleg ansehen"});
    default:
        return false;
    }
}

// The first matching test wins, so the order carries meaning. "DATANORM importieren ..." holds
// both "datanorm" and "import" and lands with the catalogues. What matches nothing falls into the
// editing group, so the result is never empty.
QString groupMoreActions(const QString &label)
{
    const QString key = label.toLower();
    if (containsAny(key, {"datanorm", "katalog", "großhändler", "grosshaendler"}))
        return groupDatanorm;
    if (containsAny(key, {"pdf", "xml", "druck", "beleg", "formular"}))
        return groupOutput;
    if (containsAny(key, {"import", "export"}))
        return groupImport;
    if (containsAny(key, {"löschen", "loeschen", "bereinigen", "deaktiv", "archiv", "aktiv /"}) ||
        key == QLatin1String("aktivieren"))
        return groupManage;
    return groupEdit;
}

// The output headings for pages 3 and 4 must be tested before the general one further down, which
// would otherwise hide them: groupOutput gives "PDF und Vorlagen" on page 3, but "Drucken, PDF und
// E-Rechnung" on page 2.
QString actionSectionTitle(const QString &group, int pageIndex)
{
    if (group == groupOutput && pageIndex == 3)
        return QStringLiteral("PDF und Vorlagen");
    if (group == groupOutput && pageIndex == 4)
        return QStringLiteral("PDF und Dokumente");
    if (group == groupManage) {
        switch (pageIndex) {
        case 2:
            return QStringLiteral("Artikelstatus und Loeschen");
        case 1:
            return QStringLiteral("Geschäftspartner verwalten");
        case 4:
            return QStringLiteral("Entwuerfe und Testdaten verwalten");
        default:
            return QStringLiteral("Status und weitere Verwaltung");
        }
    }
    if (group == groupEdit)
        return QStringLiteral("Bearbeiten und weitere Funktionen");
    if (group == groupDatanorm)
        return QStringLiteral("Lieferantenkataloge und DATANORM");
    if (group == groupOutput)
        return QStringLiteral("Drucken, PDF und E-Rechnung");
    return group;
}

// Gives known labels a longer wording and returns any other label unchanged. The lookup ignores
// mnemonics and case, but a trailing " ..." is part of the compared text, so a button that gains
// or loses its dots can drop out and keep its own text.
QString actionDisplayText(const QString &label, int pageIndex)
{
    const QString key = withoutMnemonics(label).toLower();
    if (equalsAny(key, {"aktiv / inaktiv", "aktiv/inaktiv"}))
        return pageIndex == 2 ? QStringLiteral("Status des ausgewaehlten Artikels aendern")
                              : QStringLiteral("Status des ausgewaehlten Eintrags aendern");
    if (pageIndex == 1 && key == QLatin1String("deaktivieren"))
        return QStringLiteral("Ausgewaehlten Kunden oder Lieferanten deaktivieren ...");
    if (pageIndex == 1 && key == QLatin1String("aktivieren"))
        return QStringLiteral("Ausgewaehlten Kunden oder Lieferanten wieder aktivieren ...");
    if (equalsAny(key, {"artikel loeschen", "artikel löschen"}))
        return QStringLiteral("Ausgewaehlten Artikel loeschen ...");
    if (equalsAny(key, {"entwurf löschen", "entwurf loeschen"}))
        return QStringLiteral("Ausgewaehlten Rechnungsentwurf loeschen ...");
    if (key == QLatin1String("testrechnungen bereinigen ..."))
        return QStringLiteral("Testrechnungen bereinigen ...");
    if (key == QLatin1String("datanorm importieren ..."))
        return QStringLiteral("DATANORM-Artikeldaten importieren ...");
    if (containsAny(key, {"preis- und rabattpruefung", "preis- und rabattprüfung"}))
        return QStringLiteral("DATANORM-Preise und Rabatte pruefen ...");
    if (key == QStringLiteral("großhändlerartikel anzeigen ..."))
        return QStringLiteral("Lieferantenkatalog anzeigen ...");
    if (equalsAny(key, {"datanorm-aenderungen vergleichen ...", "datanorm-änderungen vergleichen ..."}))
        return QStringLiteral("DATANORM-Aenderungen vorab vergleichen ...");
    if (equalsAny(key, {"datanorm-änderungen übernehmen ...", "datanorm-aenderungen uebernehmen ..."}))
        return QStringLiteral("Gepruefte DATANORM-Aenderungen uebernehmen ...");
    if (equalsAny(key, {"pdf-ordner öffnen", "pdf-ordner oeffnen"}))
        return QStringLiteral("Speicherordner fuer PDF-Dateien oeffnen");
    if (key == QLatin1String("pdf nachdrucken"))
        return QStringLiteral("Ausgewaehlte Rechnung erneut drucken");
    if (equalsAny(key, {"pdf öffnen", "pdf oeffnen"}))
        return QStringLiteral("Gespeicherte Rechnung als PDF oeffnen");
    if (key == QStringLiteral("angebot übernehmen"))
        return QStringLiteral("Angebot in Rechnung uebernehmen ...");
    if (key == QLatin1String("beleg ansehen"))
        return QStringLiteral("Ausgewaehlten Beleg ansehen");
    if (key == QLatin1String("zahlungen"))
        return QStringLiteral("Zahlungen zur Rechnung anzeigen");
    return label;
}

// Runs from exact labels to broader words, and the first hit decides. "DATANORM importieren ..."
// gets the catalogue tip and never reaches the plain "import" test below; "DATANORM-Änderungen
// übernehmen ..." matches none and gets the closing sentence with its label attached.
QString actionToolTip(const QString &label, int)
{
    const QString key = withoutMnemonics(label).toLower();
    if (key == QLatin1String("deaktivieren"))
        return QStringLiteral(
            "Deaktiviert nur den ausgewaehlten Geschaeftspartner. Stammdaten und alte Belege "
            "bleiben erhalten; eine Namensabfrage folgt.");
    if (key == QLatin1String("aktivieren"))
        return QStringLiteral("Aktiviert den ausgewaehlten Geschaeftspartner erneut. Vor der Aenderung wird "
                              "der Name angezeigt.");
    if (equalsAny(key, {"aktiv / inaktiv", "aktiv/inaktiv"}))
        return QStringLiteral(
            "Aendert den Aktivstatus des ausgewaehlten Eintrags. Es wird nichts geloescht.");
    if (containsAny(key, {"löschen", "loeschen"}))
        return QStringLiteral("Entfernt den ausgewaehlten Eintrag. Vorher sorgfaeltig pruefen.");
    if (key.contains(QLatin1String("bereinigen")))
        return QStringLiteral("Bereinigungsfunktion fuer Testdaten. Nur bei Bedarf verwenden.");
    const bool datanorm = key.contains(QLatin1String("datanorm"));
    if (datanorm && key.contains(QLatin1String("import")))
        return QStringLiteral(
            "DATANORM-Datei lesen und Artikel gezielt in den Lieferantenkatalog importieren.");
    if (datanorm && containsAny(key, {"pruef", "prüf"}))
        return QStringLiteral("Prueft Lieferantenpreise und Rabatte, ohne diese freizugeben.");
    if (datanorm && containsAny(key, {"vergleich", "vergleichen"}))
        return QStringLiteral("Zeigt geplante Artikel- und Preisaenderungen vor einer Uebernahme.");
    if (key.contains(QLatin1String("pdf")))
        return QStringLiteral("Oeffnet oder erstellt PDF-Dokumente zur ausgewaehlten Rechnung.");
    if (key.contains(QLatin1String("xml")))
        return QStringLiteral("XML-Funktion fuer elektronische Rechnungen; Teststatus beachten.");
    if (key.contains(QLatin1String("import")))
        return QStringLiteral("Daten aus einer Datei uebernehmen; Vorschau und Dubletten pruefen.");
    if (key.contains(QLatin1String("bearbeiten")))
        return QStringLiteral("Oeffnet den aktuell ausgewaehlten Datensatz zur Bearbeitung.");
    return QStringLiteral("Fuehrt die bisherige Aktion aus: ") + label;
}

QMenu *addSectionSubmenu(QMainWindow *window, QListWidget *navigation, QStackedWidget *pages, QMenu *topMenu,
                         const QString &title, int pageIndex, const QStringList &oldTitles)
{
    if (!topMenu)
        return nullptr;
    // actions() returns a copy of the list, so removing from the menu inside the loop does not
    // disturb it. Actions that carry a submenu are passed over, even if their title is in
    // oldTitles.
    for (QAction *action : topMenu->actions()) {
        if (action->menu())
            continue;
        const QString text = withoutMnemonics(action->text());
        const bool replaced = std::any_of(oldTitles.begin(), oldTitles.end(), [&text](const QString &old) {
            return text.compare(old, Qt::CaseInsensitive) == 0;
        });
        if (replaced) {
            topMenu->removeAction(action);
            action->deleteLater();
        }
    }
    QMenu *submenu = topMenu->addMenu(title);
    QAction *overview = submenu->addAction(QStringLiteral("Übersicht anzeigen"));
    const QString hint = QStringLiteral("Oeffnet die Liste des ausgewaehlten Bereichs.");
    overview->setToolTip(hint);
    overview->setStatusTip(hint);
    QObject::connect(overview, &QAction::triggered, submenu,
                     [navigation, pages, pageIndex] { showPage(navigation, pages, pageIndex); });
    // The overview entry and this separator are the fixed actions at index 0 and 1.
    // buildActionOverview starts clearing at 2, so a further fixed entry here means changing that
    // number.
    submenu->addSeparator();
    const ActionOverviewState state{submenu, window, navigation, pages, pageIndex};
    // The lambda holds its own copy of the state. The connection ends with the window, or with the
    // submenu when no window is given.
    QObject::connect(submenu, &QMenu::aboutToShow, window ? static_cast<QObject *>(window) : submenu,
                     [state] { buildActionOverview(state); });
    return submenu;
}

void buildActionOverview(const ActionOverviewState &state)
{
    QMenu *menu = state.menu;
    if (!menu)
        return;
    const QList<QAction *> actions = menu->actions();
    // Works on the snapshot taken above, so removing does not shift the index. Only objects whose
    // parent is this menu are deleted; others are just taken out.
    for (qsizetype i = 2; i < actions.size(); ++i) {
        menu->removeAction(actions.at(i));
        // A submenu's action belongs to its menu: deleting the menu takes the action with it.
        if (QMenu *groupMenu = actions.at(i)->menu(); groupMenu && groupMenu->parent() == menu)
            groupMenu->deleteLater();
        else if (actions.at(i)->parent() == menu)
            actions.at(i)->deleteLater();
    }
    // Comes after the clearing, so without pages, or with an index such as the default -1 for
    // which widget() returns null, the menu shows just its two fixed entries.
    if (!state.pages)
        return;
    QWidget *page = state.pages->widget(state.pageIndex);
    if (!page)
        return;

    const int pageIndex = state.pageIndex;
    QMap<QString, QMenu *> groups;
    QMenu *xrechnungMenu = nullptr;
    QSet<QString> seen;
    // operator[] inserts a null pointer for a new heading, and the reference lets the lambda fill
    // that slot. Submenus thus appear in the order their first button is found, not in the map's
    // sorted order.
    const auto groupMenu = [&](const QString &title) {
        QMenu *&target = groups[title];
        if (!target)
            target = menu->addMenu(title);
        return target;
    };

    // The search covers nested children and includes hidden buttons. That is essential: from the
    // second opening on, the secondary buttons have already been hidden by the first.
    for (QPushButton *button : page->findChildren<QPushButton *>()) {
        const QString text = button->text();
        if (text.trimmed().isEmpty())
            continue;
        const bool primary = keepsPrimaryStyle(text, pageIndex);
        if (!primary && !button->isHidden())
            button->hide();
        if (primary)
            continue;
        const QString label = withoutMnemonics(text);
        // Of several buttons with the same label, only the first one found gets an entry; the menu
        // would otherwise show identical lines.
        if (label.contains(QLatin1String("BauFaktura"), Qt::CaseInsensitive) || seen.contains(label))
            continue;
        seen.insert(label);

        QMenu *destination = nullptr;
        // Checked before the grouping, since "XRechnung XML" contains "xml" and would end up with
        // the output group. "Zahlungen" would go to the editing group, but is placed directly in
        // the section's menu.
        if (pageIndex == 4 && (label.startsWith(QLatin1String("XRechnung XML")) ||
                               label.startsWith(QLatin1String("XML mit KoSIT")))) {
            if (!xrechnungMenu)
                xrechnungMenu = menu->addMenu(QStringLiteral("XRechnung (Test)"));
            destination = xrechnungMenu;
        } else if (pageIndex == 4 && label == QLatin1String("Zahlungen")) {
            destination = menu;
        } else {
            destination = groupMenu(actionSectionTitle(groupMoreActions(label), pageIndex));
        }

        QAction *entry = destination->addAction(actionDisplayText(label, pageIndex));
        const QString tip = actionToolTip(label, pageIndex);
        entry->setToolTip(tip);
        entry->setStatusTip(tip);
        // A snapshot taken at opening. The click asks the button again, because its state can
        // change in between, for instance through the page switch.
        entry->setEnabled(button->isEnabled());
        QObject *context = state.window ? static_cast<QObject *>(state.window) : menu;
        // The page stack and the button are held by QPointer, which turns null when the object is
        // destroyed, so an entry whose button has gone clicks nothing. click() also works on a
        // hidden button, which is why hiding it loses no function.
        QObject::connect(entry, &QAction::triggered, context,
                         [navigation = state.navigation, pages = QPointer<QStackedWidget>(state.pages),
                          pageIndex, target = QPointer<QPushButton>(button)] {
                             showPage(navigation, pages, pageIndex);
                             if (!pages)
                                 return;
                             // After the page switch has been processed.
                             QTimer::singleShot(0, pages, [target] {
                                 if (target && target->isEnabled())
                                     target->click();
                             });
                         });
    }
}
