#pragma once

#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QDialog;
class QWidget;

// Every message box, input dialog, file dialog and modal dialog of the program goes through here.
// In test mode nothing is shown: each prompt is recorded and answered from a queue.
namespace TlPrompt {

struct Shown
{
    QString kind; // "critical", "warning", "information", "question", "choice", "text", "item",
                  // "int", "double", "openFile", "openFiles", "saveFile", "directory", "dialog"
    QString title;
    QString text;        // message or label; for file dialogs the start folder
    QStringList options; // choice buttons or items, file filter
};

QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes |
                                                                            QMessageBox::No,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// A box with buttons of its own texts; returns the index of the chosen one. Esc and closing the
// box choose the button at escapeIndex; without one (-1) they return -1.
int choice(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
           const QStringList &buttonTexts, int defaultIndex = 0, int escapeIndex = -1);

QString getText(QWidget *parent, const QString &title, const QString &label,
                QLineEdit::EchoMode mode = QLineEdit::Normal, const QString &text = QString(),
                bool *ok = nullptr);
QString getMultiLineText(QWidget *parent, const QString &title, const QString &label,
                         const QString &text = QString(), bool *ok = nullptr);
QString getItem(QWidget *parent, const QString &title, const QString &label, const QStringList &items,
                int current = 0, bool editable = false, bool *ok = nullptr);
int getInt(QWidget *parent, const QString &title, const QString &label, int value = 0, int min = -2147483647,
           int max = 2147483647, int step = 1, bool *ok = nullptr);
double getDouble(QWidget *parent, const QString &title, const QString &label, double value = 0,
                 double min = -2147483647, double max = 2147483647, int decimals = 2, bool *ok = nullptr);

QString openFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                     const QString &filter = QString());
QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir = QString(),
                          const QString &filter = QString());
QString saveFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                     const QString &filter = QString());
QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir = QString());

// Runs a modal dialog of the program. In test mode the dialog handler decides (Rejected without one).
int execDialog(QDialog *dialog);

// --- test mode ---
void setTestMode(bool on);
bool testMode();
// Answers are taken in order: a StandardButton (int) for boxes, an index for choice(),
// a QString/int/double for inputs (an invalid QVariant means "cancelled"), file names as QString
// or QStringList. Without a queued answer boxes return their default button (or the first button),
// inputs and file dialogs are cancelled.
void queueAnswer(const QVariant &answer);
void clearAnswers();
QList<Shown> shown();
void clearShown();
// Called for every dialog passed to execDialog in test mode; returns the dialog's result.
void setDialogHandler(std::function<int(QDialog *)> handler);

} // namespace TlPrompt

// Opening files and folders with the desktop's applications.
namespace TlDesktop {
bool openUrl(const QUrl &url);
bool openLocalPath(const QString &path);
void setTestMode(bool on);
QList<QUrl> openedUrls();
void clearOpened();
} // namespace TlDesktop
