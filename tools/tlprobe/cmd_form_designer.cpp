#include "tools/tlprobe/probe.h"

#include "core/prompt.h"
#include "forms/form_designer.h"
#include "forms/sheet_element.h"
#include "forms/sheet_view.h"
#include "forms/template_format.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsScene>
#include <QPixmap>
#include <QTimer>

namespace {

void settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// The start dialog answered with one of its choices: 2 blank sheet, 3 sample layout.
void answerStartWith(int choice)
{
    TlPrompt::setDialogHandler([choice](QDialog *dialog) {
        return dialog->windowTitle() == QStringLiteral("Formular auswählen") ? choice
                                                                             : int(QDialog::Rejected);
    });
}

} // namespace

static Probe::Registrar designerScreenshot(
    QStringLiteral("designer-screenshot"),
    QStringLiteral(
        "designer-screenshot FILE.png [TEMPLATE]  draw the form designer with the sample layout, or "
        "with the template read as the designer opens it"),
    [](const QStringList &args) {
        if (args.isEmpty() || args.size() > 2)
            return Probe::fail(QStringLiteral("Aufruf: designer-screenshot DATEI.png [VORLAGE]"));
        DesignerTemplate read;
        if (args.size() == 2) {
            QString title;
            QString error;
            if (readDesignerTemplate(args.at(1), read, &title, &error) != DesignerReadResult::Opened)
                return Probe::fail(error);
        }
        answerStartWith(args.size() == 2 ? 2 : 3);
        FormDesignerDialog dialog;
        dialog.show();
        settle(150);
        TlPrompt::setDialogHandler(nullptr);
        if (args.size() == 2) {
            applyDesignerTemplate(&dialog, read);
            updatePropertyPanel(&dialog);
        }
        // A marked element, so the property panel shows what it offers.
        const QList<TlLayout::Element *> elements = sheetElements(dialog.scene);
        for (TlLayout::Element *element : elements) {
            if (element->role == QLatin1String("recipient") || element == elements.last()) {
                element->setSelected(true);
                break;
            }
        }
        settle(150);
        if (!dialog.grab().save(args.first(), "PNG"))
            return Probe::fail(QStringLiteral("Das Bild konnte nicht geschrieben werden: ") + args.first());
        Probe::print(args.first());
        return 0;
    });
