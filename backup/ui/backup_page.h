#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;

// The backup page: makes, checks and takes over backups on worker threads and hands a restore to
// the restore script.
class TlBackupWidget : public QWidget
{
public:
    TlBackupWidget(const QString &databasePath, const QString &restoreScriptPath, QWidget *parent = nullptr);
    ~TlBackupWidget() override;

    bool isBusy() const { return busy; }

private:
    void beginBackup();
    void inspectBackup(bool takeOver);
    void startWorker(std::function<void()> job);

    friend void setBackupBusy(TlBackupWidget *page, bool busy);
    friend void showBackupResult(const QPointer<TlBackupWidget> &page, bool ok, const QString &targetFolder,
                                 const QString &error);
    friend void showInspectResult(const QPointer<TlBackupWidget> &page, bool ok, const QString &error,
                                  const QString &message);
    friend void restoreBackup(TlBackupWidget *page);
    friend void continueRestore(const QPointer<TlBackupWidget> &page, const QString &backupFolder, bool ok,
                                const QString &error, int verifiedFiles);

    QString databasePath;
    QString restoreScriptPath;
    QLineEdit *locationEdit = nullptr;
    QPushButton *backupButton = nullptr;
    QPushButton *restoreButton = nullptr;
    QPushButton *checkButton = nullptr;
    QPushButton *takeOverButton = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *statusLabel = nullptr;
    QPointer<QThread> worker;
    bool busy = false;
};

// The main window's "Datensicherung / Wiederherstellung ..." action: runs the backup dialog modally.
void openBackupDialog(QWidget *mainWindow, const QString &databasePath);

void setBackupBusy(TlBackupWidget *page, bool busy);
void showBackupResult(const QPointer<TlBackupWidget> &page, bool ok, const QString &targetFolder,
                      const QString &error);
void showInspectResult(const QPointer<TlBackupWidget> &page, bool ok, const QString &error,
                       const QString &message);
// The restore button's action: checks the chosen backup in full, asks, starts the script and quits.
void restoreBackup(TlBackupWidget *page);
// The second half of the restore, on the GUI thread once the full check of the backup is done.
void continueRestore(const QPointer<TlBackupWidget> &page, const QString &backupFolder, bool ok,
                     const QString &error, int verifiedFiles);
