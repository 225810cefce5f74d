/*
 * Styles push buttons and tab bars through one event filter on the application, without the
 * widgets taking part. On a Polish or Show event eventFilter looks for a mark, a dynamic property
 * of the widget; where it is missing, the mark and a style sheet are set, so later events pass
 * quickly. colorButton picks the colours by the button's text and object name.
 * installButtonColorFilter has to run after the application object exists.
 */
#include "app/button_colors.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTabBar>

namespace {

const char *const buttonMark = "_tl_button_color_0950";
const char *const tabMark = "_tl_tab_colors_0950b";

// The three sets below fill this by position, so swapping members here would swap their colours.
struct ColorSet
{
    const char *background;
    const char *text;
    const char *border;
    const char *hover;
    const char *pressed;
};

constexpr ColorSet dangerColors{"#B33E3E", "#FFFFFF", "#8C2929", "#982D2D", "#7E2020"};
constexpr ColorSet primaryColors{"#F58213", "#FFFFFF", "#C86800", "#DA6E00", "#B85700"};
constexpr ColorSet standardColors{"#E2EBF6", "#142B46", "#9CB5D1", "#C9DDF3", "#B6CFE9"};

// The disabled look is the same for all three sets. The multi-argument arg() replaces %1 to %5 in
// one pass.
QString buttonSheet(const ColorSet &c)
{
    return QStringLiteral(
               "QPushButton { background-color:%1; color:%2; border:1px solid %3; border-radius:5px; "
               "padding:5px 11px; font-weight:600; } QPushButton:hover:enabled { background-color:%4; } "
               "QPushButton:pressed:enabled { background-color:%5; } QPushButton:disabled { "
               "background-color:#E9ECF0; color:#778392; border-color:#CBD1D8; }")
        .arg(QLatin1String(c.background), QLatin1String(c.text), QLatin1String(c.border),
             QLatin1String(c.hover), QLatin1String(c.pressed));
}

const QString &tabSheet()
{
    // Built at the first call and then shared by all tab bars.
    static const QString sheet = QStringLiteral(
        "QTabBar::tab { background:#E2EBF6; color:#142B46; border:1px solid #9CB5D1; border-bottom:1px solid "
        "#9CB5D1; border-top-left-radius:5px; border-top-right-radius:5px; min-height:22px; padding:6px "
        "14px; "
        "margin-right:3px; font-weight:600; } "
        "QTabBar::tab:hover:!selected { background:#C9DDF3; color:#142B46; } "
        "QTabBar::tab:selected { background:#F58213; color:white; border:1px solid #C86800; } "
        "QTabBar::tab:disabled { background:#E9ECF0; color:#778392; border-color:#CBD1D8; }");
    return sheet;
}

bool containsAny(const QString &key, std::initializer_list<const char *> words)
{
    for (const char *word : words)
        if (key.contains(QString::fromUtf8(word)))
            return true;
    return false;
}

void colorButton(QPushButton *button)
{
    const QString text = button->text().toLower().trimmed();
    if (button->isFlat() && !text.contains(QStringLiteral("programm beenden")))
        return; // flat buttons keep their look; looked at again next time
    // Because of the mark the colour stays as chosen here, even if the button's text changes
    // later.
    button->setProperty(buttonMark, true);
    const QString name = button->objectName().toLower();
    // Danger goes before primary in the choice below: a text with both "löschen" and "speichern"
    // turns red. With neither match, the button gets the light blue standard set.
    const bool danger =
        containsAny(text, {"löschen", "entfernen", "wiederherstellen", "zurücksetzen", "programm beenden"});
    const bool primary = name.contains(QStringLiteral("primary")) ||
                         containsAny(text, {"speichern", "erfassen", "jetzt sichern", "neu anlegen",
                                            "hinzufügen", "übernehmen"});
    button->setStyleSheet(buttonSheet(danger ? dangerColors : primary ? primaryColors : standardColors));
    // Only raises the height; a larger minimum set elsewhere stays.
    if (button->minimumHeight() < 32)
        button->setMinimumHeight(32);
}

} // namespace

TlButtonColorFilter::TlButtonColorFilter(QObject *parent) : QObject(parent) {}

TlButtonColorFilter::~TlButtonColorFilter() = default;

bool TlButtonColorFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Runs for every event of the application: leave at once for all but these two.
    const QEvent::Type type = event->type();
    if (type != QEvent::Polish && type != QEvent::Show)
        return QObject::eventFilter(watched, event);
    if (!watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    if (auto *tabBar = qobject_cast<QTabBar *>(watched)) {
        if (!tabBar->property(tabMark).toBool()) {
            tabBar->setProperty(tabMark, true);
            tabBar->setStyleSheet(tabSheet());
        }
    } else if (auto *button = qobject_cast<QPushButton *>(watched)) {
        if (!button->property(buttonMark).toBool())
            colorButton(button);
    }
    // The base class returns false, so the event still reaches the widget.
    return QObject::eventFilter(watched, event);
}

void installButtonColorFilter()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<QObject *>(QStringLiteral("tl_button_color_filter")))
        return;
    // The application owns the filter as its child. The object name is what the search above finds
    // on a second call, so both strings must stay equal.
    auto *filter = new TlButtonColorFilter(app);
    filter->setObjectName(QStringLiteral("tl_button_color_filter"));
    app->installEventFilter(filter);
}
