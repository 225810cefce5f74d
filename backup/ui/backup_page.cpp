/*
 * Builds the dialog page for making, checking and restoring backups and keeps the long work off
 * the GUI thread. Each action marks the page busy, hands startWorker a job with its own copies of
 * the paths, and gets the outcome back through a queued call that ends the busy state and shows
 * the result. One job runs at a time, since the actions return at once while busy is set. A
 * restore passes through restoreBackup and continueRestore: quick look, full check on the worker,
 * question to the user, start of the script, quit.
 */
#include "backup/ui/backup_page.h"

#include "backup/backup_check.h"
#include "backup/backup_format.h"
#include "backup/backup_restore.h"
#include "backup/backup_writer.h"
#include "backup/ui/restore_quit.h"
#include "core/prompt.h"
#include "core/ui/enter_keys.h"
#include "core/ui/window_size.h"
#include "output/template_store.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace {

const QString kCheckingText = QStringLiteral("Dateien der Sicherung werden geprüft …");

// createBackup names its SQLite connections after this id, and Qt keeps connections by name for
// the whole process, so each run needs a fresh one.
QString newConnectionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A range of 0 to 0 makes QProgressBar show a moving busy bar, which suits jobs that report no
// progress.
void showBusyBar(QProgressBar *bar)
{
    bar->setRange(0, 0);
}

// The range 0 to 1 ends the busy display: the value 1 fills the bar, 0 leaves it empty after a
// failure.
void showOutcomeBar(QProgressBar *bar, bool ok)
{
    bar->setRange(0, 1);
    bar->setValue(ok ? 1 : 0);
}

} // namespace

// In the body, databasePath and restoreScriptPath mean the parameters, which hide the members of
// the same name. The child widgets belong to the page, and the connections use it as context, so
// both end with it.
TlBackupWidget::TlBackupWidget(const QString &databasePath, const QString &restoreScriptPath, QWidget *parent)
    : QWidget(parent), databasePath(databasePath), restoreScriptPath(restoreScriptPath)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);

    auto *heading = new QLabel(QStringLiteral("Datensicherung und Wiederherstellung"), this);
    QFont headingFont = heading->font();
    headingFont.setPointSize(16);
    headingFont.setWeight(QFont::Bold);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto *description = new QLabel(
        QStringLiteral("Sichert die SQLite-Datenbank und Eingangsbelege. Unter Zusatzdateien werden auch "
                       "Vorlagen, Ausgabedateien und Programmeinstellungen abgelegt. Die Sicherung wird erst "
                       "nach erfolgreicher Prüfung freigegeben."),
        this);
    description->setWordWrap(true);
    layout->addWidget(description);

    auto *databaseLabel = new QLabel(QStringLiteral("Datenbank: %1").arg(databasePath), this);
    // Plain text, because a label with automatic format could read part of a path, such as "<b>",
    // as markup.
    databaseLabel->setTextFormat(Qt::PlainText);
    databaseLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    databaseLabel->setWordWrap(true);
    databaseLabel->setStyleSheet(QStringLiteral("color:#43536b;"));
    layout->addWidget(databaseLabel);

    layout->addWidget(new QLabel(QStringLiteral("Speicherort für Sicherungen:"), this));
    auto *locationRow = new QHBoxLayout;
    locationRow->setSpacing(10);
    locationEdit = new QLineEdit(this);
    locationEdit->setObjectName(QStringLiteral("tl_backup_location"));
    // Read-only, so the user can change the path only through the folder chooser.
    locationEdit->setReadOnly(true);
    locationEdit->setMinimumWidth(200);
    // Only a suggestion at this point: the folder need not exist, since createBackup makes it.
    locationEdit->setText(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .filePath(QStringLiteral("Tolvanis-Sicherungen")));
    locationRow->addWidget(locationEdit, 1);
    auto *chooseButton = new QPushButton(QStringLiteral("Ordner wählen …"), this);
    chooseButton->setMinimumWidth(145);
    locationRow->addWidget(chooseButton);
    layout->addLayout(locationRow);

    auto *actionRow = new QHBoxLayout;
    actionRow->setSpacing(12);
    backupButton = new QPushButton(QStringLiteral("Jetzt sichern"), this);
    backupButton->setObjectName(QStringLiteral("primaryButton"));
    backupButton->setMinimumHeight(42);
    backupButton->setMinimumWidth(190);
    restoreButton = new QPushButton(QStringLiteral("Sicherung wiederherstellen …"), this);
    restoreButton->setMinimumHeight(42);
    restoreButton->setMinimumWidth(265);
    actionRow->addWidget(backupButton);
    actionRow->addWidget(restoreButton);
    actionRow->addStretch();
    layout->addLayout(actionRow);

    auto *checkRow = new QHBoxLayout;
    checkButton = new QPushButton(QStringLiteral("Sicherung prüfen …"), this);
    takeOverButton = new QPushButton(QStringLiteral("Zusatzdateien übernehmen …"), this);
    checkRow->addWidget(checkButton);
    checkRow->addWidget(takeOverButton);
    checkRow->addStretch();
    layout->addLayout(checkRow);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("tl_backup_progress"));
    progressBar->setTextVisible(true);
    progressBar->setRange(0, 1);
    progressBar->setValue(0);
    layout->addWidget(progressBar);

    statusLabel = new QLabel(QStringLiteral("Bereit."), this);
    statusLabel->setObjectName(QStringLiteral("tl_backup_status"));
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setWordWrap(true);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(statusLabel);

    auto *hint = new QLabel(
        QStringLiteral("Hinweis: Eine Wiederherstellung ersetzt die aktuellen Daten mit dem Stand der "
                       "gewählten Sicherung. Tolvanis wird dazu automatisch beendet. Vorher wird eine "
                       "Rückfallsicherung erstellt."),
        this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:#72532a;"));
    layout->addWidget(hint);
    layout->addStretch();

    connect(chooseButton, &QPushButton::clicked, this, [this] {
        const QString chosen = TlPrompt::existingDirectory(this, QStringLiteral("Sicherungsordner wählen"),
                                                           locationEdit->text());
        // An empty answer means that no folder was chosen, so the former location stays.
        if (!chosen.isEmpty())
            locationEdit->setText(chosen);
    });
    connect(backupButton, &QPushButton::clicked, this, [this] { beginBackup(); });
    connect(restoreButton, &QPushButton::clicked, this, [this] { restoreBackup(this); });
    // This button and the next share one method; the flag is passed on to inspectBackupFolder and
    // is all that differs.
    connect(checkButton, &QPushButton::clicked, this, [this] { inspectBackup(false); });
    connect(takeOverButton, &QPushButton::clicked, this, [this] { inspectBackup(true); });
    clearDefaultButtons(this);
}

// This body runs before the base class destructors, so the QPointer copies held by a job stay
// valid until the worker has ended.
TlBackupWidget::~TlBackupWidget()
{
    // The worker reads only its own copies, but its result and the connections it opened must not
    // outlive the dialog; closing during a run therefore waits for the run to end.
    if (worker)
        worker->wait();
}

// Callers must check busy first: a second call during a run would overwrite worker, and the
// destructor would then wait only for the later thread.
void TlBackupWidget::startWorker(std::function<void()> job)
{
    QThread *thread = QThread::create(std::move(job));
    worker = thread;
    // The worker posts its result before it ends, so the result runs before this clears the member.
    connect(thread, &QThread::finished, this, [this] { worker = nullptr; });
    // The thread is its own receiver here, so its deletion does not depend on the page still being
    // there.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void TlBackupWidget::beginBackup()
{
    if (busy)
        return;
    // The job gets this copy, so choosing another folder during the run affects only the next
    // backup.
    const QString location = locationEdit->text().trimmed();
    if (location.isEmpty()) {
        TlPrompt::warning(this, QStringLiteral("Sicherungsordner"),
                          QStringLiteral("Bitte Speicherort auswählen."));
        return;
    }
    // Fixed before the run, so the result names the same folder that createBackup was given.
    const QString targetFolder = BackupFormat::newBackupFolderPath(location);
    setBackupBusy(this, true);
    showBusyBar(progressBar);
    statusLabel->setText(QStringLiteral(
        "Sicherung läuft. Datenbank, Dokumente, Vorlagen und Einstellungen werden gesichert …"));
    const QString templates = templatesFolderPath();
    // The init capture copies the member into the job. Capturing this instead would make the
    // worker read the page's fields from another thread.
    startWorker([page = QPointer<TlBackupWidget>(this), databasePath = databasePath, location, targetFolder,
                 templates] {
        QString error;
        const bool ok =
            createBackup(databasePath, location, targetFolder, newConnectionId(), templates, &error);
        // The queued call runs in the GUI thread, where widgets may be touched. It does not block
        // the worker, so the destructor's wait cannot hang on it; if the page is destroyed first,
        // Qt drops the call.
        if (page)
            QMetaObject::invokeMethod(
                page.data(),
                [page, ok, targetFolder, error] { showBackupResult(page, ok, targetFolder, error); },
                Qt::QueuedConnection);
    });
}

void TlBackupWidget::inspectBackup(bool takeOver)
{
    if (busy)
        return;
    const QString folder =
        TlPrompt::existingDirectory(this, QStringLiteral("Sicherungsordner auswählen"), locationEdit->text());
    if (folder.isEmpty())
        return;
    const QString templates = templatesFolderPath();
    setBackupBusy(this, true);
    showBusyBar(progressBar);
    statusLabel->setText(kCheckingText);
    startWorker([page = QPointer<TlBackupWidget>(this), folder, templates, takeOver] {
        const BackupInspection result = inspectBackupFolder(folder, templates, takeOver);
        // Returns to the GUI thread the same way as beginBackup, with copies of just the fields
        // that the display needs.
        if (page)
            QMetaObject::invokeMethod(
                page.data(),
                [page, ok = result.ok, error = result.error, message = result.message] {
                    showInspectResult(page, ok, error, message);
                },
                Qt::QueuedConnection);
    });
}

// Touches widgets, so it must run on the GUI thread. The flag stops the actions themselves, and
// the disabled buttons show it. The folder chooser stays enabled, since a running job does not
// read the location field.
void setBackupBusy(TlBackupWidget *page, bool busy)
{
    page->busy = busy;
    for (QPushButton *button :
         {page->backupButton, page->restoreButton, page->checkButton, page->takeOverButton})
        button->setEnabled(!busy);
}

void showBackupResult(const QPointer<TlBackupWidget> &page, bool ok, const QString &targetFolder,
                      const QString &error)
{
    if (!page)
        return;
    // The busy state ends before the message box opens and for both outcomes, so a failed run can
    // be repeated.
    setBackupBusy(page, false);
    showOutcomeBar(page->progressBar, ok);
    if (ok) {
        page->statusLabel->setText(QStringLiteral("Sicherung abgeschlossen: %1").arg(targetFolder));
        TlPrompt::information(
            page, QStringLiteral("Datensicherung"),
            QStringLiteral("Datenbank, Belege, Vorlagen und Einstellungen wurden gesichert.\n\n%1")
                .arg(targetFolder));
    } else {
        page->statusLabel->setText(QStringLiteral("Sicherung fehlgeschlagen: %1").arg(error));
        TlPrompt::critical(page, QStringLiteral("Datensicherung fehlgeschlagen"), error);
    }
}

void showInspectResult(const QPointer<TlBackupWidget> &page, bool ok, const QString &error,
                       const QString &message)
{
    if (!page)
        return;
    setBackupBusy(page, false);
    showOutcomeBar(page->progressBar, ok);
    // message is used only on success and error only on failure; the other one is ignored.
    page->statusLabel->setText(ok ? message : error);
    if (ok)
        TlPrompt::information(page, QStringLiteral("Datensicherung"), message);
    else
        TlPrompt::warning(page, QStringLiteral("Datensicherung"), error);
}

// The first half of a restore, which replaces no data itself. It returns as soon as the check is
// running; continueRestore carries on in the GUI thread with the outcome.
void restoreBackup(TlBackupWidget *page)
{
    if (page->busy)
        return;
    const QString folder = TlPrompt::existingDirectory(
        page, QStringLiteral("Tolvanis-Sicherungsordner auswählen"), page->locationEdit->text());
    if (folder.isEmpty())
        return;
    QString error;
    // Turns away a wrongly chosen folder at once, before a thread is started. Passing it does not
    // replace the full check below.
    if (!looksLikeRestorableBackup(folder, &error)) {
        TlPrompt::warning(page, QStringLiteral("Ungültige Sicherung"), error);
        return;
    }
    // Everything the script checks (every listed file, the database, the live places), so the program
    // quits only for a restore the script will carry out.
    setBackupBusy(page, true);
    showBusyBar(page->progressBar);
    page->statusLabel->setText(kCheckingText);
    // The data folder is the one that holds the database file: "/srv/tl/tolvanis.sqlite" gives
    // "/srv/tl".
    const QString dataFolder = QFileInfo(page->databasePath).absolutePath();
    page->startWorker([guarded = QPointer<TlBackupWidget>(page), folder, dataFolder] {
        int count = 0;
        QString checkError;
        const bool ok = checkBackupForRestore(folder, dataFolder, &count, &checkError);
        if (guarded)
            QMetaObject::invokeMethod(
                guarded.data(),
                [guarded, folder, ok, checkError, count] {
                    continueRestore(guarded, folder, ok, checkError, count);
                },
                Qt::QueuedConnection);
    });
}

// The second half of a restore. Each return before startRestoreScript leaves the program running
// without a restore under way. backupFolder is the folder that was checked, handed through the job
// and not read again from the page.
void continueRestore(const QPointer<TlBackupWidget> &page, const QString &backupFolder, bool ok,
                     const QString &error, int verifiedFiles)
{
    if (!page)
        return;
    setBackupBusy(page, false);
    showOutcomeBar(page->progressBar, ok);
    if (!ok) {
        page->statusLabel->setText(error);
        TlPrompt::warning(page, QStringLiteral("Ungültige Sicherung"), error);
        return;
    }
    page->statusLabel->setText(
        QStringLiteral("%1 Dateien der Datensicherung anhand ihrer Prüfsummen geprüft.").arg(verifiedFiles));
    // Tested before the question, so the user is not asked to confirm a restore that has no script
    // to run.
    if (!QFileInfo(page->restoreScriptPath).isFile()) {
        TlPrompt::critical(page, QStringLiteral("Wiederherstellung"),
                           QStringLiteral("Wiederherstellungsskript fehlt:\n") + page->restoreScriptPath);
        return;
    }
    // No is the default button, so a hasty Enter does not start the restore, and any answer other
    // than Yes ends it.
    const auto answer = TlPrompt::warning(
        page, QStringLiteral("Daten wirklich wiederherstellen?"),
        QStringLiteral(
            "Die aktuellen Daten werden durch diese Sicherung ersetzt:\n%1\n\nVorher erstellt das "
            "Programm eine zusätzliche Rückfallsicherung. Tolvanis wird beendet. Nicht gespeicherte "
            "Eingaben bitte zuerst speichern.\n\nVorlagen, Ausgabedateien und Einstellungen kannst "
            "du anschließend über „Zusatzdateien übernehmen“ ergänzen.\n\nWiederherstellung starten?")
            .arg(backupFolder),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Derived the same way as in restoreBackup, so the script gets the data folder that the check
    // was given.
    const QString dataFolder = QFileInfo(page->databasePath).absolutePath();
    // The script runs detached and waits for this process to end, so the quit below must follow a
    // successful start and must not happen after a failed one.
    if (!startRestoreScript(page->restoreScriptPath, backupFolder, dataFolder)) {
        TlPrompt::critical(page, QStringLiteral("Wiederherstellung"),
                           QStringLiteral("Das Wiederherstellungsskript konnte nicht gestartet werden. Daten "
                                          "bleiben unverändert."));
        return;
    }
    // On the next pass of the event loop, so the dialog's own modal loop ends as well.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { runRestoreQuitAction(); });
}

void openBackupDialog(QWidget *mainWindow, const QString &databasePath)
{
    // The dialog lives on the stack and owns the page. Leaving this function destroys both, and
    // the page's destructor waits for a running job, so the return can be delayed until that job
    // ends.
    QDialog dialog(mainWindow);
    dialog.setWindowTitle(QStringLiteral("Tolvanis | Datensicherung"));
    TlWindowSize::resizeWithin(&dialog, 830, 480);
    dialog.setMinimumSize(650, 420);
    auto *layout = new QVBoxLayout(&dialog);
    auto *page = new TlBackupWidget(databasePath, restoreScriptPathBesideExecutable(), &dialog);
    layout->addWidget(page, 1);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Schliessen"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The page's constructor made this call before the close button existed, so it is repeated for
    // the whole dialog once the last button is in place.
    clearDefaultButtons(&dialog);
    TlPrompt::execDialog(&dialog);
}
