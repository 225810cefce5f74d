/*
 * Sends each prompt either to the real Qt dialog or, in test mode, to a path that records it and
 * supplies an answer. Both modes hang on one process-wide state: a test switches the mode on,
 * queues answers in the order the prompts will come, runs the code and reads back what was shown.
 * Message boxes meet in box(), inputs and file dialogs in testInput(), while modal dialogs ask a
 * handler and leave the queue alone. Opening URLs has its own switch and its own list. The state
 * has no lock, so calls belong on the GUI thread.
 */
#include "core/prompt.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QPushButton>
#include <QQueue>
#include <QUrl>

namespace {

// Switching a mode flips only its flag. Queued answers, records and the handler survive it, so
// tests that must not affect each other have to clear them in between.
struct PromptState
{
    bool testMode = false;
    QQueue<QVariant> answers;
    QList<TlPrompt::Shown> shown;
    std::function<int(QDialog *)> dialogHandler;
    // Separate from testMode: dialogs can be answered by a test while URLs still open, or the
    // reverse.
    bool desktopTestMode = false;
    QList<QUrl> opened;
};

// Built on first use, so it is ready even for a call made during static initialisation elsewhere.
PromptState &state()
{
    static PromptState s;
    return s;
}

void record(const QString &kind, const QString &title, const QString &text, const QStringList &options = {})
{
    state().shown.append({kind, title, text, options});
}

// On an empty queue *answer stays untouched. A queued invalid QVariant still counts as taken;
// testInput() is what reads it as cancelled.
bool takeAnswer(QVariant *answer)
{
    if (state().answers.isEmpty())
        return false;
    *answer = state().answers.dequeue();
    return true;
}

QMessageBox::StandardButton firstButton(QMessageBox::StandardButtons buttons)
{
    // Standard buttons are single bits, so doubling walks them from lowest to highest, whatever
    // their order on screen. Yes | No gives Yes, as 0x4000 comes before 0x10000.
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1)
        if (buttons & QMessageBox::StandardButton(bit))
            return QMessageBox::StandardButton(bit);
    return QMessageBox::NoButton;
}

QMessageBox::StandardButton box(QMessageBox::Icon icon, const char *kind, QWidget *parent,
                                const QString &title, const QString &text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton)
{
    if (state().testMode) {
        record(QString::fromLatin1(kind), title, text);
        QVariant answer;
        // The answer is returned as queued, without a check against buttons; an invalid QVariant
        // becomes 0, which is NoButton.
        if (takeAnswer(&answer))
            return QMessageBox::StandardButton(answer.toInt());
        return defaultButton != QMessageBox::NoButton ? defaultButton : firstButton(buttons);
    }
    QMessageBox messageBox(icon, title, text, buttons, parent);
    // Texts may come from files or partner data: never let them be read as markup.
    messageBox.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        messageBox.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(messageBox.exec());
}

// Without a valid answer *value keeps what the caller put there: an empty string or list for texts
// and files, the start value for getInt() and getDouble(). ok, when given, is written in both
// cases.
template <typename T>
bool testInput(const char *kind, const QString &title, const QString &label, T *value, bool *ok,
               const QStringList &options = {})
{
    record(QString::fromLatin1(kind), title, label, options);
    QVariant answer;
    // takeAnswer() runs first, so an invalid answer is used up by the input it cancels and does
    // not reach the next prompt.
    const bool answered = takeAnswer(&answer) && answer.isValid();
    if (ok)
        *ok = answered;
    // value<T>() converts where QVariant can: a queued int 5 answers getDouble() as 5.0.
    if (answered)
        *value = answer.value<T>();
    return answered;
}

} // namespace

namespace TlPrompt {

QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    return box(QMessageBox::Critical, "critical", parent, title, text, buttons, def);
}

QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    return box(QMessageBox::Warning, "warning", parent, title, text, buttons, def);
}

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    return box(QMessageBox::Information, "information", parent, title, text, buttons, def);
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton def)
{
    return box(QMessageBox::Question, "question", parent, title, text, buttons, def);
}

int choice(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
           const QStringList &buttonTexts, int defaultIndex, int escapeIndex)
{
    // The queued index is returned unchecked and an invalid QVariant becomes 0, the first button.
    // To play Esc, queue escapeIndex, or -1 if there is none.
    if (state().testMode) {
        record(QStringLiteral("choice"), title, text, buttonTexts);
        QVariant answer;
        if (takeAnswer(&answer))
            return answer.toInt();
        return defaultIndex;
    }
    QMessageBox messageBox(icon, title, text, QMessageBox::NoButton, parent);
    messageBox.setTextFormat(Qt::PlainText);
    // Kept in the order of buttonTexts, so a position in this list is the return value however the
    // platform arranges the buttons.
    QList<QPushButton *> buttons;
    // Only the Esc answer rejects; a box of action buttons alone ignores Esc.
    for (int i = 0; i < buttonTexts.size(); ++i)
        buttons << messageBox.addButton(buttonTexts.at(i),
                                        i == escapeIndex ? QMessageBox::RejectRole : QMessageBox::ActionRole);
    // An index outside the list, such as -1, leaves the default button to Qt.
    if (defaultIndex >= 0 && defaultIndex < buttons.size())
        messageBox.setDefaultButton(buttons.at(defaultIndex));
    if (escapeIndex >= 0 && escapeIndex < buttons.size())
        messageBox.setEscapeButton(buttons.at(escapeIndex));
    messageBox.exec();
    // A click on the third of three buttons gives 2. If no button was clicked the pointer is null,
    // is not found and gives -1.
    return int(buttons.indexOf(static_cast<QPushButton *>(messageBox.clickedButton())));
}

QString getText(QWidget *parent, const QString &title, const QString &label, QLineEdit::EchoMode mode,
                const QString &text, bool *ok)
{
    if (state().testMode) {
        QString value;
        testInput("text", title, label, &value, ok);
        return value;
    }
    return QInputDialog::getText(parent, title, label, mode, text, ok);
}

QString getMultiLineText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                         bool *ok)
{
    // Recorded as "text" like getText(), so the kind does not tell the two apart.
    if (state().testMode) {
        QString value;
        testInput("text", title, label, &value, ok);
        return value;
    }
    return QInputDialog::getMultiLineText(parent, title, label, text, ok);
}

QString getItem(QWidget *parent, const QString &title, const QString &label, const QStringList &items,
                int current, bool editable, bool *ok)
{
    // The offered items go into the record for a test to check; the answer need not be one of
    // them.
    if (state().testMode) {
        QString value;
        testInput("item", title, label, &value, ok, items);
        return value;
    }
    return QInputDialog::getItem(parent, title, label, items, current, editable, ok);
}

int getInt(QWidget *parent, const QString &title, const QString &label, int value, int min, int max, int step,
           bool *ok)
{
    // min and max are not applied to a queued answer. A cancelled input returns the start value,
    // so only ok tells it from a confirmed one.
    if (state().testMode) {
        int answer = value;
        testInput("int", title, label, &answer, ok);
        return answer;
    }
    return QInputDialog::getInt(parent, title, label, value, min, max, step, ok);
}

double getDouble(QWidget *parent, const QString &title, const QString &label, double value, double min,
                 double max, int decimals, bool *ok)
{
    if (state().testMode) {
        double answer = value;
        testInput("double", title, label, &answer, ok);
        return answer;
    }
    return QInputDialog::getDouble(parent, title, label, value, min, max, decimals, ok);
}

QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    // There is no ok flag for file dialogs: an empty result means cancelled. The filter is
    // recorded as one option entry, even when it is empty.
    if (state().testMode) {
        QString value;
        testInput("openFile", caption, dir, &value, nullptr, {filter});
        return value;
    }
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (state().testMode) {
        // One queued answer supplies the whole selection: a QStringList, or a QString that becomes
        // a list of one.
        QStringList value;
        testInput("openFiles", caption, dir, &value, nullptr, {filter});
        return value;
    }
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (state().testMode) {
        QString value;
        testInput("saveFile", caption, dir, &value, nullptr, {filter});
        return value;
    }
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    if (state().testMode) {
        QString value;
        testInput("directory", caption, dir, &value, nullptr);
        return value;
    }
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

int execDialog(QDialog *dialog)
{
    if (state().testMode) {
        // Recorded before the handler runs, so prompts raised from inside it come later in the
        // list. The objectName() fills the text field and lets a test identify the dialog.
        record(QStringLiteral("dialog"), dialog->windowTitle(), dialog->objectName());
        // exec() is not called, so the handler gets a dialog that is not shown and can fill its
        // fields. accept() or reject() run only if the handler calls them.
        if (state().dialogHandler)
            return state().dialogHandler(dialog);
        return QDialog::Rejected;
    }
    return dialog->exec();
}

void setTestMode(bool on)
{
    state().testMode = on;
}

bool testMode()
{
    return state().testMode;
}

void queueAnswer(const QVariant &answer)
{
    state().answers.enqueue(answer);
}

void clearAnswers()
{
    state().answers.clear();
}

// Returns a copy, so a later clearShown() does not empty a list the test has kept.
QList<Shown> shown()
{
    return state().shown;
}

void clearShown()
{
    state().shown.clear();
}

void setDialogHandler(std::function<int(QDialog *)> handler)
{
    // Replaces the earlier handler; an empty function brings back the Rejected result.
    state().dialogHandler = std::move(handler);
}

} // namespace TlPrompt

namespace TlDesktop {

bool openUrl(const QUrl &url)
{
    // Reports success for whatever URL it is given and only notes it.
    if (state().desktopTestMode) {
        state().opened.append(url);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

bool openLocalPath(const QString &path)
{
    // fromLocalFile() keeps special characters part of the path: in "/tmp/a#1.pdf" the # does not
    // start a fragment.
    return openUrl(QUrl::fromLocalFile(path));
}

void setTestMode(bool on)
{
    state().desktopTestMode = on;
}

QList<QUrl> openedUrls()
{
    return state().opened;
}

void clearOpened()
{
    state().opened.clear();
}

} // namespace TlDesktop
